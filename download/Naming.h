#pragma once
// File naming helpers of a download item, free of widgets.
#include <wx/arrstr.h>
#include <wx/string.h>

struct CataloguePath
{
    wxArrayString dirs; // directory components, with empty, "." and ".." dropped
    wxString name;      // name part of the last component (N)
    wxString ext;       // extension of the last component (E), without the dot
    bool hasExt = false;
};

// Splits a list path at sep. The last component names the file; directory components that are
// empty, "." or ".." are dropped so that every file stays below its channel folder.
CataloguePath SplitCataloguePath(const wxString& path, wxUniChar sep = '/');

// The local file's place below its channel folder as one text ("dir/N.E"): two list paths with the
// same key name one file. Letter case is ignored where the file system ignores it.
wxString LocalFileKey(const wxString& path);

// True when the last component of a list path names no file (empty, "." or "..").
bool LastComponentNamesNoFile(const wxString& path);

// A version text becomes part of a file name; path separators in it must not leave the folder.
wxString SafeVersionText(const wxString& version);

// "N (V).E", or "N (V)" without an extension.
wxString InstalledEntryName(const wxString& name, const wxString& version, const wxString& ext, bool hasExt);

// True for this item's own versioned entries "N (" ... ")" + "." + E (letter case ignored).
bool IsOwnInstalledEntry(const wxString& entry, const wxString& name, const wxString& ext, bool hasExt);

// Sort order of installed-folder entries by the version text in their last parentheses.
int CompareInstalledVersions(const wxString& a, const wxString& b);
