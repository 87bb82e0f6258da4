#pragma once
// The framed row that shows a download item on its channel page (UI thread). A page builds only
// as many rows as its visible area can show and hands them to the items scrolled into view, so a
// list of thousands of files costs a screenful of widgets.
#include <wx/gdicmn.h>

class wxBoxSizer;
class wxButton;
class wxGauge;
class wxSizerItem;
class wxStaticBox;
class wxStaticBoxSizer;
class wxStaticText;
class wxWindow;
class QORVA_Download;

class DownloadRow
{
public:
    // Builds the row's widgets on the page's scrolled area; they go with the area.
    explicit DownloadRow(wxWindow* area);
    ~DownloadRow();
    DownloadRow(const DownloadRow&) = delete;
    DownloadRow& operator=(const DownloadRow&) = delete;

    // The least size of the row; every row of a run has the same.
    wxSize GetMinSize() const;
    // Puts the row at this rectangle of the area (scrolled coordinates).
    void Place(const wxRect& rect);
    // Hides the gauge and leaves its room empty, or shows it again; the row keeps its height.
    void ShowGauge(bool shown);
    // The item the row shows from now on (nullptr: none).
    void SetItem(QORVA_Download* shown);

    wxStaticBox* frame;
    wxStaticText* titleText;
    wxStaticText* descrText;
    wxGauge* gauge;
    wxStaticText* statusText;
    wxButton* button;
    QORVA_Download* item = nullptr; // the item the row shows, if any
    // The sizer items of the texts, the gauge and the status line: they carry the shown item's
    // id plus 0 to 3.
    wxSizerItem* idItems[4];

private:
    wxStaticBoxSizer* sizer;
    wxBoxSizer* progressColumn;
    bool gaugeShown = true;
    wxRect placed;
};
