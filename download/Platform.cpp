/*
 * Adds the owner's execute bit to a file's existing mode on POSIX; elsewhere it just returns true.
 */
#include "download/Platform.h"

#ifdef __UNIX__
#include <sys/stat.h>
#endif

bool MakeOwnerExecutable(const wxString& path)
{
#ifdef __UNIX__
    struct stat st;
    const wxScopedCharBuffer name = path.fn_str();
    if (stat(name.data(), &st) != 0)
        return false;
    return chmod(name.data(), st.st_mode | S_IXUSR) == 0;
#else
    (void)path;
    return true;
#endif
}
