#pragma once
// The application object: process-wide state and the services every other part reaches through
// wxGetApp().
#include <wx/app.h>
#include <wx/intl.h>
#include <wx/string.h>
#include <wx/arrstr.h>
#include <memory>
#include <vector>

#include "download/StateTally.h"

class wxSingleInstanceChecker;
class BatchRun;
class wxXmlDocument;
class wxModalDialogHook;
class QORVA_Main;
class QORVA_Download;
class RequestQueue;

enum ChannelId { ChannelAll = 0, ChannelNightly = 1, ChannelBeta = 2, ChannelRelease = 3, ChannelUpdate = 4 };
enum PlatformId { PlatformMac = 0, PlatformWindows = 1 };

class QORVA_App : public wxApp
{
public:
    QORVA_App();
    ~QORVA_App() override;

    bool OnInit() override;
    int OnExit() override;
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;
    bool OnCmdLineHelp(wxCmdLineParser& parser) override;
    int OnRun() override;

    // Channel and platform model
    virtual wxString GetChannelParam(bool withDefault);
    virtual wxString GetDownloadFolder();
    virtual void SetDownloadFolder(const wxString& folder, bool offerMove);
    virtual long GetKeepInstallersNum();
    virtual void SetKeepInstallers(long count);
    virtual wxString GetHostPlatformName();
    virtual wxString GetPlatformName();
    virtual void SetPlatform(const wxString& name);
    virtual int GetChannel();
    virtual wxString GetChannelName();
    virtual void SetChannel(const wxString& name);
    virtual void SetIdle(bool value);
    virtual int GetLanguage();
    virtual bool IsBatchMode();
    virtual void SetBatchMode(bool value);
    virtual long GetInstallersToKeep();
    virtual void OnPreferences(wxCommandEvent& event);
    virtual void OnAbout(wxCommandEvent& event);
    virtual void OnQuit(wxCommandEvent& event);
    virtual void OnReload(wxCommandEvent& event);
    virtual void OnDownloadsChanged(wxCommandEvent& event);
    virtual int DownloadXML(const wxString& url, wxXmlDocument& doc, wxString& error);
    virtual void ReportDownload(QORVA_Download* item);
    virtual void ReportInstall(QORVA_Download* item);
    virtual void CollectFilesInUse(wxArrayString& files);
    virtual void UpdateDownloadState(QORVA_Download* item);
    virtual QORVA_Download* FindItemById(int id);
    virtual void OnSaveFailure(wxCommandEvent& event);
    virtual void SetStatusText(const wxString& text);
    virtual wxString PlatformName(int id);

    // Implementation settings (not part of the seven user keys): the maker's server and the
    // authorities trusted for it. Read at start-up; tests set them directly.
    wxString GetServerHost() const { return serverHost; }
    void SetServerHost(const wxString& host) { serverHost = host; }
    wxString GetCACertificateFile() const { return caCertificateFile; }
    void SetCACertificateFile(const wxString& file) { caCertificateFile = file; }
    // host[:port] of the maker's account site, whose address the About box shows.
    wxString GetAccountHost() const { return accountHost; }
    void SetAccountHost(const wxString& host) { accountHost = host; }
    // "https://host" of the maker's server, and the plain-web variant used for the home page.
    wxString ServerBase(bool secure = true) const;

    // The threads of the list request (with its probes) and of the reports (UI thread).
    RequestQueue& ListRequests();
    RequestQueue& ReportRequests();
    // Ends the requests in flight and their threads (at exit).
    void StopRequests();

    QORVA_Main* GetMainWindow() const { return mainWindow; }
    // Creates, shows and registers the main window (start-up step 9); tests call it too.
    QORVA_Main* CreateMainWindow();
    // Called by the frame's destructor so that nothing reaches a destroyed window.
    void MainWindowGone(QORVA_Main* window);
    bool IsIdle() const { return idle; }
    // A deleted item's last status, recorded without a recount (its page cannot report it).
    void ItemGone(QORVA_Download* item);
    // Counts the status table in the three groups of the tally.
    void CountStates(int& checking, int& ready, int& active) const;
    const std::vector<int>& GetStateTable() const { return stateTable; }
    // A run started with --download (it outlives batch mode, which a pause or the end turns off).
    bool IsBatchRun() const { return batch != nullptr; }
    // The list could not be obtained or loaded nothing (UI thread): a batch run ends.
    void ListUnusable();
    // Language choice of start-up: QORVA_LANGUAGE, else the system language, then mapped.
    static int ChooseLanguage(const wxString& envValue, int systemLanguage);
    static int MapLanguage(int lang);
    // Chooses the language and installs the translations loader (start-up step 2).
    void SetupTranslations();

protected:
    // Start-up step 5 and 6: read or compute the download folder and the keep-installers pair.
    void ReadSettings();
    // The download folder setting, or the default when there is none.
    wxString StoredDownloadFolder();
    wxString DefaultDownloadFolder();
    // Whether this start asks for a batch run, judged before the command-line step runs.
    bool BatchRequested();
    // Ends batch mode and quits through the normal Quit path.
    void QuitBatch();

    std::vector<int> stateTable;
    StateTally states{true}; // the table's entries counted, kept with every change
    void SetTableEntry(size_t index, int status);
    // Counts the whole table again (after it was changed other than entry by entry).
    void RecountStates();
    std::unique_ptr<wxLocale> locale;
    std::unique_ptr<wxModalDialogHook> boxLabels;
    int language = wxLANGUAGE_ENGLISH_US;
    wxSingleInstanceChecker* instanceChecker = nullptr;
    QORVA_Main* mainWindow = nullptr;
    int channel = 0;
    int platform = PlatformWindows;
    int hostPlatform = PlatformWindows;
    wxString downloadFolder;
    bool keepInstallers = true;
    long keepInstallersNum = 1;
    bool idle = true;
    bool batchMode = false;
    long tally = 0;
    bool batchExitPending = false;
    std::unique_ptr<BatchRun> batch;
    int startStatus = -1; // >= 0: start-up ended on purpose (help shown, batch start refused)
    wxString serverHost;
    wxString caCertificateFile;
    wxString accountHost;
    std::unique_ptr<RequestQueue> listRequests;
    std::unique_ptr<RequestQueue> reportRequests;

    wxDECLARE_EVENT_TABLE();
};

wxDECLARE_APP(QORVA_App);
