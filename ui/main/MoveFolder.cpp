// Stand-in until the folder move lands: only the notebook follows the new folder.
#include <wx/filename.h>

#include "ui/main/QORVA_Main.h"
#include "ui/notebook/QORVA_Notebook.h"

void QORVA_Main::ChangeDownloadFolder(const wxString& folder, bool)
{
    notebook->SetDownloadLocation(wxFileName::DirName(folder));
}
