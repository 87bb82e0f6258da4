#include "app/QORVA_App.h"

#include <wx/cmdline.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/msgout.h>
#include <wx/snglinst.h>
#include <wx/stdpaths.h>
#include <wx/uilocale.h>
#include <wx/utils.h>

#include <cstdio>

#include "app/AppIcon.h"
#include "app/AppLogger.h"
#include "app/BatchRun.h"
#include "app/Events.h"
#include "app/MessageBoxLabels.h"
#include "app/RequestQueue.h"
#include "app/Settings.h"
#include "app/StandardFolders.h"
#include "app/wxTranslationsLoaderLanguagesXML.h"
#include "download/InstallerProcess.h"
#include "download/QORVA_Download.h"
#include "ui/main/QORVA_Main.h"

wxBEGIN_EVENT_TABLE(QORVA_App, wxApp)
    EVT_MENU(wxID_PREFERENCES, QORVA_App::OnPreferences)
    EVT_MENU(wxID_ABOUT, QORVA_App::OnAbout)
    EVT_MENU(wxID_EXIT, QORVA_App::OnQuit)
    EVT_COMMAND(wxID_ANY, EVT_RELOAD_LIST, QORVA_App::OnReload)
    EVT_COMMAND(wxID_ANY, EVT_DOWNLOADS_CHANGED, QORVA_App::OnDownloadsChanged)
wxEND_EVENT_TABLE()

wxIMPLEMENT_APP_NO_MAIN(QORVA_App);

// Placeholder of the maker's host; the real one comes from the ServerHost setting.
static const char* const DefaultServerHost = "downloads.velmora.example";
// Placeholder of the maker's account site; the real one comes from the AccountHost setting.
static const char* const DefaultAccountHost = "account.velmora.example";

QORVA_App::QORVA_App() = default;

QORVA_App::~QORVA_App()
{
    StopRequests();
    delete instanceChecker;
}

RequestQueue& QORVA_App::ListRequests()
{
    if (!listRequests)
        listRequests.reset(new RequestQueue);
    return *listRequests;
}

RequestQueue& QORVA_App::ReportRequests()
{
    if (!reportRequests)
        reportRequests.reset(new RequestQueue);
    return *reportRequests;
}

void QORVA_App::StopRequests()
{
    // A request still waiting for its server ends at once; what it brings is not wanted any more.
    if (listRequests)
        listRequests->Stop();
    if (reportRequests)
        reportRequests->Stop();
}

namespace {
// QORVA_OPTIONS as a command line: "/channel/beta/download/" gives " --channel=beta --download".
wxString OptionsCommandLine(const wxString& options)
{
    wxString line = options;
    line.Replace("/channel/", " --channel=");
    line.Replace("/download/", " --download");
    return line;
}

// Swallows the parser's complaints during a look-ahead; the real parse reports them.
class QuietOutput : public wxMessageOutput
{
protected:
    void Output(const wxString&) override {}
};
} // namespace

int QORVA_App::MapLanguage(int lang)
{
    switch (lang) {
    case wxLANGUAGE_GERMAN:
    case wxLANGUAGE_GERMAN_AUSTRIAN:
    case wxLANGUAGE_GERMAN_BELGIUM:
    case wxLANGUAGE_GERMAN_LIECHTENSTEIN:
    case wxLANGUAGE_GERMAN_LUXEMBOURG:
    case wxLANGUAGE_GERMAN_SWISS:
    case wxLANGUAGE_GERMAN_GERMANY: // "de_DE" has an id of its own since wxWidgets 3.1
        return wxLANGUAGE_GERMAN;
    case wxLANGUAGE_JAPANESE:
    case wxLANGUAGE_JAPANESE_JAPAN:
        return wxLANGUAGE_JAPANESE;
    default:
        return wxLANGUAGE_ENGLISH_US;
    }
}

int QORVA_App::ChooseLanguage(const wxString& envValue, int systemLanguage)
{
    int lang = wxLANGUAGE_UNKNOWN;
    if (!envValue.empty())
        if (const wxLanguageInfo* info = wxLocale::FindLanguageInfo(envValue))
            lang = info->Language;
    if (lang == wxLANGUAGE_UNKNOWN)
        lang = systemLanguage;
    return MapLanguage(lang);
}

void QORVA_App::SetupTranslations()
{
    wxString env;
    wxGetEnv("QORVA_LANGUAGE", &env);
    // The user's interface language as the environment names it. wxLocale's variant answers
    // "unknown" when the C library has no such locale generated, which would turn a German desktop
    // English although our texts do not depend on the C locale at all.
    language = ChooseLanguage(env, wxUILocale::GetSystemLanguage());
    locale.reset(new wxLocale);
    {
        // A locale the system does not have is not an error worth a box; the result is ignored.
        wxLogNull quiet;
        locale->Init(language, 0);
    }
    wxTranslations* translations = wxTranslations::Get();
    if (!translations) {
        translations = new wxTranslations;
        wxTranslations::Set(translations);
    }
    translations->SetLoader(new wxTranslationsLoaderLanguagesXML(language));
    translations->SetLanguage(static_cast<wxLanguage>(language));
    translations->AddCatalog("QORVA");
    boxLabels = std::make_unique<MessageBoxLabels>();
}

bool QORVA_App::OnInit()
{
    Settings::UseStandardLayout();
    SetupTranslations();

    instanceChecker = new wxSingleInstanceChecker(wxString::Format("%s-%s", GetAppName(), wxGetUserId()));
    if (instanceChecker->IsAnotherRunning()) {
        const wxString message = _("Another program instance is already running, aborting.");
        // Also on standard error, for a start from a terminal or a script.
        fprintf(stderr, "%s\n", static_cast<const char*>(message.utf8_str()));
        if (BatchRequested()) {
            // Nobody is there to answer a box: the text goes to the log of the running instance
            // as well, and OnRun ends with the status at once, without a window.
            const wxFileName log(wxFileName::DirName(StoredDownloadFolder()).GetPath(), "QORVA.log");
            delete wxLog::SetActiveTarget(new AppLogger(log.GetFullPath()));
            wxLogMessage("%s\n", message);
            startStatus = BatchAnotherInstance;
            return true;
        }
        wxLogError(message);
        return false;
    }

    idle = true;
    hostPlatform = PlatformWindows;
    platform = PlatformWindows;

    {
        // One settings object serves the whole start-up: the store is parsed once.
        Settings::Batch settings;
        ReadSettings();

        // Standard command-line step: OnInitCmdLine, parse, OnCmdLineParsed; usage text on error.
        if (!wxApp::OnInit())
            return false;
        if (startStatus >= 0)
            return true; // the help text was asked for and shown
        if (batchMode)
            batch.reset(new BatchRun);

        wxInitAllImageHandlers();
        CreateMainWindow();
    }
    SetChannel(GetChannelName());
    if (mainWindow)
        mainWindow->InitialLoad();
    return true;
}

QORVA_Main* QORVA_App::CreateMainWindow()
{
    SetExitOnFrameDelete(true);
    mainWindow = new QORVA_Main(downloadFolder);
    mainWindow->SetIcons(AppIcons());
    SetTopWindow(mainWindow);
    mainWindow->Show();
    return mainWindow;
}

void QORVA_App::MainWindowGone(QORVA_Main* window)
{
    if (mainWindow == window)
        mainWindow = nullptr;
}

bool QORVA_App::BatchRequested()
{
    wxCmdLineParser parser(argc, argv);
    OnInitCmdLine(parser);
    wxString env;
    if (wxGetEnv("QORVA_OPTIONS", &env) && !env.empty())
        parser.SetCmdLine(OptionsCommandLine(env));
    QuietOutput quiet;
    wxMessageOutput* previous = wxMessageOutput::Set(&quiet);
    const bool found = parser.Parse(false) == 0 && parser.Found("download");
    wxMessageOutput::Set(previous);
    return found;
}

bool QORVA_App::OnCmdLineHelp(wxCmdLineParser& parser)
{
    parser.Usage();
    startStatus = 0;
    return true;
}

int QORVA_App::OnRun()
{
    if (startStatus >= 0)
        return startStatus;
    const int result = wxApp::OnRun();
    // A batch run ends with the status that says how it went, whatever ended the loop.
    return batch ? batch->Finish() : result;
}

int QORVA_App::OnExit()
{
    StopRequests();
    // Records the workers made last are still buffered for the main thread: write them now.
    wxLog::FlushActive();
    batch.reset(); // its timers go while the toolkit is still up
    StopInstallerNotices(); // an installer still running ends after this object
    delete instanceChecker;
    instanceChecker = nullptr;
    return wxApp::OnExit();
}

wxString QORVA_App::DefaultDownloadFolder()
{
    const wxString docs = StandardFolders::Documents();
    wxFileName parent = wxFileName::DirName(docs);
    if (parent.GetDirCount() > 0) {
        parent.RemoveLastDir();
        if (parent.DirExists()) {
            parent.AppendDir(_("Downloads"));
            parent.AppendDir(GetAppName());
            return parent.GetPath();
        }
    }
    wxFileName f = wxFileName::DirName(docs);
    f.AppendDir("Downloads");
    f.AppendDir(GetAppName());
    return f.GetPath(wxPATH_GET_SEPARATOR);
}

wxString QORVA_App::StoredDownloadFolder()
{
    const wxString folder = Settings::ReadString("DownloadFolder", wxString());
    return folder.empty() ? DefaultDownloadFolder() : folder;
}

void QORVA_App::ReadSettings()
{
    wxString folder = StoredDownloadFolder();
    // A relative folder would depend on where the program is started from: fix it to the folder
    // this start uses, and store that.
    wxFileName dir = wxFileName::DirName(folder);
    if (!dir.IsAbsolute() && dir.MakeAbsolute())
        folder = dir.GetPath();
    SetDownloadFolder(folder, false);
    keepInstallers = Settings::ReadBool("KeepInstallers", true);
    keepInstallersNum = Settings::ReadLong("KeepInstallersNum", 1);
    serverHost = Settings::ReadString("ServerHost", DefaultServerHost);
    caCertificateFile = Settings::ReadString("CACertificateFile", wxString());
    accountHost = Settings::ReadString("AccountHost", DefaultAccountHost);
}

void QORVA_App::OnInitCmdLine(wxCmdLineParser& parser)
{
    parser.AddOption("c", "channel", "Select the channel to check (nightly, beta, release, or update)",
                     wxCMD_LINE_VAL_STRING);
    parser.AddSwitch("d", "download", "Download everything available for the specified channel, then exit");
    parser.AddSwitch("h", "help", "Show this text", wxCMD_LINE_OPTION_HELP);
    parser.AddUsageText(BatchExitStatusHelp);
    parser.SetSwitchChars("-");
}

bool QORVA_App::OnCmdLineParsed(wxCmdLineParser& parser)
{
    wxString env;
    if (wxGetEnv("QORVA_OPTIONS", &env) && !env.empty()) {
        parser.SetCmdLine(OptionsCommandLine(env));
        parser.Parse(true);
    }

    const wxString installInfo =
        wxFileName(wxStandardPaths::Get().GetUserDataDir(), "installInfo.txt").GetFullPath();
    if (wxFileExists(installInfo))
        wxRemoveFile(installInfo);

    wxString options;
    wxString value;
    if (parser.Found("channel", &value)) {
        SetChannel(value);
        options += "/channel/" + value;
    }
    batchMode = parser.Found("download");
    if (batchMode)
        options += "/download/";
    if (!options.empty())
        wxSetEnv("QORVA_OPTIONS", options);
    return true;
}

wxString QORVA_App::GetDownloadFolder() { return downloadFolder; }

void QORVA_App::SetDownloadFolder(const wxString& folder, bool offerMove)
{
    if (folder == downloadFolder)
        return;
    if (mainWindow && !mainWindow->ChangeDownloadFolder(folder, offerMove))
        return; // the move failed: the old folder stays
    downloadFolder = folder;
    wxFileName dir = wxFileName::DirName(folder);
    {
        wxLogNull quiet;
        wxFileName::Mkdir(dir.GetPath(), 0777, wxPATH_MKDIR_FULL);
    }
    delete wxLog::SetActiveTarget(new AppLogger(wxFileName(dir.GetPath(), "QORVA.log").GetFullPath()));
    Settings::WriteString("DownloadFolder", folder);
}

long QORVA_App::GetKeepInstallersNum() { return keepInstallersNum; }

void QORVA_App::SetKeepInstallers(long count)
{
    Settings::WriteBool("KeepInstallers", count != 0);
    Settings::WriteLong("KeepInstallersNum", count);
    keepInstallers = count != 0;
    keepInstallersNum = count;
}

long QORVA_App::GetInstallersToKeep() { return keepInstallers ? keepInstallersNum : 0; }

void QORVA_App::SetIdle(bool value) { idle = value; }
int QORVA_App::GetLanguage() { return language; }
bool QORVA_App::IsBatchMode() { return batchMode; }
void QORVA_App::SetBatchMode(bool value) { batchMode = value; }

void QORVA_App::OnPreferences(wxCommandEvent& event)
{
    if (!mainWindow)
        return;
    if (idle) {
        mainWindow->ShowPreferences(event);
        return;
    }
    wxMessageBox(_("Please pause all downloads in progress before changing preferences."), _("Downloads in progress"),
                 wxOK | wxICON_ERROR | wxCENTRE, mainWindow);
}

void QORVA_App::OnAbout(wxCommandEvent& event)
{
    if (mainWindow)
        mainWindow->ShowAbout(event);
}

void QORVA_App::OnQuit(wxCommandEvent& event)
{
    QORVA_Main* window = mainWindow;
    mainWindow = nullptr;
    if (window)
        window->CloseMainWindow(event);
}

void QORVA_App::OnReload(wxCommandEvent& event)
{
    if (mainWindow)
        mainWindow->Reload(event);
    event.Skip();
}

void QORVA_App::OnDownloadsChanged(wxCommandEvent&) { UpdateDownloadState(nullptr); }

void QORVA_App::OnSaveFailure(wxCommandEvent& event)
{
    QORVA_Download* item = FindItemById(event.GetId() & ~0xFF);
    if (mainWindow)
        mainWindow->OnSaveFailure(event);
    if (batch) {
        // Nobody can free space for a batch run: it ends now, with every download paused and
        // the partial files kept for a later run.
        batch->SaveFailed(item);
        QuitBatch();
    }
}

void QORVA_App::ListUnusable()
{
    // Batch mode must end even when there is nothing to download: no item will report.
    if (!batchMode)
        return;
    if (batch)
        batch->ListUnusable();
    QuitBatch();
}

void QORVA_App::QuitBatch()
{
    batchMode = false;
    wxCommandEvent quit(wxEVT_MENU, wxID_EXIT);
    AddPendingEvent(quit);
}

QORVA_Download* QORVA_App::FindItemById(int id) { return mainWindow ? mainWindow->FindItemById(id) : nullptr; }

void QORVA_App::CollectFilesInUse(wxArrayString& files)
{
    files.Add(wxFileName(wxFileName::DirName(downloadFolder).GetPath(), "QORVA.log").GetFullPath());
    if (mainWindow)
        mainWindow->CollectFiles(files);
}

void QORVA_App::SetStatusText(const wxString& text)
{
    wxCommandEvent event(EVT_STATUS_TEXT, 0);
    event.SetString(text);
    if (wxThread::IsMain()) {
        if (mainWindow)
            mainWindow->OnStatusText(event);
        return;
    }
    // From a worker: hop to the UI thread, and look the frame up again there, so that a text
    // arriving after the frame is gone is dropped instead of reaching a destroyed window.
    const wxString copy = text;
    CallAfter([this, copy]() {
        wxCommandEvent later(EVT_STATUS_TEXT, 0);
        later.SetString(copy);
        if (mainWindow)
            mainWindow->OnStatusText(later);
    });
}

void QORVA_App::CountStates(int& checking, int& ready, int& active) const
{
    checking = states.checking;
    ready = states.ready;
    active = states.active;
}

void QORVA_App::RecountStates()
{
    states.Clear();
    for (int s : stateTable)
        states.Add(s, 1);
}

void QORVA_App::SetTableEntry(size_t index, int status)
{
    if (stateTable.size() <= index) {
        states.Add(NotShown, static_cast<int>(index + 1 - stateTable.size()));
        stateTable.resize(index + 1, NotShown);
    }
    states.Change(stateTable[index], status);
    stateTable[index] = status;
}

void QORVA_App::ItemGone(QORVA_Download* item)
{
    const size_t index = static_cast<size_t>(item->GetId()) / 256;
    if (index < stateTable.size())
        SetTableEntry(index, item->GetStatus());
}

void QORVA_App::UpdateDownloadState(QORVA_Download* item)
{
    if (item) {
        SetTableEntry(static_cast<size_t>(item->GetId()) / 256, item->GetStatus());
        if (batch)
            batch->Observe(item);
    }
    int checking = 0, ready = 0, active = 0;
    CountStates(checking, ready, active);
    SetIdle(checking == 0 && active == 0);
    if (mainWindow)
        mainWindow->UpdateButtons(checking, ready, active);
    // A batch file waiting to be resumed, or for the end of its check, is not done with.
    auto batchBusy = [this]() { return batch && batch->Busy(); };
    if (tally != 0 && idle && batchMode && !batchExitPending && !batchBusy()) {
        // Items report while a list is still being loaded: the first ones may be settled while
        // the rest are not even made yet. Decide once the load is over and the loop runs again.
        batchExitPending = true;
        CallAfter([this, batchBusy]() {
            batchExitPending = false;
            int c = 0, r = 0, a = 0;
            CountStates(c, r, a);
            if (!batchMode || c != 0 || a != 0 || batchBusy())
                return;
            QuitBatch();
        });
    }
    ++tally;
}

wxString QORVA_App::ServerBase(bool secure) const
{
    return (secure ? "https://" : "http://") + serverHost;
}
