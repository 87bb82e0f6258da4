#include "app/Messages.h"

#include <wx/log.h>
#include <wx/msgdlg.h>
#include <cstdio>

#include "app/QORVA_App.h"

int ShowMessage(const wxString& message, const wxString& caption, long style, wxWindow* parent)
{
    if (wxTheApp && wxGetApp().IsBatchMode()) {
        wxLogMessage("%s: %s\n", caption, message);
        fprintf(stderr, "%s: %s\n", static_cast<const char*>(caption.utf8_str()),
                static_cast<const char*>(message.utf8_str()));
        return wxOK;
    }
    return wxMessageBox(message, caption, style, parent);
}
