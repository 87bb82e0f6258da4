// Download and install reports as the stand-in records them: sent only for items the user
// started with the button, their parameters in order, the channel parameter, encoding, and a
// report whose answer is empty.
#include <gtest/gtest.h>
#include <wx/menu.h>

#include "tests/gui/InstallFixture.h"

namespace {

struct ReportCase
{
    const char* title;
    const char* channelSetting; // "" leaves the channel at all
    std::string version;
    bool fails;                 // the file answers with a redirect once the item is ready
    std::string versionInQuery;
    std::string channelParam;
};

std::ostream& operator<<(std::ostream& os, const ReportCase& c) { return os << c.title; }

class ReportsAfterTheButton : public InstallFixture, public testing::WithParamInterface<ReportCase>
{
};

TEST_P(ReportsAfterTheButton, CarryTheFieldsInOrder)
{
    const ReportCase& c = GetParam();
    if (*c.channelSetting)
        wxGetApp().SetChannel(c.channelSetting);
    ListedFile f{"setup", ScriptExiting(0), c.version};
    f.fileId = "55";
    Serve({f});
    Load();
    QORVA_Download* item = Item("setup");
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(WaitFor(item, Available));
    if (c.fails)
        server->SetFaults(f.Rel(), "fault=302\n");
    Download(item, c.fails ? DownloadError : Downloaded);

    ASSERT_TRUE(WaitForNewReports(1));
    EXPECT_EQ(NewReports()[0], "f=dlmdstat&fileid=55&version=" + c.versionInQuery + "&dlRate=" +
                                   std::to_string(item->GetRate()) + "&status=" + (c.fails ? "1" : "0") +
                                   "&channel=" + c.channelParam);
    if (c.fails)
        return;

    item->OnButton();
    ASSERT_TRUE(WaitFor(item, Installed));
    ASSERT_TRUE(WaitForNewReports(2));
    EXPECT_EQ(NewReports()[1],
              "f=dlmistat&fileid=55&version=" + c.versionInQuery + "&status=0&channel=" + c.channelParam);
    EXPECT_EQ(NewReports().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReportsAfterTheButton,
    testing::Values(ReportCase{"AllChannels", "", "1.0", false, "1.0", "default"},
                    ReportCase{"BlankInTheVersion", "Beta", "2.0 beta", false, "2.0%20beta", "beta"},
                    ReportCase{"DownloadError", "release", "1.0", true, "1.0", "release"}),
    [](const testing::TestParamInfo<ReportCase>& i) { return std::string(i.param.title); });

// Items that only "Download All" or batch mode started report nothing. A later download by the
// button on another page marks the point by which any report of theirs would have arrived.
class NoReportWithoutTheButton : public InstallFixture, public testing::WithParamInterface<bool>
{
};

TEST_P(NoReportWithoutTheButton, ForDownloadAllAndBatchMode)
{
    const bool batch = GetParam();
    // Batch mode may quit once nothing is left to do; the test keeps the window.
    auto swallowQuit = [](wxCommandEvent&) {};
    wxGetApp().Bind(wxEVT_MENU, swallowQuit, wxID_EXIT);
    if (batch) {
        wxGetApp().SetChannel("Release");
        GetTestApp().SetBatchMode(true);
    }
    ListedFile quiet{"quiet"};
    quiet.fileId = "1";
    ListedFile marker{"marker"};
    marker.fileId = "2";
    marker.channel = "update";
    Serve({quiet, marker});
    Load();
    QORVA_Download* item = Item("quiet");
    ASSERT_NE(item, nullptr);
    if (!batch) {
        ASSERT_TRUE(WaitFor(item, Available));
        wxCommandEvent press;
        PageOf("release")->DownloadAll(press);
    }
    ASSERT_TRUE(WaitFor(item, Downloaded));
    SettleWidgets(item);

    Download(Item("marker"));
    ASSERT_TRUE(WaitForNewReports(1));
    PumpEvents();
    const std::vector<std::string> reports = NewReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind("f=dlmdstat&fileid=2&", 0), 0u) << reports[0];
    wxGetApp().Unbind(wxEVT_MENU, swallowQuit, wxID_EXIT);
}

INSTANTIATE_TEST_SUITE_P(Starts, NoReportWithoutTheButton, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "BatchMode" : "DownloadAll");
                         });

// An empty answer to a report brings up the list's error box; the report is not sent again.
TEST_F(InstallFixture, EmptyAnswerToAReportIsShownAndNotRetried)
{
    ASSERT_TRUE(server->SetReportFault("body=empty\n"));
    const ListedFile f{"setup"};
    Serve({f});
    Load();
    QORVA_Download* item = Item("setup");
    ASSERT_NE(item, nullptr);
    Download(item);
    ASSERT_TRUE(RunUntil([&] { return !dialogs.records.empty(); }));
    EXPECT_EQ(dialogs.records[0].caption, "Error getting file list");
    PumpEvents();
    EXPECT_EQ(NewReports().size(), 1u);
    EXPECT_EQ(dialogs.records.size(), 1u);
}

} // namespace
