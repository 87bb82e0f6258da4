#include "app/Messages.h"

#include <wx/log.h>
#include <wx/msgdlg.h>

#include "app/BatchRun.h"
#include "app/QORVA_App.h"

int ShowMessage(const wxString& message, const wxString& caption, long style, wxWindow* parent)
{
    // A batch run stays one after a pause or a save failure has turned batch mode off.
    if (wxTheApp && (wxGetApp().IsBatchMode() || wxGetApp().IsBatchRun())) {
        BatchRun::Tell(caption + ": " + message);
        return wxOK;
    }
    return wxMessageBox(message, caption, style, parent);
}
