#include "ui/notebook/QORVA_NotebookPage.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/listimpl.cpp>
#include <wx/stattext.h>

#include "app/Events.h"
#include "app/QORVA_App.h"
#include "download/Naming.h"

WX_DEFINE_LIST(DownloadList);

wxBEGIN_EVENT_TABLE(QORVA_NotebookPage, ZOZAuiFrame)
    EVT_COMMAND(wxID_ANY, EVT_DOWNLOAD_UPDATE, QORVA_NotebookPage::OnDownloadUpdate)
wxEND_EVENT_TABLE()

QORVA_NotebookPage::QORVA_NotebookPage(wxWindow* parent, const wxString& channelId)
    : ZOZAuiFrame(parent), bestSize(wxDefaultSize), channel(channelId)
{
}

QORVA_NotebookPage::~QORVA_NotebookPage()
{
    StopWorkers();
    for (QORVA_Download* item : items)
        delete item;
    items.clear();
}

// Every worker is told first and joined afterwards: they notice within one idle pass, side by
// side, instead of one pass per item. No worker is left running while any item is deleted, as
// a worker may still look at its neighbours (prerequisites) while it finishes a verification.
void QORVA_NotebookPage::StopWorkers()
{
    for (QORVA_Download* item : items)
        item->RequestStop();
    for (QORVA_Download* item : items)
        item->StopWorker();
}

wxString QORVA_NotebookPage::GetChannel() { return channel; }

bool QORVA_NotebookPage::AddItem(const FieldMap& fields) { return AddItem(fields, nullptr); }

bool QORVA_NotebookPage::AddItem(const FieldMap& fields, const ProbeResult* probed)
{
    auto get = [&fields](const char* key) {
        auto it = fields.find(key);
        return it == fields.end() ? wxString() : it->second;
    };
    for (const char* key : {"name", "link", "version", "descr", "path"})
        if (get(key).empty())
            return false;
    // A path that ends in nothing, "." or ".." names no file.
    if (LastComponentNamesNoFile(get("path")))
        return false;
    wxGetApp().SetStatusText(wxString::Format("%s (%s)", get("name"), get("version")));
    items.Append(new QORVA_Download(fields, scrolledArea, channel, probed));
    return true;
}

void QORVA_NotebookPage::LayoutItems()
{
    for (QORVA_Download* item : items) {
        item->CreatePanel(innerSizer);
        if (wxButton* b = item->GetButton())
            b->Bind(wxEVT_BUTTON, &QORVA_NotebookPage::OnItemButton, this);
    }
    innerSizer->AddStretchSpacer(1);
    scrolledArea->Layout();
    scrolledArea->Fit();
    innerSizer->FitInside(scrolledArea);

    const wxSize virtualSize = scrolledArea->GetVirtualSize();
    const wxSize oldMin = scrolledArea->GetMinSize();
    scrolledArea->SetMinSize(virtualSize + wxSize(5, 5));
    outerSizer->Fit(this);
    scrolledArea->SetMinSize(oldMin);
    Layout();
    Fit();
    bestSize = scrolledArea->GetSize();
}

void QORVA_NotebookPage::ClearItems()
{
    StopWorkers();
    for (QORVA_Download* item : items)
        delete item;
    items.clear();
    innerSizer->Clear(true);
    // Whatever the sizer did not own (a static box) goes too, so a reload leaves nothing behind.
    scrolledArea->DestroyChildren();
}

void QORVA_NotebookPage::ResolveDependencies()
{
    for (QORVA_Download* p : items)
        for (int i = 0; i < p->GetDependencyCount(); ++i)
            if (QORVA_Download* r = FindByName(p->GetDependency(i))) {
                p->AddPrerequisite(r);
                r->AddDependent(p);
            }
}

namespace {
// The list sort hands over pointers to the stored item pointers.
int CompareNodes(const void* a, const void* b)
{
    return CompareDownloads(*static_cast<QORVA_Download* const*>(a), *static_cast<QORVA_Download* const*>(b));
}
} // namespace

void QORVA_NotebookPage::SortItems() { items.Sort(CompareNodes); }

QORVA_Download* QORVA_NotebookPage::FindById(int id)
{
    for (QORVA_Download* item : items)
        if (item->GetId() == id)
            return item;
    return nullptr;
}

QORVA_Download* QORVA_NotebookPage::FindByName(const wxString& text)
{
    for (QORVA_Download* item : items)
        if (item->GetName() == text)
            return item;
    return nullptr;
}

void QORVA_NotebookPage::CountStates(int& checking, int& ready, int& active)
{
    for (QORVA_Download* item : items) {
        switch (item->GetStatus()) {
        case Initializing:
        case NotShown:
            ++checking;
            break;
        case Available:
        case Paused:
        case Interrupted:
        case DownloadError:
            ++ready;
            break;
        case Downloading:
            ++active;
            break;
        default:
            break;
        }
    }
}

void QORVA_NotebookPage::DownloadAll(wxCommandEvent&)
{
    for (QORVA_Download* item : items)
        item->Queue();
}

void QORVA_NotebookPage::PauseAll(wxCommandEvent&)
{
    if (wxGetApp().IsBatchMode())
        wxGetApp().SetBatchMode(false);
    for (QORVA_Download* item : items)
        item->Pause();
}

void QORVA_NotebookPage::SetDownloadLocation(const wxFileName& folder)
{
    for (QORVA_Download* item : items)
        item->SetPaths(folder.GetPath(), channel);
}

void QORVA_NotebookPage::CollectFiles(wxArrayString& files)
{
    for (QORVA_Download* item : items)
        item->AddFilesTo(files);
}

void QORVA_NotebookPage::OnItemButton(wxCommandEvent& event)
{
    if (event.GetEventType() != wxEVT_BUTTON || !event.GetEventObject())
        return;
    wxWindow* w = wxDynamicCast(event.GetEventObject(), wxWindow);
    if (!w)
        return;
    if (QORVA_Download* item = static_cast<QORVA_Download*>(w->GetClientData()))
        item->OnButton();
}

void QORVA_NotebookPage::OnDownloadUpdate(wxCommandEvent& event)
{
    QORVA_Download* item = FindById(event.GetId() & ~0xFF);
    if (!item)
        return;
    switch (event.GetId() & 0xFF) {
    case Progress:
        if (wxGauge* g = item->GetGauge())
            g->SetValue(event.GetInt());
        break;
    case Text: {
        const int s = item->GetStatus();
        if ((s == Initializing || s == Starting || s == Downloading || s == Installing) && item->GetStatusText())
            item->GetStatusText()->SetLabel(event.GetString());
        break;
    }
    case StatusChanged:
        wxGetApp().UpdateDownloadState(item);
        break;
    case SaveFailed:
        wxGetApp().OnSaveFailure(event);
        break;
    case DownloadReport:
        wxGetApp().ReportDownload(item);
        break;
    case InstallReport:
        wxGetApp().ReportInstall(item);
        break;
    default:
        break;
    }
}
