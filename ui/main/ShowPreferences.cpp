// Stand-in until the preferences dialog lands.
#include "ui/main/QORVA_Main.h"

void QORVA_Main::ShowPreferences(wxCommandEvent&) {}
