#pragma once
// Directory walker of the download-folder move: re-creates each folder below the new root and
// moves each file there, reporting every step in the status line.
#include <wx/dir.h>
#include <wx/string.h>
#include <utility>
#include <vector>

class copyDirTraverser : public wxDirTraverser
{
public:
    // Both roots are full paths ending in a path separator.
    copyDirTraverser(const wxString& sourceRoot, const wxString& targetRoot);
    ~copyDirTraverser() override;

    wxDirTraverseResult OnFile(const wxString& filename) override;
    wxDirTraverseResult OnDir(const wxString& dirname) override;

    // The first folder or file that could not be created or moved; empty while all went well.
    const wxString& GetFailure() const { return failure; }
    // Moves every file moved so far back to its old place, last first.
    void MoveBack();

protected:
    // True for the new root and everything below it: when the new folder lies inside the old
    // one, the walk must not descend into its own output.
    bool IsInTarget(const wxString& path) const;

    wxString sourceRoot;
    wxString targetRoot;
    bool targetInsideSource;
    wxString failure;
    std::vector<std::pair<wxString, wxString>> moved; // (old place, new place)
};
