// Platform helper: starting an installer and watching for its end.
//
// POSIX: posix_spawn with an argument vector. Unlike execvp (what wxExecute uses), it never runs
// a file the kernel refuses (ENOEXEC: a Windows program, a file of NUL bytes) through /bin/sh,
// and it reports a failed exec to the caller instead of letting the child exit with -1. A small
// thread per installer waits for the child and hands its status to the UI thread.
// Elsewhere: wxExecute, whose process creation has no such shell fallback.
#include "download/InstallerProcess.h"

#include <wx/app.h>
#include <wx/log.h>
#include <mutex>
#include <utility>

#ifdef __UNIX__
#include <spawn.h>
#include <sys/wait.h>
#include <cerrno>
#include <system_error>
#include <thread>
extern char** environ;
#else
#include <wx/process.h>
#include <wx/utils.h>
#endif

namespace {
// Ends may arrive on any thread until the process exits; after the application has ended they
// are dropped. Never destroyed, so a late watcher finds it still there.
struct NoticeGate
{
    std::mutex lock;
    bool open = true;
};

NoticeGate& Gate()
{
    static NoticeGate* gate = new NoticeGate;
    return *gate;
}

// Any thread: queues the end for the UI thread, so it always arrives after the start returned.
void Deliver(const InstallerEnd& onEnd, long pid, int status)
{
    NoticeGate& gate = Gate();
    std::lock_guard<std::mutex> hold(gate.lock);
    if (gate.open && wxTheApp)
        wxTheApp->CallAfter([onEnd, pid, status]() { onEnd(pid, status); });
}

#ifdef __UNIX__
// Watcher thread: reaps the child and reports how it ended.
void WaitForEnd(pid_t pid, const InstallerEnd& onEnd)
{
    int raw = 0;
    pid_t r;
    do
        r = waitpid(pid, &raw, 0);
    while (r == -1 && errno == EINTR);
    int status = -1;
    if (r == pid && WIFEXITED(raw))
        status = WEXITSTATUS(raw);
    else if (r == pid && WIFSIGNALED(raw))
        status = -WTERMSIG(raw);
    Deliver(onEnd, pid, status);
}
#else
// Hears the end from wxExecute's own tracking; the base's handling then deletes the listener.
class EndListener : public wxProcess
{
public:
    explicit EndListener(InstallerEnd end) : onEnd(std::move(end)) {}
    void OnTerminate(int pid, int status) override
    {
        Deliver(onEnd, pid, status);
        wxProcess::OnTerminate(pid, status);
    }

private:
    InstallerEnd onEnd;
};
#endif
} // namespace

long StartInstallerProcess(const wxString& path, const InstallerEnd& onEnd, wxString& reason)
{
#ifdef __UNIX__
    // The system's multi-byte form of the name.
    const wxScopedCharBuffer file = path.mb_str(*wxConvCurrent);
    if (file.length() == 0) {
        reason = wxSysErrorMsgStr(EILSEQ);
        return 0;
    }
    char* argv[] = {const_cast<char*>(file.data()), nullptr};

    posix_spawn_file_actions_t actions;
    if (int err = posix_spawn_file_actions_init(&actions)) {
        reason = wxSysErrorMsgStr(err);
        return 0;
    }
#ifdef __GLIBC__
#if __GLIBC_PREREQ(2, 34)
    // Like wxExecute: the child gets no descriptor beyond the standard three (partial files,
    // sockets of transfers running meanwhile).
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
#endif
    pid_t pid = 0;
    const int err = posix_spawn(&pid, file.data(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        reason = wxSysErrorMsgStr(err);
        return 0;
    }
    try {
        std::thread(WaitForEnd, pid, onEnd).detach();
    } catch (const std::system_error&) {
        // No watcher: the end cannot be heard, so the item must not wait for it.
        Deliver(onEnd, pid, -1);
    }
    return static_cast<long>(pid);
#else
    const wchar_t* argv[] = {path.wc_str(), nullptr};
    EndListener* listener = new EndListener(onEnd);
    const long pid = wxExecute(argv, wxEXEC_ASYNC, listener);
    if (pid == 0) {
        delete listener;
        reason = wxSysErrorMsgStr();
    }
    return pid;
#endif
}

void StopInstallerNotices()
{
    NoticeGate& gate = Gate();
    std::lock_guard<std::mutex> hold(gate.lock);
    gate.open = false;
}
