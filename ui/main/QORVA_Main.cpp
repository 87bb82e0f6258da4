#include "ui/main/QORVA_Main.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/uri.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>
#include <wx/xml/xml.h>
#include <atomic>

#include <algorithm>

#include "app/Events.h"
#include "app/Messages.h"
#include "app/QORVA_App.h"
#include "app/RequestQueue.h"
#include "app/ServerRequests.h"
#include "app/Settings.h"
#include "ui/DisplayArea.h"
#include "catalogue/Catalogue.h"
#include "download/Probe.h"
#include "ui/notebook/QORVA_Notebook.h"
#include "ui/notebook/QORVA_NotebookPage.h"

// What the list thread brings back: the answer, its parsed document and the header requests of
// every link of its lists.
struct ListAnswer
{
    XmlAnswer fetched;
    bool parsed = false;
    wxString message; // box text of an answer that is no document
    wxXmlDocument doc;
    std::vector<std::vector<CatalogueEntry>> lists; // the entries of each list of the document
    ProbeResults probes;
};

// One list request, shared by the window and the list thread.
struct PendingList
{
    std::atomic<bool> abort{false}; // the window went, or a newer request replaced this one
    QORVA_Main* frame = nullptr;    // valid while abort is false (UI thread only)
    bool finished = false;          // UI thread only
    bool result = false;
    std::function<void(bool)> then;
};

namespace {
// The root's children named "downloads", in document order.
std::vector<wxXmlNode*> DownloadsElements(const wxXmlDocument& doc)
{
    std::vector<wxXmlNode*> lists;
    for (wxXmlNode* child = doc.GetRoot()->GetChildren(); child; child = child->GetNext())
        if (child->GetType() == wxXML_ELEMENT_NODE && child->GetName() == "downloads")
            lists.push_back(child);
    return lists;
}
} // namespace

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
    // Anything still queued for the frame (status texts, item news, the list) must find no window.
    if (pendingList)
        pendingList->abort = true;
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
    long x = Settings::ReadLong("DownloadPanelPosX", (screenW - w) / 2);
    long y = Settings::ReadLong("DownloadPanelPosY", (screenH - h) / 2);
    if (!OnSomeDisplay(wxRect(x, y, w, h))) {
        // Stored for a display that is gone (or a larger one): the default place, on the primary display.
        const wxRect area = wxDisplay().GetClientArea();
        x = area.x + (area.width - 780) / 2;
        y = area.y + (area.height - 700) / 2;
    }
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

bool QORVA_Main::OnSomeDisplay(const wxRect& rect)
{
    // Enough of the window to grab and move it: its top left part, or all of a small window.
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
        const wxRect seen = wxDisplay(i).GetClientArea().Intersect(rect);
        if (!seen.IsEmpty() && seen.width >= std::min(rect.width, 100) && seen.height >= std::min(rect.height, 50))
            return true;
    }
    return false;
}

void QORVA_Main::KeepOnDisplay()
{
    const wxRect area = DisplayAreaOf(this);
    wxRect rect = GetRect();
    wxSize size = rect.GetSize();
    size.DecTo(area.GetSize());
    rect.SetSize(size);
    rect.x = std::max(area.x, std::min(rect.x, area.GetRight() + 1 - rect.width));
    rect.y = std::max(area.y, std::min(rect.y, area.GetBottom() + 1 - rect.height));
    if (rect != GetRect())
        SetSize(rect);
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
    const std::shared_ptr<PendingList> state = StartListRequest(nullptr);
    while (!state->finished && !state->abort) {
        wxTheApp->ProcessPendingEvents();
        if (state->finished || state->abort)
            break;
        wxTheApp->Yield(true);
        if (!state->finished && !state->abort)
            wxMilliSleep(10);
    }
    return state->result;
}

void QORVA_Main::RequestDownloadList(std::function<void(bool)> then) { StartListRequest(std::move(then)); }

std::shared_ptr<PendingList> QORVA_Main::StartListRequest(std::function<void(bool)> then)
{
    if (pendingList)
        pendingList->abort = true; // its answer would only be replaced by this one
    auto state = std::make_shared<PendingList>();
    state->frame = this;
    state->then = std::move(then);
    pendingList = state;

    const wxString url = wxURI(DownloadListURL()).BuildURI();
    const CatalogueInputs inputs = CurrentCatalogueInputs();
    RequestQueue& queue = wxGetApp().ListRequests();
    const bool posted = queue.Post([state, url, inputs, &queue]() {
        // The list thread: transfer, parse and the header requests of every link.
        const Cancelled cancelled = [state, &queue]() { return state->abort || queue.Stopping(); };
        auto answer = std::make_shared<ListAnswer>();
        answer->fetched = FetchXML(url, cancelled);
        if (!answer->fetched.failed) {
            answer->parsed = ParseXML(answer->fetched, answer->doc, answer->message);
            std::string().swap(answer->fetched.body);
        }
        if (answer->parsed) {
            std::vector<wxString> links;
            for (wxXmlNode* list : DownloadsElements(answer->doc)) {
                answer->lists.push_back(ReadCatalogue(list, inputs));
                const std::vector<wxString> more = LinksOf(answer->lists.back());
                links.insert(links.end(), more.begin(), more.end());
            }
            answer->probes = ProbeLinks(links, 64, cancelled);
        }
        if (!cancelled())
            wxTheApp->CallAfter([state, answer]() { ListArrived(state, answer); });
    });
    if (!posted)
        state->abort = true;
    return state;
}

void QORVA_Main::ListArrived(const std::shared_ptr<PendingList>& state, const std::shared_ptr<ListAnswer>& answer)
{
    QORVA_Main* frame = state->frame;
    if (state->abort || wxGetApp().GetMainWindow() != frame || frame->IsBeingDeleted()) {
        state->abort = true;
        return;
    }
    if (frame->pendingList == state)
        frame->pendingList.reset();
    state->result = frame->ApplyListAnswer(*answer);
    state->finished = true;
    if (state->then && !state->abort)
        state->then(state->result);
}

bool QORVA_Main::ApplyListAnswer(ListAnswer& answer)
{
    if (answer.fetched.failed || !answer.parsed) {
        if (!answer.fetched.failed)
            ShowUnexpectedResponse(answer.message);
        const wxString statement = _("The download list could not be obtained from the server.");
        if (!answer.fetched.error.empty())
            ShowMessage(answer.fetched.error, statement, wxOK | wxCENTRE, nullptr);
        else
            ShowMessage(statement, "Message", wxOK | wxCENTRE, nullptr);
        return false;
    }
    // The window is on screen while the list arrives: it is drawn again only once the tabs and
    // rows are all there, never half-built at a size too small for the tabs.
    wxWindowUpdateLocker noDrawing(this);
    bool result = false;
    for (const std::vector<CatalogueEntry>& entries : answer.lists)
        result = notebook->LoadEntries(entries, answer.probes);
    if (result)
        notebook->SelectDefaultPage();
    return result;
}

void QORVA_Main::InitialLoad()
{
    RequestDownloadList([this](bool loaded) {
        if (loaded) {
            FitToList();
            return;
        }
        ShowMessage(_("No downloads are available at this time."), "Message", wxOK | wxCENTRE, nullptr);
        wxGetApp().ListUnusable();
    });
}

// The window takes the size the list asks for, within the display.
void QORVA_Main::FitToList()
{
    wxWindowUpdateLocker noDrawing(this); // drawn once, at its fitted size
    ShowDownloadsPanel(notebook);
    Layout();
    Fit();
    KeepOnDisplay();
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
    // The list thread works while the event loop runs: the dialog is painted and shows the texts.
    const bool loaded = RequestDownloadList();
    if (IsBeingDeleted()) {
        reloadDialog = nullptr;
        return;
    }
    if (!loaded)
        ShowMessage(_("No downloads are available at this time."), "Message", wxOK | wxCENTRE, nullptr);
    else
        FitToList(); // the window may still have the size of an empty or a shorter list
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
