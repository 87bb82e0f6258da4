#pragma once
#include <wx/string.h>

namespace StandardFolders {
// The user's documents folder. On Linux the toolkit answers $HOME when no XDG user-dirs file
// exists, which would put the default download folder beside the home folder; this answers the
// configured XDG documents folder, else $HOME/Documents.
wxString Documents();
} // namespace StandardFolders
