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

    // While a page adds or removes all its rows, the toolkit's check whether any child takes the
    // focus (a walk over every child, for each child added or removed) is made once at the end:
    // per child, a list of thousands of files would take minutes.
    void BeginBulkChange() { ++bulkChanges; }
    void EndBulkChange()
    {
        if (bulkChanges > 0 && --bulkChanges == 0)
            m_container.UpdateCanFocusChildren();
    }

    void AddChild(wxWindowBase* child) override
    {
        if (bulkChanges > 0)
            wxWindow::AddChild(child);
        else
            wxScrolledWindow::AddChild(child);
    }

    void RemoveChild(wxWindowBase* child) override
    {
        if (bulkChanges > 0) {
#ifndef wxHAS_NATIVE_TAB_TRAVERSAL
            m_container.HandleOnWindowDestroy(child);
#endif
            wxWindow::RemoveChild(child);
        } else {
            wxScrolledWindow::RemoveChild(child);
        }
    }

private:
    int bulkChanges = 0;
};
