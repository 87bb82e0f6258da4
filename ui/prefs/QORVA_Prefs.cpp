/*
 * Links the preferences dialog's controls to the application's settings. LoadValues copies the
 * keep count, folder and platform in when the dialog opens and on Revert. SavePreferences writes
 * them back, checking the folder first, and leaves the dialog open whenever a folder step is
 * cancelled or fails. OnClose compares the controls with the application and offers that save;
 * without it, the dialog ends with wxCANCEL.
 */
#include "ui/prefs/QORVA_Prefs.h"

#include <wx/filename.h>
#include <wx/msgdlg.h>

#include "app/Events.h"
#include "app/QORVA_App.h"
#include "app/Settings.h"
#include "ui/prefs/Cleanup.h"

QORVA_Prefs::QORVA_Prefs(wxWindow* parent, const wxString& title) : ZOZPrefs(parent, wxID_ANY, title) {}

QORVA_Prefs::~QORVA_Prefs() = default;

// This returns the choice's own text, so a stored name that differs from an entry only in letter
// case still compares equal in OnClose.
wxString QORVA_Prefs::MatchingPlatformEntry()
{
    const wxString name = wxGetApp().GetPlatformName();
    for (unsigned i = 0; i < platformChoice->GetCount(); ++i)
        if (platformChoice->GetString(i).CmpNoCase(name) == 0)
            return platformChoice->GetString(i);
    return wxString();
}

void QORVA_Prefs::LoadValues()
{
    QORVA_App& app = wxGetApp();
    keepSpinner->SetValue(static_cast<int>(app.GetKeepInstallersNum()));
    folderPicker->SetPath(app.GetDownloadFolder());
    const wxString platform = app.GetPlatformName();
    // If no entry matches the stored platform, the choice is left with no selection.
    int selection = wxNOT_FOUND;
    for (unsigned i = 0; i < platformChoice->GetCount(); ++i)
        if (platformChoice->GetString(i).CmpNoCase(platform) == 0) {
            selection = static_cast<int>(i);
            break;
        }
    platformChoice->SetSelection(selection);
}

void QORVA_Prefs::OnInitDialog(wxInitDialogEvent& event)
{
    LoadValues();
    // The base dialog still transfers data to its (validator-less) controls.
    event.Skip();
}

void QORVA_Prefs::OnRevert(wxCommandEvent&) { LoadValues(); }

void QORVA_Prefs::OnCleanup(wxCommandEvent&) { CleanupDownloadFolder(); }

void QORVA_Prefs::OnOK(wxCommandEvent&) { SavePreferences(); }

void QORVA_Prefs::SavePreferences()
{
    QORVA_App& app = wxGetApp();
    // One settings object serves the whole save.
    Settings::Batch settings;
    // The number is stored at once, even when the folder question below keeps the dialog open.
    app.SetKeepInstallers(keepSpinner->GetValue());

    wxString folder = folderPicker->GetPath();
    // An unchanged folder skips every question and the move.
    if (folder != app.GetDownloadFolder()) {
        const wxString appName = wxTheApp->GetAppName();
        wxFileName dir = wxFileName::DirName(folder);
        // An empty or relative folder would depend on where the program is started from: the
        // data would be moved there and not found again.
        if (folder.empty() || !dir.IsAbsolute()) {
            wxMessageBox(_("Please choose the download folder as a full path."), _("Download Folder Location"),
                         wxOK | wxICON_ERROR | wxCENTRE, this);
            folderPicker->SetPath(app.GetDownloadFolder());
            return;
        }
        // The folder must end in a directory named after the application. With the name Qx,
        // /home/u/Qx passes, while /home/u, or a root with no directories, brings up the question.
        if (dir.GetDirCount() == 0 || dir.GetDirs().Last() != appName) {
            wxMessageDialog question(
                nullptr,
                wxString::Format(_("It is strongly suggested that you use a path ending with a folder named %s for your "
                                   "download folder to keep this program's data separate. Otherwise, existing assets "
                                   "won't be preserved during subsequent location changes.\n\nUse this folder anyway?"),
                                 appName),
                _("Download Folder Location"), wxYES_NO | wxCANCEL | wxCANCEL_DEFAULT | wxICON_WARNING | wxCENTRE);
            question.SetYesNoCancelLabels(_("Please add it for me"), _("Use this folder"), _("Cancel"));
            switch (question.ShowModal()) {
            // Yes appends the application's name, so /data becomes /data/Qx, and the picker shows
            // the new path.
            case wxID_YES:
                dir.AppendDir(appName);
                folder = dir.GetPath();
                folderPicker->SetPath(folder);
                break;
            case wxID_NO:
                break;
            // Cancel, or closing the question, restores the current folder and keeps the dialog
            // open without saving the platform.
            default:
                folderPicker->SetPath(app.GetDownloadFolder());
                return;
            }
        }
        app.SetDownloadFolder(folder, true);
        if (app.GetDownloadFolder() != folder) {
            // The move failed and the old folder stays: show it, and let the user choose again.
            folderPicker->SetPath(app.GetDownloadFolder());
            return;
        }
    }

    const wxString platform = platformChoice->GetStringSelection();
    if (app.GetPlatformName() != platform) {
        app.SetPlatform(platform);
        // The reload is queued instead of run here, so it happens after this handler has returned.
        app.AddPendingEvent(wxCommandEvent(EVT_RELOAD_LIST, 0));
    }
    // This is reached only when the folder was unchanged or every folder step succeeded.
    EndModal(wxOK);
}

void QORVA_Prefs::OnClose(wxCloseEvent&)
{
    QORVA_App& app = wxGetApp();
    // The platform is compared with the matching entry, not the stored name, so a case-only
    // difference does not count as a change.
    const bool changed = keepSpinner->GetValue() != app.GetKeepInstallersNum() ||
                         folderPicker->GetPath() != app.GetDownloadFolder() ||
                         platformChoice->GetStringSelection() != MatchingPlatformEntry();
    if (changed && wxMessageBox(_("Do you want to save your changes?"), _("Unsaved Changes"),
                                wxYES_NO | wxICON_QUESTION, this) == wxYES) {
        // If the save stops at a folder step, the dialog stays open; otherwise SavePreferences
        // ends it with wxOK.
        SavePreferences();
        return;
    }
    // Answering No, or having changed nothing, closes the dialog without saving.
    EndModal(wxCANCEL);
}
