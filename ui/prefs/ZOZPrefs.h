#pragma once
// Generated layout of the preferences dialog: platform choice, download folder picker, number of
// previous installers to keep, and the Cleanup / Revert / OK row. The handlers only let the event
// go on; QORVA_Prefs gives them their meaning.
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/filepicker.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

class ZOZPrefs : public wxDialog
{
public:
    ZOZPrefs(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
             const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
             long style = wxDEFAULT_DIALOG_STYLE, const wxString& name = "dialog");
    ~ZOZPrefs() override;

    wxChoice* GetPlatformChoice() { return platformChoice; }
    wxDirPickerCtrl* GetFolderPicker() { return folderPicker; }
    wxSpinCtrl* GetKeepSpinner() { return keepSpinner; }
    wxButton* GetCleanupButton() { return cleanupButton; }
    wxButton* GetRevertButton() { return revertButton; }
    wxButton* GetOKButton() { return okButton; }

protected:
    wxChoice* platformChoice;
    wxDirPickerCtrl* folderPicker;
    wxStaticText* keepLabel;
    wxSpinCtrl* keepSpinner;
    wxButton* cleanupButton;
    wxButton* revertButton;
    wxButton* okButton;

    // Overridable handlers, in the order of the layout table.
    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    virtual void OnInitDialog(wxInitDialogEvent& event) { event.Skip(); }
    virtual void OnCleanup(wxCommandEvent& event) { event.Skip(); }
    virtual void OnRevert(wxCommandEvent& event) { event.Skip(); }
    virtual void OnOK(wxCommandEvent& event) { event.Skip(); }
};
