#pragma once
#include <wx/scrolwin.h>

// The scrolled area of a channel page; it holds the download panels.
class ZOZScrolledWindow : public wxScrolledWindow
{
public:
    ZOZScrolledWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                      const wxString& name)
        : wxScrolledWindow(parent, id, pos, size, style, name)
    {
    }
};
