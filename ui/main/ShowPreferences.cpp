// The main window's preferences command: the dialog lives exactly as long as its modal loop.
#include <memory>

#include "ui/main/QORVA_Main.h"
#include "ui/prefs/QORVA_Prefs.h"

namespace {
// Destroys the dialog through the toolkit rather than with a plain delete: Quit (CloseMainWindow)
// may already have scheduled every dialog for destruction while the modal loop ran, and a second
// Destroy is harmless where a delete would free the dialog twice.
struct DestroyWindow
{
    void operator()(wxWindow* w) const
    {
        if (w)
            w->Destroy();
    }
};
} // namespace

void QORVA_Main::ShowPreferences(wxCommandEvent&)
{
    std::unique_ptr<QORVA_Prefs, DestroyWindow> dialog(new QORVA_Prefs(this, _("Preferences")));
    dialog->ShowModal(); // the result is not looked at: the dialog has done its own saving
}
