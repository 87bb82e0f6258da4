#pragma once
// The preferences dialog's logic: shows the application's values, writes them back on OK, asks
// about unsaved changes on closing, and runs the download-folder clean-up.
#include "ui/prefs/ZOZPrefs.h"

class QORVA_Prefs : public ZOZPrefs
{
public:
    QORVA_Prefs(wxWindow* parent, const wxString& title);
    ~QORVA_Prefs() override;

    // Puts the application's current values into the controls (on opening and on Revert).
    virtual void LoadValues();

    // The handlers are public so that the owner (and tests) can drive the dialog without events.
    void OnClose(wxCloseEvent& event) override;
    void OnInitDialog(wxInitDialogEvent& event) override;
    void OnCleanup(wxCommandEvent& event) override;
    void OnRevert(wxCommandEvent& event) override;
    void OnOK(wxCommandEvent& event) override;

protected:
    // Text of the choice entry matching the application's platform (letter case ignored), or
    // empty when none matches.
    wxString MatchingPlatformEntry();
    void SavePreferences();
};
