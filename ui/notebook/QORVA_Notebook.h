#pragma once
// The main window's content: one tab per channel, and the Reload / location / Pause All /
// Download All row under it.
#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "catalogue/Catalogue.h"
#include "download/Probe.h"
#include "download/QORVA_Download.h"

class wxXmlNode;
class QORVA_NotebookPage;

class QORVA_Notebook : public wxPanel
{
public:
    explicit QORVA_Notebook(wxWindow* parent);
    ~QORVA_Notebook() override;

    virtual void OnPauseAll(wxCommandEvent& event);
    virtual void OnDownloadAll(wxCommandEvent& event);
    virtual void OnPageChanged(wxBookCtrlEvent& event);
    virtual bool AddItem(const wxString& channel, const FieldMap& fields);
    virtual void FitPages();
    virtual bool LoadCatalogue(wxXmlNode* downloads);
    // Shows entries read from a list elsewhere (off the UI thread), with their links probed there.
    bool LoadEntries(const std::vector<CatalogueEntry>& entries, const ProbeResults& probes);
    virtual int ClearAll();
    virtual int ResolveDependencies();
    virtual int SortItems();
    virtual QORVA_Download* FindItemById(int id);
    virtual void SetDownloadLocation(const wxFileName& folder);
    virtual void CollectFiles(wxArrayString& files);
    virtual void SelectDefaultPage();
    virtual void UpdateButtons(int checkingCount, int readyCount, int activeCount);

    // Pages in tab order (skipping anything that is not a channel page).
    std::vector<QORVA_NotebookPage*> Pages();
    QORVA_NotebookPage* SelectedPage();
    wxNotebook* GetTabs() { return tabs; }
    wxButton* GetReloadButton() { return reloadButton; }
    wxButton* GetPauseAllButton() { return pauseAllButton; }
    wxButton* GetDownloadAllButton() { return downloadAllButton; }
    wxStaticText* GetLocationLabel() { return locationLabel; }

protected:
    wxSize DoGetBestSize() const override { return bestSize; }
    wxSize DoGetBestClientSize() const override { return bestSize; }
    bool AddItem(const wxString& channel, const FieldMap& fields, const ProbeResult* probed);
    // The largest size the tab control may ask for on the display its window is on.
    wxSize RoomForTabs();

    wxSize bestSize;
    wxNotebook* tabs;
    wxStringToStringHashMap titleMap;
    wxBoxSizer* bottomRow;
    wxStaticText* locationLabel;
    wxButton* reloadButton;
    wxButton* pauseAllButton;
    wxButton* downloadAllButton;
};
