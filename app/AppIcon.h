#pragma once
// The program's own icon (data/icons/velmorazoz.svg), embedded so the window and the About box
// have it wherever the program was started from; the installed PNGs serve the desktop.
#include <wx/iconbndl.h>

wxIconBundle AppIcons();
