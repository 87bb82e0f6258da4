// Starting a downloaded installer, and filing it when it has ended (UI thread).
#include <wx/app.h>
#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/log.h>
#include <wx/window.h>
#include <wx/utils.h>
#include <algorithm>
#include <vector>

#include "app/QORVA_App.h"
#include "download/InstallerProcess.h"
#include "download/Md5.h"
#include "download/Naming.h"
#include "download/Platform.h"
#include "download/QORVA_Download.h"

void QORVA_DownloadProcess::OnTerminate(int pid, int status)
{
    if (item)
        item->OnTerminate(pid, status);
    else
        wxProcess::OnTerminate(pid, status); // released: this deletes the listener
}

void QORVA_Download::OnInstall()
{
    // Only a file that matches the list's digest is ever started, and it is checked again right
    // before the start: it may have been changed on disk since it was downloaded.
    if (md5.empty()) {
        SetStatus(InstallerError);
        return;
    }
    const wxString file = localFile.GetFullPath();
    if (!Md5OfFile(file).Left(32).IsSameAs(md5.Left(32), false)) {
        wxLogMessage("Not starting %s: its MD5 checksum does not match the download list\n", file);
        installerExitCode = 0;
        SetStatus(InstallerError);
        return;
    }
    MakeOwnerExecutable(file);

    const wxScopedCharBuffer arg = file.mb_str(*wxConvCurrent);
    wxLogMessage("Running install command:%s\n", wxString::Format(" '%s'", file));

    if (process && !processRunning) {
        delete process;
        process = nullptr;
    } else if (process) {
        process->Release();
        process = nullptr;
    }
    process = new QORVA_DownloadProcess(this);
    processRunning = true;
    earlyExit = false;
    launching = true;
    const char* argv[] = {arg.data(), nullptr};
    installerPid = wxExecute(argv, wxEXEC_ASYNC, process);
    launching = false;

    if (installerPid == 0) {
        processRunning = false;
        SetStatus(InstallerError);
        return;
    }
    if (isZOZ) {
        if (wxWindow* top = wxTheApp->GetTopWindow())
            top->Close(true);
        return;
    }
    SetStatus(Installing);
    // The child may already have ended inside wxExecute; its news waited for the pid.
    if (earlyExit) {
        earlyExit = false;
        OnTerminate(earlyPid, earlyStatus);
    }
}

void QORVA_Download::OnTerminate(int pid, int exitStatus)
{
    processRunning = false;
    if (launching) {
        earlyExit = true;
        earlyPid = pid;
        earlyStatus = exitStatus;
        return;
    }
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
