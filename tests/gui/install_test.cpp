// Installers started from a download item: real shell scripts served by the stand-in, started
// as processes, filed in the installed folder; pruning, reinstall, failures, dependencies, the
// manager's own installer and an installer that outlives its item.
#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <set>

#include "tests/gui/InstallFixture.h"

namespace {

std::set<std::string> Entries(const wxString& folder)
{
    std::set<std::string> out;
    wxDir dir(folder);
    wxString name;
    for (bool more = dir.IsOpened() && dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
         more; more = dir.GetNext(&name))
        out.insert(std::string(name.utf8_str()));
    return out;
}

std::string InstallReport(const ListedFile& f, int status, const std::string& channel = "default")
{
    return "f=dlmistat&fileid=" + f.fileId + "&version=" + f.version + "&status=" + std::to_string(status) +
           "&channel=" + channel;
}

// --- a successful install, with one installer kept or with a marker only ----------------------

class InstallKeep : public InstallFixture, public testing::WithParamInterface<int>
{
};

TEST_P(InstallKeep, FilesTheInstallerSurvivesARestartAndReinstalls)
{
    const int keep = GetParam();
    wxGetApp().SetKeepInstallers(keep);
    const ListedFile setup{"setup"};
    Serve({setup});
    Load();
    QORVA_Download* item = Item("setup");
    ASSERT_NE(item, nullptr);
    Download(item);
    EXPECT_EQ(Label(item), "Install");

    item->OnButton();
    // The installer sleeps for a moment: it is still running when the button has been handled.
    EXPECT_EQ(item->GetStatus(), Installing);
    EXPECT_EQ(StatusLine(item), "Version 1.0 installing . . .");
    EXPECT_EQ(Label(item), "Installing");
    EXPECT_FALSE(InView(item)->GetButton()->IsEnabled());

    ASSERT_TRUE(WaitFor(item, Installed));
    EXPECT_EQ(StatusLine(item), "Version 1.0 installed");
    EXPECT_EQ(Label(item), "Reinstall");
    EXPECT_TRUE(InView(item)->GetButton()->IsEnabled());
    EXPECT_FALSE(FileExists(LocalPath(setup)));
    ASSERT_TRUE(FileExists(InstalledPath(setup)));
    EXPECT_EQ(ReadFile(InstalledPath(setup)), keep ? setup.content : std::string());
    // The program gave the downloaded file the execute bit itself.
    if (keep) {
        EXPECT_EQ(access(InstalledPath(setup).fn_str(), X_OK), 0);
    }

    const std::string log = Log();
    EXPECT_NE(log.find("Running install command: '" + std::string(LocalPath(setup).utf8_str()) + "'\n"),
              std::string::npos)
        << log;
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(Install process finished - PID\(\d+\), status\(0\)\n)"))) << log;

    // The next start: new items for the same list and folder begin as installed.
    CloseFrame();
    Load();
    item = Item("setup");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetStatus(), Installed);
    EXPECT_EQ(Label(item), "Reinstall");

    const size_t fileRequests = RequestsFor(setup);
    item->OnButton();
    if (keep) {
        // The kept copy is run again in place of a download.
        EXPECT_EQ(item->GetStatus(), Installing);
        ASSERT_TRUE(WaitFor(item, Installed));
        EXPECT_EQ(RequestsFor(setup), fileRequests);
        EXPECT_EQ(ReadFile(InstalledPath(setup)), setup.content);
        EXPECT_FALSE(FileExists(LocalPath(setup)));
    } else {
        // A marker cannot be run: the file is downloaded again.
        EXPECT_FALSE(FileExists(InstalledPath(setup)));
        ASSERT_TRUE(WaitFor(item, Downloaded));
        EXPECT_GT(RequestsFor(setup), fileRequests);
        EXPECT_EQ(ReadFile(LocalPath(setup)), setup.content);
    }
}

INSTANTIATE_TEST_SUITE_P(KeptOrMarker, InstallKeep, testing::Values(1, 0),
                         [](const testing::TestParamInfo<int>& i) { return i.param ? "KeepOne" : "KeepNone"; });

// --- pruning the installed folder ----------------------------------------------------------------

struct PruneCase
{
    const char* title;
    int keep;
    std::vector<std::string> before;
    std::set<std::string> after; // with "setup (3.0).exe", the version installed
};

std::ostream& operator<<(std::ostream& os, const PruneCase& c) { return os << c.title; }

class Prune : public InstallFixture, public testing::WithParamInterface<PruneCase>
{
};

TEST_P(Prune, KeepsTheLowestVersionsAndOnlyTouchesItsOwnEntries)
{
    const PruneCase& c = GetParam();
    wxGetApp().SetKeepInstallers(c.keep);
    const ListedFile setup{"setup", ScriptExiting(0), "3.0"};
    Serve({setup});
    ASSERT_TRUE(wxFileName::Mkdir(InstalledFolder(), 0777, wxPATH_MKDIR_FULL));
    for (const std::string& entry : c.before)
        ASSERT_TRUE(WriteFile(InstalledFolder() + "/" + wxString::FromUTF8(entry), "kept " + entry));

    Load();
    QORVA_Download* item = Item("setup");
    ASSERT_NE(item, nullptr);
    Download(item);
    item->OnButton();
    ASSERT_TRUE(WaitFor(item, Installed)) << item->GetStatus();
    EXPECT_EQ(Entries(InstalledFolder()), c.after);
    // What stays is untouched.
    for (const std::string& entry : c.after)
        if (entry != "setup (3.0).exe") {
            EXPECT_EQ(ReadFile(InstalledFolder() + "/" + wxString::FromUTF8(entry)), "kept " + entry);
        }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Prune,
    testing::Values(
        PruneCase{"KeepOneOfTwo", 1,
                  {"setup (1.0).exe", "setup (2.0).exe", "setup-tools (1.0).exe", "setup (2.0).txt", "setup.exe.old"},
                  {"setup (1.0).exe", "setup (3.0).exe", "setup-tools (1.0).exe", "setup (2.0).txt",
                   "setup.exe.old"}},
        PruneCase{"TenAboveNine", 1, {"setup (1.10).exe", "setup (1.9).exe"}, {"setup (1.9).exe", "setup (3.0).exe"}},
        PruneCase{"MorePartsAbove", 1, {"setup (2.0.1).exe", "setup (2.0).exe"}, {"setup (2.0).exe", "setup (3.0).exe"}},
        PruneCase{"CaseIgnored", 1, {"SETUP (2.0).EXE", "Setup (0.5).Exe"}, {"Setup (0.5).Exe", "setup (3.0).exe"}},
        PruneCase{"KeepTwo", 2, {"setup (1.0).exe", "setup (2.0).exe"},
                  {"setup (1.0).exe", "setup (2.0).exe", "setup (3.0).exe"}},
        PruneCase{"KeepNone", 0, {"setup (1.0).exe", "setup-tools (1.0).exe"},
                  {"setup (3.0).exe", "setup-tools (1.0).exe"}}),
    [](const testing::TestParamInfo<PruneCase>& i) { return std::string(i.param.title); });

// A link among the entries is removed as a link: what it points to stays.
TEST_F(InstallFixture, PruningRemovesALinkNotItsTarget)
{
    const ListedFile setup{"setup", ScriptExiting(0), "3.0"};
    Serve({setup});
    ASSERT_TRUE(wxFileName::Mkdir(InstalledFolder(), 0777, wxPATH_MKDIR_FULL));
    ASSERT_TRUE(WriteFile(InstalledFolder() + "/setup (1.0).exe", "old"));
    const wxString outside = dir->Path() + "/precious.exe";
    ASSERT_TRUE(WriteFile(outside, "precious"));
    ASSERT_EQ(symlink(outside.fn_str(), (InstalledFolder() + "/setup (2.0).exe").fn_str()), 0);

    Load();
    QORVA_Download* item = Item("setup");
    ASSERT_NE(item, nullptr);
    Download(item);
    item->OnButton();
    ASSERT_TRUE(WaitFor(item, Installed));
    EXPECT_EQ(Entries(InstalledFolder()), (std::set<std::string>{"setup (1.0).exe", "setup (3.0).exe"}));
    EXPECT_EQ(ReadFile(outside), "precious");
}

// A version from the list becomes part of the filed name; its separators must not lead out of
// the installed folder.
TEST_F(InstallFixture, VersionWithSeparatorsIsFiledInTheInstalledFolder)
{
    const ListedFile setup{"setup", ScriptExiting(0), "../../1.0"};
    Serve({setup});
    Load();
    QORVA_Download* item = Item("setup");
    ASSERT_NE(item, nullptr);
    Download(item);
    item->OnButton();
    ASSERT_TRUE(WaitFor(item, Installed));
    EXPECT_EQ(Entries(InstalledFolder()), (std::set<std::string>{"setup (.._.._1.0).exe"}));
    EXPECT_EQ(Entries(Folder()), (std::set<std::string>{"QORVA.log", "release"}));
    EXPECT_EQ(Entries(Folder() + "/release"), (std::set<std::string>{"installed", "setup.exe.version"}));
}

// --- installers that fail, or must not be started --------------------------------------------

enum class Disturb { None, ChangeFile, BlockInstalledFolder };

struct FailureCase
{
    const char* title;
    std::string content;
    bool md5;
    Disturb disturb;
    bool started;     // "Running install command" logged
    int reportStatus; // status of the install report: the exit status, -1 when not started, -signal
    bool setAside = false; // a file that fails the digest is kept as a bad copy, to download again
};

std::ostream& operator<<(std::ostream& os, const FailureCase& c) { return os << c.title; }

class InstallFailure : public InstallFixture, public testing::WithParamInterface<FailureCase>
{
};

TEST_P(InstallFailure, EndsInInstallerErrorAndTouchesNoOtherItem)
{
    const FailureCase& c = GetParam();
    ListedFile bad{"bad", c.content};
    bad.md5 = c.md5;
    bad.fileId = "31";
    const ListedFile other{"other"};
    Serve({bad, other});
    Load();
    QORVA_Download* item = Item("bad");
    QORVA_Download* neighbour = Item("other");
    ASSERT_NE(item, nullptr);
    ASSERT_NE(neighbour, nullptr);
    Download(neighbour);
    Download(item);

    if (c.disturb == Disturb::ChangeFile) {
        // Same size, other bytes: only the digest tells.
        std::string changed = c.content;
        changed[changed.size() - 2] = '7';
        ASSERT_TRUE(WriteFile(LocalPath(bad), changed));
    } else if (c.disturb == Disturb::BlockInstalledFolder) {
        // A file where the installed folder should be: it cannot be opened (also for root).
        ASSERT_TRUE(wxRmdir(InstalledFolder()));
        ASSERT_TRUE(WriteFile(InstalledFolder(), "not a folder"));
    }

    item->OnButton();
    ASSERT_TRUE(WaitFor(item, InstallerError)) << item->GetStatus();
    SettleWidgets(item);
    EXPECT_EQ(StatusLine(item), "Version 1.0 installer error");
    EXPECT_EQ(Label(item), c.setAside ? "Download" : "Reinstall");
    EXPECT_TRUE(InView(item)->GetButton()->IsEnabled());
    EXPECT_EQ(Log().find("Running install command: '" + std::string(LocalPath(bad).utf8_str())) != std::string::npos,
              c.started);
    // Nothing is filed; the downloaded file stays for another try, or as a bad copy when it is
    // not what the list describes.
    EXPECT_FALSE(FileExists(InstalledPath(bad)));
    EXPECT_EQ(FileExists(LocalPath(bad)), !c.setAside);
    EXPECT_EQ(FileExists(Folder() + "/release/bad.bad"), c.setAside);

    // Download report of each item, then the install report.
    ASSERT_TRUE(WaitForNewReports(3));
    EXPECT_EQ(NewReports().back(), InstallReport(bad, c.reportStatus));

    // The neighbour's files are as they were.
    EXPECT_EQ(neighbour->GetStatus(), Downloaded);
    EXPECT_EQ(ReadFile(LocalPath(other)), other.content);
    EXPECT_EQ(ReadFile(LocalPath(other) + ".version"), "1.0\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, InstallFailure,
    testing::Values(FailureCase{"ExitStatusThree", ScriptExiting(3), true, Disturb::None, true, 3},
                    FailureCase{"NoDigestInTheList", ScriptExiting(0), false, Disturb::None, false, -1},
                    FailureCase{"CannotBeExecuted", "#!/nonexistent/interpreter\nexit 0\n", true, Disturb::None, true, -1},
                    FailureCase{"EndedBySignal", "#!/bin/sh\nkill -KILL $$\nexit 0\n", true, Disturb::None, true, -9},
                    FailureCase{"ChangedOnDiskAfterDownload", ScriptExiting(0), true, Disturb::ChangeFile, false, -1,
                                true},
                    FailureCase{"InstalledFolderUnusable", ScriptExiting(0), true, Disturb::BlockInstalledFolder,
                                true, 0}),
    [](const testing::TestParamInfo<FailureCase>& i) { return std::string(i.param.title); });

// --- only what the system itself can execute is started --------------------------------------

std::string BytesOf(const char* path)
{
    return ReadFile(path);
}

// A Windows program: the header, a zero byte, then lines a shell would run.
std::string WindowsProgram()
{
    return std::string("MZ\x90\0\x03\0\0\0\x04\0\0\0\xff\xff\n", 15) + "touch \"$0.ran\"\nexit 0\n";
}

struct StartCase
{
    const char* title;
    std::string content;
    bool starts;
    const char* reason; // log text naming why the system refused it
};

std::ostream& operator<<(std::ostream& os, const StartCase& c) { return os << c.title; }

class StartKind : public InstallFixture, public testing::WithParamInterface<StartCase>
{
};

// Every file has the right digest; the system decides whether it is a program. A file it
// refuses is never handed to a shell: the shell would have created the marker.
TEST_P(StartKind, StartsOnlyWhatTheSystemCanExecute)
{
    const StartCase& c = GetParam();
    ASSERT_FALSE(c.content.empty());
    ListedFile setup{"setup", c.content};
    setup.fileId = "41";
    Serve({setup});
    Load();
    QORVA_Download* item = Item("setup");
    ASSERT_NE(item, nullptr);
    Download(item);
    ASSERT_EQ(ReadFile(LocalPath(setup)), c.content);

    item->OnButton();
    ASSERT_TRUE(RunUntil([&] { return item->GetStatus() == Installed || item->GetStatus() == InstallerError; }, 20000))
        << item->GetStatus();
    ASSERT_EQ(item->GetStatus(), c.starts ? Installed : InstallerError);
    SettleWidgets(item);
    const std::string log = Log();
    EXPECT_NE(log.find("Running install command: '" + std::string(LocalPath(setup).utf8_str()) + "'\n"),
              std::string::npos)
        << log;
    ASSERT_TRUE(WaitForNewReports(2));
    EXPECT_EQ(NewReports().back(), InstallReport(setup, c.starts ? 0 : -1));
    if (c.starts) {
        EXPECT_TRUE(std::regex_search(log, std::regex(R"(Install process finished - PID\(\d+\), status\(0\)\n)")))
            << log;
        EXPECT_TRUE(FileExists(InstalledPath(setup)));
        if (c.content.rfind("#!", 0) == 0) {
            EXPECT_TRUE(FileExists(LocalPath(setup) + ".ran"));
        }
        return;
    }
    EXPECT_EQ(log.find("Install process finished"), std::string::npos) << log;
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    EXPECT_FALSE(FileExists(LocalPath(setup) + ".ran"));
    EXPECT_FALSE(FileExists(InstalledPath(setup)));
    // The file is what the list describes: it stays, and the button offers another try.
    EXPECT_TRUE(FileExists(LocalPath(setup)));
    EXPECT_EQ(StatusLine(item), "Version 1.0 installer error");
    EXPECT_EQ(Label(item), "Reinstall");
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartKind,
    testing::Values(StartCase{"ShellScript", "#!/bin/sh\ntouch \"$0.ran\"\nexit 0\n", true, ""},
                    StartCase{"ElfProgram", BytesOf("/bin/true"), true, ""},
                    StartCase{"WindowsProgram", WindowsProgram(), false, "Exec format error"},
                    StartCase{"ZeroBytes", std::string(65536, '\0'), false, "Exec format error"}),
    [](const testing::TestParamInfo<StartCase>& i) { return std::string(i.param.title); });

// --- the digest check of a large installer -----------------------------------------------------

// Counts its ticks and keeps the progress texts it saw on the item's status line.
class Ticker : public wxTimer
{
public:
    explicit Ticker(wxStaticText* line) : statusLine(line) {}
    void Notify() override
    {
        ++ticks;
        const std::string text(statusLine->GetLabel().utf8_str());
        if (text.rfind("Calculating MD5 . . . (", 0) == 0 && (seen.empty() || seen.back() != text))
            seen.push_back(text);
    }
    int ticks = 0;
    std::vector<std::string> seen;

private:
    wxStaticText* statusLine;
};

// A downloaded script installer whose file is then replaced by 1 GiB of zero bytes: reading it
// for the check takes a while.
class LargeInstaller : public InstallFixture
{
protected:
    const ListedFile setup{"setup", "#!/bin/sh\ntouch \"$0.ran\"\nexit 0\n"};
    QORVA_Download* item = nullptr;
    wxString local;

    void SetUp() override
    {
        InstallFixture::SetUp();
        Serve({setup});
        Load();
        item = Item("setup");
        ASSERT_NE(item, nullptr);
        Download(item);
        ASSERT_TRUE(WaitForNewReports(1));
        local = LocalPath(setup);
        ASSERT_EQ(truncate(local.fn_str(), 1LL << 30), 0);
    }
};

// Its digest is checked while the window's event loop keeps running, it does not match, and the
// item offers to download it again.
TEST_F(LargeInstaller, IsCheckedWhileTheWindowRuns)
{

    Ticker ticker(InView(item)->GetStatusText());
    ticker.Start(10);
    item->OnButton();
    // The check has only begun when the button has been handled.
    EXPECT_EQ(item->GetStatus(), Installing);
    EXPECT_FALSE(InView(item)->GetButton()->IsEnabled());
    ASSERT_TRUE(WaitFor(item, InstallerError, 120000)) << item->GetStatus();
    ticker.Stop();
    SettleWidgets(item);

    // The timer fired while the progress texts came in, one percentage after another.
    EXPECT_GE(ticker.seen.size(), 2u) << ticker.ticks;
    EXPECT_GT(ticker.ticks, 10);
    EXPECT_EQ(FileSize(Folder() + "/release/setup.bad"), 1LL << 30);
    EXPECT_FALSE(FileExists(local));
    EXPECT_FALSE(FileExists(local + ".ran"));
    EXPECT_EQ(Log().find("Running install command"), std::string::npos);
    EXPECT_EQ(StatusLine(item), "Version 1.0 installer error");
    EXPECT_EQ(Label(item), "Download");
    ASSERT_TRUE(WaitForNewReports(2));
    EXPECT_EQ(NewReports().back(), InstallReport(setup, -1));
    wxRemoveFile(Folder() + "/release/setup.bad");

    // The button downloads the file again; that copy starts and reports its real exit.
    item->OnButton();
    ASSERT_TRUE(WaitFor(item, Downloaded)) << item->GetStatus();
    SettleWidgets(item);
    EXPECT_EQ(ReadFile(local), setup.content);
    item->OnButton();
    ASSERT_TRUE(WaitFor(item, Installed)) << item->GetStatus();
    EXPECT_TRUE(FileExists(local + ".ran"));
    ASSERT_TRUE(WaitForNewReports(4));
    EXPECT_EQ(NewReports().back(), InstallReport(setup, 0));
}

// Closing the window during the check ends it: nothing is set aside, started or reported.
TEST_F(LargeInstaller, ClosingTheWindowEndsTheCheck)
{

    item->OnButton();
    ASSERT_TRUE(RunUntil([&] { return StatusLine(item).rfind("Calculating MD5 . . . (", 0) == 0; }, 60000));
    CloseFrame();
    PumpEvents();
    EXPECT_EQ(FileSize(local), 1LL << 30);
    EXPECT_FALSE(FileExists(Folder() + "/release/setup.bad"));
    EXPECT_FALSE(FileExists(local + ".ran"));
    const std::string log = Log();
    EXPECT_EQ(log.find("Not starting"), std::string::npos) << log;
    EXPECT_EQ(log.find("Running install command"), std::string::npos) << log;
    EXPECT_EQ(NewReports().size(), 1u);
}

// --- an installer that does not end while the program runs -------------------------------------

TEST_F(InstallFixture, HangingInstallerOutlivesItsItem)
{
    // The installer writes its pid and then waits for a gate file beside itself.
    const ListedFile hang{"hang", "#!/bin/sh\necho $$ > \"$0.pid\"\nwhile [ ! -e \"$0.gate\" ]; do sleep 0.05; done\nexit 0\n"};
    const ListedFile other{"other"};
    Serve({hang, other});
    const size_t reportsBefore = server->Reports().size();
    Load();
    QORVA_Download* item = Item("hang");
    ASSERT_NE(item, nullptr);
    Download(item);
    item->OnButton();
    EXPECT_EQ(item->GetStatus(), Installing);
    const wxString pidFile = LocalPath(hang) + ".pid";
    ASSERT_TRUE(RunUntil([&] { return FileSize(pidFile) > 1; }));
    const pid_t child = static_cast<pid_t>(std::stol(ReadFile(pidFile)));

    // The program stays usable: another item downloads and installs meanwhile.
    QORVA_Download* second = Item("other");
    Download(second);
    second->OnButton();
    ASSERT_TRUE(WaitFor(second, Installed));
    EXPECT_EQ(item->GetStatus(), Installing);

    // Both downloads and the other install have been reported (reports travel on a thread of
    // their own), so nothing counted below is still on its way.
    ASSERT_TRUE(RunUntil([&] { return server->Reports().size() >= reportsBefore + 3; }));

    // Quit with the installer still running; the installer is not stopped by that.
    CloseFrame();
    EXPECT_EQ(kill(child, 0), 0);

    // Its end reaches a listener whose item is gone: nothing is filed and nothing reported.
    const size_t reports = server->Reports().size();
    ASSERT_TRUE(WriteFile(LocalPath(hang) + ".gate", ""));
    ASSERT_TRUE(RunUntil([&] { return kill(child, 0) != 0; }));
    PumpEvents();
    EXPECT_TRUE(FileExists(LocalPath(hang)));
    EXPECT_FALSE(FileExists(InstalledPath(hang)));
    EXPECT_EQ(server->Reports().size(), reports);

    // The next start finds the file downloaded, not installed.
    Load();
    item = Item("hang");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(WaitFor(item, Downloaded));
}

// --- waiting for a prerequisite ---------------------------------------------------------------

class Dependencies : public InstallFixture, public testing::WithParamInterface<const char*>
{
};

TEST_P(Dependencies, WaitOnlyWhereInstallable)
{
    const bool here = std::string(GetParam()) == "Windows";
    wxGetApp().SetPlatform(GetParam());
    ListedFile a{"A"};
    a.platform = "both";
    ListedFile b{"B"};
    b.platform = "both";
    b.dependency = "A";
    Serve({b, a});
    Load();
    QORVA_Download* itemA = Item("A");
    QORVA_Download* itemB = Item("B");
    ASSERT_NE(itemA, nullptr);
    ASSERT_NE(itemB, nullptr);

    if (here) {
        Download(itemB, WaitingForDependency);
        EXPECT_EQ(StatusLine(itemB), "Download complete. Install A to continue.");
        EXPECT_EQ(Label(itemB), "Waiting . . .");
        EXPECT_FALSE(InView(itemB)->GetButton()->IsEnabled());

        Download(itemA);
        itemA->OnButton();
        ASSERT_TRUE(WaitFor(itemA, Installed));
        // Installing A releases B at once.
        EXPECT_EQ(itemB->GetStatus(), Downloaded);
        EXPECT_EQ(Label(itemB), "Install");
        EXPECT_TRUE(InView(itemB)->GetButton()->IsEnabled());
    } else {
        // Files for the other platform download, but never wait and never install.
        for (QORVA_Download* item : {itemB, itemA}) {
            Download(item);
            EXPECT_EQ(StatusLine(item), "Version 1.0 downloaded");
            EXPECT_EQ(Label(item), "Finished");
            EXPECT_FALSE(InView(item)->GetButton()->IsEnabled());
            EXPECT_FALSE(InView(item)->GetGauge()->IsShown());
        }
        EXPECT_FALSE(wxDirExists(InstalledFolder()) && !Entries(InstalledFolder()).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Platforms, Dependencies, testing::Values("Windows", "mac osx"),
                         [](const testing::TestParamInfo<const char*>& i) {
                             return std::string(i.param[0] == 'W' ? "HostPlatform" : "OtherPlatform");
                         });

// --- the manager's own installer ---------------------------------------------------------------

class OwnInstaller : public InstallFixture, public testing::WithParamInterface<const char*>
{
};

TEST_P(OwnInstaller, ClosesTheMainWindowAndPassesTheOptions)
{
    // QORVA_OPTIONS as start-up leaves it after reading the command line.
    const char* options = GetParam();
    if (*options)
        wxSetEnv("QORVA_OPTIONS", options);
    else
        wxUnsetEnv("QORVA_OPTIONS");

    ListedFile own{"manager", "#!/bin/sh\nprintf '%s' \"${QORVA_OPTIONS-(unset)}\" > \"$0.options.tmp\"\n"
                              "mv \"$0.options.tmp\" \"$0.options\"\nexit 0\n"};
    own.isZOZ = true;
    Serve({own});
    Load();
    QORVA_Download* item = Item("manager");
    ASSERT_NE(item, nullptr);
    Download(item);
    item->OnButton();
    // The file is checked once more before it starts.
    EXPECT_EQ(item->GetStatus(), Installing);
    // The window goes right after the start, with its items.
    EXPECT_TRUE(RunUntil([] { return wxGetApp().GetMainWindow() == nullptr; }));
    frame = nullptr;

    const wxString seen = LocalPath(own) + ".options";
    ASSERT_TRUE(RunUntil([&] { return FileExists(seen); }));
    EXPECT_EQ(ReadFile(seen), *options ? options : "(unset)");
    wxUnsetEnv("QORVA_OPTIONS");
}

INSTANTIATE_TEST_SUITE_P(Options, OwnInstaller, testing::Values("/channel/release/download/", ""),
                         [](const testing::TestParamInfo<const char*>& i) {
                             return std::string(*i.param ? "WithOptions" : "WithoutOptions");
                         });

} // namespace
