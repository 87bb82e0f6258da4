/*
 * Builds a channel page's layout: a scrolled area with a simple border fills the panel through a
 * vertical sizer, and the area holds a vertical sizer of its own for the rows. Only the close
 * handler is bound, and the destructor unbinds it.
 */
#include "ui/notebook/ZOZAuiFrame.h"

ZOZAuiFrame::ZOZAuiFrame(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                         const wxString& name)
    : wxPanel(parent, id, pos, size, style, name)
{
    outerSizer = new wxBoxSizer(wxVERTICAL);
    scrolledArea = new ZOZScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                         wxHSCROLL | wxVSCROLL | wxBORDER_SIMPLE | wxFULL_REPAINT_ON_RESIZE, "panel");
    // One scroll unit is five pixels on each axis, so a scroll position in units becomes pixels
    // times five.
    scrolledArea->SetScrollRate(5, 5);
    innerSizer = new wxBoxSizer(wxVERTICAL);
    scrolledArea->SetSizer(innerSizer);
    scrolledArea->Layout();
    innerSizer->Fit(scrolledArea);
    outerSizer->Add(scrolledArea, 1, wxEXPAND | wxALL, 0);
    SetSizer(outerSizer);
    Layout();
    outerSizer->Fit(this);
    Bind(wxEVT_CLOSE_WINDOW, &ZOZAuiFrame::OnClose, this);
}

ZOZAuiFrame::~ZOZAuiFrame() { Unbind(wxEVT_CLOSE_WINDOW, &ZOZAuiFrame::OnClose, this); }
