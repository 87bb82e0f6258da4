// Stand-in until the About box lands.
#include "ui/main/QORVA_Main.h"

void QORVA_Main::ShowAbout(wxCommandEvent&) {}
