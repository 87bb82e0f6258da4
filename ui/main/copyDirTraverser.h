#pragma once
// Directory walker of the download-folder move: re-creates each folder below the new root and
// moves each file there, reporting every step in the status line.
#include <wx/dir.h>
#include <wx/string.h>

class copyDirTraverser : public wxDirTraverser
{
public:
    // Both roots are full paths ending in a path separator.
    copyDirTraverser(const wxString& sourceRoot, const wxString& targetRoot);
    ~copyDirTraverser() override;

    wxDirTraverseResult OnFile(const wxString& filename) override;
    wxDirTraverseResult OnDir(const wxString& dirname) override;

protected:
    // True for the new root and everything below it: when the new folder lies inside the old
    // one, the walk must not descend into its own output.
    bool IsInTarget(const wxString& path) const;

    wxString sourceRoot;
    wxString targetRoot;
    bool targetInsideSource;
};
