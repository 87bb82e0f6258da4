/*
 * Helpers shared by the GUI and end-to-end tests: pumping toolkit events until a condition holds,
 * a dialog hook that records each dialog and answers from a queue, temporary folders, byte-exact
 * file reading and writing, MD5 hex digests, repeatable test content, and a child run of the
 * program binary under its own HOME and settings folder. ProgramRun keeps the child's pid. Running
 * reaps the child and stores its exit status, and Wait and the destructor both depend on that.
 */
#include "tests/support/Harness.h"

#include <wx/app.h>
#include <wx/apptrait.h>
#include <memory>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/time.h>
#include <wx/utils.h>

#include <openssl/evp.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Checks cond, then pumps events and sleeps 5 ms between checks. After the deadline it checks once
// more, so a condition met during the last pump still counts.
bool RunUntil(const std::function<bool()>& cond, int timeoutMs)
{
    const wxLongLong end = wxGetLocalTimeMillis() + timeoutMs;
    while (!cond()) {
        if (wxGetLocalTimeMillis() > end)
            return cond();
        PumpEvents();
        wxMilliSleep(5);
    }
    return true;
}

void PumpEvents()
{
    // The application object may be a console one (end-to-end tests only start wxBase).
    wxAppConsole* app = wxAppConsole::GetInstance();
    if (!app)
        return;
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    std::unique_ptr<wxEventLoopBase> temp;
    // With no active loop, a temporary one is made active so that Pending and Dispatch work. It is
    // deactivated at the end and freed by the unique_ptr.
    if (!loop) {
        temp.reset(app->GetTraits()->CreateEventLoop());
        wxEventLoopBase::SetActive(temp.get());
        loop = temp.get();
    }
    // Queued application events run first, then native events until none are pending, then idle
    // handlers.
    app->ProcessPendingEvents();
    while (loop->Pending())
        loop->Dispatch();
    app->ProcessIdle();
    if (temp)
        wxEventLoopBase::SetActive(nullptr);
}

// Message boxes give caption, message and style, while other dialogs give only their title. The
// hook then calls onDialog and returns the oldest queued answer, or wxID_OK when the queue is
// empty.
int RecordingDialogHook::Enter(wxDialog* dialog)
{
    Record r;
    if (wxMessageDialogBase* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
        r.caption = box->GetCaption();
        r.message = box->GetMessage();
        r.style = box->GetMessageDialogStyle();
    } else {
        r.caption = dialog->GetTitle();
    }
    records.push_back(r);
    if (onDialog)
        onDialog(dialog);
    int answer = wxID_OK;
    if (!pending.empty()) {
        answer = pending.front();
        pending.erase(pending.begin());
    }
    return answer;
}

TempDir::TempDir()
{
    char tmpl[] = "/tmp/velmora-test-XXXXXX";
    const char* made = mkdtemp(tmpl);
    // mkdtemp returns null on failure, and a fixed path is used instead.
    path = made ? made : "/tmp/velmora-test-failed";
}

TempDir::~TempDir()
{
    // Make everything writable again first: tests leave read-only folders behind on purpose.
    const std::string cmd = "chmod -R u+rwx '" + std::string(path.mb_str()) + "' 2>/dev/null; rm -rf '" +
                            std::string(path.mb_str()) + "'";
    if (system(cmd.c_str()) != 0) {
    }
}

bool WriteFile(const wxString& path, const std::string& bytes)
{
    // Parent folders are created first, and trunc replaces any earlier content. The result is
    // false if opening or writing failed.
    wxFileName::Mkdir(wxFileName(path).GetPath(), 0777, wxPATH_MKDIR_FULL);
    std::ofstream out(std::string(path.fn_str()), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string ReadFile(const wxString& path)
{
    std::ifstream in(std::string(path.fn_str()), std::ios::binary);
    std::ostringstream s;
    // Reading through rdbuf keeps every byte, zeros included. A missing file gives an empty
    // string.
    s << in.rdbuf();
    return s.str();
}

bool FileExists(const wxString& path)
{
    struct stat st;
    // lstat counts a dangling symbolic link as existing.
    return lstat(path.fn_str(), &st) == 0;
}

long long FileSize(const wxString& path)
{
    struct stat st;
    // A missing file gives -1, which never equals a real size.
    return stat(path.fn_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

std::string Md5Hex(const std::string& bytes)
{
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // Each digest byte becomes two lowercase hex digits, so an MD5 gives 32 characters.
    EVP_Digest(bytes.data(), bytes.size(), d, &n, EVP_md5(), nullptr);
    std::string out;
    char hex[3];
    for (unsigned i = 0; i < n; ++i) {
        snprintf(hex, sizeof hex, "%02x", d[i]);
        out += hex;
    }
    return out;
}

std::string MakeContent(size_t size, unsigned seed)
{
    std::string s(size, '\0');
    // The state sequence does not depend on size, so the same seed always yields the same bytes,
    // and a shorter run is a prefix of a longer one. Each byte is bits 16 to 23 of the state.
    unsigned x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 16);
    }
    return s;
}

ProgramRun::ProgramRun(const wxString& r) : root(r), home(r + "/home"), configHome(r + "/home/.config")
{
    wxFileName::Mkdir(configHome, 0777, wxPATH_MKDIR_FULL);
}

ProgramRun::~ProgramRun()
{
    // A child still running is killed and reaped, waiting up to 5 seconds.
    if (Running()) {
        Kill(SIGKILL);
        Wait(5000);
    }
}

void ProgramRun::WriteSettings(const std::map<std::string, std::string>& values)
{
    std::string text;
    // Lines are written in key order, and the whole file is replaced.
    for (const auto& kv : values)
        text += kv.first + "=" + kv.second + "\n";
    WriteFile(ConfigFile(), text);
}

bool ProgramRun::Start(const std::vector<std::string>& args)
{
    const std::string out = std::string((root + "/stdout.txt").fn_str());
    const std::string err = std::string((root + "/stderr.txt").fn_str());
    pid = fork();
    if (pid < 0)
        return false;
    // In the child, the test's HOME, config folder and locale are set first, and entries of env
    // are applied last so they override them.
    if (pid == 0) {
        setenv("HOME", home.fn_str(), 1);
        setenv("XDG_CONFIG_HOME", configHome.fn_str(), 1);
        unsetenv("QORVA_OPTIONS");
        unsetenv("QORVA_LANGUAGE");
        unsetenv("LANGUAGE");
        setenv("LC_ALL", "C.UTF-8", 1); // English unless a test asks otherwise
        for (const auto& kv : env)
            setenv(kv.first.c_str(), kv.second.c_str(), 1);
        // Output goes to files under root, which Stderr reads later. Set-up failures exit with 126
        // and a failed execv with 127.
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr))
            _exit(126);
        if (chdir(std::string(root.fn_str()).c_str()) != 0)
            _exit(126);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(VELMORA_BINARY));
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(VELMORA_BINARY, argv.data());
        _exit(127);
    }
    return true;
}

bool ProgramRun::Running()
{
    if (pid <= 0)
        return false;
    int status = 0;
    const int r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
        // A death by signal is reported as 128 plus the signal number, so SIGKILL (9) gives 137. A
        // pid of -1 marks the child as reaped.
        exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pid = -1;
        return false;
    }
    // waitpid returns 0 while the child runs, and an error (-1) counts as not running.
    return r == 0;
}

int ProgramRun::Wait(int timeoutMs)
{
    const wxLongLong end = wxGetLocalTimeMillis() + timeoutMs;
    while (Running()) {
        // Past the timeout the child is killed and reaped with a blocking wait, and -1 is returned
        // instead of an exit status.
        if (wxGetLocalTimeMillis() > end) {
            Kill(SIGKILL);
            int status;
            waitpid(pid, &status, 0);
            pid = -1;
            return -1;
        }
        wxMilliSleep(20);
    }
    return exitStatus;
}

void ProgramRun::Kill(int signal)
{
    if (pid > 0)
        kill(pid, signal);
}

std::string ProgramRun::Stderr() const { return ReadFile(root + "/stderr.txt"); }
std::string ProgramRun::Log() const { return ReadFile(DownloadFolder() + "/QORVA.log"); }
