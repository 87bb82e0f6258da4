#include "app/MessageBoxLabels.h"

#include <wx/intl.h>
#include <wx/msgdlg.h>

int MessageBoxLabels::Enter(wxDialog* dialog)
{
    wxMessageDialogBase* box = dynamic_cast<wxMessageDialogBase*>(dialog);
    if (box && !box->HasCustomLabels()) {
        // Texts, not stock ids: a stock id would bring the platform's label back.
        box->SetYesNoLabels(_("Yes"), _("No"));
        box->SetOKCancelLabels(_("OK"), _("Cancel"));
    }
    return wxID_NONE;
}
