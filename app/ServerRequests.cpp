// Requests to the maker's server: one GET whose answer is an XML document.
#include <curl/curl.h>
#include <wx/buffer.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>

#include "app/CurlSupport.h"
#include "app/Messages.h"
#include "app/QORVA_App.h"
#include "catalogue/ListShape.h"

int QORVA_App::DownloadXML(const wxString& url, wxXmlDocument& doc, wxString& error)
{
    int result = 1;
    wxMemoryBuffer response(2048);
    char errorBuffer[CURL_ERROR_SIZE] = {0};

    CURL* curl = curl_easy_init();
    if (!curl)
        return 1;

    const wxScopedCharBuffer curlUrl = CurlURL(url);
    CURLcode r = curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    if (r == CURLE_OK) r = curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (r == CURLE_OK) r = curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 60L);
    if (r == CURLE_OK) r = curl_easy_setopt(curl, CURLOPT_URL, curlUrl.data());
    if (r == CURLE_OK) r = curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendToBuffer);
    if (r == CURLE_OK) r = curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
    if (r == CURLE_OK) r = curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    if (r == CURLE_OK) r = curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (r == CURLE_OK) r = curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    // A redirect must not lead the request to a local file or another protocol.
    if (r == CURLE_OK) r = RestrictToWebSchemes(curl);
    if (r == CURLE_OK) r = ApplyCertificateAuthority(curl);

    bool failed = r != CURLE_OK;
    if (!failed && curl_easy_perform(curl) != CURLE_OK) {
        wxLogMessage("CURL error: %s\n", errorBuffer);
        error = wxString(errorBuffer, *wxConvCurrent);
        failed = true;
    }
    curl_easy_cleanup(curl);
    if (failed)
        return 1;

    const char zero = 0;
    const size_t bodyLength = response.GetDataLen();
    response.AppendData(&zero, 1);
    const wxString text = wxString::FromUTF8(static_cast<const char*>(response.GetData()), bodyLength);

    wxLogMessage("Received XML:\n%s\n", text.Left(128));

    bool parsed;
    {
        const wxLogLevel previous = wxLog::GetLogLevel();
        wxLog::SetLogLevel(wxLOG_FatalError);
        wxStringInputStream input(text);
        parsed = ListNestingWithin(text) && doc.Load(input, "UTF-8");
        wxLog::SetLogLevel(previous);
    }
    if (parsed && doc.GetRoot())
        result = 0;
    else {
        wxString message = wxString::Format(_("Unexpected response from server: %s"), text.Left(128));
        if (text.length() > 128)
            message += " . . . ";
        ShowMessage(message, _("Error getting file list"), wxOK | wxCENTRE, nullptr);
    }
    return result;
}
