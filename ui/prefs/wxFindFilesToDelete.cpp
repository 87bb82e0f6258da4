/*
 * Adds to the caller's delete list each file whose lower-cased path is missing from the keep list,
 * which the constructor lower-cases once; folders are always entered.
 */
#include "ui/prefs/wxFindFilesToDelete.h"

wxFindFilesToDelete::wxFindFilesToDelete(const wxArrayString& keepList, wxArrayString& deleteList)
    : keep(keepList), toDelete(deleteList)
{
    for (const wxString& path : keep)
        keepFolded.insert(path.Lower());
}

wxDirTraverseResult wxFindFilesToDelete::OnFile(const wxString& filename)
{
    // "A.DMG" matches a kept "a.dmg", so files that differ only in case are kept.
    if (keepFolded.find(filename.Lower()) == keepFolded.end())
        toDelete.Add(filename);
    return wxDIR_CONTINUE;
}

wxDirTraverseResult wxFindFilesToDelete::OnDir(const wxString&) { return wxDIR_CONTINUE; }

// A folder that cannot be opened is skipped and the walk goes on.
wxDirTraverseResult wxFindFilesToDelete::OnOpenError(const wxString&) { return wxDIR_IGNORE; }
