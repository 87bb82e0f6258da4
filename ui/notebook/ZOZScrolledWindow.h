#pragma once
#include <wx/scrolwin.h>

#include <functional>

// The scrolled area of a channel page; it holds the download rows in view.
class ZOZScrolledWindow : public wxScrolledWindow
{
public:
    ZOZScrolledWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                      const wxString& name)
        : wxScrolledWindow(parent, id, pos, size, style, name)
    {
    }

    // Called after every scroll, whatever moved it (bar, wheel, keys, a program).
    void SetScrolledHandler(std::function<void()> handler) { scrolled = std::move(handler); }

    void ScrollWindow(int dx, int dy, const wxRect* rect = nullptr) override
    {
        wxScrolledWindow::ScrollWindow(dx, dy, rect);
        if (scrolled)
            scrolled();
    }

private:
    std::function<void()> scrolled;
};
