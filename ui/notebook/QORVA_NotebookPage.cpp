#include "ui/notebook/QORVA_NotebookPage.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/listimpl.cpp>
#include <wx/log.h>
#include <wx/stattext.h>

#include "app/Events.h"
#include "app/QORVA_App.h"
#include "catalogue/ListShape.h"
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
    DeleteItems();
    scrolledArea->BeginBulkChange(); // the rows go with the page
}

// Each item leaves the look-up before it goes: while one is deleted, its news and its neighbours
// must not find the ones deleted before it.
void QORVA_NotebookPage::DeleteItems()
{
    StopWorkers();
    for (QORVA_Download* item : items) {
        itemsById.erase(item->GetId());
        delete item;
    }
    items.clear();
    itemsById.clear();
}

// Every worker is told first and joined afterwards, so they end side by side instead of one
// after the other.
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
    if (!AcceptFields(fields))
        return false;
    wxGetApp().SetStatusText(wxString::Format("%s (%s)", get("name"), get("version")));
    QORVA_Download* item = new QORVA_Download(fields, scrolledArea, channel, probed);
    items.Append(item);
    itemsById[item->GetId()] = item;
    return true;
}

// A field with a control character, or a local file that another entry of the page already
// uses (its partial and version files included), refuses the entry.
bool QORVA_NotebookPage::AcceptFields(const FieldMap& fields)
{
    const wxString field = FieldWithControlCharacter(fields);
    if (!field.empty()) {
        wxLogMessage("List entry refused: its field %s holds a control character\n", field);
        return false;
    }
    const wxString key = LocalFileKey(fields.find("path")->second);
    const wxString names[] = {key, key + ".download", key + ".version"};
    for (const wxString& n : names)
        if (localFiles.count(n)) {
            wxLogMessage("List entry refused: %s names the local file %s, already used on its page\n",
                         fields.find("name")->second, fields.find("path")->second);
            return false;
        }
    localFiles.insert(std::begin(names), std::end(names));
    return true;
}

void QORVA_NotebookPage::LayoutItems()
{
    // All rows are added in one pass, without drawing in between.
    scrolledArea->Freeze();
    scrolledArea->BeginBulkChange();
    for (QORVA_Download* item : items) {
        item->CreatePanel(innerSizer);
        if (wxButton* b = item->GetButton())
            b->Bind(wxEVT_BUTTON, &QORVA_NotebookPage::OnItemButton, this);
    }
    scrolledArea->EndBulkChange();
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
    // What the rows need (with the margin above), not the area's present size: inside the tab
    // control the area keeps the size of the list shown before.
    bestSize = innerSizer->CalcMin() + wxSize(5, 5) + scrolledArea->GetWindowBorderSize();
    scrolledArea->Thaw();
}

void QORVA_NotebookPage::ClearItems()
{
    DeleteItems();
    localFiles.clear();
    scrolledArea->BeginBulkChange();
    innerSizer->Clear(true);
    // Whatever the sizer did not own (a static box) goes too, so a reload leaves nothing behind.
    scrolledArea->DestroyChildren();
    scrolledArea->EndBulkChange();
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
    auto it = itemsById.find(id);
    return it == itemsById.end() ? nullptr : it->second;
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
