// The worker thread of a download item: verification of data on disk, the transfer, and the
// update events to the channel page. Everything here runs on the item's own thread unless noted.
#include <curl/curl.h>
#include <wx/log.h>
#include <wx/window.h>
#include <wx/time.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "app/CurlSupport.h"
#include "app/Events.h"
#include "app/NetworkLimits.h"
#include "download/FormatSize.h"
#include "download/QORVA_Download.h"

namespace {
// Only one item reads existing data at a time, so several large partial files are not read at once.
wxMutex& VerificationLock()
{
    static wxMutex lock;
    return lock;
}

const size_t VerifyBlock = 262144;
const long ReceiveBlock = 102400;
using Clock = std::chrono::steady_clock;
const std::chrono::milliseconds PollPause(250);

// Lets a status change end its worker's idle pause at once: the loop still looks at the status
// every 250 ms, but a button press or the destructor's pause need not wait for that.
struct Waker
{
    std::mutex lock;
    std::condition_variable changed;
};

std::mutex& WakersLock()
{
    static std::mutex lock;
    return lock;
}

std::map<const QORVA_Download*, std::shared_ptr<Waker>>& Wakers()
{
    static std::map<const QORVA_Download*, std::shared_ptr<Waker>> wakers;
    return wakers;
}

// Any thread: the item's status has just changed.
void WakeWorker(const QORVA_Download* item)
{
    std::shared_ptr<Waker> waker;
    {
        std::lock_guard<std::mutex> lock(WakersLock());
        auto it = Wakers().find(item);
        if (it == Wakers().end())
            return;
        waker = it->second;
    }
    {
        std::lock_guard<std::mutex> lock(waker->lock);
    }
    waker->changed.notify_all();
}

// The running worker's side of its waker, and until when it looks for a stop request often.
thread_local Waker* ownWaker = nullptr;
thread_local Clock::time_point settleUntil;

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
    if (kind == StatusChanged)
        WakeWorker(this);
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
// The idle pause between passes of the worker loop (worker thread). It ends early when the item's
// state moves on or the thread is told to stop. A stop request is not signalled, so it is looked
// for often only just after a pause, when one usually follows; otherwise the pause costs one
// wake-up.
template <typename Changed>
void Nap(QORVA_Download& item, Changed changed)
{
    const Clock::time_point end = Clock::now() + PollPause;
    if (!ownWaker) {
        std::this_thread::sleep_until(end);
        return;
    }
    std::unique_lock<std::mutex> lock(ownWaker->lock);
    while (!changed() && !item.TestDestroy()) {
        const Clock::time_point now = Clock::now();
        if (now >= end)
            return;
        const Clock::time_point wake = now < settleUntil ? now + std::chrono::milliseconds(10) : end;
        ownWaker->changed.wait_until(lock, std::min(wake, end));
    }
}

// Registers the worker's waker for the life of its loop.
class WakerScope
{
public:
    explicit WakerScope(const QORVA_Download* owner) : item(owner), waker(std::make_shared<Waker>())
    {
        std::lock_guard<std::mutex> lock(WakersLock());
        Wakers()[item] = waker;
        ownWaker = waker.get();
    }
    ~WakerScope()
    {
        std::lock_guard<std::mutex> lock(WakersLock());
        Wakers().erase(item);
        ownWaker = nullptr;
    }

private:
    const QORVA_Download* item;
    std::shared_ptr<Waker> waker;
};
} // namespace

void* QORVA_Download::Entry()
{
    CURL* handle = curl_easy_init();
    if (!handle)
        return nullptr;
    curl = handle;
    WakerScope waker(this);
    int seen = -1;
    for (;;) {
        if (TestDestroy())
            SetStatus(Canceled);
        const int s = status;
        if (s == Canceled)
            break;
        if (s != seen) {
            seen = s;
            // The destructor pauses the item and then asks the thread to stop: watch closely for
            // that request for a moment after each pause.
            settleUntil = s == Paused ? Clock::now() + PollPause : Clock::time_point();
        }
        // Only these states act on the queued flag; the others would spin on it. A pause that did
        // not stop a transfer is the destructor's, on its way to stopping the thread: it must not
        // start anything.
        const bool takesQueue =
            s == Available || s == Interrupted || (s == Paused && previousStatus == Downloading);
        auto nap = [this, s, takesQueue]() {
            Nap(*this, [this, s, takesQueue]() { return status != s || (takesQueue && queued); });
        };
        switch (s) {
        case Initializing:
            if (!VerifyExisting())
                nap();
            break;
        case Starting:
            if (SetStartingOptions())
                SetStatus(Downloading);
            else
                nap();
            break;
        case Downloading:
            TransferStep();
            break;
        case Available:
        case Paused:
        case Interrupted:
            if (takesQueue && queued && !TestDestroy()) {
                queued = false;
                SetStatus(Starting);
                break;
            }
            if (s != Available && file.IsOpened() && !file.Close())
                CloseFileAfterTransfer();
            nap();
            break;
        case Downloaded:
            PostUpdate(Progress, 100);
            nap();
            break;
        case Installing:
            // OnInstall asks for one more read of the file before it starts.
            if (installCheck.exchange(false))
                CheckInstaller();
            else
                nap();
            break;
        default:
            nap();
            break;
        }
    }
    curl_easy_cleanup(handle);
    curl = nullptr;
    if (file.IsOpened())
        file.Close();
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
    FILE* in = wxFopen(source, "rb");
    bool shortRead = in == nullptr;
    if (in) {
        if (readBuffer.GetBufSize() < VerifyBlock)
            readBuffer = wxMemoryBuffer(VerifyBlock + 1024);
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
        // to read is given up, so the item can at least download again.
        if (!partialFile.FileExists() && !localFile.FileExists())
            done = 0;
        else if (++verifyFailures > 3) {
            wxLogNull quiet;
            wxRemoveFile(partialFile.GetFullPath());
            done = 0;
            verifyFailures = 0;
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
        wxLogNull quiet;
        if (!file.Open(partialFile.GetFullPath(), "ab")) {
            SetStatus(DownloadError);
            return;
        }
        // No stdio buffer: a byte counted in done and fed to the checksum must be on disk, or a
        // write error found later at a flush (disk full) would leave a gap the resume skips.
        setvbuf(file.fp(), nullptr, _IONBF, 0);
    }
    const wxString range = wxString::Format("%lld-", static_cast<long long>(done.load()));
    CURLcode r = curl_easy_setopt(handle, CURLOPT_RANGE, static_cast<const char*>(range.mb_str()));
    // Each receive costs a poll, a read and a write of the partial file; with 10 KiB blocks those
    // calls took more time than hashing the data. 100 KiB blocks make the transfer with its running
    // checksum as fast as a plain download followed by a separate checksum run.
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
    if (r == CURLE_OK) {
        long code = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
        if (code == 302 || code == 404)
            SetStatus(DownloadError);
        else if (transferBytes == 0 && done < total) {
            // A server that answers success with nothing while bytes are missing would make the
            // loop ask again at once, for ever.
            wxLogMessage("CURL error: %s\n", "the server sent no data");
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
        SetStatus(Interrupted);
    }
}

int QORVA_Download::WriteData(const char* bytes, size_t length)
{
    if (!file.IsOpened())
        return 0;
    const size_t written = file.Write(bytes, length);
    hash.Update(bytes, written);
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
