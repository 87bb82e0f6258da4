// The application core in one process: command line and QORVA_OPTIONS, status tally and batch
// exit, settings, channel and platform model, log file, main window.
#include <gtest/gtest.h>
#include <wx/cmdline.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include <regex>
#include <thread>
#include <wx/config.h>

#include "app/Events.h"
#include "app/Settings.h"
#include "download/QORVA_Download.h"
#include "tests/guimain/TestApp.h"
#include "tests/support/Harness.h"
#include "tests/support/StandIn.h"
#include "ui/main/QORVA_Main.h"
#include "ui/notebook/QORVA_Notebook.h"

namespace {

// Destroys the main window at the end of a test and waits until it is gone.
struct MainWindowScope
{
    QORVA_Main* frame;
    MainWindowScope() : frame(GetTestApp().CreateMainWindow()) {}
    ~MainWindowScope()
    {
        if (wxGetApp().GetMainWindow()) {
            wxGetApp().GetMainWindow()->Destroy();
            RunUntil([] { return wxGetApp().GetMainWindow() == nullptr; });
        }
        GetTestApp().ResetForTest();
    }
};

struct CommandLineCase
{
    std::vector<std::string> args;
    const char* optionsVariable; // nullptr: unset
    int channel;
    bool batch;
    const char* rewritten; // value of QORVA_OPTIONS afterwards, nullptr: unset
};

std::ostream& operator<<(std::ostream& os, const CommandLineCase& c)
{
    for (const auto& a : c.args)
        os << a << ' ';
    return os << "| QORVA_OPTIONS=" << (c.optionsVariable ? c.optionsVariable : "(unset)");
}

class CommandLine : public testing::TestWithParam<CommandLineCase>
{
};

TEST_P(CommandLine, ChannelBatchModeAndVariable)
{
    const CommandLineCase& c = GetParam();
    GetTestApp().ResetForTest();
    if (c.optionsVariable)
        wxSetEnv("QORVA_OPTIONS", c.optionsVariable);
    else
        wxUnsetEnv("QORVA_OPTIONS");

    wxCmdLineParser parser;
    GetTestApp().OnInitCmdLine(parser);
    wxString args;
    for (const auto& a : c.args)
        args += " " + wxString(a);
    parser.SetCmdLine(args);
    ASSERT_EQ(parser.Parse(false), 0);
    EXPECT_TRUE(GetTestApp().OnCmdLineParsed(parser));

    EXPECT_EQ(wxGetApp().GetChannel(), c.channel);
    EXPECT_EQ(wxGetApp().IsBatchMode(), c.batch);
    wxString value;
    const bool set = wxGetEnv("QORVA_OPTIONS", &value);
    if (c.rewritten) {
        EXPECT_TRUE(set);
        EXPECT_EQ(value, c.rewritten);
    } else {
        EXPECT_FALSE(set);
    }
    wxUnsetEnv("QORVA_OPTIONS");
    GetTestApp().ResetForTest();
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    testing::Values(CommandLineCase{{}, nullptr, 0, false, nullptr},
                    CommandLineCase{{"-c", "release"}, nullptr, 3, false, "/channel/release"},
                    CommandLineCase{{"--channel=NIGHTLY"}, nullptr, 1, false, "/channel/NIGHTLY"},
                    CommandLineCase{{"--channel=Beta", "--download"}, nullptr, 2, true, "/channel/Beta/download/"},
                    CommandLineCase{{"-d"}, nullptr, 0, true, "/download/"},
                    CommandLineCase{{"--channel=unknown"}, nullptr, 0, false, "/channel/unknown"},
                    CommandLineCase{{}, "/channel/beta/download/", 2, true, "/channel/beta/download/"},
                    CommandLineCase{{"--channel=nightly"}, "/channel/update", 4, false, "/channel/update"},
                    CommandLineCase{{"--channel=nightly", "-d"}, "/channel/Update", 4, false, "/channel/Update"},
                    CommandLineCase{{"--channel=beta"}, "", 2, false, "/channel/beta"}));

// A fake item source: real items whose links point at a closed loopback port, so the probe
// answers at once and the item reports Unavailable (which is neither checking nor active).
std::unique_ptr<QORVA_Download> MakeUnavailableItem(wxWindow* parent)
{
    FieldMap fields;
    fields["name"] = "Item";
    fields["descr"] = "d";
    fields["version"] = "1";
    fields["link"] = "http://127.0.0.1:1/x.bin";
    fields["path"] = "x.bin";
    return std::unique_ptr<QORVA_Download>(new QORVA_Download(fields, parent, "release"));
}

TEST(StatusTally, TableGrowsWithNotShownAndBatchExitHappensOnce)
{
    TempDir dir;
    GetTestApp().SetDownloadFolder(dir.Path(), false);
    wxFrame* host = new wxFrame(nullptr, wxID_ANY, "host");
    wxPanel* parent = new wxPanel(host);

    int quits = 0;
    auto countQuit = [&quits](wxCommandEvent& e) {
        ++quits;
        e.Skip(false);
    };
    wxGetApp().Bind(wxEVT_MENU, countQuit, wxID_EXIT);

    // Items made before the reset keep their ids, so the next one has a high index.
    auto first = MakeUnavailableItem(parent);

    // The very first tally never quits, even when the (empty) table is idle.
    GetTestApp().ResetForTest();
    GetTestApp().SetBatchMode(true);
    wxGetApp().UpdateDownloadState(nullptr);
    EXPECT_TRUE(wxGetApp().IsIdle());
    EXPECT_TRUE(wxGetApp().IsBatchMode());
    PumpEvents();
    EXPECT_EQ(quits, 0);

    GetTestApp().ResetForTest();
    GetTestApp().SetBatchMode(true);
    auto item = MakeUnavailableItem(parent);
    const size_t index = static_cast<size_t>(item->GetId()) / 256;
    ASSERT_GT(index, 0u);

    // Construction reported the item: the table grew to index + 1, the rest NotShown, so the
    // program is not idle although this item is settled; and the first call never quits.
    ASSERT_EQ(wxGetApp().GetStateTable().size(), index + 1);
    EXPECT_EQ(wxGetApp().GetStateTable()[index], Unavailable);
    for (size_t i = 0; i < index; ++i)
        EXPECT_EQ(wxGetApp().GetStateTable()[i], NotShown);
    EXPECT_FALSE(wxGetApp().IsIdle());
    PumpEvents();
    EXPECT_EQ(quits, 0);

    // Once every entry is settled the tally is idle: batch mode ends and exactly one quit is
    // queued; later idle tallies do nothing more.
    GetTestApp().SettleStateTable();
    wxGetApp().UpdateDownloadState(nullptr);
    EXPECT_TRUE(wxGetApp().IsIdle());
    PumpEvents();
    EXPECT_FALSE(wxGetApp().IsBatchMode());
    wxGetApp().UpdateDownloadState(nullptr);
    wxGetApp().UpdateDownloadState(item.get());
    RunUntil([&quits] { return quits > 0; }, 2000);
    PumpEvents();
    EXPECT_EQ(quits, 1);

    wxGetApp().Unbind(wxEVT_MENU, countQuit, wxID_EXIT);
    item.reset();
    first.reset();
    host->Destroy();
    GetTestApp().ResetForTest();
}

TEST(StatusTally, BatchModeWaitsForTheWholeListBeforeItDecides)
{
    StandIn server;
    ASSERT_TRUE(server.Running()) << server.Error();
    server.AddFile("later.bin", 1000, 3);
    TempDir dir;
    GetTestApp().SetDownloadFolder(dir.Path(), false);
    wxFrame* host = new wxFrame(nullptr, wxID_ANY, "host");
    wxPanel* parent = new wxPanel(host);
    int quits = 0;
    auto countQuit = [&quits](wxCommandEvent& e) {
        ++quits;
        e.Skip(false);
    };
    wxGetApp().Bind(wxEVT_MENU, countQuit, wxID_EXIT);

    // While one list loads, the first two items are unreachable (settled) and a third one that
    // still has to be downloaded comes after them: batch mode must not end before it.
    GetTestApp().ResetForTest();
    GetTestApp().SettleStateTable();
    GetTestApp().SetBatchMode(true);
    auto a = MakeUnavailableItem(parent);
    auto b = MakeUnavailableItem(parent);
    GetTestApp().SettleStateTable(); // the ids between belong to items of earlier tests
    wxGetApp().UpdateDownloadState(b.get());
    FieldMap fields;
    fields["name"] = "Later";
    fields["descr"] = "d";
    fields["version"] = "1";
    fields["link"] = server.FileUrl("later.bin");
    fields["path"] = "later.bin";
    std::unique_ptr<QORVA_Download> later(new QORVA_Download(fields, parent, "release"));
    EXPECT_EQ(later->GetStatus(), NotShown);
    PumpEvents();
    EXPECT_TRUE(wxGetApp().IsBatchMode());
    EXPECT_EQ(quits, 0);

    wxGetApp().Unbind(wxEVT_MENU, countQuit, wxID_EXIT);
    later.reset();
    b.reset();
    a.reset();
    host->Destroy();
    GetTestApp().ResetForTest();
}

TEST(StatusTally, ADeletedItemLeavesItsLastStatusNotChecking)
{
    StandIn server;
    ASSERT_TRUE(server.Running()) << server.Error();
    server.AddFile("gone.bin", 1000, 4);
    TempDir dir;
    GetTestApp().SetDownloadFolder(dir.Path(), false);
    wxFrame* host = new wxFrame(nullptr, wxID_ANY, "host");
    wxPanel* parent = new wxPanel(host);
    GetTestApp().ResetForTest();
    FieldMap fields;
    fields["name"] = "Gone";
    fields["descr"] = "d";
    fields["version"] = "1";
    fields["link"] = server.FileUrl("gone.bin");
    fields["path"] = "gone.bin";
    std::unique_ptr<QORVA_Download> item(new QORVA_Download(fields, parent, "release"));
    const size_t index = static_cast<size_t>(item->GetId()) / 256;
    ASSERT_EQ(wxGetApp().GetStateTable()[index], NotShown);
    // Deleted before its page could hand on any later change (a reload, a second list).
    item.reset();
    PumpEvents();
    EXPECT_EQ(wxGetApp().GetStateTable()[index], Paused);
    GetTestApp().SettleStateTable();
    host->Destroy();
    GetTestApp().ResetForTest();
}

TEST(DiskReconciliation, AFinishedFileSurvivesAStartWithoutTheServer)
{
    TempDir dir;
    GetTestApp().SetDownloadFolder(dir.Path(), false);
    ASSERT_TRUE(WriteFile(dir / "release/setup.exe", MakeContent(5000)));
    ASSERT_TRUE(WriteFile(dir / "release/setup.exe.version", "1\n"));
    wxFrame* host = new wxFrame(nullptr, wxID_ANY, "host");
    {
        FieldMap fields;
        fields["name"] = "Setup";
        fields["descr"] = "d";
        fields["version"] = "1";
        fields["link"] = "http://127.0.0.1:1/setup.exe"; // unreachable: no size known
        fields["path"] = "setup.exe";
        QORVA_Download item(fields, new wxPanel(host), "release");
        EXPECT_EQ(item.GetStatus(), Unavailable);
        EXPECT_EQ(FileSize(dir / "release/setup.exe"), 5000);
    }
    host->Destroy();
    GetTestApp().SettleStateTable();
    GetTestApp().ResetForTest();
}

TEST(StatusTally, CountsReachTheButtons)
{
    MainWindowScope scope;
    QORVA_Notebook* nb = scope.frame->GetNotebook();
    // Downloading anywhere disables Reload; no selected page leaves the page buttons disabled.
    GetTestApp().ResetForTest();
    wxGetApp().UpdateDownloadState(nullptr);
    EXPECT_TRUE(nb->GetReloadButton()->IsEnabled());
    EXPECT_FALSE(nb->GetPauseAllButton()->IsEnabled());
    EXPECT_FALSE(nb->GetDownloadAllButton()->IsEnabled());
}

TEST(Settings, KeepInstallers)
{
    // Nothing stored yet: one installer is kept.
    EXPECT_EQ(wxGetApp().GetInstallersToKeep(), 1);
    wxGetApp().SetKeepInstallers(0);
    EXPECT_EQ(wxGetApp().GetInstallersToKeep(), 0);
    EXPECT_FALSE(Settings::ReadBool("KeepInstallers", true));
    EXPECT_EQ(Settings::ReadLong("KeepInstallersNum", -1), 0);
    // Changing it takes effect at once, not only after a restart.
    wxGetApp().SetKeepInstallers(3);
    EXPECT_EQ(wxGetApp().GetInstallersToKeep(), 3);
    EXPECT_EQ(wxGetApp().GetKeepInstallersNum(), 3);
    EXPECT_TRUE(Settings::ReadBool("KeepInstallers", false));
    wxGetApp().SetKeepInstallers(1);
}

TEST(Settings, DownloadFolderChangesTheLogAndTheStore)
{
    const wxString original = wxGetApp().GetDownloadFolder();
    TempDir dir;
    const wxString folder = dir / "A/VelmoraZOZ";
    wxGetApp().SetDownloadFolder(folder, false);
    EXPECT_TRUE(wxDirExists(folder));
    EXPECT_EQ(Settings::ReadString("DownloadFolder", ""), folder);
    wxLogMessage("first record\n");
    wxLog::FlushActive();
    EXPECT_NE(ReadFile(folder + "/QORVA.log").find("first record\n"), std::string::npos);

    // The same folder again: no new log target and no write.
    Settings::WriteString("DownloadFolder", "marker");
    wxGetApp().SetDownloadFolder(folder, false);
    EXPECT_EQ(Settings::ReadString("DownloadFolder", ""), "marker");

    // Letter case counts: another folder, created, and the log follows it.
    const wxString other = dir / "A/velmorazoz";
    wxGetApp().SetDownloadFolder(other, false);
    EXPECT_EQ(Settings::ReadString("DownloadFolder", ""), other);
    wxLogMessage("second record\n");
    wxLog::FlushActive();
    EXPECT_NE(ReadFile(other + "/QORVA.log").find("second record\n"), std::string::npos);
    EXPECT_EQ(ReadFile(folder + "/QORVA.log").find("second record"), std::string::npos);

    wxGetApp().SetDownloadFolder(original, false);
}

TEST(Settings, FolderThatCannotBeCreatedLosesTheLogSilently)
{
    const wxString original = wxGetApp().GetDownloadFolder();
    TempDir dir;
    // A file where a parent folder should be: creation fails even for root.
    ASSERT_TRUE(WriteFile(dir / "blocker", "x"));
    const wxString folder = dir / "blocker/VelmoraZOZ";
    RecordingDialogHook hook;
    wxGetApp().SetDownloadFolder(folder, false);
    EXPECT_EQ(wxGetApp().GetDownloadFolder(), folder);
    EXPECT_EQ(Settings::ReadString("DownloadFolder", ""), folder);
    wxLogError("lost record");
    wxLogMessage("another lost record\n");
    wxLog::FlushActive();
    PumpEvents();
    EXPECT_FALSE(FileExists(folder + "/QORVA.log"));
    EXPECT_TRUE(hook.records.empty());
    wxGetApp().SetDownloadFolder(original, false);
}

TEST(LogFile, LineFormatAndEncoding)
{
    const wxString original = wxGetApp().GetDownloadFolder();
    TempDir dir;
    wxGetApp().SetDownloadFolder(dir.Path(), false);
    wxLogError("X");
    wxLogWarning("W");
    wxLogMessage(wxString::FromUTF8("Größe ダウンロード\n"));
    wxLogDebug("debug records are dropped");
    wxLog::FlushActive();
    const std::string text = ReadFile(dir / "QORVA.log");
    // "HH:MM:SS: Error: X"; a record without a line end gets one, one that has it keeps it alone.
    const std::regex format(R"(^\d\d:\d\d:\d\d: Error: X\n\d\d:\d\d:\d\d: Warning: W\n\d\d:\d\d:\d\d: Größe ダウンロード\n$)");
    EXPECT_TRUE(std::regex_match(text, format)) << text;
    wxGetApp().SetDownloadFolder(original, false);
}

TEST(ChannelModel, NamesTitlesAndParameters)
{
    MainWindowScope scope;
    QORVA_Main* frame = scope.frame;
    frame->SetTitle("T");
    wxGetApp().SetChannel("Update");
    EXPECT_EQ(wxGetApp().GetChannel(), 4);
    EXPECT_EQ(frame->GetTitle(), "T: Channel(Update)");
    EXPECT_EQ(wxGetApp().GetChannelParam(false), "channel=update");

    frame->SetTitle("T");
    wxGetApp().SetChannel("RELEASE");
    EXPECT_EQ(wxGetApp().GetChannel(), 3);
    EXPECT_EQ(frame->GetTitle(), "T");
    EXPECT_EQ(wxGetApp().GetChannelName(), "Release");

    wxGetApp().SetChannel("beta ");
    EXPECT_EQ(wxGetApp().GetChannel(), 0);
    EXPECT_EQ(wxGetApp().GetChannelName(), "All");
    EXPECT_EQ(wxGetApp().GetChannelParam(true), "channel=default");
    EXPECT_EQ(wxGetApp().GetChannelParam(false), "");

    frame->SetTitle("");
    wxGetApp().SetChannel("nightly");
    EXPECT_EQ(frame->GetTitle(), wxGetApp().GetAppName() + ": Channel(nightly)");
    EXPECT_EQ(wxGetApp().GetChannelParam(true), "channel=nightly");

    wxGetApp().SetPlatform("Linux");
    EXPECT_EQ(wxGetApp().GetPlatformName(), "Windows");
    wxGetApp().SetPlatform("MAC OSX");
    EXPECT_EQ(wxGetApp().GetPlatformName(), "Mac OSX");
    EXPECT_EQ(wxGetApp().GetHostPlatformName(), "Windows");
    EXPECT_EQ(wxGetApp().PlatformName(7), "Unknown");
    EXPECT_EQ(wxGetApp().PlatformName(7).length(), 7u);
}

TEST(MainWindow, MenusStatusLineSizeAndPlacement)
{
    Settings::WriteLong("DownloadPanelPosX", 40);
    Settings::WriteLong("DownloadPanelPosY", 30);
    MainWindowScope scope;
    QORVA_Main* frame = scope.frame;
    EXPECT_EQ(frame->GetTitle(), "Velmora Download Manager");
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetMenuCount(), 3u);
    EXPECT_EQ(bar->GetMenuLabelText(0), "File");
    EXPECT_EQ(bar->GetMenuLabelText(1), "Edit");
    EXPECT_EQ(bar->GetMenuLabelText(2), "Help");
    EXPECT_EQ(bar->GetMenu(0)->FindItem(wxID_EXIT)->GetItemLabelText(), "Quit");
    const int editIds[] = {wxID_UNDO, wxID_REDO, wxID_CUT, wxID_COPY, wxID_PASTE, wxID_SELECTALL, wxID_PREFERENCES};
    for (int id : editIds)
        EXPECT_NE(bar->GetMenu(1)->FindItem(id), nullptr) << id;
    EXPECT_EQ(bar->GetMenu(1)->FindItem(wxID_PREFERENCES)->GetItemLabelText(), "Preferences");
    EXPECT_EQ(bar->GetMenu(1)->GetMenuItemCount(), 10u);
    EXPECT_EQ(bar->GetMenu(2)->FindItem(wxID_ABOUT)->GetItemLabelText(), "About");
    ASSERT_NE(frame->GetStatusBar(), nullptr);
    EXPECT_EQ(frame->GetStatusBar()->GetFieldsCount(), 1);
    EXPECT_EQ(frame->GetMinSize(), wxSize(320, 150));
    RunUntil([frame] { return frame->GetPosition() == wxPoint(40, 30); }, 3000);
    EXPECT_EQ(frame->GetPosition(), wxPoint(40, 30));

    // A status text from the UI thread lands in the status line.
    wxGetApp().SetStatusText("hello");
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), "hello");
}

TEST(MainWindow, QuitWritesGeometryAndTheCloseBoxDoesNot)
{
    wxConfigBase* none = nullptr;
    (void)none;
    for (const char* key : {"DownloadPanelSizeX", "DownloadPanelSizeY", "DownloadPanelPosX", "DownloadPanelPosY"})
        Settings::Open()->DeleteEntry(key);
    {
        QORVA_Main* frame = GetTestApp().CreateMainWindow();
        frame->Close(true); // the close box: the toolkit's default close, nothing saved
        RunUntil([] { return wxGetApp().GetMainWindow() == nullptr; });
        EXPECT_FALSE(Settings::HasKey("DownloadPanelSizeX"));
    }
    {
        QORVA_Main* frame = GetTestApp().CreateMainWindow();
        frame->SetSize(500, 400);
        PumpEvents();
        const wxSize size = frame->GetSize();
        wxCommandEvent quit(wxEVT_MENU, wxID_EXIT);
        wxGetApp().ProcessEvent(quit);
        EXPECT_EQ(wxGetApp().GetMainWindow(), nullptr);
        RunUntil([] { return wxTopLevelWindows.empty(); });
        EXPECT_EQ(Settings::ReadLong("DownloadPanelSizeX", -1), size.x);
        EXPECT_EQ(Settings::ReadLong("DownloadPanelSizeY", -1), size.y);
        EXPECT_TRUE(Settings::HasKey("DownloadPanelPosX"));
        EXPECT_TRUE(Settings::HasKey("DownloadPanelPosY"));
    }
    GetTestApp().ResetForTest();
}

TEST(MainWindow, StatusTextFromAWorkerAfterTheFrameIsGoneIsDropped)
{
    QORVA_Main* frame = GetTestApp().CreateMainWindow();
    bool sent = false;
    std::thread worker([&sent] {
        wxGetApp().SetStatusText("late text");
        sent = true;
    });
    worker.join();
    frame->Destroy();
    RunUntil([] { return wxGetApp().GetMainWindow() == nullptr; });
    PumpEvents(); // the queued text finds no window and is dropped
    EXPECT_TRUE(sent);
    GetTestApp().ResetForTest();
}

} // namespace
