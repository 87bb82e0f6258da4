#pragma once
#include <wx/string.h>

class wxWindow;

// A message box of the list and save-failure flows. In batch mode nobody is there to answer it,
// so the text goes to the log and to standard error instead and the answer is wxOK.
int ShowMessage(const wxString& message, const wxString& caption, long style, wxWindow* parent = nullptr);
