#pragma once
// Generated layout of a channel page: a scrolled area filling the panel.
#include <wx/panel.h>
#include <wx/sizer.h>

#include "ui/notebook/ZOZScrolledWindow.h"

class ZOZAuiFrame : public wxPanel
{
public:
    ZOZAuiFrame(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL, const wxString& name = wxEmptyString);
    ~ZOZAuiFrame() override;

protected:
    wxBoxSizer* outerSizer;
    ZOZScrolledWindow* scrolledArea;
    wxBoxSizer* innerSizer;

    // Overridable handlers; by default the event goes on. Only the first one is bound.
    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    virtual void OnActivate(wxActivateEvent& event) { event.Skip(); }
    virtual void OnIdle(wxIdleEvent& event) { event.Skip(); }
    virtual void OnPaint(wxPaintEvent& event) { event.Skip(); }
    virtual void OnSize(wxSizeEvent& event) { event.Skip(); }
    virtual void OnMove(wxMoveEvent& event) { event.Skip(); }
    virtual void OnSetFocus(wxFocusEvent& event) { event.Skip(); }
    virtual void OnKillFocus(wxFocusEvent& event) { event.Skip(); }
    virtual void OnChar(wxKeyEvent& event) { event.Skip(); }
    virtual void OnMouse(wxMouseEvent& event) { event.Skip(); }
};
