#include "ui/main/copyDirTraverser.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "app/QORVA_App.h"

copyDirTraverser::copyDirTraverser(const wxString& source, const wxString& target)
    : sourceRoot(source), targetRoot(target), targetInsideSource(target.StartsWith(source))
{
    wxGetApp().SetStatusText(_("Moving existing files."));
}

copyDirTraverser::~copyDirTraverser()
{
    if (failure.empty())
        wxGetApp().SetStatusText(_("Finished moving files."));
}

void copyDirTraverser::MoveBack()
{
    wxLogNull quiet;
    for (auto it = moved.rbegin(); it != moved.rend(); ++it)
        wxRenameFile(it->second, it->first, false);
    moved.clear();
}

bool copyDirTraverser::IsInTarget(const wxString& path) const
{
    return targetInsideSource && (path + wxFileName::GetPathSeparator()).StartsWith(targetRoot);
}

wxDirTraverseResult copyDirTraverser::OnDir(const wxString& dirname)
{
    if (!dirname.StartsWith(sourceRoot) || IsInTarget(dirname))
        return wxDIR_IGNORE;
    const wxString target = targetRoot + dirname.Mid(sourceRoot.length());
    if (wxLog::IsLevelEnabled(wxLOG_Message, wxLOG_COMPONENT))
        wxLogMessage("wxFileName::Mkdir(%s, 0777, wxPATH_MKDIR_FULL)\n", target);
    const wxDirTraverseResult result =
        wxFileName::Mkdir(target, 0777, wxPATH_MKDIR_FULL) ? wxDIR_CONTINUE : wxDIR_STOP;
    if (result == wxDIR_STOP && failure.empty())
        failure = dirname;
    wxGetApp().SetStatusText(wxString::Format(_("Creating new folder %s"), target));
    return result;
}

wxDirTraverseResult copyDirTraverser::OnFile(const wxString& filename)
{
    // Not met in practice: the walk reports only paths below the old root and never enters the
    // new one. wxDir treats "ignore" from OnFile like "continue" (after a debug assertion).
    if (!filename.StartsWith(sourceRoot) || IsInTarget(filename))
        return wxDIR_IGNORE;
    const wxString target = targetRoot + filename.Mid(sourceRoot.length());
    if (wxLog::IsLevelEnabled(wxLOG_Message, wxLOG_COMPONENT))
        wxLogMessage("wxRenameFile(%s, %s)\n", filename, target);
    const wxString text = wxString::Format(_("Copying file %s . . . "), target);
    wxGetApp().SetStatusText(text);
    // A symbolic link arrives here as a file (the walk does not follow links): renaming moves
    // the link itself, never what it points to.
    const bool done = wxRenameFile(filename, target, true);
    if (done)
        moved.emplace_back(filename, target);
    else if (failure.empty())
        failure = filename;
    const wxDirTraverseResult result = done ? wxDIR_CONTINUE : wxDIR_STOP;
    wxGetApp().SetStatusText(text + _("done."));
    return result;
}
