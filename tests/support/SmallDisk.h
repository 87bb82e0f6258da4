#pragma once
// A folder with little room, for save failures: a small tmpfs when this process may mount one
// (CI runs as root), otherwise a file size limit for this process and the programs it starts
// (with the signal that goes with it ignored).
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <string>

#include <wx/string.h>

class SmallDisk
{
public:
    SmallDisk(const wxString& folder, size_t bytes) : path(folder.fn_str())
    {
        const std::string options = "size=" + std::to_string(bytes);
        mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!mounted) {
            signal(SIGXFSZ, SIG_IGN);
            getrlimit(RLIMIT_FSIZE, &saved);
            rlimit small = saved;
            small.rlim_cur = bytes;
            limited = setrlimit(RLIMIT_FSIZE, &small) == 0;
        }
    }
    ~SmallDisk()
    {
        if (mounted)
            umount2(path.c_str(), MNT_DETACH);
        else
            Free();
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Ready() const { return mounted || limited; }
    bool Mounted() const { return mounted; }
    // Makes room again (the tmpfs grows; the size limit is lifted).
    void Free()
    {
        if (mounted) {
            mount("tmpfs", path.c_str(), "tmpfs", MS_REMOUNT, "size=64m");
        } else if (limited) {
            setrlimit(RLIMIT_FSIZE, &saved);
            limited = false;
        }
    }

private:
    std::string path;
    bool mounted = false;
    bool limited = false;
    rlimit saved{};
};
