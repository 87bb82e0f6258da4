// Download and install results reported to the maker's server.
#include <wx/uri.h>
#include <wx/xml/xml.h>

#include "app/QORVA_App.h"
#include "app/RequestQueue.h"
#include "app/ServerRequests.h"
#include "download/QORVA_Download.h"

namespace {
// UI thread: the report goes out on the reports' own thread, one after the other in the order
// they were made; an unusable answer is told on the UI thread, unless the window has gone.
void Send(const wxString& url)
{
    const wxString normalised = wxURI(url).BuildURI();
    RequestQueue& queue = wxGetApp().ReportRequests();
    queue.Post([normalised, &queue]() {
        const XmlAnswer answer = FetchXML(normalised, [&queue]() { return queue.Stopping(); });
        wxXmlDocument doc;
        wxString message;
        if (answer.failed || queue.Stopping() || ParseXML(answer, doc, message))
            return;
        wxTheApp->CallAfter([message]() {
            if (wxGetApp().GetMainWindow())
                ShowUnexpectedResponse(message);
        });
    });
}
} // namespace

void QORVA_App::ReportDownload(QORVA_Download* item)
{
    wxString url = ServerBase() + "/cgi-bin/cscgi.pl?f=dlmdstat";
    url += "&" + wxString::Format("fileid=%s", item->GetFileId());
    url += "&" + wxString::Format("version=%s", item->GetVersion());
    url += "&" + wxString::Format("dlRate=%d", item->GetRate());
    url += "&" + wxString::Format("status=%ld", item->IsDownloadError() ? 1L : 0L);
    url += "&" + GetChannelParam(true);
    Send(url);
}

void QORVA_App::ReportInstall(QORVA_Download* item)
{
    wxString url = ServerBase() + "/cgi-bin/cscgi.pl?f=dlmistat";
    url += "&" + wxString::Format("fileid=%s", item->GetFileId());
    url += "&" + wxString::Format("version=%s", item->GetVersion());
    url += "&" + wxString::Format("status=%d", item->GetInstallerError());
    url += "&" + GetChannelParam(true);
    Send(url);
}
