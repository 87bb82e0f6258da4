/*
 * A panel that keeps one tab per channel above a row with Reload, the download location, Pause All
 * and Download All. A list load goes through LoadEntries, which empties every page, hands each
 * entry to AddItem and then resolves dependencies, sorts, lays out and sizes the pages. AddItem
 * finds or creates the page for the entry's channel. FitPages gives the tab control a minimum size
 * from its largest page, capped by RoomForTabs to what the display can hold. The buttons act on
 * the selected page only, while Reload goes to the application object.
 */
#include "ui/notebook/QORVA_Notebook.h"

#include <wx/settings.h>
#include <wx/xml/xml.h>

#include <climits>

#include "app/Events.h"
#include "app/QORVA_App.h"
#include "catalogue/Catalogue.h"
#include "download/Probe.h"
#include "ui/DisplayArea.h"
#include "ui/notebook/QORVA_NotebookPage.h"

QORVA_Notebook::QORVA_Notebook(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      bestSize(wxDefaultSize)
{
    // Channel id to tab title; a channel missing from this map gets a tab with an empty title.
    titleMap["release"] = _("Installers");
    titleMap["update"] = _("Updates");
    titleMap["beta"] = _("Beta");
    titleMap["nightly"] = _("Nightly");

    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    tabs = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "notebook");
    sizer->Add(tabs, 1, wxEXPAND, 0);

    bottomRow = new wxBoxSizer(wxHORIZONTAL);
    reloadButton = new wxButton(this, wxID_ANY, _("Reload"));
    // A long folder is shortened in the middle (in full in the tool tip) rather than widening the window.
    locationLabel = new wxStaticText(this, wxID_ANY, _("Download Location:"), wxDefaultPosition, wxDefaultSize,
                                     wxST_ELLIPSIZE_MIDDLE);
    // Pins the minimum width to that of the short initial text, so a longer location set later is
    // shortened to fit rather than widening the row.
    locationLabel->SetMinSize(wxSize(locationLabel->GetBestSize().x, -1));
    pauseAllButton = new wxButton(this, wxID_ANY, _("Pause All"));
    downloadAllButton = new wxButton(this, wxID_ANY, _("Download All"));
    // The proportions 1, 3, 1, 1 give the label three times the share of extra width that each
    // button gets.
    bottomRow->Add(reloadButton, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    bottomRow->Add(0, 0, 0, wxEXPAND, 5);
    bottomRow->Add(locationLabel, 3, wxEXPAND | wxALL, 5);
    bottomRow->Add(0, 0, 0, wxEXPAND, 5);
    bottomRow->Add(pauseAllButton, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    bottomRow->Add(downloadAllButton, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    sizer->Add(bottomRow, 0, wxEXPAND, 0);
    SetSizer(sizer);

    tabs->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &QORVA_Notebook::OnPageChanged, this);
    pauseAllButton->Bind(wxEVT_BUTTON, &QORVA_Notebook::OnPauseAll, this);
    downloadAllButton->Bind(wxEVT_BUTTON, &QORVA_Notebook::OnDownloadAll, this);
    // Reload is handled by the application object, not by this panel.
    reloadButton->Bind(wxEVT_BUTTON, &QORVA_App::OnReload, &wxGetApp());
}

QORVA_Notebook::~QORVA_Notebook()
{
    // Each Unbind repeats its Bind exactly, handler object included; with any other arguments the
    // binding would stay in place.
    tabs->Unbind(wxEVT_NOTEBOOK_PAGE_CHANGED, &QORVA_Notebook::OnPageChanged, this);
    pauseAllButton->Unbind(wxEVT_BUTTON, &QORVA_Notebook::OnPauseAll, this);
    downloadAllButton->Unbind(wxEVT_BUTTON, &QORVA_Notebook::OnDownloadAll, this);
    reloadButton->Unbind(wxEVT_BUTTON, &QORVA_App::OnReload, &wxGetApp());
}

std::vector<QORVA_NotebookPage*> QORVA_Notebook::Pages()
{
    std::vector<QORVA_NotebookPage*> pages;
    // Pages come in tab order, and any page that is not a QORVA_NotebookPage is left out.
    for (size_t i = 0; i < tabs->GetPageCount(); ++i)
        if (QORVA_NotebookPage* page = dynamic_cast<QORVA_NotebookPage*>(tabs->GetPage(i)))
            pages.push_back(page);
    return pages;
}

QORVA_NotebookPage* QORVA_Notebook::SelectedPage()
{
    const int sel = tabs->GetSelection();
    return sel == wxNOT_FOUND ? nullptr : dynamic_cast<QORVA_NotebookPage*>(tabs->GetPage(sel));
}

void QORVA_Notebook::OnPauseAll(wxCommandEvent& event)
{
    if (QORVA_NotebookPage* page = SelectedPage())
        page->PauseAll(event);
}

void QORVA_Notebook::OnDownloadAll(wxCommandEvent& event)
{
    if (QORVA_NotebookPage* page = SelectedPage())
        page->DownloadAll(event);
}

void QORVA_Notebook::OnPageChanged(wxBookCtrlEvent& event)
{
    // The event is queued, so the application sees it only after this handler returns; Skip lets
    // the tab control finish its own page change.
    wxGetApp().QueueEvent(new wxCommandEvent(EVT_DOWNLOADS_CHANGED, 0));
    event.Skip();
}

bool QORVA_Notebook::AddItem(const wxString& channel, const FieldMap& fields)
{
    return AddItem(channel, fields, nullptr);
}

bool QORVA_Notebook::AddItem(const wxString& channel, const FieldMap& fields, const ProbeResult* probed)
{
    // The first page whose channel matches takes the entry, so each channel normally has one tab.
    QORVA_NotebookPage* page = nullptr;
    for (QORVA_NotebookPage* p : Pages())
        if (p->GetChannel() == channel) {
            page = p;
            break;
        }
    const bool created = !page;
    if (!page) {
        page = new QORVA_NotebookPage(tabs, channel);
        wxString title;
        auto it = titleMap.find(channel);
        if (it != titleMap.end())
            title = it->second;
        // A page the tab control will not take is destroyed here, since nothing else owns it.
        if (!tabs->AddPage(page, title, false)) {
            page->Destroy();
            return false;
        }
    }
    const bool added = page->AddItem(fields, probed);
    // A tab made for an entry its page refuses would stay empty for good.
    if (!added && created)
        tabs->DeletePage(tabs->GetPageCount() - 1);
    return added;
}

bool QORVA_Notebook::LoadCatalogue(wxXmlNode* downloads)
{
    // Unlike the list thread's path, this probes the links on the calling thread.
    const std::vector<CatalogueEntry> entries = ReadCatalogue(downloads, CurrentCatalogueInputs());
    // Every link of the list is asked for its headers at once, so a list of N files costs about
    // one round trip rather than N.
    return LoadEntries(entries, ProbeLinks(LinksOf(entries)));
}

bool QORVA_Notebook::LoadEntries(const std::vector<CatalogueEntry>& entries, const ProbeResults& probes)
{
    // Only the items go; the tabs stay, so a channel absent from the new list keeps an empty tab.
    ClearAll();
    bool result = false;
    for (const CatalogueEntry& e : entries) {
        auto get = [&e](const char* key) {
            auto it = e.fields.find(key);
            return it == e.fields.end() ? wxString() : it->second;
        };
        // An entry without a name or version shows empty text in its place, for example " ()".
        wxGetApp().SetStatusText(wxString::Format("%s (%s)", get("name"), get("version")));
        const ProbeResult* probed = FindProbe(probes, get("link"));
        // One refused entry does not undo the ones added before it.
        if (AddItem(e.channel, e.fields, probed))
            result = true;
    }
    // Dependencies are resolved before sorting, and FitPages lays out each page's items, so it
    // comes after both.
    ResolveDependencies();
    SortItems();
    FitPages();
    Layout();
    return result;
}

int QORVA_Notebook::ClearAll()
{
    const auto pages = Pages();
    for (QORVA_NotebookPage* p : pages)
        p->ClearItems();
    // Returns the number of pages cleared, not the number of items.
    return static_cast<int>(pages.size());
}

int QORVA_Notebook::ResolveDependencies()
{
    const auto pages = Pages();
    for (QORVA_NotebookPage* p : pages)
        p->ResolveDependencies();
    return static_cast<int>(pages.size());
}

int QORVA_Notebook::SortItems()
{
    const auto pages = Pages();
    for (QORVA_NotebookPage* p : pages)
        p->SortItems();
    return static_cast<int>(pages.size());
}

QORVA_Download* QORVA_Notebook::FindItemById(int id)
{
    for (QORVA_NotebookPage* p : Pages())
        if (QORVA_Download* item = p->FindById(id))
            return item;
    return nullptr;
}

void QORVA_Notebook::SetDownloadLocation(const wxFileName& folder)
{
    for (QORVA_NotebookPage* p : Pages())
        p->SetDownloadLocation(folder);
    locationLabel->SetLabel(wxString::Format(_("Download Location: %s"), folder.GetPath()));
    locationLabel->SetToolTip(folder.GetPath());
}

void QORVA_Notebook::CollectFiles(wxArrayString& files)
{
    for (QORVA_NotebookPage* p : Pages())
        p->CollectFiles(files);
}

void QORVA_Notebook::SelectDefaultPage()
{
    // Preference goes nightly, then beta, update and release. With pages release, update and beta
    // on a program not on the update channel, beta is chosen. When no channel matches, the
    // selection stays as it was.
    const bool updateChannel = wxGetApp().GetChannel() == ChannelUpdate;
    for (const char* id : {"nightly", "beta", "update", "release"}) {
        for (size_t i = 0; i < tabs->GetPageCount(); ++i) {
            QORVA_NotebookPage* p = dynamic_cast<QORVA_NotebookPage*>(tabs->GetPage(i));
            if (!p || p->GetChannel() != id)
                continue;
            if (p->GetChannel() == "update" && !updateChannel)
                continue;
            tabs->SetSelection(i);
            return;
        }
    }
}

void QORVA_Notebook::UpdateButtons(int checkingCount, int readyCount, int activeCount)
{
    int checking = 0, ready = 0, active = 0;
    // Pause All and Download All follow the selected page's own counts, while Reload follows the
    // activeCount passed in.
    if (QORVA_NotebookPage* page = SelectedPage())
        page->CountStates(checking, ready, active);
    pauseAllButton->Enable(active > 0);
    downloadAllButton->Enable(ready > 0);
    reloadButton->Enable(activeCount == 0);
}

void QORVA_Notebook::FitPages()
{
    // With no pages, best stays (-1, -1), which as a minimum size sets no minimum.
    wxSize best(-1, -1);
    for (QORVA_NotebookPage* p : Pages()) {
        p->LayoutItems();
        const wxSize s = p->GetBestSize();
        // Width and height come from possibly different pages: with pages of 500x300 and 400x600,
        // best is 500x600.
        best.x = std::max(best.x, s.x);
        best.y = std::max(best.y, s.y);
    }
    if (best != wxSize(-1, -1)) {
        // The tab strip and frame as the tab control itself measures them: the system metrics
        // are unknown (-1) on some platforms.
        best = tabs->CalcSizeFromPage(best);
        // Never more than the display can show; a longer list scrolls inside its page.
        best.DecTo(RoomForTabs());
    }
    tabs->SetMinSize(best);
    if (GetSizer())
        bestSize = GetSizer()->CalcMin();
}

wxSize QORVA_Notebook::RoomForTabs()
{
    // Everything around the tab control (menus, the button row, status line, the frame's
    // borders) keeps its size; the tab control may take the rest of the display's client area.
    wxWindow* top = wxGetTopLevelParent(this);
    // Without a top-level window there is nothing to measure against, so the size is left
    // unlimited.
    if (!top)
        return wxSize(INT_MAX, INT_MAX);
    // With a 1920x1040 client area, a 800x700 frame and 780x600 tabs, the rest takes 20x100 and
    // the tabs get 1900x940. The floor of 100x100 below keeps the room from becoming zero or
    // negative.
    wxSize room = DisplayAreaOf(top).GetSize() - (top->GetSize() - tabs->GetSize());
    room.IncTo(wxSize(100, 100));
    return room;
}
