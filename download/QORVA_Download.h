#pragma once
// One downloadable file of a channel page: its list fields, local file names, transfer counters,
// status, worker thread, installer process and panel widgets.
#include <wx/arrstr.h>
#include <wx/buffer.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/string.h>
#include <wx/thread.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>

#include "catalogue/FieldMap.h"
#include "download/DownloadStatus.h"
#include "download/Md5.h"

class wxButton;
class wxGauge;
class wxSizer;
class DownloadRow;
class wxStaticText;
class wxWindow;
class wxBoxSizer;
class QORVA_Download;


// What one header request told about a link (kept so a whole list can be probed at once).
struct ProbeResult
{
    int code = 0;          // libcurl result of the request
    long response = 0;     // HTTP status
    int64_t length = 0;    // Content-Length, -1 when the server sent none
    wxString error;        // libcurl's text when the request failed
};

class QORVA_Download
{
public:
    QORVA_Download(const FieldMap& fields, wxWindow* parent, const wxString& channel);
    // Constructs with an availability result obtained beforehand (a whole list probed at once).
    QORVA_Download(const FieldMap& fields, wxWindow* parent, const wxString& channel, const ProbeResult* probed);
    virtual ~QORVA_Download();

    // Thread side (runs on the item's worker thread)
    virtual bool TestDestroy();
    virtual void* Entry();

    virtual void SetPaths(const wxString& downloadFolder, const wxString& channel);
    virtual void Queue();
    virtual void Reinitialize();
    virtual void Pause();
    virtual void OnButton();
    virtual void OnInstall();
    virtual bool OnFinished();
    virtual wxButton* GetButton();
    virtual wxGauge* GetGauge();
    virtual wxStaticText* GetStatusText();
    virtual const wxString& GetName();
    virtual int GetId();
    virtual const wxString& GetLink();
    virtual const wxString& GetVersion();
    virtual const wxString& GetFileId();
    virtual int GetRate();
    virtual wxString GetLocalPath();
    virtual bool IsDownloadError();
    virtual int GetInstallerError();
    virtual void AddFilesTo(wxArrayString& files);
    virtual void CreatePanel();
    virtual void PostUpdate(int kind, int value);
    virtual void SetStatus(int status);
    virtual int GetStatus();
    virtual void CheckLocalFiles();
    virtual void ProbeAvailability();
    virtual void AddDependent(QORVA_Download* item);
    virtual void AddPrerequisite(QORVA_Download* item);
    virtual void CheckDependencies();
    virtual int CountUnmetPrerequisites();
    virtual bool PruneInstalled();
    virtual int GetDependencyCount();
    virtual wxString GetDependency(int index);
    virtual int WriteData(const char* bytes, size_t length);
    virtual int OnProgress(double total, double now);

    // Process side: the installer started by OnInstall has ended (UI thread).
    virtual void OnTerminate(int pid, int status);

    // Accessors used by the page, the reports and tests.
    const wxArrayString& GetDependencies() const { return dependencies; }
    const wxArrayInt& GetPrerequisites() const { return prerequisites; }
    const wxArrayInt& GetDependents() const { return dependents; }
    int64_t GetDone() const { return done; }
    int64_t GetTotal() const { return total; }
    const wxString& GetSizeText() const { return sizeText; }
    wxString GetPartialPath() const { return partialFile.GetFullPath(); }
    wxString GetVersionPath() const { return versionFile.GetFullPath(); }
    wxString GetInstalledCopyPath() const { return installedCopy.GetFullPath(); }
    const wxString& GetComputedMd5() const { return computedMd5; }
    bool IsQueued() const { return queued; }
    const wxString& GetChannelId() const { return channelId; }
    // Why the item last failed, in a few words ("checksum wrong", "not found (404)"), and whether
    // a file could not be saved. Set by the thread that finds the fault before the status that
    // shows it; read on the user-interface thread.
    void SetFailure(const wxString& reason, bool saving = false);
    wxString GetFailure(bool* saving = nullptr);
    // The few words for a transfer that ended with this libcurl result and HTTP status.
    static wxString TransferFailure(int curlCode, long httpCode);
    // True once the finished file has passed its check, until the status changes again.
    bool IsVerified() const { return verified; }
    bool IsInstallableHere();
    void SetPathToolTips();
    // Applies the widget side of the current status (UI thread only).
    void RefreshWidgets();
    // Shows the item in this row of its page, or nowhere (nullptr); the row takes what the item
    // last showed (UI thread).
    void AttachRow(DownloadRow* row);
    // The status line and the gauge's value, kept for the row the item may get later.
    void ShowLine(const wxString& line);
    void ShowPercent(int percent);
    // The status whose texts the item shows: a worker's change is shown once the UI thread took it.
    int GetShownStatus() const { return shownStatus; }

    void ResetHash();
    void FinishHash();
    // Pauses a running transfer and waits for the worker thread to end (UI thread).
    void StopWorker();
    // Pauses a running transfer and tells the worker to end, without waiting: a page stops all
    // its workers this way first, so that they end side by side (UI thread).
    void RequestStop();
    // Worker thread: waits at most pause for changed() or a stop request; any status change wakes it.
    void WaitForChange(std::chrono::milliseconds pause, const std::function<bool()>& changed);
    // UI thread: joins a worker thread that has ended by itself.
    void JoinEndedWorker();

    // Availability of a link from its header request; ProbeLinks (download/Probe.h) fills many.
    static ProbeResult ProbeLink(const wxString& link);

protected:
    friend class QORVA_DownloadThread;

    void Construct(const FieldMap& fields, wxWindow* parent, const wxString& channel, const ProbeResult* probed);
    void ApplyProbe(const ProbeResult& result);
    wxString StoredVersion();
    wxString LinkedOwnFile();   // the first of the partial, local and version files that is a link
    bool RefuseLinkedFiles();   // logs such a link and stops the item; true when it did
    void StopKeepingFiles();    // DownloadError with the files left on disk
    void WriteVersionFile();
    bool VerifyExisting();      // status Initializing; false when it must be retried
    void TransferStep();        // status Downloading
    bool SetStartingOptions();  // status Starting
    bool CloseFileAfterTransfer();
    void StartThreadIfNeeded();
    void WakeWorker();
    bool TakesQueue(int s) const;
    bool EndWorkerIfIdle(int s);
    void TellDependents();
    void ShowOnRow();
    void ReinstallOrDownloadAgain();
    void CheckInstaller();                          // status Installing, before the start (worker)
    void LaunchInstaller();                         // after the check has passed (UI thread)
    void SetAsideBadFile(const wxFileName& source); // keeps a file that failed the digest as N.bad
    int Percent() const;

    bool isZOZ = false;
    wxString name;
    wxString link;
    wxString version;
    wxString descr;
    wxString path;
    wxString installPathText;
    wxString md5;
    wxString fileId;
    wxWindow* parent = nullptr;
    int id = 0;
    std::atomic<int64_t> done{0};
    std::atomic<int64_t> hashed{0};
    std::atomic<int64_t> total{0};
    std::atomic<int64_t> transferStart{0};
    std::atomic<int64_t> transferBytes{0};
    int64_t lastRateTime = 0;
    wxFileName channelFolder;
    wxFileName localFile;
    wxFileName partialFile;
    wxFileName versionFile;
    wxFileName installPath;
    wxFileName installedCopy;
    wxArrayInt dependents;
    wxArrayInt prerequisites;
    wxFFile file;
    Md5 hash;
    Md5Feeder hashFeed{hash};   // hashes what a transfer writes on a thread of its own
    wxMemoryBuffer readBuffer{size_t(0)}; // allocated while existing data are verified
    wxString computedMd5;
    std::atomic<int> rate{0};
    wxArrayString dependencies;
    std::atomic<bool> queued{false};
    bool userActed = false;
    std::atomic<int> status{NotShown};
    std::atomic<int> previousStatus{NotShown};
    std::atomic<int> installerExitCode{0};
    char errorBuffer[256] = {0};
    wxString sizeText;
    long installerPid = 0;

    // The worker thread is an owned member rather than a base.
    std::unique_ptr<wxThread> thread;
    std::atomic<bool> stopRequested{false};        // RequestStop was called; read by TestDestroy
    // The worker waits on this item's condition; workerRunning says whether a worker is running
    // or claimed, and is only changed under wakeLock.
    std::mutex wakeLock;
    std::condition_variable wake;
    bool workerRunning = false;
    // Prerequisites not yet installed, as last counted on the UI thread: the worker reads this
    // rather than looking at other items.
    std::atomic<int> unmetPrerequisites{0};
    void* curl = nullptr;                            // easy handle of the item's workers
    wxString channelId;                               // the page's channel identifier
    // What the item shows, with or without a row: status line, button label and state, gauge.
    DownloadRow* row = nullptr;
    int shownStatus = NotShown;
    wxString shownLine;
    wxString shownButton;
    bool shownEnabled = false;
    int shownPercent = 0;
    bool gaugeShown = true;
    int verifyFailures = 0;
    std::atomic<bool> keepFilesOnError{false}; // the DownloadError being set keeps the files
    std::atomic<bool> stalled{false};    // the last transfer ended because the server went silent
    std::atomic<int> lastProgress{-1};   // last Progress value posted, so equal ones are skipped
    // OnInstall asked the worker to read the installer once more before it starts; the path is
    // the worker's own copy, as a folder move may rename the item's files meanwhile.
    std::atomic<bool> installCheck{false};
    wxString installCheckPath;
    std::mutex failureLock;
    wxString failure;
    bool failureSaving = false;
    std::atomic<bool> verified{false};
};

// Order of items within a page: prerequisites first, then by name (case-sensitive).
int CompareDownloads(QORVA_Download* a, QORVA_Download* b);
