// Download and install results reported to the maker's server.
#include <wx/uri.h>
#include <wx/xml/xml.h>

#include "app/QORVA_App.h"
#include "download/QORVA_Download.h"

namespace {
void Send(const wxString& url)
{
    wxXmlDocument doc;
    wxString error;
    wxGetApp().DownloadXML(wxURI(url).BuildURI(), doc, error);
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
