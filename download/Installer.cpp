// Starting a downloaded installer, and filing it when it has ended (UI thread).
#include <wx/app.h>
#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/log.h>
#include <wx/window.h>
#include <algorithm>
#include <vector>

#include "app/QORVA_App.h"
#include "download/InstallerProcess.h"
#include "download/Naming.h"
#include "download/Platform.h"
#include "download/QORVA_Download.h"

void QORVA_Download::OnInstall()
{
    // Only a file that matches the list's digest is ever started.
    if (md5.empty()) {
        wxLogMessage("Not starting %s: the download list gives no MD5 checksum for it\n", localFile.GetFullPath());
        installerExitCode = -1;
        SetStatus(InstallerError);
        return;
    }
    // The file may have changed on disk since its download: the worker reads it once more
    // (CheckInstaller) and then hands the start back to this thread (LaunchInstaller).
    installCheckPath = localFile.GetFullPath();
    installCheck = true;
    SetStatus(Installing);
}

void QORVA_Download::LaunchInstaller()
{
    const wxString file = localFile.GetFullPath();
    MakeOwnerExecutable(file);
    wxLogMessage("Running install command:%s\n", wxString::Format(" '%s'", file));

    // The end is looked up by id: the item may be gone by then (the window was closed).
    const int itemId = id;
    const InstallerEnd onEnd = [itemId](long pid, int exitStatus) {
        if (QORVA_Download* item = wxGetApp().FindItemById(itemId))
            item->OnTerminate(static_cast<int>(pid), exitStatus);
    };
    wxString reason;
    installerPid = StartInstallerProcess(file, onEnd, reason);
    if (installerPid == 0) {
        wxLogMessage("Could not start %s: %s\n", file, reason);
        installerExitCode = -1;
        SetStatus(InstallerError);
        return;
    }
    if (isZOZ) {
        if (wxWindow* top = wxTheApp->GetTopWindow())
            top->Close(true);
        return;
    }
    // The status line showed the check's progress: it tells of the running installer again.
    RefreshWidgets();
}

// UI thread; always after LaunchInstaller has returned.
void QORVA_Download::OnTerminate(int pid, int exitStatus)
{
    installerExitCode = exitStatus;
    int outcome = InstallerError;
    if (pid == installerPid) {
        wxLogMessage("Install process finished - PID(%ld), status(%ld)\n", static_cast<long>(pid),
                     static_cast<long>(exitStatus));
        if (exitStatus == 0 && PruneInstalled()) {
            wxLogNull quiet;
            if (wxGetApp().GetInstallersToKeep() != 0) {
                if (wxRenameFile(localFile.GetFullPath(), installedCopy.GetFullPath(), true))
                    outcome = Installed;
            } else {
                wxFFile marker(installedCopy.GetFullPath(), "wb");
                const bool created = marker.IsOpened() && marker.Close();
                if (created && installedCopy.Touch() && wxRemoveFile(localFile.GetFullPath()))
                    outcome = Installed;
            }
        }
    }
    SetStatus(outcome);
}

bool QORVA_Download::PruneInstalled()
{
    const wxString folder = installedCopy.GetPath();
    wxLogNull quiet;
    wxDir dir(folder);
    if (!dir.IsOpened())
        return false;
    // Only this item's own versioned entries "N (V).E": another item whose name merely begins
    // with the same text keeps its installers and markers.
    std::vector<wxString> entries;
    wxString entry;
    for (bool more = dir.GetFirst(&entry, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN); more;
         more = dir.GetNext(&entry))
        if (IsOwnInstalledEntry(entry, localFile.GetName(), localFile.GetExt(), localFile.HasExt()))
            entries.push_back(entry);
    std::sort(entries.begin(), entries.end(),
              [](const wxString& a, const wxString& b) { return CompareInstalledVersions(a, b) < 0; });

    const size_t keep = static_cast<size_t>(std::max(0L, wxGetApp().GetInstallersToKeep()));
    for (size_t i = keep; i < entries.size(); ++i) {
        const wxString full = wxFileName(folder, entries[i]).GetFullPath();
        // A link is removed as a link; a folder only when empty (nothing below it is followed).
        const bool removed = wxRemoveFile(full) || wxRmdir(full);
        if (!removed)
            return false;
    }
    return true;
}

void QORVA_Download::ReinstallOrDownloadAgain()
{
    if (installedCopy.FileExists() && static_cast<int64_t>(installedCopy.GetSize().GetValue()) == total) {
        wxLogNull quiet;
        if (wxRenameFile(installedCopy.GetFullPath(), localFile.GetFullPath(), true))
            OnInstall();
        else
            SetStatus(InstallerError);
        return;
    }
    if (installedCopy.FileExists())
        wxRemoveFile(installedCopy.GetFullPath());
    hashed = 0;
    done = 0;
    ResetHash();
    SetStatus(Starting);
}
