#pragma once
// The clean-up of the download folder (the preferences dialog's Cleanup button), kept apart from
// the dialog so that it can run and be tested on its own.
#include <wx/arrstr.h>
#include <wx/string.h>

// Most names the second confirmation lists; further files are summed up in one line.
constexpr size_t CleanupListLimit = 10000;

// Every file below folder (hidden ones and those in sub-folders included, symbolic links not
// followed) whose full path is not in keep, letter case ignored, in the order the walk finds them.
wxArrayString FindFilesToDelete(const wxString& folder, const wxArrayString& keep);

// Text of the second confirmation: the files relative to folder, at most CleanupListLimit of them.
wxString BuildCleanupListing(const wxArrayString& toDelete, const wxString& folder);

// The whole clean-up on the UI thread: first confirmation, keep list from the application, walk,
// listing and second confirmation, deletion. Returns the number of files deleted.
int CleanupDownloadFolder();
