// The transfer worker against the loopback server: complete downloads, pause and resume with a
// range, dropped and stalled connections, servers that misbehave, many items at once and a quit
// while they run.
#include <wx/stopwatch.h>

#include "app/Events.h"
#include "tests/gui/TransferFixture.h"

namespace {
// Clicks the item's button as the user does (through the page's handler).
void Press(QORVA_Download* item)
{
    wxButton* b = InView(item)->GetButton();
    ASSERT_NE(b, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, b->GetId());
    click.SetEventObject(b);
    b->ProcessWindowEvent(click);
}
} // namespace

TEST_F(TransferTest, DownloadCompletesVerifiedAndMovedOntoItsName)
{
    const ServedFile f{"complete", 300000, 3};
    Serve({f});
    Load();
    QORVA_Download* item = Item(f.name);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(WaitFor(item, Available));
    EXPECT_TRUE(RunUntil([&] { return Label(item) == "Download"; }));

    Press(item);
    ASSERT_TRUE(WaitFor(item, Downloaded));
    ASSERT_TRUE(RunUntil([&] { return StatusLine(item) == "Version 1.0 downloaded"; }));
    EXPECT_TRUE(RunUntil([&] { return InView(item)->GetGauge()->GetValue() == 100; }));
    EXPECT_EQ(Label(item), "Install");
    EXPECT_FALSE(FileExists(PartialPath(f)));
    EXPECT_TRUE(ReadFile(LocalPath(f)) == f.Content());
    EXPECT_EQ(item->GetComputedMd5(), Md5Hex(f.Content()));
    EXPECT_EQ(ReadFile(LocalPath(f) + ".version"), "1.0\n");
    EXPECT_EQ(Gets(f), std::vector<std::string>{"bytes=0-"});
    EXPECT_EQ(Log().find("re-calculation"), std::string::npos);
}

TEST_F(TransferTest, PauseThenResumeAsksForTheRestFromTheSizeOnDisk)
{
    const ServedFile f{"pausing", 400000, 4};
    Serve({f});
    server->SetFaults(f.Rel(), "throttle=100000\n");
    Load();
    QORVA_Download* item = Item(f.name);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(WaitFor(item, Available));

    Press(item);
    ASSERT_TRUE(RunUntil([&] { return item->GetDone() > 50000; }));
    Press(item);
    EXPECT_EQ(item->GetStatus(), Paused);
    // The transfer stops and lets go of the partial file.
    ASSERT_TRUE(RunUntil([&] { return !OpenHere(PartialPath(f)); }, 5000));
    const long long onDisk = FileSize(PartialPath(f));
    EXPECT_EQ(onDisk, item->GetDone());
    EXPECT_LT(onDisk, static_cast<long long>(f.size));
    EXPECT_TRUE(RunUntil([&] { return Label(item) == "Resume" && StatusLine(item) == "Version 1.0 paused"; }));

    server->SetFaults(f.Rel(), "");
    Press(item);
    ASSERT_TRUE(WaitFor(item, Downloaded));
    EXPECT_TRUE(ReadFile(LocalPath(f)) == f.Content());
    EXPECT_EQ(item->GetComputedMd5(), Md5Hex(f.Content()));
    EXPECT_EQ(Gets(f), (std::vector<std::string>{"bytes=0-", "bytes=" + std::to_string(onDisk) + "-"}));
}

TEST_F(TransferTest, DroppedConnectionIsInterruptedAndResumeFinishesTheFile)
{
    const ServedFile f{"dropped", 200000, 5};
    Serve({f});
    Load();
    QORVA_Download* item = Item(f.name);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(WaitFor(item, Available));
    server->SetFaults(f.Rel(), "fault=drop\nafter=70000\ntimes=1\n");

    Press(item);
    ASSERT_TRUE(WaitFor(item, Interrupted));
    EXPECT_TRUE(RunUntil([&] { return Label(item) == "Resume"; }));
    EXPECT_EQ(StatusLine(item), "Version 1.0 download interrupted");
    EXPECT_NE(Log().find("CURL error: "), std::string::npos);
    EXPECT_EQ(FileSize(PartialPath(f)), 70000);
    EXPECT_EQ(item->GetDone(), 70000);

    Press(item);
    ASSERT_TRUE(WaitFor(item, Downloaded));
    EXPECT_TRUE(ReadFile(LocalPath(f)) == f.Content());
    EXPECT_EQ(item->GetComputedMd5(), Md5Hex(f.Content()));
    EXPECT_EQ(Gets(f), (std::vector<std::string>{"bytes=0-", "bytes=70000-"}));
}

// A server that misbehaves on the transfer (the header request was fine): the item ends in a
// status of its own, the files on disk agree with its byte count, and the next press recovers.
struct ServerFault
{
    const char* label;
    const char* faults;      // in force for the next GET requests
    size_t partialBefore;    // right bytes already on disk from an earlier run
    int expected;
    const char* logged;      // expected in the log, or ""
};

class ServerFaultTest : public TransferTest, public ::testing::WithParamInterface<ServerFault>
{
};

TEST_P(ServerFaultTest, EndsInANamedStatusWithConsistentFilesAndRecovers)
{
    const ServerFault& c = GetParam();
    const ServedFile f{std::string("fault_") + c.label, 150000, 6};
    Serve({f});
    if (c.partialBefore > 0) {
        WriteFile(PartialPath(f), f.Content().substr(0, c.partialBefore));
        WriteFile(LocalPath(f) + ".version", "1.0\n");
    }
    Load();
    QORVA_Download* item = Item(f.name);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(WaitFor(item, Available));
    ASSERT_EQ(item->GetDone(), static_cast<int64_t>(c.partialBefore));
    server->SetFaults(f.Rel(), c.faults);

    Press(item);
    ASSERT_TRUE(WaitFor(item, c.expected))
        << "status " << item->GetStatus();
    EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
    EXPECT_FALSE(FileExists(LocalPath(f) + ".bad") || FileExists(LocalPath(f).BeforeLast('.') + ".bad"));
    if (c.expected == DownloadError) {
        // Nothing usable is kept, and nothing half-good is set aside.
        EXPECT_FALSE(FileExists(PartialPath(f)));
        EXPECT_FALSE(FileExists(LocalPath(f)));
    } else if (c.expected == Interrupted) {
        ASSERT_TRUE(RunUntil([&] { return !OpenHere(PartialPath(f)); }, 5000));
        const long long onDisk = FileExists(PartialPath(f)) ? FileSize(PartialPath(f)) : 0;
        EXPECT_EQ(onDisk, item->GetDone());
        EXPECT_TRUE(ReadFile(PartialPath(f)) == f.Content().substr(0, static_cast<size_t>(onDisk)));
    }

    server->SetFaults(f.Rel(), "");
    if (item->GetStatus() != Downloaded)
        Press(item);
    ASSERT_TRUE(WaitFor(item, Downloaded));
    EXPECT_TRUE(ReadFile(LocalPath(f)) == f.Content());
    EXPECT_EQ(item->GetComputedMd5(), Md5Hex(f.Content()));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ServerFaultTest,
    ::testing::Values(
        // The whole file again after a resume: the partial file outgrows the size and is dropped.
        ServerFault{"ignoresRange", "fault=ignorerange\n", 60000, DownloadError, "Finished download"},
        ServerFault{"redirect", "fault=302\n", 0, DownloadError, ""},
        // An HTTP error fails the transfer itself (the handle fails on errors).
        ServerFault{"notFound", "fault=404\n", 0, Interrupted, "CURL error: The requested URL returned error: 404"},
        ServerFault{"serverError", "status=500\n", 30000, Interrupted, "CURL error: "},
        // Success with nothing while bytes are missing must not be asked again at once for ever.
        ServerFault{"emptySuccess", "body=empty\n", 0, Interrupted, "CURL error: "},
        ServerFault{"fewerBytesWithLength", "fault=drop\nafter=1000\n", 0, Interrupted, "CURL error: "},
        // Without a length the early close looks like success: the worker asks for the rest.
        ServerFault{"noLengthClosesEarly", "fault=nolength,drop\nafter=50000\ntimes=1\n", 0, Downloaded, ""}),
    [](const ::testing::TestParamInfo<ServerFault>& info) { return std::string(info.param.label); });

TEST_F(TransferTest, StalledTransferStillPausesAndDoesNotHoldUpAQuit)
{
    const ServedFile f{"stalled", 100000, 7};
    Serve({f});
    server->SetFaults(f.Rel(), "throttle=1\n");
    Load();
    QORVA_Download* item = Item(f.name);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(WaitFor(item, Available));

    Press(item);
    ASSERT_TRUE(RunUntil([&] { return Gets(f).size() == 1 && OpenHere(PartialPath(f)); }));
    Press(item);
    ASSERT_EQ(item->GetStatus(), Paused);
    EXPECT_TRUE(RunUntil([&] { return !OpenHere(PartialPath(f)); }, 5000));

    Press(item);
    ASSERT_TRUE(RunUntil([&] { return Gets(f).size() == 2 && OpenHere(PartialPath(f)); }));
    wxStopWatch quitting;
    CloseFrame();
    EXPECT_LT(quitting.Time(), 10000);
    EXPECT_FALSE(OpenHere(PartialPath(f)));
}

// "Download All" queues every item, also those with nothing to fetch; quitting pauses every item
// first. Neither may start a transfer or a second reading of a finished file on the way out.
TEST_F(TransferTest, QuitAfterDownloadAllStartsNothingOnTheWayOut)
{
    const ServedFile finished{"finished", 200000, 8};
    const ServedFile failed{"failed", 100000, 9};
    Serve({finished, failed});
    WriteFile(LocalPath(finished), finished.Content());
    WriteFile(LocalPath(finished) + ".version", "1.0\n");
    Load();
    QORVA_Download* done = Item(finished.name);
    QORVA_Download* bad = Item(failed.name);
    ASSERT_TRUE(done && bad);
    ASSERT_TRUE(WaitFor(done, Downloaded) && WaitFor(bad, Available));
    server->SetFaults(failed.Rel(), "fault=302\n");
    Press(bad);
    ASSERT_TRUE(WaitFor(bad, DownloadError));
    server->SetFaults(failed.Rel(), "");

    wxCommandEvent none;
    PageOf("release")->DownloadAll(none);
    const size_t gets = Gets(failed).size();
    wxStopWatch quitting;
    CloseFrame();
    EXPECT_LT(quitting.Time(), 10000);
    EXPECT_EQ(Gets(failed).size(), gets);
    EXPECT_FALSE(FileExists(PartialPath(failed)));
    EXPECT_TRUE(ReadFile(LocalPath(finished)) == finished.Content());
    const std::string log = Log();
    EXPECT_EQ(log.find("Finished download (" + finished.name + ".bin)"),
              log.rfind("Finished download (" + finished.name + ".bin)"));
    EXPECT_EQ(log.find("re-calculation"), std::string::npos) << log;
}

TEST_F(TransferTest, TenDownloadsAtOnceSurviveAQuitAndFinishOnTheNextStart)
{
    std::vector<ServedFile> files;
    for (int i = 0; i < 10; ++i)
        files.push_back(ServedFile{"many" + std::to_string(i), 300000 + 1000u * i, 20u + i});
    Serve(files);
    for (const ServedFile& f : files)
        server->SetFaults(f.Rel(), "throttle=60000\n");
    Load();
    QORVA_NotebookPage* page = PageOf("release");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(RunUntil([&] {
        for (const ServedFile& f : files)
            if (Item(f.name)->GetStatus() != Available)
                return false;
        return true;
    }));
    wxCommandEvent none;
    page->DownloadAll(none);
    ASSERT_TRUE(RunUntil([&] {
        for (const ServedFile& f : files)
            if (Item(f.name)->GetStatus() != Downloading || Item(f.name)->GetDone() == 0)
                return false;
        return true;
    }));

    wxStopWatch quitting;
    CloseFrame();
    EXPECT_LT(quitting.Time(), 10000);
    std::map<std::string, long long> kept;
    for (const ServedFile& f : files) {
        kept[f.name] = FileSize(PartialPath(f));
        EXPECT_GT(kept[f.name], 0) << f.name;
        EXPECT_LT(kept[f.name], static_cast<long long>(f.size)) << f.name;
        EXPECT_TRUE(ReadFile(PartialPath(f)) == f.Content().substr(0, static_cast<size_t>(kept[f.name])));
        server->SetFaults(f.Rel(), "");
    }

    // Next start: each partial file is verified, then all ten resume at once from what is there.
    Load();
    page = PageOf("release");
    ASSERT_TRUE(RunUntil([&] {
        for (const ServedFile& f : files)
            if (Item(f.name)->GetStatus() != Available)
                return false;
        return true;
    }));
    page->DownloadAll(none);
    ASSERT_TRUE(RunUntil(
        [&] {
            for (const ServedFile& f : files)
                if (Item(f.name)->GetStatus() != Downloaded)
                    return false;
            return true;
        },
        60000));
    const std::string log = Log();
    for (const ServedFile& f : files) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(Item(f.name)->GetComputedMd5(), Md5Hex(f.Content()));
        EXPECT_TRUE(ReadFile(LocalPath(f)) == f.Content());
        EXPECT_EQ(Gets(f).back(), "bytes=" + std::to_string(kept[f.name]) + "-");
    }
    EXPECT_EQ(log.find("re-calculation"), std::string::npos);
}
