// The download folder changes: offer to carry the old folder's data along, then point the
// notebook (location line and every item's file names) at the new folder.
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include "app/QORVA_App.h"
#include "ui/main/QORVA_Main.h"
#include "ui/main/copyDirTraverser.h"
#include "ui/notebook/QORVA_Notebook.h"

// False when a move was started and failed: the files moved so far are back in the old folder,
// which stays the download folder.
bool QORVA_Main::ChangeDownloadFolder(const wxString& folder, bool ask)
{
    const wxFileName newDir = wxFileName::DirName(folder);
    const wxFileName oldDir = wxFileName::DirName(wxGetApp().GetDownloadFolder());

    if (!oldDir.SameAs(newDir)) {
        const bool offer = oldDir.DirExists() && ask && oldDir.GetDirCount() > 0 &&
                           oldDir.GetDirs().Last() == wxTheApp->GetAppName();
        if (offer && wxMessageBox(_("Would you like to move the existing download data to the new folder?"),
                                  _("Move existing files"), wxOK | wxCANCEL, nullptr) == wxOK) {
            wxDir dir;
            bool opened;
            {
                wxLogNull quiet;
                opened = dir.Open(oldDir.GetFullPath());
            }
            if (opened) {
                // The walk only creates the folders it meets, so files at the top of the old folder
                // need the new folder itself to exist first.
                {
                    wxLogNull quiet;
                    wxFileName::Mkdir(newDir.GetFullPath(), 0777, wxPATH_MKDIR_FULL);
                }
                copyDirTraverser mover(oldDir.GetFullPath(), newDir.GetFullPath());
                // Links are moved as links, never followed: they may point outside the folder.
                dir.Traverse(mover, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN | wxDIR_NO_FOLLOW);
                if (!mover.GetFailure().empty()) {
                    // Half a move would leave the items naming files that are in the other folder.
                    mover.MoveBack();
                    const wxString message =
                        wxString::Format(_("Could not move %s.\n\nThe download folder stays %s."),
                                         mover.GetFailure(), oldDir.GetPath());
                    wxGetApp().SetStatusText(message.BeforeFirst('\n'));
                    wxMessageBox(message, _("Move existing files"), wxOK | wxICON_ERROR | wxCENTRE, nullptr);
                    return false;
                }
            }
        }
    }
    notebook->SetDownloadLocation(newDir);
    return true;
}
