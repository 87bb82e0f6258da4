// Availability of a download link: one header request for its size.
#include <curl/curl.h>
#include <wx/buffer.h>
#include <wx/log.h>
#include <wx/uri.h>
#include <string>

#include "app/CurlSupport.h"
#include "app/NetworkLimits.h"
#include "download/FormatSize.h"
#include "download/Probe.h"

// Each option is set only while all earlier ones returned CURLE_OK, so the first failure ends the
// chain and the caller gets false.
bool SetProbeOptions(void* handle, const char* url, void* headerBuffer, char* errorBuffer)
{
    CURL* curl = static_cast<CURL*>(handle);
    CURLcode r = curl_easy_setopt(curl, CURLOPT_URL, url);
    if (r == CURLE_OK) r = curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendToBuffer);
    if (r == CURLE_OK) r = curl_easy_setopt(curl, CURLOPT_WRITEDATA, headerBuffer);
    // HEADER together with NOBODY asks for the headers alone; they go to AppendToBuffer with
    // headerBuffer, and no body is fetched.
    if (r == CURLE_OK) r = curl_easy_setopt(curl, CURLOPT_HEADER, 1L);
    if (r == CURLE_OK) r = curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    if (r == CURLE_OK) r = curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (r == CURLE_OK) r = curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    // A silent host makes its item unavailable instead of holding up the whole list.
    if (r == CURLE_OK) r = curl_easy_setopt(curl, CURLOPT_TIMEOUT, NetworkLimits::ProbeTimeoutSeconds());
    if (r == CURLE_OK) r = ApplyRequestLimits(curl, false, true);
    // Links come from the server's list: only the web schemes may be asked.
    if (r == CURLE_OK) r = RestrictToWebSchemes(curl);
    if (r == CURLE_OK) r = ApplyCertificateAuthority(curl);
    return r == CURLE_OK;
}

namespace {
// Reads the answer of a finished request into result.
void ReadAnswer(CURL* curl, CURLcode code, const char* errorText, ProbeResult& result)
{
    result.code = code;
    if (code != CURLE_OK) {
        // libcurl's own message in the error buffer is preferred; an empty buffer falls back to
        // the generic text for the code.
        result.error = wxString(errorText[0] ? errorText : curl_easy_strerror(code), *wxConvCurrent);
        return;
    }
    long response = 0;
    CURLcode r = curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response);
    if (r != CURLE_OK) {
        result.code = r;
        return;
    }
    result.response = response;
    // A 404 or 302 answer leaves length as it was, and ApplyProbe treats both as not found.
    if (response == 404 || response == 302)
        return;
    curl_off_t length = 0;
    r = curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (r != CURLE_OK) {
        result.code = r;
        return;
    }
    result.length = static_cast<int64_t>(length);
}
} // namespace

ProbeResult QORVA_Download::ProbeLink(const wxString& url)
{
    ProbeResult result;
    CURL* curl = curl_easy_init();
    if (!curl) {
        // 2 equals CURLE_FAILED_INIT, the code also used when the options cannot be set.
        result.code = 2;
        return result;
    }
    wxMemoryBuffer headers(1024);
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    const wxScopedCharBuffer mb = CurlURL(url);
    if (!SetProbeOptions(curl, mb.data(), &headers, errorBuffer))
        result.code = CURLE_FAILED_INIT;
    else
        ReadAnswer(curl, curl_easy_perform(curl), errorBuffer, result);
    curl_easy_cleanup(curl);
    return result;
}

ProbeResults ProbeLinks(const std::vector<wxString>& links, int maxConcurrent, const Cancelled& cancelled)
{
    ProbeResults results;
    CURLM* multi = curl_multi_init();
    if (!multi)
        return results;
    // The cap counts connections across every handle in this multi, so beyond maxConcurrent the
    // requests wait in libcurl's queue.
    curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(maxConcurrent));

    struct Request
    {
        wxString link;
        CURL* curl;
        wxMemoryBuffer headers{1024};
        std::string url;
        char errorBuffer[CURL_ERROR_SIZE] = {0};
    };
    // Each Request lives on the heap, so its buffers and the CURLOPT_PRIVATE pointer held by
    // libcurl keep their address while the vector grows.
    std::vector<std::unique_ptr<Request>> requests;
    for (const wxString& link : links) {
        // A link listed twice is probed once: the map key both removes duplicates and holds the
        // answer.
        if (results.count(link))
            continue;
        results[link] = ProbeResult();
        std::unique_ptr<Request> req(new Request);
        req->link = link;
        req->curl = curl_easy_init();
        if (!req->curl) {
            results[link].code = 2;
            continue;
        }
        // The request goes to the wxURI-normalised form, but its result stays keyed by the link as
        // given, which is what FindProbe looks up.
        req->url = CurlURL(wxURI(link).BuildURI()).data();
        if (!SetProbeOptions(req->curl, req->url.c_str(), &req->headers, req->errorBuffer) ||
            curl_easy_setopt(req->curl, CURLOPT_PRIVATE, req.get()) != CURLE_OK ||
            curl_multi_add_handle(multi, req->curl) != CURLM_OK) {
            results[link].code = CURLE_FAILED_INIT;
            // A handle that could not be set up or added is freed here and never joins requests,
            // so the final loop never touches it.
            curl_easy_cleanup(req->curl);
            continue;
        }
        results[link].code = CURLE_ABORTED_BY_CALLBACK; // until its answer comes
        requests.push_back(std::move(req));
    }

    RunMulti(multi, cancelled, [&results](CURL* curl, CURLcode code) {
        Request* req = nullptr;
        // The private pointer set during setup leads back to the Request, and through its link to
        // the result being filled.
        curl_easy_getinfo(curl, CURLINFO_PRIVATE, &req);
        if (req)
            ReadAnswer(curl, code, req->errorBuffer, results[req->link]);
    });

    for (auto& req : requests) {
        curl_multi_remove_handle(multi, req->curl);
        curl_easy_cleanup(req->curl);
    }
    curl_multi_cleanup(multi);
    return results;
}

std::vector<wxString> LinksOf(const std::vector<CatalogueEntry>& entries)
{
    std::vector<wxString> links;
    for (const CatalogueEntry& e : entries) {
        auto it = e.fields.find("link");
        if (it != e.fields.end() && !it->second.empty())
            links.push_back(it->second);
    }
    return links;
}

void QORVA_Download::ProbeAvailability() { ApplyProbe(ProbeLink(link)); }

void QORVA_Download::ApplyProbe(const ProbeResult& result)
{
    // total takes the reported length only from a completed answer that is not 404 or 302;
    // otherwise it keeps its earlier value.
    const bool notFound = result.code == CURLE_OK && (result.response == 404 || result.response == 302);
    if (result.code == CURLE_OK && !notFound)
        total = result.length;
    // A completed answer without a length (-1 from libcurl) leaves total <= 0 and falls into the
    // Unavailable branch with code 0.
    if (total > 0) {
        sizeText = FormatSize(total);
    } else if (notFound) {
        sizeText = _("URL not found");
    } else {
        status = Unavailable;
        if (!result.error.empty())
            wxLogMessage("CURL error: %s\n", result.error);
        switch (result.code) {
        case CURLE_COULDNT_RESOLVE_HOST:
            sizeText = _("Unavailable - Host Not Found");
            break;
        case CURLE_COULDNT_CONNECT:
            sizeText = _("Unavailable - Host Unreachable");
            break;
        case CURLE_REMOTE_ACCESS_DENIED:
            sizeText = _("Unavailable - Host Access Denied");
            break;
        default:
            // Other codes show their number: a probe that hits its timeout
            // (CURLE_OPERATION_TIMEDOUT, 28) shows "Unavailable (28)".
            sizeText = wxString::Format(_("Unavailable (%ld)"), static_cast<long>(result.code));
            break;
        }
    }
}
