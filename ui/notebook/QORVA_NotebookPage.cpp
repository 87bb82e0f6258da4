#include "ui/notebook/QORVA_NotebookPage.h"

#include <wx/button.h>
#include <wx/listimpl.cpp>
#include <wx/log.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>
#include <climits>

#include "app/Events.h"
#include "app/QORVA_App.h"
#include "catalogue/ListShape.h"
#include "download/DownloadRow.h"
#include "download/Naming.h"

WX_DEFINE_LIST(DownloadList);

wxBEGIN_EVENT_TABLE(QORVA_NotebookPage, ZOZAuiFrame)
    EVT_COMMAND(wxID_ANY, EVT_DOWNLOAD_UPDATE, QORVA_NotebookPage::OnDownloadUpdate)
wxEND_EVENT_TABLE()

QORVA_NotebookPage::QORVA_NotebookPage(wxWindow* parent, const wxString& channelId)
    : ZOZAuiFrame(parent), bestSize(wxDefaultSize), channel(channelId)
{
    scrolledArea->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        ShowRows();
    });
    scrolledArea->SetScrolledHandler([this] { ShowRows(); });
}

QORVA_NotebookPage::~QORVA_NotebookPage()
{
    DeleteItems();
    rows.clear(); // before the area takes their frames with it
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
    countedStatus.clear();
    states.Clear();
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
    countedStatus[item->GetId()] = StateTally::NoStatus;
    Recount(item);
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

// Every item gets its texts and first status; rows are built only for the items in view.
void QORVA_NotebookPage::LayoutItems()
{
    ordered.assign(items.begin(), items.end());
    for (QORVA_Download* item : ordered)
        item->CreatePanel();
    if (!ordered.empty() && rows.empty())
        AddRow();
    rowSize = rows.empty() ? wxSize() : rows.front()->GetMinSize();

    // The area's sizer holds one spacer as large as all rows together: it gives the scrolled
    // size, and the area itself keeps the size its page gives it.
    innerSizer->Clear(true);
    const int rowsHeight = static_cast<int>(std::min<size_t>(ordered.size() * rowSize.y, INT_MAX / 2));
    innerSizer->Add(rowSize.x + 2 * RowMargin, rowsHeight);
    // The area never gets less room than a row: scroll bars squeezed into nothing upset the
    // toolkit, and so does an area that has no size yet when the list arrives.
    const wxSize leastArea = rowSize + wxSize(4 * RowMargin, 2 * RowMargin);
    scrolledArea->SetMinSize(leastArea);
    wxSize areaSize = scrolledArea->GetSize();
    areaSize.IncTo(leastArea);
    scrolledArea->SetSize(areaSize);
    scrolledArea->FitInside();
    // What the rows need (with the margin above), not the area's present size: inside the tab
    // control the area keeps the size of the list shown before.
    bestSize = innerSizer->CalcMin() + wxSize(RowMargin, RowMargin) + scrolledArea->GetWindowBorderSize();
    ShowRows();
}

void QORVA_NotebookPage::AddRow()
{
    rows.push_back(std::make_unique<DownloadRow>(scrolledArea));
    rows.back()->button->Bind(wxEVT_BUTTON, &QORVA_NotebookPage::OnItemButton, this);
}

// The rows go to the items that the area shows now, each at its item's place in the list. There
// are as many rows as the area can show at once, and all of them show an item (a hidden row
// would still be moved with every scroll step, which the toolkit objects to). A row keeps its
// item while the item stays in view, so scrolling moves rows rather than refilling them, and a
// button with the focus keeps its item.
void QORVA_NotebookPage::ShowRows()
{
    if (ordered.empty() || rowSize.y <= 0)
        return;
    const wxSize client = scrolledArea->GetClientSize();
    const size_t count = std::min(ordered.size(), static_cast<size_t>(std::max(0, client.y) / rowSize.y) + 2);
    int top = 0;
    scrolledArea->CalcUnscrolledPosition(0, 0, nullptr, &top);
    const size_t first = std::min(ordered.size() - count, static_cast<size_t>(std::max(0, top) / rowSize.y));
    while (rows.size() < count)
        AddRow();
    rows.resize(count); // a smaller area needs fewer

    const int width = std::max(client.x, scrolledArea->GetVirtualSize().x) - 2 * RowMargin;
    for (size_t i = first; i < first + count; ++i) {
        DownloadRow& row = *rows[i % count];
        ordered[i]->AttachRow(&row);
        row.Place(wxRect(scrolledArea->CalcScrolledPosition(wxPoint(RowMargin, static_cast<int>(i) * rowSize.y)),
                         wxSize(width, rowSize.y)));
    }
}

void QORVA_NotebookPage::ShowItem(QORVA_Download* item)
{
    auto it = std::find(ordered.begin(), ordered.end(), item);
    if (it == ordered.end() || rowSize.y <= 0)
        return;
    const int y = static_cast<int>(it - ordered.begin()) * rowSize.y;
    int top = 0, unitY = 1;
    scrolledArea->CalcUnscrolledPosition(0, 0, nullptr, &top);
    scrolledArea->GetScrollPixelsPerUnit(nullptr, &unitY);
    const int height = scrolledArea->GetClientSize().y;
    if (unitY > 0 && (y < top || y + rowSize.y > top + height))
        scrolledArea->Scroll(-1, y / unitY);
    ShowRows();
}

void QORVA_NotebookPage::ClearItems()
{
    DeleteItems();
    localFiles.clear();
    ordered.clear();
    rows.clear();
    innerSizer->Clear(true);
    // Whatever the sizer did not own goes too, so a reload leaves nothing behind.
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
    checking += states.checking;
    ready += states.ready;
    active += states.active;
}

// The page's counts follow an item's status as each change is handed on.
void QORVA_NotebookPage::Recount(QORVA_Download* item)
{
    int& counted = countedStatus[item->GetId()];
    const int now = item->GetStatus();
    states.Change(counted, now);
    counted = now;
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
        item->ShowPercent(event.GetInt());
        break;
    case Text: {
        const int s = item->GetStatus();
        if (s == Initializing || s == Starting || s == Downloading || s == Installing)
            item->ShowLine(event.GetString());
        break;
    }
    case StatusChanged:
        Recount(item);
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
