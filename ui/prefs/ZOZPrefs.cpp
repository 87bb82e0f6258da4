/*
 * Builds the preferences dialog: an outer untitled box holding three titled groups (platform
 * choice, download folder picker, spinner for how many previous installers to keep) above a
 * Cleanup / Revert / OK row. The dialog is then sized to fit the controls and centred. The
 * constructor binds the close, init-dialog and three button events to the virtual handlers, and
 * the destructor unbinds the same five. Subclasses give those handlers their meaning and reach the
 * controls through the getters.
 */
#include "ui/prefs/ZOZPrefs.h"

#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

ZOZPrefs::ZOZPrefs(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
                   long style, const wxString& name)
    : wxDialog(parent, id, title, pos, size, style, name)
{
    // The outer box's window is the parent of the inner boxes and buttons, so they are drawn
    // inside its frame.
    wxStaticBoxSizer* outer = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, wxEmptyString), wxVERTICAL);
    wxWindow* outerBox = outer->GetStaticBox();

    // "Platform to Download For"
    wxStaticBoxSizer* platformBox =
        new wxStaticBoxSizer(new wxStaticBox(outerBox, wxID_ANY, _("Platform to Download For")), wxHORIZONTAL);
    // The platform names are the catalogue's and the model's, never translated.
    const wxString platforms[] = {"Mac OSX", "Windows"};
    platformChoice = new wxChoice(platformBox->GetStaticBox(), wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                  WXSIZEOF(platforms), platforms, 0, wxDefaultValidator, "choice");
    // Index 0 is "Mac OSX", so the order of the platforms array decides the default.
    platformChoice->SetSelection(0);
    platformChoice->SetToolTip(_("Using this selector, it is possible to download for a platform different from the "
                                 "one the download manager is running on."));
    platformBox->Add(platformChoice, 0, wxALIGN_CENTER | wxALL, 5);
    // A stretching spacer after the choice takes the box's spare width and keeps the choice at the
    // left.
    platformBox->Add(0, 0, 1, wxEXPAND, 5);
    outer->Add(platformBox, 1, wxEXPAND | wxALL, 5);

    // "Download Location"
    wxStaticBoxSizer* locationBox =
        new wxStaticBoxSizer(new wxStaticBox(outerBox, wxID_ANY, _("Download Location")), wxHORIZONTAL);
    folderPicker = new wxDirPickerCtrl(locationBox->GetStaticBox(), wxID_ANY, wxEmptyString, _("Select a folder"),
                                       wxDefaultPosition, wxDefaultSize, wxDIRP_USE_TEXTCTRL, wxDefaultValidator,
                                       "dirpicker");
    folderPicker->SetToolTip(_("All downloads will be saved to sub-folders of this location."));
    // The text field shows a typical folder (about 70 characters), not the toolkit's default width.
    folderPicker->SetMinSize(
        wxSize(folderPicker->GetCharWidth() * 70 + folderPicker->GetPickerCtrl()->GetBestSize().x, -1));
    // For 8-pixel characters and a 30-pixel browse button, the minimum width is 8 × 70 + 30 = 590
    // pixels. As the box's only item, proportion 7 gives the picker all of the spare width.
    locationBox->Add(folderPicker, 7, wxALL, 5);
    outer->Add(locationBox, 1, wxEXPAND | wxALL, 5);

    // "Previous Downloads"
    wxStaticBoxSizer* keepBox =
        new wxStaticBoxSizer(new wxStaticBox(outerBox, wxID_ANY, _("Previous Downloads")), wxHORIZONTAL);
    // Stretching spacers on both sides centre the label and spinner in the box.
    keepBox->Add(0, 0, 1, wxEXPAND, 5);
    keepLabel = new wxStaticText(keepBox->GetStaticBox(), wxID_ANY, _("Number of Previous Installers to Keep:"),
                                 wxDefaultPosition, wxDefaultSize, 0);
    // -1 turns wrapping off, so the label stays on one line.
    keepLabel->Wrap(-1);
    keepBox->Add(keepLabel, 0, wxALIGN_CENTER | wxALL, 5);
    // Range 0 to 10, starting at 1; 0 keeps no old installers.
    keepSpinner = new wxSpinCtrl(keepBox->GetStaticBox(), wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 wxSP_ARROW_KEYS, 0, 10, 1, "wxSpinCtrl");
    keepSpinner->SetToolTip(
        _("This is the number of old installers that will be kept around after downloading a new installer."));
    keepBox->Add(keepSpinner, 0, wxALIGN_CENTER | wxALL, 5);
    keepBox->Add(0, 0, 1, wxEXPAND, 5);
    outer->Add(keepBox, 1, wxEXPAND | wxALL, 5);

    // Button row
    wxBoxSizer* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    cleanupButton = new wxButton(outerBox, wxID_ANY, _("Cleanup"));
    cleanupButton->SetToolTip(_("Delete completed downloads"));
    buttonRow->Add(cleanupButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // This spacer pushes Cleanup to the left edge and Revert and OK to the right.
    buttonRow->Add(0, 0, 1, wxEXPAND, 5);
    revertButton = new wxButton(outerBox, wxID_ANY, _("Revert"));
    buttonRow->Add(revertButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    okButton = new wxButton(outerBox, wxID_ANY, _("OK"));
    // Enter activates OK. Its id is wxID_ANY, so closing depends on what OnOK does.
    okButton->SetDefault();
    buttonRow->Add(okButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    outer->Add(buttonRow, 1, wxEXPAND | wxALL, 5);

    // The dialog takes ownership of the sizer tree. Fit then uses the minimum sizes, including the
    // picker's 70-character width, to size the window.
    SetSizer(outer);
    Layout();
    outer->Fit(this);
    Centre(wxBOTH);

    // Binding comes last, once every button pointer is set.
    Bind(wxEVT_CLOSE_WINDOW, &ZOZPrefs::OnClose, this);
    Bind(wxEVT_INIT_DIALOG, &ZOZPrefs::OnInitDialog, this);
    cleanupButton->Bind(wxEVT_BUTTON, &ZOZPrefs::OnCleanup, this);
    revertButton->Bind(wxEVT_BUTTON, &ZOZPrefs::OnRevert, this);
    okButton->Bind(wxEVT_BUTTON, &ZOZPrefs::OnOK, this);
}

ZOZPrefs::~ZOZPrefs()
{
    // Each Unbind mirrors one Bind in the constructor, with the same event, handler and object.
    Unbind(wxEVT_CLOSE_WINDOW, &ZOZPrefs::OnClose, this);
    Unbind(wxEVT_INIT_DIALOG, &ZOZPrefs::OnInitDialog, this);
    cleanupButton->Unbind(wxEVT_BUTTON, &ZOZPrefs::OnCleanup, this);
    revertButton->Unbind(wxEVT_BUTTON, &ZOZPrefs::OnRevert, this);
    okButton->Unbind(wxEVT_BUTTON, &ZOZPrefs::OnOK, this);
}
