/*
 * Cleans the download folder in three steps. FindFilesToDelete walks the folder with a finder that
 * fills the list to delete while checking each file against the keep list. BuildCleanupListing
 * turns that list into the text of the second confirmation. CleanupDownloadFolder asks twice
 * before it removes the files, and it counts only the removals that succeed.
 */
#include "ui/prefs/Cleanup.h"

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include "app/QORVA_App.h"
#include "ui/prefs/wxFindFilesToDelete.h"

wxArrayString FindFilesToDelete(const wxString& folder, const wxArrayString& keep)
{
    wxArrayString toDelete;
    // A missing folder, or one that cannot be opened, gives an empty list, which the clean-up
    // treats as nothing to do.
    if (!wxDir::Exists(folder))
        return toDelete;
    wxDir dir(folder);
    if (!dir.IsOpened())
        return toDelete;
    wxFindFilesToDelete finder(keep, toDelete);
    // No following of symbolic links: a link to a folder outside must not bring that folder's
    // files into the list.
    dir.Traverse(finder, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN | wxDIR_NO_FOLLOW);
    return toDelete;
}

wxString BuildCleanupListing(const wxArrayString& toDelete, const wxString& folder)
{
    wxString text = _("Files that will be deleted:\n\n");
    // The root gets a trailing separator so that the replace strips it whole: with the folder /d,
    // the file /d/a/b.zip is listed as a/b.zip.
    wxString root = folder;
    if (!wxFileName::IsPathSeparator(root.Last()))
        root += wxFileName::GetPathSeparator();
    size_t listed = 0;
    for (; listed < toDelete.size() && listed < CleanupListLimit; ++listed) {
        wxString entry = toDelete[listed];
        entry.Replace(root, wxEmptyString);
        text += wxString::Format("\t%s\n", entry);
    }
    // This is reached only when the limit cut the listing short. With 10001 files, 10000 are named
    // and this line stands for the last one.
    if (listed < toDelete.size())
        text += "\t (more files) . . . \n";
    text += _("\nAre you sure?");
    return text;
}

int CleanupDownloadFolder()
{
    if (wxMessageBox(_("This action will delete all files in the download folder except for downloads currently in "
                       "progress from this session. This action cannot be undone."),
                     _("Cleanup"), wxOK | wxCANCEL | wxICON_WARNING, nullptr) != wxOK)
        return 0;

    QORVA_App& app = wxGetApp();
    wxArrayString keep;
    // The application fills keep with the files it still uses, so those stay out of the list to
    // delete.
    app.CollectFilesInUse(keep);
    const wxString folder = app.GetDownloadFolder();
    const wxArrayString toDelete = FindFilesToDelete(folder, keep);
    // An empty list returns 0 without asking the second question.
    if (toDelete.empty())
        return 0;

    if (wxMessageBox(BuildCleanupListing(toDelete, folder), _("File Deletion"), wxOK | wxCANCEL | wxICON_WARNING,
                     nullptr) != wxOK)
        return 0;

    // A file that cannot be deleted stays, silently; the others still go.
    wxLogNull quiet;
    // The count can be lower than the number listed, because files that fail to go are skipped.
    int deleted = 0;
    for (const wxString& path : toDelete)
        if (wxRemoveFile(path))
            ++deleted;
    return deleted;
}
