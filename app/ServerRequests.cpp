// Requests to the maker's server: one GET whose answer is an XML document.
#include "app/ServerRequests.h"

#include <curl/curl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/mstream.h>
#include <wx/thread.h>
#include <wx/xml/xml.h>
#include <algorithm>
#include <cstring>
#include <memory>

#include "app/Messages.h"
#include "app/NetworkLimits.h"
#include "app/QORVA_App.h"
#include "catalogue/ListShape.h"

namespace {
// Takes the body up to the list limit; a longer answer ends the transfer (CURLE_WRITE_ERROR).
size_t AppendBody(char* data, size_t size, size_t count, void* user)
{
    XmlAnswer* answer = static_cast<XmlAnswer*>(user);
    const size_t n = size * count;
    if (answer->body.size() + n > NetworkLimits::MaxListBytes) {
        answer->tooLarge = true;
        return 0;
    }
    answer->body.append(data, n);
    return n;
}
} // namespace

XmlAnswer FetchXML(const wxString& url, const Cancelled& cancelled)
{
    XmlAnswer answer;
    answer.body.reserve(2048);
    char errorBuffer[CURL_ERROR_SIZE] = {0};

    CURL* curl = curl_easy_init();
    if (!curl) {
        answer.failed = true;
        return answer;
    }
    const wxScopedCharBuffer curlUrl = CurlURL(url);
    CURLcode r = curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    if (r == CURLE_OK) r = curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (r == CURLE_OK) r = curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, NetworkLimits::ConnectSeconds);
    if (r == CURLE_OK) r = curl_easy_setopt(curl, CURLOPT_URL, curlUrl.data());
    if (r == CURLE_OK) r = curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendBody);
    if (r == CURLE_OK) r = curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    if (r == CURLE_OK) r = curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    if (r == CURLE_OK) r = curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (r == CURLE_OK) r = curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    // A redirect must not lead the request to a local file or another protocol.
    if (r == CURLE_OK) r = RestrictToWebSchemes(curl);
    if (r == CURLE_OK) r = ApplyRequestLimits(curl, true);
    if (r == CURLE_OK) r = ApplyCertificateAuthority(curl);

    if (r != CURLE_OK) {
        answer.failed = true;
    } else {
        r = PerformCancellable(curl, cancelled);
        // An answer over the limit is judged like any other unusable answer, not as a failure.
        if (r != CURLE_OK && !(r == CURLE_WRITE_ERROR && answer.tooLarge)) {
            if (!errorBuffer[0])
                strncpy(errorBuffer, curl_easy_strerror(r), sizeof errorBuffer - 1);
            wxLogMessage("CURL error: %s\n", errorBuffer);
            answer.error = wxString(errorBuffer, *wxConvCurrent);
            answer.failed = true;
        }
    }
    curl_easy_cleanup(curl);
    return answer;
}

namespace {
// The start of the body as text, cut back to the start of a character.
wxString StartOf(const std::string& body)
{
    size_t length = std::min<size_t>(body.size(), 1024);
    while (length > 0 && length < body.size() && (static_cast<unsigned char>(body[length]) & 0xC0) == 0x80)
        --length;
    return wxString::FromUTF8(body.data(), length);
}
} // namespace

bool ParseXML(const XmlAnswer& answer, wxXmlDocument& doc, wxString& message)
{
    // The parser reads the bytes as they came: a copy as wide characters would take four times
    // the memory of a large list.
    bool parsed = false;
    if (!answer.tooLarge) {
        // Keeps the parser's own error reports out of the log.
        const bool main = wxThread::IsMain();
        const wxLogLevel previous = wxLog::GetLogLevel();
        if (main)
            wxLog::SetLogLevel(wxLOG_FatalError);
        {
            std::unique_ptr<wxLogNull> quiet(main ? nullptr : new wxLogNull);
            wxMemoryInputStream input(answer.body.data(), answer.body.size());
            parsed = ListNestingWithin(answer.body) && doc.Load(input, "UTF-8") && doc.GetRoot();
        }
        if (main)
            wxLog::SetLogLevel(previous);
    }
    // A parsed body is valid UTF-8, so its start reads the same; a body that is not UTF-8 reads as
    // no text at all; of a refused one only its start is read.
    const wxString text = parsed || answer.tooLarge ? StartOf(answer.body)
                                                    : wxString::FromUTF8(answer.body.data(), answer.body.size());
    wxLogMessage("Received XML:\n%s\n", text.Left(128));
    if (parsed)
        return true;
    message = wxString::Format(_("Unexpected response from server: %s"), text.Left(128));
    if (answer.tooLarge || text.length() > 128)
        message += " . . . ";
    return false;
}

void ShowUnexpectedResponse(const wxString& message)
{
    ShowMessage(message, _("Error getting file list"), wxOK | wxCENTRE, nullptr);
}

int QORVA_App::DownloadXML(const wxString& url, wxXmlDocument& doc, wxString& error)
{
    const XmlAnswer answer = FetchXML(url);
    if (answer.failed) {
        if (!answer.error.empty())
            error = answer.error;
        return 1;
    }
    wxString message;
    if (ParseXML(answer, doc, message))
        return 0;
    ShowUnexpectedResponse(message);
    return 1;
}
