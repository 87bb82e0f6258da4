/*
 * Small libcurl helpers: a write callback that collects an answer in memory, options that confine
 * a handle to web schemes, add a configured authority file and apply the program's network limits,
 * and a loop that runs transfers on the calling thread while polling a cancel test.
 * PerformCancellable wraps one easy handle in a temporary multi handle and drives it through
 * RunMulti. The stall and probe limits read a shared atomic override, so a test can shorten them
 * from any thread.
 */
#include "app/CurlSupport.h"

#include <wx/buffer.h>
#include <algorithm>
#include <atomic>

#include "app/NetworkLimits.h"
#include "app/QORVA_App.h"

namespace {
// 0 means no override; only SetShortLimitsForTests changes it.
std::atomic<long> shortLimit{0};
} // namespace

long NetworkLimits::StallSeconds()
{
    const long s = shortLimit;
    return s > 0 ? s : LowSpeedSeconds;
}

long NetworkLimits::ProbeTimeoutSeconds()
{
    const long s = shortLimit;
    return s > 0 ? s : ProbeSeconds;
}

void NetworkLimits::SetShortLimitsForTests(long seconds) { shortLimit = seconds; }

size_t AppendToBuffer(char* data, size_t size, size_t count, void* buffer)
{
    wxMemoryBuffer* b = static_cast<wxMemoryBuffer*>(buffer);
    // Example: a 1000-byte buffer holding 900 bytes that receives 200 more is resized to 2000
    // bytes, not 1100.
    const size_t needed = b->GetDataLen() + size * count;
    // Grow geometrically: the buffer's own growth is linear, which makes a large answer quadratic.
    if (needed > b->GetBufSize())
        b->SetBufSize(std::max(needed, 2 * b->GetBufSize()));
    b->AppendData(data, size * count);
    // Returning the full count tells libcurl every byte was taken; any other value makes it abort
    // the transfer.
    return size * count;
}

CURLcode RestrictToWebSchemes(CURL* curl)
{
    CURLcode r = curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // The redirect option is set only after the first succeeded, and the first failing code is
    // returned.
    if (r == CURLE_OK)
        r = curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    return r;
}

CURLcode ApplyCertificateAuthority(CURL* curl)
{
    // Without an application object, or with no file configured, libcurl's default authorities
    // stay in use.
    if (!wxTheApp)
        return CURLE_OK;
    const wxString ca = wxGetApp().GetCACertificateFile();
    if (ca.empty())
        return CURLE_OK;
    return curl_easy_setopt(curl, CURLOPT_CAINFO, static_cast<const char*>(ca.fn_str()));
}

CURLcode ApplyRequestLimits(CURL* curl, bool secureRedirects, bool noStallLimit)
{
    CURLcode r = curl_easy_setopt(curl, CURLOPT_MAXREDIRS, NetworkLimits::MaxRedirects);
    // noStallLimit skips both the speed floor and its time.
    if (r == CURLE_OK && !noStallLimit)
        r = curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, NetworkLimits::LowSpeedBytes);
    if (r == CURLE_OK && !noStallLimit)
        r = curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, NetworkLimits::StallSeconds());
    // Replaces any redirect protocol list set earlier on the handle with https alone.
    if (r == CURLE_OK && secureRedirects)
        r = curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, NetworkLimits::SecureRedirects);
    return r;
}

bool RunMulti(CURLM* multi, const Cancelled& cancelled, const std::function<void(CURL*, CURLcode)>& done)
{
    int running = 0;
    do {
        if (cancelled && cancelled())
            return false;
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            return false;
        int queued = 0;
        // Every finished handle is handed to done as soon as it is read, before the wait.
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued))
            if (msg->msg == CURLMSG_DONE)
                done(msg->easy_handle, msg->data.result);
        // A short wait, so that a quit is noticed at once even while the server is silent.
        if (running > 0)
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    } while (running > 0);
    return true;
}

CURLcode PerformCancellable(CURL* curl, const Cancelled& cancelled)
{
    CURLM* multi = curl_multi_init();
    if (!multi)
        return CURLE_OUT_OF_MEMORY;
    // Stays CURLE_ABORTED_BY_CALLBACK when RunMulti stops, on a cancel or a multi failure, before
    // the handle finishes.
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    if (curl_multi_add_handle(multi, curl) != CURLM_OK) {
        curl_multi_cleanup(multi);
        return CURLE_FAILED_INIT;
    }
    RunMulti(multi, cancelled, [&result](CURL*, CURLcode r) { result = r; });
    // The easy handle is detached before the multi handle is freed, so the caller can still use
    // and clean it up.
    curl_multi_remove_handle(multi, curl);
    curl_multi_cleanup(multi);
    return result;
}
