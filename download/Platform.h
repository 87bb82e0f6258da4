#pragma once
// Small platform helpers of the download engine (the only POSIX calls of the engine live here).
#include <wx/string.h>

// Gives the owner the right to execute the file; true when it may be started.
bool MakeOwnerExecutable(const wxString& path);
