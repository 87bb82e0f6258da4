#pragma once
// Directory walker of the clean-up: every file below the download folder that is not in the keep
// list goes to the delete list. Walked with wxDIR_NO_FOLLOW, so a symbolic link (to a file, to a
// folder, or dangling) arrives here as a file and only the link itself is ever listed.
#include <wx/arrstr.h>
#include <wx/dir.h>
#include <unordered_set>

class wxFindFilesToDelete : public wxDirTraverser
{
public:
    // Refers to both lists; owns neither.
    wxFindFilesToDelete(const wxArrayString& keep, wxArrayString& toDelete);

    wxDirTraverseResult OnFile(const wxString& filename) override;
    wxDirTraverseResult OnDir(const wxString& dirname) override;
    wxDirTraverseResult OnOpenError(const wxString& dirname) override;

private:
    const wxArrayString& keep;
    wxArrayString& toDelete;
    // The keep list folded to lower case, so that each file costs one look-up rather than a
    // case-insensitive comparison with every kept path.
    std::unordered_set<wxString> keepFolded;
};
