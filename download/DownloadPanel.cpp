// The framed row of a download item on its channel page (UI thread).
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>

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

void QORVA_Download::CreatePanel(wxSizer* pageSizer)
{
    // The frame is the only window the row adds to the page's scrolled area; the row's other
    // widgets are the frame's children, as the toolkit asks for a static box sizer. The scrolled
    // area then holds one child per file instead of six, and the toolkit's work per added or
    // removed child grows with that number: a list of thousands of files would take minutes.
    // The frame also takes over as the receiver of this item's news; they travel up to the page.
    wxStaticBox* frame = new wxStaticBox(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, "groupBox");
    parent = frame;
    // Name and description end in an ellipsis where the row is too narrow for them (the full text
    // is in their tool tip), so a long text can never push the gauge and the button off screen.
    // Neither resizes itself to its text: the frame's own size is that of its children, and one
    // long text would make the row (and the window) as wide as the text.
    titleText = new wxStaticText(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END, "staticText");
    descrText = new wxStaticText(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END, "staticText");
    gauge = new wxGauge(parent, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL, wxDefaultValidator,
                        "gauge");
    statusText = new wxStaticText(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  wxALIGN_CENTRE | wxST_ELLIPSIZE_END, "staticText");
    button = new wxButton(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                          "button");
    button->SetMinSize(wxSize(WidestButtonWidth(button), -1));
    for (wxWindow* w : std::initializer_list<wxWindow*>{frame, titleText, descrText, gauge, statusText, button})
        w->SetClientData(this);

    wxStaticBoxSizer* frameSizer = new wxStaticBoxSizer(frame, wxHORIZONTAL);
    wxBoxSizer* first = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(first, 1, wxEXPAND | wxALL, 0);
    first->Add(titleText, 0, wxEXPAND | wxALL, 5)->SetId(id);
    first->Add(descrText, 0, wxEXPAND | wxALL, 5)->SetId(id + 1);
    progressColumn = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(progressColumn, 1, wxEXPAND | wxALL, 0);
    progressColumn->Add(gauge, 0, wxEXPAND | wxALL, 5)->SetId(id + 2);
    progressColumn->Add(statusText, 0, wxEXPAND | wxALL, 5)->SetId(id + 3);
    wxBoxSizer* third = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(third, 0, wxFIXED_MINSIZE | wxALIGN_CENTER | wxALL, 0);
    third->Add(button, 0, wxALIGN_CENTER | wxALL, 5);
    pageSizer->Add(frameSizer, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);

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

    titleText->SetLabel(name + " (" + sizeText + ")");
    descrText->SetLabel("   " + descr);
    SetPathToolTips();
    if (total <= 0)
        button->Disable();
    gaugeShown = true;

    if (status == Unavailable)
        statusText->SetLabel(wxString::Format(_("Version %s download server unavailable"), version));
    else if (installedCopy.FileExists())
        SetStatus(Installed);
    else
        SetStatus(Initializing);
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
    if (descrText)
        descrText->SetToolTip(FullTextTip(descrText->GetLabel(), localFile.GetFullPath()));
    if (titleText)
        titleText->SetToolTip(FullTextTip(titleText->GetLabel(), localFile.GetFullPath()));
}

// A hidden gauge leaves a spacer in its place, so the row keeps its height. The spacer takes the
// room the sizer gave the gauge (its minimum size and the same border): the gauge's window size
// is not that room before the first layout, and a hidden gauge must not change the row at all.
void QORVA_Download::SetGaugeShown(bool shown)
{
    if (!gauge || !progressColumn || shown == gaugeShown)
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
