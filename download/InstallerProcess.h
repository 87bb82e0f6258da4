#pragma once
// Starting an installer as a process of its own and hearing of its end. The platform's process
// calls live in InstallerProcess.cpp and nowhere else.
#include <wx/string.h>
#include <functional>

// Called on the UI thread with the process id and the exit status (-signal when a signal ended it).
using InstallerEnd = std::function<void(long pid, int status)>;

// Starts the file at path with the path as its only argument, no shell in between: a file the
// system cannot execute is refused, never handed to an interpreter. Returns the process id; 0
// when nothing was started, with the system's reason in reason. onEnd runs once the process has
// ended, always after this call has returned. UI thread.
long StartInstallerProcess(const wxString& path, const InstallerEnd& onEnd, wxString& reason);

// The application is ending: ends of installers still running are no longer handed on.
void StopInstallerNotices();
