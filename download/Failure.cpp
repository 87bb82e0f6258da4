// The short reason an item gives for a failure (printed by batch runs, one line per file).
#include <curl/curl.h>

#include "download/QORVA_Download.h"

// Any thread.
void QORVA_Download::SetFailure(const wxString& reason, bool saving)
{
    std::lock_guard<std::mutex> lock(failureLock);
    failure = wxString(reason.wc_str()); // a copy of its own: the reader is another thread
    failureSaving = saving;
}

// Any thread.
wxString QORVA_Download::GetFailure(bool* saving)
{
    std::lock_guard<std::mutex> lock(failureLock);
    if (saving)
        *saving = failureSaving;
    return wxString(failure.wc_str());
}

wxString QORVA_Download::TransferFailure(int curlCode, long httpCode)
{
    switch (curlCode) {
    case CURLE_HTTP_RETURNED_ERROR:
        if (httpCode == 404)
            return "not found (404)";
        return wxString::Format("server error (%ld)", httpCode);
    case CURLE_OPERATION_TIMEDOUT:
        return "stalled";
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
        return "connection dropped";
    case CURLE_COULDNT_CONNECT:
        return "cannot connect";
    case CURLE_COULDNT_RESOLVE_HOST:
        return "host not found";
    case CURLE_UNSUPPORTED_PROTOCOL:
        return "link scheme refused";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
        return "secure connection failed";
    default:
        return wxString::Format("transfer error (%s)", curl_easy_strerror(static_cast<CURLcode>(curlCode)));
    }
}
