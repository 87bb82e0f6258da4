// The built program against the stand-in, pointed there through its settings file: the list
// reaches the window and the log, and batch mode downloads a channel and ends by itself.
#include <gtest/gtest.h>
#include <wx/time.h>
#include <wx/utils.h>

#include <signal.h>

#include <string>

#include "tests/support/Harness.h"
#include "tests/support/StandIn.h"

namespace {

// Matches may overlap, because each search restarts one character past the last hit: "aa" occurs
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::string File(const std::string& name, const std::string& rel, const std::string& channel)
{
    return "<file><name>" + name + "</name><descr>d</descr><version>3.1</version><link>@HTTP@/files/" + rel +
           "</link><path>" + rel + "</path><md5>@MD5:" + rel + "@</md5><platform>win</platform><channel>" +
           channel + "</channel></file>";
}

class ProgramList : public ::testing::Test
{
protected:
    // Three files with distinct sizes and content seeds, two on the release channel and one on
    // beta; the settings must exist before a test starts the program.
    void SetUp() override
    {
        ASSERT_TRUE(server.Running()) << server.Error();
        server.AddFile("tools/setup.exe", 300000, 41);
        server.AddFile("tools/patch.exe", 120000, 42);
        server.AddFile("beta/preview.exe", 50000, 43);
        server.SetList("<list><downloads><files><item>" + File("Setup", "tools/setup.exe", "release") +
                       File("Patch", "tools/patch.exe", "release") + File("Preview", "beta/preview.exe", "beta") +
                       "</item></files></downloads></list>");
        run.WriteSettings({{"ServerHost", server.HttpsHost()}, {"CACertificateFile", server.CaFile()}});
    }

    // Polls every 50 ms and stops early once the deadline passes or the program has exited,
    // checking cond one last time so a late success still counts.
    bool WaitFor(const std::function<bool()>& cond, int timeoutMs)
    {
        const wxLongLong end = wxGetLocalTimeMillis() + timeoutMs;
        while (!cond()) {
            if (wxGetLocalTimeMillis() > end || !run.Running())
                return cond();
            wxMilliSleep(50);
        }
        return true;
    }

    StandIn server;
    TempDir temp;
    ProgramRun run{temp.Path()};
};

TEST_F(ProgramList, WindowShowsTheListAndLogsEachItem)
{
    ASSERT_TRUE(run.Start({}));
    // All three items are logged, the beta one too, because the window asks for every channel.
    ASSERT_TRUE(WaitFor([this] { return Count(run.Log(), "Download added:") == 3; }, 60000))
        << run.Log() << run.Stderr();
    const std::string log = run.Log();
    EXPECT_NE(log.find("\tName: Setup\n"), std::string::npos);
    EXPECT_NE(log.find("\tURL: setup.exe\n"), std::string::npos);
    EXPECT_NE(log.find("Local File: " + std::string(run.DownloadFolder().utf8_str()) +
                       "/release/tools/setup.exe (0/300000 completed)"),
              std::string::npos);
    EXPECT_NE(log.find("\tName: Preview\n"), std::string::npos);
    EXPECT_TRUE(run.Running());
    run.Kill(SIGTERM);
    // A negative result from Wait means the program was still running when the timeout ran out.
    if (run.Wait(10000) < 0)
        ADD_FAILURE() << "the program did not end on SIGTERM";

    bool listed = false;
    for (const std::string& r : server.Requests())
        listed = listed || r == "GET /cgi-bin/cscgi.pl?f=dlmget&channel=all&zozVersion=1.0.5.28903 - https";
    EXPECT_TRUE(listed);
}

TEST_F(ProgramList, BatchModeDownloadsTheChannelAndEnds)
{
    ASSERT_TRUE(run.Start({"--channel=release", "--download"}));
    EXPECT_EQ(run.Wait(120000), 0) << run.Log() << run.Stderr();
    const wxString release = run.DownloadFolder() + "/release/tools/";
    EXPECT_TRUE(ReadFile(release + "setup.exe") == StandIn::Content(300000, 41));
    EXPECT_TRUE(ReadFile(release + "patch.exe") == StandIn::Content(120000, 42));
    EXPECT_FALSE(FileExists(run.DownloadFolder() + "/beta/beta/preview.exe")); // another channel
    EXPECT_EQ(Count(run.Log(), "Download added:"), 3u);
}

} // namespace
