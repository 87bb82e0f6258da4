#pragma once
// Test harness shared by the in-process GUI tests and the end-to-end tests.
#include <wx/modalhook.h>
#include <wx/string.h>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Runs the toolkit's event loop until cond() holds or the time-out passes; true when it held.
bool RunUntil(const std::function<bool()>& cond, int timeoutMs = 10000);
// Lets pending events and idle handlers run once.
void PumpEvents();

// Answers modal dialogs without showing them and keeps what they said.
class RecordingDialogHook : public wxModalDialogHook
{
public:
    struct Record
    {
        wxString caption;
        wxString message;
        long style = 0;
    };

    RecordingDialogHook() { Register(); }
    ~RecordingDialogHook() override { Unregister(); }

    // Answers given in order (wxID_OK, wxID_CANCEL, wxID_YES, wxID_NO); afterwards wxID_OK.
    void QueueAnswers(std::vector<int> answers) { pending = std::move(answers); }
    std::vector<Record> records;
    void Clear() { records.clear(); pending.clear(); }
    // Called with each dialog before it is answered (lets a test change it, e.g. a picker).
    std::function<void(wxDialog*)> onDialog;

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}

private:
    std::vector<int> pending;
};

// A folder under the system's temporary folder, removed with everything below it.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const wxString& Path() const { return path; }
    wxString operator/(const wxString& rel) const { return path + "/" + rel; }

private:
    wxString path;
};

// Small file helpers.
bool WriteFile(const wxString& path, const std::string& bytes);
std::string ReadFile(const wxString& path);
bool FileExists(const wxString& path);
long long FileSize(const wxString& path);
std::string Md5Hex(const std::string& bytes);
// Deterministic content of the given size.
std::string MakeContent(size_t size, unsigned seed = 1);

// Runs the built program with a fresh HOME and XDG_CONFIG_HOME (under the given folder) and the
// current DISPLAY; settings can be written first. Used by the end-to-end tests.
class ProgramRun
{
public:
    explicit ProgramRun(const wxString& root);
    ~ProgramRun();
    wxString Home() const { return home; }
    wxString ConfigFile() const { return configHome + "/VelmoraZOZ.conf"; }
    wxString DownloadFolder() const { return home + "/Downloads/VelmoraZOZ"; }
    // key=value lines for the settings file written before the start.
    void WriteSettings(const std::map<std::string, std::string>& values);
    void SetEnv(const std::string& key, const std::string& value) { env[key] = value; }
    // Starts the program with the arguments; output goes to files below root.
    bool Start(const std::vector<std::string>& args);
    // Waits for the program to end; the exit status, or -1 on time-out (then it is killed).
    int Wait(int timeoutMs);
    bool Running();
    void Kill(int signal);
    std::string Stderr() const;
    std::string Log() const;
    int Pid() const { return pid; }

private:
    wxString root, home, configHome;
    std::map<std::string, std::string> env;
    int pid = -1;
    int exitStatus = -1;
};
