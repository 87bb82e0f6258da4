#pragma once
// Every message box of the program, the toolkit's own error boxes included, gets its Yes, No,
// OK and Cancel buttons labelled from our translations table before it is shown. Left alone,
// the toolkit uses the platform's stock buttons, which the platform translates for the system
// locale: a German interface on a system without a German locale would show English buttons,
// and an English interface on a German desktop German ones.
#include <wx/modalhook.h>

class MessageBoxLabels : public wxModalDialogHook
{
public:
    MessageBoxLabels() { Register(); }
    ~MessageBoxLabels() override { Unregister(); }

protected:
    // Runs on the user-interface thread as a box is about to be shown; a box whose caller set
    // its own labels keeps them. Never answers the box itself.
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}
};
