// The worker thread of a download item: verification of data on disk, the transfer, and the
// update events to the channel page. Everything here runs on the item's own thread unless noted.
#include <curl/curl.h>
#include <wx/log.h>
#include <wx/window.h>
#include <wx/time.h>
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>

#include "app/CurlSupport.h"
#include "app/Events.h"
#include "app/QORVA_App.h"
#include "app/NetworkLimits.h"
#include "download/FormatSize.h"
#include "download/NoFollow.h"
#include "download/QORVA_Download.h"

namespace {
// Only one item reads existing data at a time, so several large partial files are not read at once.
wxMutex& VerificationLock()
{
    static wxMutex lock;
    return lock;
}

const size_t VerifyBlock = 262144;
const long ReceiveBlock = 524288;
using Clock = std::chrono::steady_clock;
const std::chrono::milliseconds PollPause(250);

size_t WriteHook(char* data, size_t size, size_t count, void* item)
{
    return static_cast<QORVA_Download*>(item)->WriteData(data, size * count);
}

int ProgressHook(void* item, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t)
{
    return static_cast<QORVA_Download*>(item)->OnProgress(static_cast<double>(dltotal), static_cast<double>(dlnow));
}

int PercentOf(int64_t part, int64_t whole)
{
    return whole > 0 ? static_cast<int>(std::floor(static_cast<double>(part) * 100.0 / static_cast<double>(whole) + 0.5))
                     : 0;
}
} // namespace

// Any thread.
void QORVA_Download::PostUpdate(int kind, int value)
{
    if (!parent)
        return;
    // A gauge value equal to the last one posted changes nothing on screen; skipping it keeps a
    // fast transfer from flooding the UI thread's queue.
    if (kind == Progress) {
        // A server that ignores the range overfills the partial file; the gauge stops at full.
        value = std::max(0, std::min(100, value));
        if (lastProgress.exchange(value) == value)
            return;
    }
    wxCommandEvent* event = new wxCommandEvent(EVT_DOWNLOAD_UPDATE, id + kind);
    event->SetInt(value);
    if (kind == Text) {
        if (status == Initializing || status == Installing)
            event->SetString(wxString::Format("Calculating MD5 . . . (%d%%)", value));
        else
            event->SetString(wxString::Format("%s of %s (%.2f KiB/s)", FormatSize(done), FormatSize(total),
                                              static_cast<double>(value) / 1024.0));
    }
    wxQueueEvent(parent, event);
}

namespace {
// A pause before a step is tried again (a failed option, a refused write). It ends early when the
// item's state moves on or the thread is told to stop (worker thread).
template <typename Changed>
void Nap(QORVA_Download& item, Changed changed)
{
    item.WaitForChange(PollPause, changed);
}
} // namespace

// Worker thread. Every status change and stop request notifies the item's condition.
void QORVA_Download::WaitForChange(std::chrono::milliseconds pause, const std::function<bool()>& changed)
{
    std::unique_lock<std::mutex> lock(wakeLock);
    wake.wait_for(lock, pause, [this, &changed]() { return changed() || TestDestroy(); });
}

// Any thread: the status, queued or the stop request has just changed.
void QORVA_Download::WakeWorker()
{
    {
        std::lock_guard<std::mutex> lock(wakeLock);
    }
    wake.notify_all();
}

// Only these states act on the queued flag; the others would spin on it. A pause that did not
// stop a transfer is the destructor's, on its way to stopping the thread: it must not start anything.
bool QORVA_Download::TakesQueue(int s) const
{
    return s == Available || s == Interrupted || (s == Paused && previousStatus == Downloading);
}

// Worker thread: the item has nothing to do in state s. The thread ends rather than waking up
// to look again; the next status that asks for work, or Queue, starts a new one. The decision is
// made under the item's lock, so a change made meanwhile is never missed.
bool QORVA_Download::EndWorkerIfIdle(int s)
{
    std::lock_guard<std::mutex> lock(wakeLock);
    if (status != s || (TakesQueue(s) && queued) || (s == Installing && installCheck) || TestDestroy())
        return false;
    workerRunning = false;
    return true;
}

void* QORVA_Download::Entry()
{
    // The handle belongs to the item, so the options set in Starting stay set for a resume made
    // by a later thread.
    if (!curl)
        curl = curl_easy_init();
    bool ended = false;
    while (curl && !ended) {
        if (TestDestroy())
            SetStatus(Canceled);
        const int s = status;
        if (s == Canceled)
            break;
        switch (s) {
        case Initializing:
            if (!VerifyExisting())
                Nap(*this, [this, s]() { return status != s; });
            break;
        case Starting:
            if (SetStartingOptions())
                SetStatus(Downloading);
            else
                Nap(*this, [this, s]() { return status != s; });
            break;
        case Downloading:
            TransferStep();
            break;
        case Available:
        case Paused:
        case Interrupted:
            if (TakesQueue(s) && queued && !TestDestroy()) {
                queued = false;
                SetStatus(Starting);
                break;
            }
            if (s != Available && file.IsOpened() && !file.Close()) {
                CloseFileAfterTransfer();
                break;
            }
            ended = EndWorkerIfIdle(s);
            break;
        case Downloaded:
            PostUpdate(Progress, 100);
            ended = EndWorkerIfIdle(s);
            break;
        case Installing:
            // OnInstall asks for one more read of the file before it starts.
            if (installCheck.exchange(false))
                CheckInstaller();
            else
                ended = EndWorkerIfIdle(s);
            break;
        default:
            ended = EndWorkerIfIdle(s);
            break;
        }
    }
    if (file.IsOpened() && !file.Close())
        file.Detach();
    if (!ended) {
        std::lock_guard<std::mutex> lock(wakeLock);
        workerRunning = false;
    }
    // The ended thread is joined on the UI thread, so its stack does not wait for the item's end.
    const int itemId = id;
    if (wxTheApp)
        wxTheApp->CallAfter([itemId]() {
            if (QORVA_Download* item = wxGetApp().FindItemById(itemId))
                item->JoinEndedWorker();
        });
    return nullptr;
}

// Closing the partial file failed: what is on disk is unknown, so look again and verify it.
bool QORVA_Download::CloseFileAfterTransfer()
{
    file.Detach();
    CheckLocalFiles();
    ResetHash();
    SetStatus(Initializing);
    return false;
}

bool QORVA_Download::VerifyExisting()
{
    if (RefuseLinkedFiles())
        return true;
    if (done == 0) {
        SetStatus(queued ? Starting : Available);
        return true;
    }
    // Another item may be reading a large file; a stop request must not wait for it to finish.
    wxMutex& lock = VerificationLock();
    while (lock.LockTimeout(50) != wxMUTEX_NO_ERROR) {
        if (TestDestroy()) {
            SetStatus(Canceled);
            return true;
        }
    }
    struct Release
    {
        wxMutex& held;
        ~Release() { held.Unlock(); }
    } release{lock};

    // The data are read from their first byte, so the checksum starts from nothing as well. The
    // count is kept here: the UI thread's reset of the shared one, made when it set Initializing,
    // may land after this thread has woken up and begun.
    ResetHash();
    int64_t got = 0;
    hashed = 0;
    const int64_t want = done;
    const bool complete = want == total;
    const wxString source = complete ? localFile.GetFullPath() : partialFile.GetFullPath();
    FILE* in = OpenNoFollow(source, "rb");
    int readError = in ? 0 : errno;
    bool shortRead = in == nullptr;
    if (in) {
        // The buffer lives for one verification only: a list of thousands of items must not
        // keep a block for each of them.
        if (readBuffer.GetBufSize() < VerifyBlock)
            readBuffer = wxMemoryBuffer(VerifyBlock + 1024);
        struct Free
        {
            wxMemoryBuffer& buffer;
            ~Free() { buffer = wxMemoryBuffer(0); }
        } freeAfter{readBuffer};
        char* buffer = static_cast<char*>(readBuffer.GetData());
        while (got < want) {
            if (TestDestroy()) {
                SetStatus(Canceled);
                fclose(in);
                return true;
            }
            const size_t ask = static_cast<size_t>(std::min<int64_t>(VerifyBlock, want - got));
            const size_t n = fread(buffer, 1, ask, in);
            if (n == 0) {
                readError = ferror(in) ? errno : 0;
                shortRead = true;
                break;
            }
            if (hash.Update(buffer, n)) {
                const int before = PercentOf(got, want);
                got += static_cast<int64_t>(n);
                hashed = got;
                const int after = PercentOf(got, want);
                if (after > before) {
                    PostUpdate(Progress, after);
                    PostUpdate(Text, after);
                }
            } else {
                wxLogMessage("Error updating hash at %lld\n", static_cast<long long>(got));
            }
        }
        fclose(in);
    }

    if (shortRead) {
        // The file vanished or was shortened meanwhile: take what is on disk now and verify that
        // from the start, rather than retrying the same read for ever. A file that keeps failing
        // to read stops the item; its data are not thrown away for that.
        if (!partialFile.FileExists() && !localFile.FileExists())
            done = 0;
        else if (++verifyFailures > 3) {
            verifyFailures = 0;
            wxLogMessage("Cannot read %s (%s): the download stops and the file is kept\n", source,
                         readError ? wxSysErrorMsgStr(readError) : wxString("it ends early"));
            StopKeepingFiles();
            return true;
        } else
            CheckLocalFiles();
        ResetHash();
        hashed = 0;
        return false;
    }
    verifyFailures = 0;
    if (done == total) {
        FinishHash();
        SetStatus(Downloaded);
    } else {
        const int p = total > 0 ? static_cast<int>(done * 100 / total) : 0;
        PostUpdate(Progress, p);
        PostUpdate(Text, p);
        SetStatus(queued ? Starting : Available);
    }
    return true;
}

bool QORVA_Download::SetStartingOptions()
{
    CURL* handle = static_cast<CURL*>(curl);
    const wxScopedCharBuffer url = CurlURL(link);
    CURLcode r = curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    if (r == CURLE_OK) r = curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    if (r == CURLE_OK) r = curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    if (r == CURLE_OK) r = curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    if (r == CURLE_OK) r = curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, NetworkLimits::ConnectSeconds);
    if (r == CURLE_OK) r = curl_easy_setopt(handle, CURLOPT_URL, url.data());
    // A server that stops sending ends the transfer as Interrupted; the kept bytes resume it.
    if (r == CURLE_OK) r = ApplyRequestLimits(handle, false);
    // Links come from the server's list: only the web schemes may be fetched.
    if (r == CURLE_OK) r = RestrictToWebSchemes(handle);
    if (r == CURLE_OK) r = ApplyCertificateAuthority(handle);
    return r == CURLE_OK;
}

void QORVA_Download::TransferStep()
{
    CURL* handle = static_cast<CURL*>(curl);
    if (done >= total) {
        if (file.IsOpened())
            file.Close();
        FinishHash();
        SetStatus(Downloaded);
        return;
    }
    if (!file.IsOpened()) {
        FILE* f = OpenNoFollow(partialFile.GetFullPath(), "ab");
        const int error = errno;
        if (!f) {
            wxLogMessage("Cannot open %s (%s): the download stops and the file is kept\n", partialFile.GetFullPath(),
                         wxSysErrorMsgStr(error));
            SetFailure("cannot write file", true);
            StopKeepingFiles();
            return;
        }
        file.Attach(f, partialFile.GetFullPath());
        // No stdio buffer: a byte counted in done and fed to the checksum must be on disk, or a
        // write error found later at a flush (disk full) would leave a gap the resume skips.
        setvbuf(file.fp(), nullptr, _IONBF, 0);
    }
    const wxString range = wxString::Format("%lld-", static_cast<long long>(done.load()));
    CURLcode r = curl_easy_setopt(handle, CURLOPT_RANGE, static_cast<const char*>(range.mb_str()));
    // Each receive costs a poll, a read, a write of the partial file and a hand-over to the
    // hashing thread; with 10 KiB blocks those calls took more time than hashing the data. The
    // largest block libcurl takes keeps this thread well ahead of the digest.
    if (r == CURLE_OK) r = curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, ReceiveBlock);
    if (r == CURLE_OK) r = curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    if (r == CURLE_OK) r = curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    if (r == CURLE_OK) r = curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteHook);
    if (r == CURLE_OK) r = curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, ProgressHook);
    if (r == CURLE_OK) r = curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    if (r != CURLE_OK) {
        Nap(*this, [this]() { return status != Downloading; });
        return;
    }

    transferStart = wxGetLocalTimeMillis().GetValue();
    transferBytes = 0;
    r = curl_easy_perform(handle);
    // Between transfers the checksum covers exactly the bytes on disk.
    hashFeed.Finish();
    if (r == CURLE_OK) {
        long code = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
        if (code == 302 || code == 404) {
            SetFailure(code == 404 ? "not found (404)" : "redirected (302)");
            SetStatus(DownloadError);
        } else if (transferBytes == 0 && done < total) {
            // A server that answers success with nothing while bytes are missing would make the
            // loop ask again at once, for ever.
            wxLogMessage("CURL error: %s\n", "the server sent no data");
            SetFailure("no data");
            stalled = false;
            SetStatus(Interrupted);
        }
        return;
    }

    if (file.IsOpened() && !file.Close()) {
        CloseFileAfterTransfer();
        return;
    }
    if (r == CURLE_WRITE_ERROR) {
        PostUpdate(SaveFailed, 23);
        // The main window pauses every item on this news; until then do not hammer the disk.
        Nap(*this, [this]() { return status != Downloading; });
    } else if (r == CURLE_ABORTED_BY_CALLBACK) {
        // paused, pressed or destroyed: the status change that stopped the transfer stands
    } else {
        wxLogMessage("CURL error: %s\n", errorBuffer);
        // A time-out after the request went out is the no-data limit: the server went silent.
        curl_off_t sent = 0;
        stalled = r == CURLE_OPERATION_TIMEDOUT &&
                  curl_easy_getinfo(handle, CURLINFO_PRETRANSFER_TIME_T, &sent) == CURLE_OK && sent > 0;
        if (stalled)
            wxLogMessage("Download of %s stalled: nothing received for %ld seconds\n", name,
                         NetworkLimits::StallSeconds());
        long code = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
        SetFailure(stalled ? wxString("stalled") : TransferFailure(r, code));
        SetStatus(Interrupted);
    }
}

int QORVA_Download::WriteData(const char* bytes, size_t length)
{
    if (!file.IsOpened())
        return 0;
    const size_t written = file.Write(bytes, length);
    hashFeed.Update(bytes, written);
    done += static_cast<int64_t>(written);
    transferBytes += static_cast<int64_t>(written);
    return static_cast<int>(written);
}

int QORVA_Download::OnProgress(double, double)
{
    const int64_t now = wxGetLocalTimeMillis().GetValue();
    if (status == Downloading && now - lastRateTime > 1000 && transferBytes > 0) {
        const int64_t elapsed = now - transferStart;
        // Within the first millisecond there is no meaningful rate yet.
        if (elapsed >= 1) {
            rate = static_cast<int>(static_cast<double>(transferBytes) * 1000.0 / static_cast<double>(elapsed));
            PostUpdate(Text, rate);
            lastRateTime = now;
        }
    }
    PostUpdate(Progress, Percent());
    // A stop request ends the transfer even when no pause came first.
    return status != Downloading || TestDestroy() ? 1 : 0;
}
