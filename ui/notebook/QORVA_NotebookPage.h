#pragma once
// One tab of the channel notebook: the download items of one channel.
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "download/DownloadRow.h"
#include "download/QORVA_Download.h"
#include "download/StateTally.h"
#include "ui/notebook/DownloadList.h"
#include "ui/notebook/ZOZAuiFrame.h"

class QORVA_NotebookPage : public ZOZAuiFrame
{
public:
    QORVA_NotebookPage(wxWindow* parent, const wxString& channel);
    ~QORVA_NotebookPage() override;

    virtual void OnItemButton(wxCommandEvent& event);
    virtual void OnDownloadUpdate(wxCommandEvent& event);
    virtual void DownloadAll(wxCommandEvent& event);
    virtual void PauseAll(wxCommandEvent& event);
    virtual void CountStates(int& checking, int& ready, int& active);
    virtual QORVA_Download* FindById(int id);
    virtual QORVA_Download* FindByName(const wxString& name);
    virtual bool AddItem(const FieldMap& fields);
    virtual void LayoutItems();
    virtual void ClearItems();
    virtual void SetDownloadLocation(const wxFileName& folder);
    virtual void CollectFiles(wxArrayString& files);
    virtual void ResolveDependencies();
    virtual void SortItems();
    virtual wxString GetChannel();

    // Creates an item from a probed list entry (the notebook probes all links of a load at once).
    bool AddItem(const FieldMap& fields, const ProbeResult* probed);
    DownloadList& GetItems() { return items; }
    wxWindow* GetScrolledArea() { return scrolledArea; }
    // Scrolls the list so that the item's row is in view.
    void ShowItem(QORVA_Download* item);

protected:
    wxSize DoGetBestSize() const override { return bestSize; }
    void StopWorkers();
    void DeleteItems();
    bool AcceptFields(const FieldMap& fields);
    void AddRow();
    void Recount(QORVA_Download* item);
    void ShowRows();
    wxSize DoGetBestClientSize() const override { return bestSize; }

    wxSize bestSize;
    wxString channel;
    DownloadList items;
    std::unordered_map<int, QORVA_Download*> itemsById; // the same items, for the look-up of every update
    std::set<wxString> localFiles; // local, partial and version files of the items (LocalFileKey)
    std::unordered_map<int, int> countedStatus;    // each item's status as the counts have it
    StateTally states{false};
    std::vector<QORVA_Download*> ordered;          // the items in list order, as laid out
    std::vector<std::unique_ptr<DownloadRow>> rows; // the rows built so far, for the items in view
    wxSize rowSize;                                 // the least size of a row; all have the same
    static constexpr int RowMargin = 5;             // left and right of the rows, and above them

    wxDECLARE_EVENT_TABLE();
};
