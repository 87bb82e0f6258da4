// The status machine of a download item: SetStatus, the button action and the widget side.
#include <algorithm>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/Events.h"
#include "app/QORVA_App.h"
#include "download/QORVA_Download.h"

void QORVA_Download::SetStatus(int s)
{
    if (status == s)
        return;
    // The counters the new status starts from are reset before it is published: the worker may
    // act on the new status at once.
    if (s == Initializing)
        hashed = 0;
    else if (s == Starting)
        queued = false;
    else if (s == Downloading)
        transferBytes = 0;
    previousStatus = status.load();
    verified = false;
    status = s;
    lastProgress = -1;
    WakeWorker();
    PostUpdate(StatusChanged, 0);

    switch (s) {
    case Initializing:
        hashed = 0;
        break;
    case Starting:
        queued = false;
        break;
    case Downloading:
        transferBytes = 0;
        break;
    case Downloaded:
        if (!OnFinished())
            return; // OnFinished moved the item on and that change did the rest
        // The check is over and the status stays: say so, for whoever waits for the outcome.
        verified = true;
        PostUpdate(StatusChanged, 0);
        if (userActed)
            PostUpdate(DownloadReport, 0);
        break;
    case WaitingForDependency:
        if (userActed)
            PostUpdate(DownloadReport, 0);
        if (!IsInstallableHere()) {
            SetStatus(Downloaded);
            return;
        }
        if (prerequisites.empty()) {
            wxLogMessage("Waiting for non-existant dependency?\n");
            SetStatus(Downloaded);
            return;
        }
        break;
    case DownloadError:
        if (userActed)
            PostUpdate(DownloadReport, 1);
        if (file.IsOpened())
            file.Close();
        if (!keepFilesOnError) {
            wxLogNull quiet;
            if (localFile.FileExists())
                wxRemoveFile(localFile.GetFullPath());
            if (partialFile.FileExists())
                wxRemoveFile(partialFile.GetFullPath());
        }
        break;
    case InstallerError:
        if (userActed)
            PostUpdate(InstallReport, installerExitCode);
        break;
    case Installed:
        if (userActed)
            PostUpdate(InstallReport, installerExitCode);
        for (int dependent : dependents)
            if (QORVA_Download* item = wxGetApp().FindItemById(dependent))
                item->CheckDependencies();
        break;
    case Unavailable:
        if (userActed)
            PostUpdate(DownloadReport, 1);
        break;
    default:
        break;
    }

    if (wxThread::IsMain()) {
        RefreshWidgets();
        TellDependents();
        if (status == Initializing || status == Starting || status == Downloading ||
            (status == Installing && installCheck))
            StartThreadIfNeeded();
    } else if (parent) {
        // Widgets and other items belong to the UI thread. The hop never waits, and the item is
        // looked up again when it lands, so a change for an item deleted meanwhile is dropped.
        // A prerequisite may have been installed while the worker counted it as missing: the
        // dependency is checked again there.
        const int itemId = id;
        parent->CallAfter([itemId]() {
            if (QORVA_Download* item = wxGetApp().FindItemById(itemId)) {
                item->RefreshWidgets();
                item->TellDependents();
                item->CheckDependencies();
            }
        });
    }
}

// UI thread: the dependents' count of missing prerequisites follows this item's status.
void QORVA_Download::TellDependents()
{
    for (int dependent : dependents)
        if (QORVA_Download* item = wxGetApp().FindItemById(dependent))
            item->CountUnmetPrerequisites();
}

void QORVA_Download::RefreshWidgets()
{
    const int s = status;
    shownStatus = s;
    const bool installable = IsInstallableHere();
    auto show = [this](const wxString& format) { shownLine = wxString::Format(format, version); };
    auto resumeOrDownload = [this]() { return done > 0 ? _("Resume") : _("Download"); };

    switch (s) {
    case Initializing:
        shownLine = _("Initializing . . .");
        shownButton = (wxString());
        break;
    case Starting:
        break;
    case Downloading:
        show(_("Version %s downloading"));
        shownButton = (_("Pause"));
        break;
    case Available:
        if (total > 0) {
            show(_("Version %s available"));
            shownButton = (resumeOrDownload());
        } else {
            show(_("Version %s unavailable"));
        }
        break;
    case Paused:
        show(_("Version %s paused"));
        shownButton = (_("Resume"));
        break;
    case Downloaded:
        show(_("Version %s downloaded"));
        shownButton = (installable ? _("Install") : _("Finished"));
        break;
    case WaitingForDependency:
        for (int prerequisite : prerequisites)
            if (QORVA_Download* item = wxGetApp().FindItemById(prerequisite)) {
                shownLine = wxString::Format(_("Download complete. Install %s to continue."), item->GetName());
                break;
            }
        shownButton = (_("Waiting . . ."));
        break;
    case Canceled:
        show(_("Version %s canceled"));
        shownButton = (_("Download"));
        break;
    case Interrupted:
        show(stalled ? _("Version %s download stalled") : _("Version %s download interrupted"));
        shownButton = (resumeOrDownload());
        break;
    case DownloadError:
        show(_("Version %s download error"));
        shownButton = (_("Download"));
        break;
    case Installing:
        show(_("Version %s installing . . ."));
        shownButton = (_("Installing"));
        break;
    case InstallerError:
        show(_("Version %s installer error"));
        // A file set aside as a bad copy (or gone) can only be downloaded again.
        shownButton = (localFile.FileExists() ? _("Reinstall") : _("Download"));
        break;
    case Installed:
        show(_("Version %s installed"));
        shownButton = (_("Reinstall"));
        break;
    case Unavailable:
        show(_("Version %s download unavailable"));
        shownButton = (_("Unavailable"));
        break;
    default:
        break;
    }

    shownEnabled = total > 0 && s > 0 && !(s == Downloaded && !installable) && s != WaitingForDependency &&
                   s != Installing && s != Unavailable && !shownButton.empty();
    if (s > 0)
        shownPercent = std::min(100, Percent()); // a server that ignores ranges overfills the file
    gaugeShown = s < Downloaded || (s == Downloaded && installable);
    ShowOnRow();
}

void QORVA_Download::OnButton()
{
    userActed = true;
    switch (status) {
    case Downloading:
        SetStatus(Paused);
        break;
    case Available:
        SetStatus(Starting);
        break;
    case Paused:
    case Interrupted:
        SetStatus(Downloading);
        break;
    case Downloaded:
    case InstallerError:
        if (status == Downloaded || localFile.FileExists()) {
            OnInstall();
            break;
        }
        [[fallthrough]]; // no file left to start: download it again
    case Canceled:
    case DownloadError:
        if (file.IsOpened())
            file.Close();
        done = 0;
        ResetHash();
        SetStatus(Starting);
        break;
    case Installed:
        ReinstallOrDownloadAgain();
        break;
    default:
        break;
    }
}

void QORVA_Download::Pause()
{
    if (queued)
        queued = false;
    if (status == Downloading)
        SetStatus(Paused);
}

void QORVA_Download::CheckDependencies()
{
    if (status == WaitingForDependency && CountUnmetPrerequisites() == 0)
        SetStatus(Downloaded);
}

// On the UI thread the prerequisites are looked up; a worker gets the count last made there.
int QORVA_Download::CountUnmetPrerequisites()
{
    if (!wxThread::IsMain())
        return unmetPrerequisites;
    int unmet = static_cast<int>(prerequisites.size());
    for (int prerequisite : prerequisites)
        if (QORVA_Download* item = wxGetApp().FindItemById(prerequisite))
            if (item->GetStatus() == Installed)
                --unmet;
    unmetPrerequisites = unmet;
    return unmet;
}
