// Batch mode of the real program (`--channel=release --download`) against the loopback server:
// it downloads every release file and exits by itself, exits when there is nothing to do, and
// picks up a download that a crash cut off.
#include <gtest/gtest.h>
#include <wx/time.h>
#include <wx/utils.h>

#include <signal.h>

#include <string>
#include <vector>

#include "tests/support/Harness.h"
#include "tests/support/StandIn.h"

namespace {
struct Listed
{
    std::string name;
    uint64_t size;
    uint32_t seed;
    std::string channel;
    std::string Rel() const { return channel + "/" + name + ".bin"; }
};

std::string ListOf(const std::vector<Listed>& files)
{
    std::string xml = "<r><downloads><files>";
    for (const Listed& f : files)
        xml += "<item><file><name>" + f.name + "</name><descr>d</descr><version>2.0</version><link>@HTTP@/files/" +
               f.Rel() + "</link><path>" + f.name + ".bin</path><platform>win</platform><channel>" + f.channel +
               "</channel><md5>@MD5:" + f.Rel() + "@</md5></file></item>";
    return xml + "</files></downloads></r>";
}

class BatchTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { server = new StandIn(); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    static StandIn* server;

    TempDir root;
    ProgramRun run{root.Path()};

    void SetUp() override
    {
        ASSERT_TRUE(server->Running()) << server->Error();
        ASSERT_TRUE(getenv("DISPLAY")) << "run under xvfb-run";
        server->Control("/control/reset");
        server->SetListFault("");
        run.WriteSettings({{"ServerHost", server->HttpsHost()}, {"CACertificateFile", server->CaFile()}});
    }

    std::string Local(const Listed& f) const
    {
        return std::string((run.DownloadFolder() + "/" + f.channel + "/" + f.name + ".bin").fn_str());
    }

    // The program's log records. Records a worker makes just before the batch exit can miss the
    // log file and land on standard error instead, so both are read.
    std::string Records() const { return run.Log() + run.Stderr(); }

    std::vector<std::string> Gets(const Listed& f)
    {
        std::vector<std::string> out;
        const std::string prefix = "GET /files/" + f.Rel() + " ";
        for (const std::string& line : server->Requests())
            if (line.compare(0, prefix.size(), prefix) == 0)
                out.push_back(line.substr(prefix.size(), line.rfind(' ') - prefix.size()));
        return out;
    }
};

StandIn* BatchTest::server = nullptr;
} // namespace

TEST_F(BatchTest, DownloadsEveryReleaseFileThenExits)
{
    const std::vector<Listed> files = {{"alpha", 250000, 1, "release"},
                                       {"beta", 120000, 2, "release"},
                                       {"gamma", 1, 3, "release"},
                                       {"other", 50000, 4, "update"}};
    for (const Listed& f : files)
        server->AddFile(f.Rel(), f.size, f.seed);
    server->SetList(ListOf(files));

    ASSERT_TRUE(run.Start({"--channel=release", "--download"}));
    ASSERT_EQ(run.Wait(60000), 0) << run.Stderr() << run.Log();
    for (const Listed& f : files) {
        SCOPED_TRACE(f.name);
        if (f.channel == "release") {
            EXPECT_TRUE(ReadFile(Local(f)) == StandIn::Content(f.size, f.seed));
            EXPECT_FALSE(FileExists(Local(f) + ".download"));
            EXPECT_EQ(Gets(f).size(), 1u);
        } else {
            // Listed on another channel: checked, never fetched.
            EXPECT_FALSE(FileExists(Local(f)));
            EXPECT_TRUE(Gets(f).empty());
        }
    }
    const std::string log = Records();
    EXPECT_EQ(log.find("re-calculation"), std::string::npos) << log;
    EXPECT_EQ(log.find("CURL error"), std::string::npos) << log;
}

// Nothing to download on the channel: the program must still end on its own.
class NothingToDoTest : public BatchTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(NothingToDoTest, EndsByItself)
{
    const std::string kind = GetParam();
    const Listed elsewhere{"elsewhere", 1000, 5, "update"};
    server->AddFile(elsewhere.Rel(), elsewhere.size, elsewhere.seed);
    if (kind == "emptyList")
        server->SetList("<r><downloads></downloads></r>");
    else if (kind == "listFails")
        server->SetListFault("fault=404\n");
    else
        server->SetList(ListOf({elsewhere}));

    ASSERT_TRUE(run.Start({"--channel=release", "--download"}));
    EXPECT_EQ(run.Wait(30000), 0) << run.Stderr() << run.Log();
    EXPECT_TRUE(Gets(elsewhere).empty());
}

INSTANTIATE_TEST_SUITE_P(Lists, NothingToDoTest, ::testing::Values("emptyList", "listFails", "otherChannelOnly"));

TEST_F(BatchTest, KilledMidDownloadVerifiesThePartialFileAndResumesOnTheNextStart)
{
    const Listed f{"crashy", 600000, 6, "release"};
    server->AddFile(f.Rel(), f.size, f.seed);
    server->SetFaults(f.Rel(), "throttle=100000\n");
    server->SetList(ListOf({f}));

    ASSERT_TRUE(run.Start({"--channel=release", "--download"}));
    const std::string partial = Local(f) + ".download";
    const wxLongLong end = wxGetLocalTimeMillis() + 20000;
    while (FileSize(partial) < 100000 && run.Running() && wxGetLocalTimeMillis() < end)
        wxMilliSleep(20);
    ASSERT_GE(FileSize(partial), 100000);
    run.Kill(SIGKILL);
    run.Wait(10000);
    const long long kept = FileSize(partial);
    ASSERT_LT(kept, static_cast<long long>(f.size));
    EXPECT_TRUE(ReadFile(partial) == StandIn::Content(f.size, f.seed).substr(0, static_cast<size_t>(kept)));

    server->SetFaults(f.Rel(), "");
    ASSERT_TRUE(run.Start({"--channel=release", "--download"}));
    ASSERT_EQ(run.Wait(60000), 0) << run.Stderr() << run.Log();
    EXPECT_TRUE(ReadFile(Local(f)) == StandIn::Content(f.size, f.seed));
    EXPECT_EQ(Gets(f).back(), "bytes=" + std::to_string(kept) + "-");
    const std::string log = Records();
    // The second start found the partial file and fed it to the checksum before resuming: the
    // finished file passed on its running checksum alone.
    EXPECT_NE(log.find("(" + std::to_string(kept) + "/" + std::to_string(f.size) + " completed)"), std::string::npos)
        << log;
    EXPECT_NE(log.find("MD5 = " + Md5Hex(StandIn::Content(f.size, f.seed))), std::string::npos) << log;
    EXPECT_EQ(log.find("re-calculation"), std::string::npos) << log;
}
