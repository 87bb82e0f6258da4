#pragma once
// The part of a display that windows may use (without panels and docks).
#include <wx/display.h>
#include <wx/window.h>

// The client area of the display the window is on; the primary display's when the window is on
// none (not yet placed, or placed where no display is).
inline wxRect DisplayAreaOf(const wxWindow* window)
{
    const int index = window ? wxDisplay::GetFromWindow(window) : wxNOT_FOUND;
    return (index == wxNOT_FOUND ? wxDisplay() : wxDisplay(static_cast<unsigned>(index))).GetClientArea();
}
