// The framed row of a download item on its channel page, and the item's side of it (UI thread).
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>

#include "download/DownloadRow.h"
#include "download/QORVA_Download.h"

namespace {
// The width the action button needs for the longest label it can take. The label changes with
// the status after the row was laid out, and the row is not laid out again for it. Every button
// of a run has the same font and texts, so they are measured once per set of texts.
int WidestButtonWidth(wxButton* button)
{
    const wxString labels[] = {_("Download"),      _("Pause"),      _("Resume"),    _("Install"),    _("Finished"),
                               _("Waiting . . ."), _("Installing"), _("Reinstall"), _("Unavailable")};
    static wxString measuredFor;
    static int width = 0;
    wxString key;
    for (const wxString& label : labels)
        key += label + "\n";
    if (key != measuredFor) {
        width = 0;
        for (const wxString& label : labels) {
            button->SetLabel(label);
            button->InvalidateBestSize();
            width = std::max(width, button->GetBestSize().x);
        }
        button->SetLabel(wxEmptyString);
        button->InvalidateBestSize();
        measuredFor = key;
    }
    return width;
}
} // namespace

DownloadRow::DownloadRow(wxWindow* area)
{
    // The frame is the only window the row adds to the scrolled area; the row's other widgets are
    // the frame's children, as the toolkit asks for a static box sizer.
    frame = new wxStaticBox(area, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, "groupBox");
    // Name and description end in an ellipsis where the row is too narrow for them (the full text
    // is in their tool tip), so a long text can never push the gauge and the button off screen.
    // Neither resizes itself to its text: one long text would make the row (and the window) as
    // wide as the text.
    titleText = new wxStaticText(frame, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END, "staticText");
    descrText = new wxStaticText(frame, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END, "staticText");
    gauge = new wxGauge(frame, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL, wxDefaultValidator,
                        "gauge");
    statusText = new wxStaticText(frame, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  wxALIGN_CENTRE | wxST_ELLIPSIZE_END, "staticText");
    button = new wxButton(frame, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                          "button");
    button->SetMinSize(wxSize(WidestButtonWidth(button), -1));

    sizer = new wxStaticBoxSizer(frame, wxHORIZONTAL);
    wxBoxSizer* first = new wxBoxSizer(wxVERTICAL);
    sizer->Add(first, 1, wxEXPAND | wxALL, 0);
    idItems[0] = first->Add(titleText, 0, wxEXPAND | wxALL, 5);
    idItems[1] = first->Add(descrText, 0, wxEXPAND | wxALL, 5);
    progressColumn = new wxBoxSizer(wxVERTICAL);
    sizer->Add(progressColumn, 1, wxEXPAND | wxALL, 0);
    idItems[2] = progressColumn->Add(gauge, 0, wxEXPAND | wxALL, 5);
    idItems[3] = progressColumn->Add(statusText, 0, wxEXPAND | wxALL, 5);
    wxBoxSizer* third = new wxBoxSizer(wxVERTICAL);
    sizer->Add(third, 0, wxFIXED_MINSIZE | wxALIGN_CENTER | wxALL, 0);
    third->Add(button, 0, wxALIGN_CENTER | wxALL, 5);

    // A new static text does not wrap; Wrap(-1) would only set the same empty label again, at
    // the cost of a drawing context per call.
    wxFont bold = titleText->GetFont();
    bold.MakeBold();
    titleText->SetFont(bold);
    gauge->SetMinSize(wxSize(100, 10));

    wxFont small = bold;
    small.SetPointSize(bold.GetPointSize() * 4 / 5);
    statusText->SetFont(small);
    statusText->SetLabel("XXXX.XX MiB of YYYY.YY MiB (ZZZZ.ZZ MiB/s");
    statusText->SetMinSize(statusText->GetBestSize());
    statusText->SetWindowStyleFlag(statusText->GetWindowStyleFlag() | wxST_NO_AUTORESIZE);
    statusText->SetLabel(wxEmptyString);
    // The texts ask for no more width than the status line: the columns share the row equally,
    // so the row's least width stays that of the gauge column twice plus the button, whatever
    // the list says.
    const int textWidth = statusText->GetMinSize().x;
    titleText->SetMinSize(wxSize(textWidth, -1));
    descrText->SetMinSize(wxSize(textWidth, -1));
}

// The sizer takes the frame, and the frame its children, with it. When the area went first, the
// frame has already let go of the sizer.
DownloadRow::~DownloadRow()
{
    if (item)
        item->AttachRow(nullptr);
    delete sizer;
}

// Each widget carries the item as its client data: that is how a button's click finds its item.
void DownloadRow::SetItem(QORVA_Download* shown)
{
    item = shown;
    for (wxWindow* w : std::initializer_list<wxWindow*>{frame, titleText, descrText, gauge, statusText, button})
        w->SetClientData(shown);
}

wxSize DownloadRow::GetMinSize() const { return sizer->CalcMin(); }

void DownloadRow::Place(const wxRect& rect)
{
    if (rect == placed)
        return;
    placed = rect;
    sizer->SetDimension(rect.GetPosition(), rect.GetSize());
}

// A hidden gauge leaves a spacer in its place, so the row keeps its height. The spacer takes the
// room the sizer gave the gauge (its minimum size and the same border): the gauge's window size
// is not that room before the first layout, and a hidden gauge must not change the row at all.
void DownloadRow::ShowGauge(bool shown)
{
    if (shown == gaugeShown)
        return;
    if (!shown) {
        const wxSize size = gauge->GetEffectiveMinSize();
        gauge->Hide();
        progressColumn->Insert(0, size.x, size.y, 0, wxEXPAND | wxALL, 5);
    } else {
        wxSizerItem* firstItem = progressColumn->GetItem(static_cast<size_t>(0));
        if (firstItem && firstItem->IsSpacer())
            progressColumn->Remove(0);
        gauge->Show();
    }
    gaugeShown = shown;
    progressColumn->Layout();
}

// The item's texts and first status. The item has no widgets of its own: its page hands it a row
// while it is scrolled into view (AttachRow), and the row then shows what the item last showed.
void QORVA_Download::CreatePanel()
{
    shownEnabled = false;
    if (status == Unavailable)
        shownLine = wxString::Format(_("Version %s download server unavailable"), version);
    else if (installedCopy.FileExists())
        SetStatus(Installed);
    else
        SetStatus(Initializing);
}

void QORVA_Download::AttachRow(DownloadRow* newRow)
{
    if (newRow == row)
        return;
    if (row && row->item == this)
        row->SetItem(nullptr);
    row = newRow;
    if (!row)
        return;
    if (row->item)
        row->item->AttachRow(nullptr);
    row->SetItem(this);
    for (int i = 0; i < 4; ++i)
        row->idItems[i]->SetId(id + i);
    row->titleText->SetLabel(name + " (" + sizeText + ")");
    row->descrText->SetLabel("   " + descr);
    SetPathToolTips();
    ShowOnRow();
}

// What the item shows goes to its row, if it has one.
void QORVA_Download::ShowOnRow()
{
    if (!row)
        return;
    row->statusText->SetLabel(shownLine);
    row->button->SetLabel(shownButton);
    row->button->Enable(shownEnabled);
    row->gauge->SetValue(shownPercent);
    row->ShowGauge(gaugeShown);
}

void QORVA_Download::ShowLine(const wxString& line)
{
    shownLine = line;
    if (row)
        row->statusText->SetLabel(line);
}

void QORVA_Download::ShowPercent(int percent)
{
    shownPercent = percent;
    if (row)
        row->gauge->SetValue(percent);
}

namespace {
// A text that may be shown shortened, in full above the local file's path. A tool tip taller
// than the screen helps no one: an absurdly long text is cut.
wxString FullTextTip(const wxString& text, const wxString& path)
{
    const size_t most = 1000;
    wxString shown = text;
    shown.Trim(false);
    if (shown.length() > most)
        shown = shown.Left(most) + wxString::FromUTF8("\xE2\x80\xA6");
    return shown + "\n" + path;
}
} // namespace

void QORVA_Download::SetPathToolTips()
{
    if (!row)
        return;
    const wxString path = localFile.GetFullPath();
    row->descrText->SetToolTip(FullTextTip(row->descrText->GetLabel(), path));
    row->titleText->SetToolTip(FullTextTip(row->titleText->GetLabel(), path));
}
