// Servers that are slow, silent, redirect in circles or answer too much: every request ends within
// its limit, the window keeps answering meanwhile, and a quit does not wait for the network.
// The no-data and probe limits are shortened to ShortLimit seconds here; the redirect and size
// limits are the program's own.
#include <wx/progdlg.h>
#include <wx/timer.h>

#include <chrono>
#include <cstdlib>

#include "app/NetworkLimits.h"
#include "app/RequestQueue.h"
#include "tests/gui/ListFixture.h"

namespace {

const long ShortLimit = 2;
// What a limit may take beyond itself on a loaded machine.
const int Slack = 5000;
// libcurl measures the speed over the last five seconds: a stall after a burst of data counts
// from when the burst has left that window.
const int SpeedWindow = 5000;

const char* const NotObtained = "The download list could not be obtained from the server.";

using SteadyClock = std::chrono::steady_clock;
long long MsSince(SteadyClock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
}

std::string LogText()
{
    wxLog::FlushActive();
    return ReadFile(wxGetApp().GetDownloadFolder() + "/QORVA.log");
}

class NetFaults : public ListFixture
{
protected:
    void SetUp() override
    {
        ListFixture::SetUp();
        NetworkLimits::SetShortLimitsForTests(ShortLimit);
        server->AddFile("net/f.bin", 3000, 41);
    }
    void TearDown() override
    {
        if (HasFailure())
            for (const RecordingDialogHook::Record& r : hook.records)
                fprintf(stderr, "box: %s | %s\n", Str(r.caption).c_str(), Str(r.message).substr(0, 300).c_str());
        NetworkLimits::SetShortLimitsForTests(0);
        ListFixture::TearDown();
    }

    size_t CountRequests(const std::string& part)
    {
        size_t n = 0;
        for (const std::string& r : server->Requests())
            n += r.find(part) != std::string::npos ? 1 : 0;
        return n;
    }

    // Runs the list thread's queue up to here: whatever was in flight before has ended.
    static bool ListThreadIdle(int timeoutMs)
    {
        auto reached = std::make_shared<std::atomic<bool>>(false);
        wxGetApp().ListRequests().Post([reached] { *reached = true; });
        return RunUntil([reached] { return reached->load(); }, timeoutMs);
    }
};

struct ListFaultCase
{
    const char* label;
    const char* fault;
    long long limitMs;             // the limit that must end it; 0: ends when the fault is seen
    const char* firstCaption;      // "" when the first box is the unusable-answer box
    const char* errorPart;         // part of the first box's message
};

class ListFaults : public NetFaults, public ::testing::WithParamInterface<ListFaultCase>
{
};

TEST_P(ListFaults, EndInTimeWithTheFailureBoxes)
{
    const ListFaultCase& c = GetParam();
    if (c.limitMs == 0) // not a matter of time: a loaded machine may pause longer than the short limit
        NetworkLimits::SetShortLimitsForTests(0);
    server->SetList(ListXml({Served("One", "net/f.bin", "net/one.bin")}));
    ASSERT_TRUE(server->SetListFault(c.fault));
    const size_t before = CountRequests("f=dlmget");

    const auto start = SteadyClock::now();
    EXPECT_FALSE(frame->RequestDownloadList());
    if (c.limitMs > 0) {
        EXPECT_LT(MsSince(start), c.limitMs + Slack);
    }

    // A failed transfer: one box with libcurl's text; an unusable answer: its own box, then the
    // statement that the list was not obtained.
    ASSERT_EQ(hook.records.size(), *c.firstCaption ? 1u : 2u);
    if (*c.firstCaption) {
        EXPECT_EQ(Str(hook.records[0].caption), c.firstCaption);
        EXPECT_NE(Str(hook.records[0].message).find(c.errorPart), std::string::npos) << Str(hook.records[0].message);
        EXPECT_NE(LogText().find(std::string("CURL error: ") + Str(hook.records[0].message)), std::string::npos);
    } else {
        EXPECT_EQ(Str(hook.records[0].caption), "Error getting file list");
        EXPECT_NE(Str(hook.records[0].message).find(c.errorPart), std::string::npos) << Str(hook.records[0].message);
        EXPECT_EQ(Str(hook.records[1].caption), "Message");
        EXPECT_EQ(Str(hook.records[1].message), NotObtained);
    }
    EXPECT_TRUE(Notebook()->Pages().empty());

    const std::string label = c.label;
    if (label == "redirect_loop") { // the first request and ten redirects
        EXPECT_EQ(CountRequests("f=dlmget") - before, 11u);
    }
    if (label == "redirect_to_http") { // the plain-HTTP target is never asked
        EXPECT_EQ(CountRequests("GET /list.xml - http"), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    NetFaults, ListFaults,
    ::testing::Values(
        ListFaultCase{"never_answered", "fault=silent\nhold=30000\n", ShortLimit * 1000, NotObtained, "too slow"},
        ListFaultCase{"redirect_loop", "fault=loop\n", 0, NotObtained, "redirects"},
        ListFaultCase{"redirect_to_http", "fault=downgrade\n", 0, NotObtained, "\"http\""},
        // 64 MiB and one byte: refused like any unusable answer, its start shown.
        ListFaultCase{"answer_over_64_MiB", "body=notxml:67108865\n", 0, "", "Service unavailable"}),
    [](const auto& info) { return std::string(info.param.label); });

// A link whose server never answers the header request becomes unavailable with its own limit;
// the rest of the list loads.
TEST_F(NetFaults, SilentHeaderRequestMakesOnlyItsItemUnavailable)
{
    const auto start = SteadyClock::now();
    ASSERT_TRUE(Load({Served("Good", "net/f.bin", "net/good.bin"),
                      Served("Silent", "net/f.bin", "net/silent.bin", "release", "?fault=silenthead&amp;hold=30000")}));
    EXPECT_LT(MsSince(start), ShortLimit * 1000 + Slack);
    ASSERT_TRUE(WaitSettled());
    EXPECT_EQ(Item("Good")->GetStatus(), Available);
    EXPECT_EQ(Title(Item("Good")), "Good (2.93 KiB)");
    EXPECT_EQ(Item("Silent")->GetStatus(), Unavailable);
    EXPECT_EQ(Title(Item("Silent")), "Silent (Unavailable (28))");
    EXPECT_NE(LogText().find("CURL error: Operation timed out"), std::string::npos);
}

// A server that stops sending mid-body: the transfer ends Interrupted within the no-data limit,
// the bytes received are kept and say "stalled"; once the server is healthy it resumes from them.
TEST_F(NetFaults, StalledTransferIsInterruptedAndResumes)
{
    const uint64_t size = 200000, sent = 60000;
    server->AddFile("net/stall.bin", size, 42);
    server->SetFaults("net/stall.bin", "fault=stall\nafter=60000\ntimes=1\nhold=30000\n");
    ASSERT_TRUE(Load({Served("Stall", "net/stall.bin", "net/stall.bin")}));
    QORVA_Download* item = Item("Stall");
    ASSERT_TRUE(WaitStatus(item, Available));

    const auto start = SteadyClock::now();
    item->OnButton();
    ASSERT_TRUE(WaitStatus(item, Interrupted, ShortLimit * 1000 + SpeedWindow + Slack))
        << item->GetStatus() << " " << item->GetDone() << "\n" << LogText();
    EXPECT_LT(MsSince(start), ShortLimit * 1000 + SpeedWindow + Slack);
    EXPECT_EQ(FileSize(item->GetPartialPath()), static_cast<long long>(sent));
    EXPECT_EQ(StatusLine(item), "Version 1.0 download stalled");
    const std::string log = LogText();
    EXPECT_NE(log.find("CURL error: Operation too slow"), std::string::npos) << log;
    EXPECT_NE(log.find("Download of Stall stalled"), std::string::npos) << log;

    item->OnButton(); // Resume
    ASSERT_TRUE(WaitStatus(item, Downloaded, 20000));
    EXPECT_TRUE(ReadFile(item->GetLocalPath()) == StandIn::Content(size, 42));
    EXPECT_EQ(CountRequests("GET /files/net/stall.bin bytes=60000- http"), 1u);
}

// The window is there and answers while the list is on its way: shown at once, a toolkit timer
// keeps firing and the frame repaints.
TEST_F(NetFaults, WindowAnswersWhileTheListIsHeldBack)
{
    const int heldMs = 8000;
    server->SetList(ListXml({Served("One", "net/f.bin", "net/one.bin")}));
    ASSERT_TRUE(server->SetListFault("delay=" + std::to_string(heldMs) + "\n"));

    NetworkLimits::SetShortLimitsForTests(0); // the list comes after 8 s: within the program's limit
    int ticks = 0, paints = 0;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        ++ticks;
        frame->Refresh();
    });
    frame->Bind(wxEVT_PAINT, [&](wxPaintEvent& e) {
        ++paints;
        e.Skip();
    });
    const auto start = SteadyClock::now();
    frame->InitialLoad();
    EXPECT_LT(MsSince(start), 1000); // no waiting for the server here
    timer.Start(100);
    EXPECT_TRUE(frame->IsShown());

    ASSERT_TRUE(RunUntil([this] { return Item("One") != nullptr; }, heldMs + Slack));
    timer.Stop();
    EXPECT_GE(MsSince(start), heldMs - 500);
    // About 80 ticks in 8 s; a blocked loop would give none until the list came.
    EXPECT_GT(ticks, 40);
    EXPECT_GT(paints, 10);
    EXPECT_TRUE(hook.records.empty());
}

// Quit while the list or a link's header request is pending: the window goes at once and the
// request ends within about a second.
TEST_F(NetFaults, QuitWhileARequestIsPendingEndsAtOnce)
{
    struct Case
    {
        const char* label;
        const char* listFault;
        std::vector<ListFile> files;
        const char* pendingRequest;
    };
    const std::vector<Case> cases = {
        {"list", "fault=silent\nhold=30000\n", {Served("One", "net/f.bin", "net/one.bin")}, "GET /cgi-bin/cscgi.pl?f=dlmget"},
        {"probe", "", {Served("Silent", "net/f.bin", "net/silent.bin", "release", "?fault=silenthead&amp;hold=30000")},
         "HEAD /files/net/f.bin?fault=silenthead"},
    };
    NetworkLimits::SetShortLimitsForTests(0); // the program's own half-minute limits
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (!frame)
            frame = GetTestApp().CreateMainWindow();
        server->SetList(ListXml(c.files));
        ASSERT_TRUE(server->SetListFault(c.listFault));
        const size_t before = CountRequests(c.pendingRequest);
        frame->InitialLoad();
        ASSERT_TRUE(RunUntil([&] { return CountRequests(c.pendingRequest) > before; }));

        const auto start = SteadyClock::now();
        wxCommandEvent quit(wxEVT_MENU, wxID_EXIT);
        wxGetApp().ProcessEvent(quit);
        ASSERT_TRUE(RunUntil([] { return wxGetApp().GetMainWindow() == nullptr; }, 1000));
        frame = nullptr;
        // What the application does at exit: it stops the request threads.
        wxGetApp().StopRequests();
        EXPECT_LT(MsSince(start), 1500);
        EXPECT_TRUE(hook.records.empty());
    }
}

// The Reload dialog is painted with its message while the list is on its way; with
// VELMORA_SCREENSHOT set, a picture of the screen is saved there.
TEST_F(NetFaults, ReloadDialogShowsItsMessageWhileWaiting)
{
    server->SetList(ListXml({Served("One", "net/f.bin", "net/one.bin")}));
    ASSERT_TRUE(Load({Served("One", "net/f.bin", "net/one.bin")}));
    ASSERT_TRUE(WaitSettled());
    ASSERT_TRUE(server->SetListFault("delay=3000\n"));
    NetworkLimits::SetShortLimitsForTests(0); // the list comes after 3 s: within the program's limit

    bool seen = false;
    std::string shot;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxProgressDialog* dialog = frame->GetReloadDialog();
        if (seen || !dialog || !dialog->IsShown())
            return;
        seen = true;
        EXPECT_FALSE(frame->IsShown());
        EXPECT_EQ(Str(dialog->GetMessage()), "Reloading available downloads . . . contacting server     ");
        if (const char* path = getenv("VELMORA_SCREENSHOT")) {
            shot = path;
            const std::string command = "import -window root '" + shot + "'";
            EXPECT_EQ(system(command.c_str()), 0);
        }
    });
    timer.Start(1500, wxTIMER_ONE_SHOT);
    wxCommandEvent none;
    frame->Reload(none);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_NE(Item("One"), nullptr);
    EXPECT_TRUE(hook.records.empty());
    if (!shot.empty()) {
        EXPECT_GT(FileSize(wxString::FromUTF8(shot)), 0);
    }
}

} // namespace
