// The framed row of a download item on its channel page (UI thread).
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "download/QORVA_Download.h"

void QORVA_Download::CreatePanel(wxSizer* pageSizer)
{
    // The frame is the only window the row adds to the page's scrolled area; the row's other
    // widgets are the frame's children, as the toolkit asks for a static box sizer. The scrolled
    // area then holds one child per file instead of six, and the toolkit's work per added or
    // removed child grows with that number: a list of thousands of files would take minutes.
    // The frame also takes over as the receiver of this item's news; they travel up to the page.
    wxStaticBox* frame = new wxStaticBox(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, "groupBox");
    parent = frame;
    titleText = new wxStaticText(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE,
                                 "staticText");
    descrText = new wxStaticText(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, "staticText");
    gauge = new wxGauge(parent, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL, wxDefaultValidator,
                        "gauge");
    statusText = new wxStaticText(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE,
                                  "staticText");
    button = new wxButton(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                          "button");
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

void QORVA_Download::SetPathToolTips()
{
    if (descrText)
        descrText->SetToolTip(localFile.GetFullPath());
    if (titleText)
        titleText->SetToolTip(localFile.GetFullPath());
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
