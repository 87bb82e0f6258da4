#pragma once
// Opening and moving an item's own files (partial, local, version and bad files) so that a
// symbolic link put in their place is never followed: the data must not land outside the
// download folder. The only POSIX calls of these operations live in NoFollow.cpp.
#include <wx/string.h>
#include <cstdio>

// True when path itself is a symbolic link (dangling or not).
bool IsSymbolicLink(const wxString& path);

// Opens a regular file like fopen with mode "rb", "ab" or "wb". Fails, with errno set, when the
// name is a symbolic link (ELOOP) or something else than a regular file (EISDIR, EINVAL).
FILE* OpenNoFollow(const wxString& path, const char* mode);

// Moves from onto to, replacing to. A link at either name is moved or replaced itself, never
// followed, and the data are never copied (a copy would write through a link at to).
bool MoveNoFollow(const wxString& from, const wxString& to);
