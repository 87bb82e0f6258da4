// The Help menu's About box and its guard against a second copy.
#include <wx/aboutdlg.h>

#include <algorithm>
#include <vector>

#include "app/AppIcon.h"
#include "app/Events.h"
#include "app/QORVA_App.h"
#include "ui/main/QORVA_Main.h"

namespace {

std::vector<wxWindow*> ChildrenOf(wxWindow* window)
{
    const wxWindowList& children = window->GetChildren();
    return std::vector<wxWindow*>(children.begin(), children.end());
}

} // namespace

wxAboutDialogInfo QORVA_Main::MakeAboutInfo()
{
    // The toolkit build text; the program is always the Windows flavour, whatever it runs on.
    const wxString buildInfo = wxString(wxVERSION_STRING) + "-Windows" + "-Unicode build";

    wxAboutDialogInfo info;
    info.SetName(_("Velmora Download Manager"));
    info.SetVersion(ProductVersion);
    info.SetDescription(_("Velmora Download Manager") + "\n" + buildInfo);
    info.SetCopyright(_("Copyright (c) Velmora Software. All rights reserved."));
    info.SetIcon(AppIcons().GetIcon(wxSize(32, 32), wxIconBundle::FALLBACK_NEAREST_LARGER));
    // Clicking opens the home page; the text shown is the account site's address.
    info.SetWebSite(wxGetApp().ServerBase(false) + "/cgi-bin/cscgi.pl?f=iShome",
                    "http://" + wxGetApp().GetAccountHost() + "/");
    return info;
}

bool QORVA_Main::RaiseOpenAbout()
{
    // Compared as a pointer only: a box closed since then is no longer a child, and the stale
    // pointer is never followed.
    if (!aboutWindow || !GetChildren().Find(aboutWindow))
        return false;
    aboutWindow->Show();
    aboutWindow->Raise();
    return true;
}

void QORVA_Main::NoteAboutWindow(const std::vector<wxWindow*>& childrenBefore)
{
    for (wxWindow* child : GetChildren())
        if (std::find(childrenBefore.begin(), childrenBefore.end(), child) == childrenBefore.end())
            aboutWindow = child;
}

void QORVA_Main::ShowAbout(wxCommandEvent&)
{
    if (RaiseOpenAbout())
        return;
    const wxAboutDialogInfo info = MakeAboutInfo();
    const std::vector<wxWindow*> before = ChildrenOf(this);
    // A modal box is gone again when this returns and leaves nothing behind; a box that stays
    // open without blocking shows up as a new child and is remembered.
    wxAboutBox(info, this);
    NoteAboutWindow(before);
}
