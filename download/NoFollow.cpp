/*
 * Opens and renames an item's files without following a symbolic link at the final name. On POSIX
 * it does this through lstat, open with O_NOFOLLOW and rename; elsewhere it uses wxWidgets calls.
 */
#include "download/NoFollow.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <cerrno>
#include <cstring>

#ifdef __UNIX__
// POSIX: lstat, open with O_NOFOLLOW, rename.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

bool IsSymbolicLink(const wxString& path)
{
#ifdef __UNIX__
    struct stat st;
    return lstat(path.fn_str(), &st) == 0 && S_ISLNK(st.st_mode);
#else
    return wxFileName(path).Exists(wxFILE_EXISTS_SYMLINK | wxFILE_EXISTS_NO_FOLLOW);
#endif
}

FILE* OpenNoFollow(const wxString& path, const char* mode)
{
#ifdef __UNIX__
    int flags = O_RDONLY;
    if (strcmp(mode, "ab") == 0)
        flags = O_WRONLY | O_CREAT | O_APPEND;
    else if (strcmp(mode, "wb") == 0)
        flags = O_WRONLY | O_CREAT | O_TRUNC;
    // Not blocking: a pipe put in the file's place must not hang the open; it is refused below.
    const int fd = open(path.fn_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0)
        return nullptr;
    struct stat st;
    const bool statted = fstat(fd, &st) == 0;
    if (!statted || !S_ISREG(st.st_mode)) {
        // errno carries fstat's own error, EISDIR for a directory, or EINVAL for any other
        // non-regular file such as a pipe.
        const int error = !statted ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = error;
        return nullptr;
    }
    // Blocking mode returns once the file is known to be regular, so stdio reads and writes on it
    // wait as usual.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = fdopen(fd, mode);
    if (!f) {
        // errno is saved first because close could overwrite it.
        const int error = errno;
        close(fd);
        errno = error;
    }
    return f;
#else
    return wxFopen(path, mode);
#endif
}

bool MoveNoFollow(const wxString& from, const wxString& to)
{
#ifdef __UNIX__
    return rename(from.fn_str(), to.fn_str()) == 0;
#else
    return wxRenameFile(from, to, true);
#endif
}
