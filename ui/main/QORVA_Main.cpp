#include "ui/main/QORVA_Main.h"

#include <wx/config.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/uri.h>
#include <wx/xml/xml.h>

#include "app/Events.h"
#include "app/Messages.h"
#include "app/QORVA_App.h"
#include "app/Settings.h"
#include "ui/notebook/QORVA_Notebook.h"
#include "ui/notebook/QORVA_NotebookPage.h"

wxBEGIN_EVENT_TABLE(QORVA_Main, wxFrame)
    EVT_COMMAND(wxID_ANY, EVT_STATUS_TEXT, QORVA_Main::OnStatusText)
wxEND_EVENT_TABLE()

QORVA_Main::QORVA_Main(const wxString& downloadFolder)
    : wxFrame(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE, "frame")
{
    notebook = new QORVA_Notebook(this);
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(notebook, 1, wxEXPAND | wxALL, 0);
    statusBar = CreateStatusBar(1, wxSTB_DEFAULT_STYLE, wxID_ANY, "status_line");
    SetDoubleBuffered(true);
    ChangeDownloadFolder(downloadFolder, false);

    menuBar = new wxMenuBar;
    fileMenu = new wxMenu;
    fileMenu->Append(wxID_EXIT, _("Quit"));
    editMenu = new wxMenu;
    editMenu->Append(wxID_UNDO);
    editMenu->Append(wxID_REDO);
    editMenu->AppendSeparator();
    editMenu->Append(wxID_CUT);
    editMenu->Append(wxID_COPY);
    editMenu->Append(wxID_PASTE);
    editMenu->AppendSeparator();
    editMenu->Append(wxID_SELECTALL);
    editMenu->AppendSeparator();
    editMenu->Append(wxID_PREFERENCES, _("Preferences"));
    helpMenu = new wxMenu;
    helpMenu->Append(wxID_ABOUT, _("About"));
    menuBar->Append(fileMenu, _("File"));
    menuBar->Append(editMenu, _("Edit"));
    menuBar->Append(helpMenu, _("Help"));
    SetMenuBar(menuBar);

    SetTitle(_("Velmora Download Manager"));
    ShowDownloadsPanel(notebook);
    SetSizer(sizer);
    Layout();
    Fit();
}

QORVA_Main::~QORVA_Main()
{
    // Anything still queued for the frame (status texts, item news) must find no window.
    wxGetApp().MainWindowGone(this);
    Hide();
}

void QORVA_Main::ShowDownloadsPanel(wxPanel* panel)
{
    if (panel == currentPanel)
        return;
    Settings::Batch settings;
    const int screenW = wxSystemSettings::GetMetric(wxSYS_SCREEN_X);
    const int screenH = wxSystemSettings::GetMetric(wxSYS_SCREEN_Y);
    const long w = Settings::ReadLong("DownloadPanelSizeX", 780);
    const long h = Settings::ReadLong("DownloadPanelSizeY", 700);
    const long x = Settings::ReadLong("DownloadPanelPosX", (screenW - w) / 2);
    const long y = Settings::ReadLong("DownloadPanelPosY", (screenH - h) / 2);
    if (currentPanel) {
        currentPanel->Hide();
        if (GetSizer())
            GetSizer()->Show(currentPanel, false);
    }
    if (GetSizer())
        GetSizer()->Show(panel, true);
    panel->Show();
    Move(static_cast<int>(x), static_cast<int>(y));
    SetMinSize(wxSize(320, 150));
    currentPanel = panel;
    panel->SetFocus();
}

void QORVA_Main::SaveGeometry()
{
    Settings::Batch settings;
    const wxSize size = GetSize();
    const wxPoint pos = GetPosition();
    Settings::WriteLong("DownloadPanelSizeX", size.x);
    Settings::WriteLong("DownloadPanelSizeY", size.y);
    Settings::WriteLong("DownloadPanelPosX", pos.x);
    Settings::WriteLong("DownloadPanelPosY", pos.y);
}

void QORVA_Main::CloseMainWindow(wxCommandEvent&)
{
    for (wxWindow* w : wxTopLevelWindows) {
        if (w == this)
            continue;
        if (wxDynamicCast(w, wxDialog) || wxDynamicCast(w, wxFrame))
            w->Destroy();
    }
    SaveGeometry();
    Hide();
    Destroy();
}

void QORVA_Main::OnStatusText(wxCommandEvent& event)
{
    const wxString text = event.GetString();
    if (reloadDialog)
        reloadDialog->Pulse(text); // the dialog shows no value; only its message changes
    else if (statusBar)
        statusBar->SetStatusText(text);
}

void QORVA_Main::UpdateButtons(int checkingCount, int readyCount, int activeCount)
{
    notebook->UpdateButtons(checkingCount, readyCount, activeCount);
}

void QORVA_Main::CollectFiles(wxArrayString& files) { notebook->CollectFiles(files); }

QORVA_Download* QORVA_Main::FindItemById(int id) { return notebook->FindItemById(id); }

wxString QORVA_Main::DownloadListURL()
{
    return wxGetApp().ServerBase() + "/cgi-bin/cscgi.pl?f=dlmget" + "&channel=all" + "&" +
           wxString::Format("zozVersion=%s", ProductVersion);
}

bool QORVA_Main::RequestDownloadList()
{
    const wxString url = wxURI(DownloadListURL()).BuildURI();
    wxXmlDocument doc;
    wxString error;
    if (wxGetApp().DownloadXML(url, doc, error) != 0) {
        const wxString statement = _("The download list could not be obtained from the server.");
        if (!error.empty())
            ShowMessage(error, statement, wxOK | wxCENTRE, nullptr);
        else
            ShowMessage(statement, "Message", wxOK | wxCENTRE, nullptr);
        return false;
    }
    bool result = false;
    for (wxXmlNode* child = doc.GetRoot()->GetChildren(); child; child = child->GetNext())
        if (child->GetType() == wxXML_ELEMENT_NODE && child->GetName() == "downloads")
            result = notebook->LoadCatalogue(child);
    if (result)
        notebook->SelectDefaultPage();
    return result;
}

void QORVA_Main::InitialLoad()
{
    if (RequestDownloadList()) {
        ShowDownloadsPanel(notebook);
        Layout();
        Fit();
        return;
    }
    ShowMessage(_("No downloads are available at this time."), "Message", wxOK | wxCENTRE, nullptr);
    // Batch mode must end even when there is nothing to download.
    if (wxGetApp().IsBatchMode()) {
        wxGetApp().SetBatchMode(false);
        wxCommandEvent quit(wxEVT_MENU, wxID_EXIT);
        wxGetApp().AddPendingEvent(quit);
    }
}

void QORVA_Main::Reload(wxCommandEvent&)
{
    if (reloadDialog)
        return;
    Hide();
    wxProgressDialog dialog(_("Reloading available downloads . . . "),
                            _("Reloading available downloads . . . contacting server     "), 0, nullptr,
                            wxPD_APP_MODAL | wxPD_AUTO_HIDE);
    reloadDialog = &dialog;
    notebook->ClearAll();
    if (!RequestDownloadList())
        ShowMessage(_("No downloads are available at this time."), "Message", wxOK | wxCENTRE, nullptr);
    Show();
    reloadDialog = nullptr;
}

void QORVA_Main::OnSaveFailure(wxCommandEvent&)
{
    wxCommandEvent none;
    for (QORVA_NotebookPage* page : notebook->Pages())
        page->PauseAll(none);
    if (saveFailureReported)
        return;
    saveFailureReported = true;
    ShowMessage(_("There was a problem saving a download.\nPlease check for available disk space and try again.\nAll "
                   "downloads have been paused."),
                 _("Problem saving download"), wxOK | wxICON_ERROR, nullptr);
}
