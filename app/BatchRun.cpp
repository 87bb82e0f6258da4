/*
 * Turns the status reports of a --download run into one result line per file and an exit status.
 * Observe is fed each recorded status and keeps a File per item id of the run's channel. It
 * settles the file on a final status, or schedules a timed resumption for an interruption, which
 * OnResumeDue later carries out. Settle writes the result line, stops the file's timer and queues
 * a recount, so the application can decide whether the run is over. Finish, once only, settles
 * what is left and picks the status by precedence; on a terminal a timer redraws a progress line
 * that is erased before any other output.
 */
#include "app/BatchRun.h"

#include <wx/log.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "app/QORVA_App.h"
#include "download/FormatSize.h"
#include "download/QORVA_Download.h"

#ifdef __UNIX__
#include <unistd.h>
#else
#include <io.h>
#endif

// Printed with the command-line usage text; the numbers match BatchExitStatus, and the line layout
// matches what Settle writes.
const char* const BatchExitStatusHelp =
    "Exit status with --download:\n"
    "  0  every file of the channel is downloaded and verified (or already was)\n"
    "  1  at least one file failed (checksum wrong, unavailable, not found, download error,\n"
    "     interrupted after 3 resumptions)\n"
    "  2  the list could not be obtained, or it has no file for the channel\n"
    "  3  a file could not be saved (full disk, unwritable folder); wins over 1\n"
    "  4  another instance is running\n"
    "Standard output with --download: one tab-separated line per file,\n"
    "  OK  name  version  local path  MD5   or   FAILED  name  version  local path  reason";

namespace {
// Redraw period of the progress line, in milliseconds.
const int ProgressIntervalMs = 500;
// Whether a progress line is on standard error now (one per process, like standard error).
bool progressOnScreen = false;

// Platform helper: whether standard error is a terminal.
bool StandardErrorIsTerminal()
{
#ifdef __UNIX__
    return isatty(STDERR_FILENO) != 0;
#else
    return _isatty(_fileno(stderr)) != 0;
#endif
}

// A field of a result line: tabs and line ends would break the line apart.
wxString Field(const wxString& text)
{
    wxString out = text;
    // Each tab, line feed or carriage return becomes a space, so a name "a\tb" is written "a b"
    // and the line keeps exactly five fields.
    for (wxString::iterator it = out.begin(); it != out.end(); ++it)
        if (*it == '\t' || *it == '\n' || *it == '\r')
            *it = ' ';
    return out;
}

void ClearProgressLine()
{
    if (!progressOnScreen)
        return;
    // Carriage return to column one, then the ANSI erase-to-end-of-line sequence, so the next text
    // starts on an empty line.
    fputs("\r\x1b[K", stderr);
    fflush(stderr);
    progressOnScreen = false;
}
} // namespace

BatchRun::BatchRun()
{
    // Without a terminal no timer is made, so a redirected standard error never receives progress
    // lines or control sequences.
    if (StandardErrorIsTerminal()) {
        progressTimer.reset(new wxTimer);
        progressTimer->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { DrawProgress(); });
        progressTimer->Start(ProgressIntervalMs);
    }
}

// Leaves the terminal without a half-drawn progress line.
BatchRun::~BatchRun() { ClearProgressLine(); }

void BatchRun::Tell(const wxString& text)
{
    // Erased first, or the text would run on after the progress line.
    ClearProgressLine();
    wxLogMessage("%s\n", text);
    fprintf(stderr, "%s\n", static_cast<const char*>(text.utf8_str()));
    fflush(stderr);
}

void BatchRun::Observe(QORVA_Download* item)
{
    // Items of other channels are ignored; the item's channel is compared without case against the
    // run's display name. After Finish nothing more is recorded.
    if (finished || !item->GetChannelId().IsSameAs(wxGetApp().GetChannelName(), false))
        return;
    const int id = item->GetId();
    // An item seen for the first time keeps the name, version and path of that report; later
    // reports do not change them.
    const bool first = files.find(id) == files.end();
    File& file = files[id];
    if (first) {
        file.name = item->GetName();
        file.version = item->GetVersion();
        file.path = item->GetLocalPath();
    }
    // A settled file keeps its result, and later reports of its item are dropped.
    if (file.settled)
        return;
    const int s = item->GetStatus();
    file.lastStatus = s;
    // Every unsettled report clears checking; only a Downloaded report that is not yet verified
    // sets it again below.
    file.checking = false;
    // Resumed lasts only until the item reports a status other than Interrupted, which means the
    // restart has been taken up.
    if (s != Interrupted && file.resume == Resume::Resumed)
        file.resume = Resume::None;

    // The header request, made before the first report, found no file behind the link: what the
    // item would go on to do cannot bring one.
    if (first && s != Unavailable && item->GetTotal() <= 0) {
        Settle(file, false, "not found");
        return;
    }
    switch (s) {
    // Downloaded but unverified is not a result yet: checking keeps Busy true until the verified
    // report arrives.
    case Downloaded:
        if (item->IsVerified())
            Settle(file, true, item->GetComputedMd5());
        else
            file.checking = true;
        break;
    // Statuses past the download count as verified successes, with the computed MD5 as the detail.
    case WaitingForDependency:
    case Installing:
    case InstallerError:
    case Installed:
        Settle(file, true, item->GetComputedMd5());
        break;
    case Unavailable:
        Settle(file, false, "unavailable");
        break;
    case DownloadError: {
        // GetFailure reports through saving whether the error was a failure to write; that flag
        // makes Finish answer BatchSaveFailed.
        bool saving = false;
        const wxString why = item->GetFailure(&saving);
        saveFailed = saveFailed || saving;
        Settle(file, false, why.empty() ? wxString("download error") : why);
        break;
    }
    case Interrupted:
        if (file.resume == Resume::Waiting)
            break; // the same interruption, reported again
        // With MaxResumes at 3 the waits are 2, 4 and 8 seconds; a fourth interruption, or any
        // interruption outside batch mode, settles the file as failed with the item's failure
        // text.
        if (file.resumes < MaxResumes && wxGetApp().IsBatchMode()) {
            ScheduleResume(id, file);
            wxLogMessage("%s interrupted (%s): resuming in %d s (%d of %d)\n", file.name, item->GetFailure(),
                         ResumeDelayMs(file.resumes) / 1000, file.resumes, MaxResumes);
        } else {
            const wxString why = item->GetFailure();
            Settle(file, false, why.empty() ? wxString("interrupted") : why);
        }
        break;
    default:
        break;
    }
}

void BatchRun::ScheduleResume(int id, File& file)
{
    // Counted before the delay is chosen, so the first resumption waits ResumeDelayMs(1) = 2000 ms
    // and is logged as 1 of 3.
    ++file.resumes;
    file.resume = Resume::Waiting;
    // One timer per file, made at the first resumption and reused afterwards; the handler captures
    // the id, so the file is looked up again when it fires.
    if (!file.timer) {
        file.timer.reset(new wxTimer);
        file.timer->Bind(wxEVT_TIMER, [this, id](wxTimerEvent&) { OnResumeDue(id); });
    }
    file.timer->StartOnce(ResumeDelayMs(file.resumes));
}

void BatchRun::OnResumeDue(int id)
{
    File& file = files[id];
    // Settling, Finish or a save failure during the wait make the resumption moot.
    if (file.settled || finished)
        return;
    QORVA_Download* item = wxGetApp().FindItemById(id);
    if (item && item->GetStatus() == Interrupted && wxGetApp().IsBatchMode()) {
        // Straight to Downloading, as the Resume button does: the transfer asks for the bytes
        // after those kept. Until the item reports the new status the run counts it as busy.
        file.resume = Resume::Resumed;
        item->SetStatus(Downloading);
        return;
    }
    // The item is gone, has moved on, or batch mode was turned off: there is no resumption, and
    // only an item that is still interrupted is settled as failed.
    file.resume = Resume::None;
    if (item && item->GetStatus() == Interrupted) {
        const wxString why = item->GetFailure();
        Settle(file, false, why.empty() ? wxString("interrupted") : why);
    }
    // That may have been all the run waited for.
    wxGetApp().UpdateDownloadState(nullptr);
}

void BatchRun::ListUnusable() { listUnusable = true; }

void BatchRun::SaveFailed(QORVA_Download* item)
{
    saveFailed = true;
    // Without an item only the status changes; a known, unsettled file is also settled with "disk
    // full".
    if (!item)
        return;
    auto it = files.find(item->GetId());
    if (it != files.end() && !it->second.settled)
        Settle(it->second, false, "disk full");
}

bool BatchRun::Busy() const
{
    // Only unsettled files count: one that is checking, waiting for a resumption or just resumed
    // keeps the run alive even when no transfer is active.
    for (const auto& kv : files)
        if (!kv.second.settled && (kv.second.checking || kv.second.resume != Resume::None))
            return true;
    return false;
}

void BatchRun::Settle(File& file, bool ok, const wxString& detail)
{
    // Clearing resume and checking here makes Busy ignore the file, and stopping the timer drops
    // any pending resumption.
    file.settled = true;
    file.resume = Resume::None;
    file.checking = false;
    if (file.timer)
        file.timer->Stop();
    // A failure is never cleared; Finish maps it to BatchFileFailed unless a save failure or an
    // unusable list outranks it.
    failed = failed || !ok;
    // Five tab-separated fields, for example OK, name, version, path and MD5; an empty detail is
    // written as "-".
    const wxString line = wxString(ok ? "OK" : "FAILED") + "\t" + Field(file.name) + "\t" + Field(file.version) + "\t" +
                          Field(file.path) + "\t" + Field(detail.empty() ? wxString("-") : detail) + "\n";
    if (!ok)
        wxLogMessage("%s: %s\n", file.path, detail);
    ClearProgressLine();
    const wxScopedCharBuffer utf8 = line.utf8_str();
    fwrite(utf8.data(), 1, utf8.length(), stdout);
    fflush(stdout);
    // The tally decides whether the run is over, but a file that settles at its first report (an
    // unreachable link) may be the only one, and the first report never ends a run: count again
    // once the list is loaded.
    if (!finished)
        wxGetApp().CallAfter([]() { wxGetApp().UpdateDownloadState(nullptr); });
}

int BatchRun::Finish()
{
    if (finished)
        return status;
    finished = true;
    for (auto& kv : files)
        if (!kv.second.settled)
            Settle(kv.second, false, kv.second.lastStatus == Paused ? "paused" : "not finished");
    progressTimer.reset();
    ClearProgressLine();
    // The message is written only when the list was not marked unusable and gave no file for the
    // channel.
    if (!listUnusable && files.empty())
        Tell(wxString::Format("The list has no file for the channel %s.", wxGetApp().GetChannelName()));
    // Precedence: a save failure (3) beats an unusable or empty list (2), which beats any failed
    // file (1); otherwise 0.
    if (saveFailed)
        status = BatchSaveFailed;
    else if (listUnusable || files.empty())
        status = BatchNoList;
    else if (failed)
        status = BatchFileFailed;
    else
        status = BatchAllVerified;
    return status;
}

void BatchRun::DrawProgress()
{
    if (files.empty())
        return;
    size_t settled = 0;
    int64_t done = 0, total = 0;
    double rate = 0;
    for (const auto& kv : files) {
        if (kv.second.settled)
            ++settled;
        QORVA_Download* item = wxGetApp().FindItemById(kv.first);
        // Items that are gone or have an unknown size add nothing to the byte totals, yet they
        // still count among the files.
        if (!item || item->GetTotal() <= 0)
            continue;
        total += item->GetTotal();
        // Capped at the item's total, so a file that received more than was announced cannot push
        // done past total.
        done += std::min(item->GetDone(), item->GetTotal());
        // Only transfers in progress add to the rate, which is summed in bytes per second and
        // shown in KiB/s.
        if (item->GetStatus() == Downloading)
            rate += item->GetRate();
    }
    const wxString line = wxString::Format("%zu of %zu files, %s of %s, %.2f KiB/s", settled, files.size(),
                                           FormatSize(done), FormatSize(total), rate / 1024.0);
    // Starts with a carriage return and ends with erase-to-end, so each redraw overwrites the last
    // one; the flag tells ClearProgressLine there is something to erase.
    fprintf(stderr, "\r%s\x1b[K", static_cast<const char*>(line.utf8_str()));
    fflush(stderr);
    progressOnScreen = true;
}
