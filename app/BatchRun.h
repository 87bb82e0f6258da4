#pragma once
// A run started with --download, seen from outside: what each file of the channel came to (one
// tab-separated line per file on standard output), the exit status, the progress line on a
// terminal, the texts a person would otherwise read in a box, and the resumption of transfers
// that were cut off. Everything here runs on the user-interface thread.
#include <wx/event.h>
#include <wx/string.h>
#include <wx/timer.h>

#include <map>
#include <memory>

class QORVA_Download;

// Exit statuses of a batch run (also listed by --help and the README).
enum BatchExitStatus {
    BatchAllVerified = 0,     // every file of the channel downloaded and verified (or already was)
    BatchFileFailed = 1,      // at least one file failed
    BatchNoList = 2,          // no list, or no file for the channel in it
    BatchSaveFailed = 3,      // a file could not be saved (full disk, unwritable folder)
    BatchAnotherInstance = 4, // another instance is running
};

// The statuses above as the help text lists them.
extern const char* const BatchExitStatusHelp;

class BatchRun : public wxEvtHandler
{
public:
    // Redraws a progress line on standard error when that is a terminal.
    BatchRun();
    ~BatchRun() override;

    // Each status the tally records for an item: settles files of the run's channel and resumes
    // interrupted transfers.
    void Observe(QORVA_Download* item);
    // The list could not be obtained or loaded nothing.
    void ListUnusable();
    // A transfer could not write to disk; the run is about to end.
    void SaveFailed(QORVA_Download* item);
    // True while a file of the run waits to be resumed or for its check to end: the run must not
    // end although nothing is being downloaded.
    bool Busy() const;
    // A text meant for the person running the program: standard error and the log.
    static void Tell(const wxString& text);
    // Settles what has not settled (as failed) and returns the exit status. Once only.
    int Finish();

    static const int MaxResumes = 3;
    // Wait before resumption n (1-based): 2, 4, 8 seconds.
    static int ResumeDelayMs(int n) { return 1000 << n; }

private:
    enum class Resume { None, Waiting, Resumed };
    struct File
    {
        wxString name, version, path;
        int lastStatus = -1;
        bool settled = false;
        bool checking = false; // Downloaded, but its check has not ended yet
        int resumes = 0;
        Resume resume = Resume::None;
        std::unique_ptr<wxTimer> timer;
    };

    void Settle(File& file, bool ok, const wxString& detail);
    void ScheduleResume(int id, File& file);
    void OnResumeDue(int id);
    void DrawProgress();

    std::map<int, File> files; // by item id
    bool listUnusable = false;
    bool saveFailed = false;
    bool failed = false;
    bool finished = false;
    int status = BatchAllVerified;
    std::unique_ptr<wxTimer> progressTimer;
};
