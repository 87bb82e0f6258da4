// Batch mode of the real program (`--channel=release --download`) against the loopback server,
// as a script sees it: the exit status, one tab-separated line per file on standard output and
// nothing else there, no box whatever happens (list, server, disk, second instance), resumption
// of cut-off transfers, and a download that a crash or a full disk cut off picked up next time.
#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/time.h>
#include <wx/utils.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/support/Harness.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/StandIn.h"

namespace {
struct Listed
{
    Listed(std::string n, uint64_t bytes, uint32_t contentSeed, std::string onChannel = "release")
        : name(std::move(n)), size(bytes), seed(contentSeed), channel(std::move(onChannel))
    {
    }
    std::string name;
    uint64_t size;
    uint32_t seed;
    std::string channel;
    std::string faults;         // the served file's fault sidecar
    bool badMd5 = false;        // the list names a wrong digest
    bool served = true;         // false: the link leads nowhere (404)
    std::string link;           // instead of the stand-in's link
    std::string Rel() const { return channel + "/" + name + ".bin"; }
};

std::string ListOf(const std::vector<Listed>& files)
{
    std::string xml = "<r><downloads><files>";
    for (const Listed& f : files)
        xml += "<item><file><name>" + f.name + "</name><descr>d</descr><version>2.0</version><link>" +
               (f.link.empty() ? "@HTTP@/files/" + f.Rel() : f.link) + "</link><path>" + f.name + ".bin</path><platform>win</platform><channel>" + f.channel +
               "</channel><md5>" + (f.badMd5 ? std::string(32, '0') : "@MD5:" + f.Rel() + "@") +
               "</md5></file></item>";
    return xml + "</files></downloads></r>";
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    if (start < text.size())
        out.push_back(text.substr(start) + " (no line end)");
    return out;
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
        run.WriteSettings(Settings());
        requestsBefore = server->Requests().size();
    }

    size_t requestsBefore = 0;

    std::map<std::string, std::string> Settings() const
    {
        return {{"ServerHost", server->HttpsHost()}, {"CACertificateFile", server->CaFile()}};
    }

    void Serve(const std::vector<Listed>& files)
    {
        for (const Listed& f : files) {
            if (f.served)
                server->AddFile(f.Rel(), f.size, f.seed);
            server->SetFaults(f.Rel(), f.faults);
        }
        server->SetList(ListOf(files));
    }

    std::string Local(const Listed& f, const wxString& folder = wxString()) const
    {
        const wxString base = folder.empty() ? run.DownloadFolder() : folder;
        return std::string((base + "/" + f.channel + "/" + f.name + ".bin").fn_str());
    }

    std::string OkLine(const Listed& f) const
    {
        return "OK\t" + f.name + "\t2.0\t" + Local(f) + "\t" + Md5Hex(StandIn::Content(f.size, f.seed));
    }

    // The program's log records. Records a worker makes just before the batch exit can miss the
    // log file and land on standard error instead, so both are read.
    std::string Records() const { return run.Log() + run.Stderr(); }
    std::string Stdout() const { return ReadFile(root / "stdout.txt"); }

    // The Range headers of this test's GET requests for a file, in order.
    std::vector<std::string> Gets(const Listed& f)
    {
        std::vector<std::string> out;
        const std::string prefix = "GET /files/" + f.Rel() + " ";
        const std::vector<std::string> requests = server->Requests();
        for (size_t i = requestsBefore; i < requests.size(); ++i)
            if (const std::string& line = requests[i]; line.compare(0, prefix.size(), prefix) == 0)
                out.push_back(line.substr(prefix.size(), line.rfind(' ') - prefix.size()));
        return out;
    }
};

StandIn* BatchTest::server = nullptr;

// One batch run and what a script learns from it.
struct Outcome
{
    const char* name;
    std::vector<Listed> files;
    const char* list = "served";  // served, empty, fails, unreachable
    const char* folder = "";      // DownloadFolder setting ("" keeps the default)
    int status = 0;
    // The line of each release file, in list order: "OK" or "FAILED\t<reason>".
    std::vector<std::string> verdicts;
    // The Range headers the first file's GETs must carry (empty: not checked).
    std::vector<std::string> ranges;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) { return os << o.name; }

class BatchOutcome : public BatchTest, public ::testing::WithParamInterface<Outcome>
{
};

const Listed alpha{"alpha", 250000, 1};
const Listed beta{"beta", 120000, 2};
const Listed gamma1{"gamma", 1, 3};
const Listed other{"other", 50000, 4, "update"};
const Listed ghost{"ghost", 1000, 5};

Listed With(Listed f, const std::string& faults, bool badMd5 = false, bool served = true)
{
    f.faults = faults;
    f.badMd5 = badMd5;
    f.served = served;
    return f;
}

Listed Unreachable(Listed f)
{
    f.link = "http://127.0.0.1:1/" + f.Rel(); // nothing listens there
    return f;
}

const Outcome outcomes[] = {
    {"AllGood", {alpha, beta, gamma1, other}, "served", "", 0, {"OK", "OK", "OK"}, {}},
    {"OneBadChecksum", {alpha, With(beta, "", true), other}, "served", "", 1, {"OK", "FAILED\tchecksum wrong"}, {}},
    {"LinkLeadsNowhere", {alpha, With(ghost, "", false, false)}, "served", "", 1, {"OK", "FAILED\tnot found"}, {}},
    // Settled at its first report, and the only file: the run must still end.
    {"OnlyFileUnreachable", {Unreachable(ghost)}, "served", "", 1, {"FAILED\tunavailable"}, {}},
    {"DroppedTwiceIsResumed",
     {With(alpha, "fault=drop\nafter=60000\ntimes=2\n")},
     "served",
     "",
     0,
     {"OK"},
     {"bytes=0-", "bytes=60000-", "bytes=120000-"}},
    {"DroppedFourTimesFails",
     {With(alpha, "fault=drop\nafter=60000\ntimes=4\n")},
     "served",
     "",
     1,
     {"FAILED\tconnection dropped"},
     {"bytes=0-", "bytes=60000-", "bytes=120000-", "bytes=180000-"}},
    {"UnwritableFolder", {alpha, beta}, "served", "/proc/velmora-nowhere", 3,
     {"FAILED\tcannot write file", "FAILED\tcannot write file"}, {}},
    {"ServerUnreachable", {alpha}, "unreachable", "", 2, {}, {}},
    {"ListFails", {alpha}, "fails", "", 2, {}, {}},
    {"EmptyList", {}, "empty", "", 2, {}, {}},
    {"NoFileForTheChannel", {other}, "served", "", 2, {}, {}},
};
} // namespace

TEST_P(BatchOutcome, StatusAndOneLinePerFile)
{
    const Outcome& o = GetParam();
    Serve(o.files);
    const std::string list = o.list;
    std::map<std::string, std::string> settings = Settings();
    if (list == "empty")
        server->SetList("<r><downloads></downloads></r>");
    else if (list == "fails")
        server->SetListFault("fault=404\n");
    else if (list == "unreachable")
        settings["ServerHost"] = "127.0.0.1:1"; // nothing listens there
    if (*o.folder)
        settings["DownloadFolder"] = o.folder;
    run.WriteSettings(settings);

    ASSERT_TRUE(run.Start({"--channel=release", "--download"}));
    ASSERT_EQ(run.Wait(90000), o.status) << run.Stderr() << run.Log();

    // Exactly one line per release file of the list, in any order, and nothing else on
    // standard output (no line at all when there is no list).
    std::vector<std::string> expected;
    size_t n = 0;
    for (const Listed& f : o.files) {
        if (f.channel != "release" || o.status == 2)
            continue;
        ASSERT_LT(n, o.verdicts.size());
        const std::string& verdict = o.verdicts[n++];
        if (verdict == "OK")
            expected.push_back(OkLine(f));
        else
            expected.push_back("FAILED\t" + f.name + "\t2.0\t" + Local(f, o.folder) + verdict.substr(6));
    }
    EXPECT_EQ(n, o.verdicts.size());
    std::vector<std::string> lines = Lines(Stdout());
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected) << Stdout();
    // Standard error is no terminal here: no progress line.
    EXPECT_EQ(run.Stderr().find('\r'), std::string::npos) << run.Stderr();
    if (o.status == 2) {
        EXPECT_FALSE(run.Stderr().empty()) << "a run that found nothing to do says why";
    }

    for (const Listed& f : o.files) {
        SCOPED_TRACE(f.name);
        if (f.channel != "release") {
            EXPECT_TRUE(Gets(f).empty()); // listed on another channel: never fetched
            continue;
        }
        if (o.status == 0) {
            EXPECT_TRUE(ReadFile(Local(f)) == StandIn::Content(f.size, f.seed));
            EXPECT_FALSE(FileExists(Local(f) + ".download"));
        }
    }
    if (!o.ranges.empty()) {
        EXPECT_EQ(Gets(o.files[0]), o.ranges);
    }
    if (o.status == 0) {
        const std::string log = Records(); // checked on the running checksum alone
        EXPECT_EQ(log.find("re-calculation"), std::string::npos) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, BatchOutcome, ::testing::ValuesIn(outcomes),
                         [](const ::testing::TestParamInfo<Outcome>& i) { return std::string(i.param.name); });

TEST_F(BatchTest, FullDiskEndsTheRunKeepsThePartialFileAndTheNextRunFinishesIt)
{
    const Listed big{"big", 1500000, 11};
    const Listed small{"small", 50000, 12};
    Serve({big, small});
    const wxString folder = run.DownloadFolder() + "/release";
    ASSERT_TRUE(wxFileName::Mkdir(folder, 0777, wxPATH_MKDIR_FULL));
    SmallDisk disk(folder, 1024 * 1024);
    ASSERT_TRUE(disk.Ready());

    ASSERT_TRUE(run.Start({"--channel=release", "--download"}));
    ASSERT_EQ(run.Wait(30000), 3) << run.Stderr() << run.Log();
    EXPECT_NE(run.Stderr().find("Problem saving download: There was a problem saving a download."), std::string::npos)
        << run.Stderr();
    const std::string out = Stdout();
    EXPECT_NE(out.find("FAILED\tbig\t2.0\t" + Local(big) + "\tdisk full\n"), std::string::npos) << out;
    EXPECT_EQ(Lines(out).size(), 2u) << out;
    const std::string partial = Local(big) + ".download";
    const long long kept = FileSize(partial);
    ASSERT_GT(kept, 0);
    ASSERT_LT(kept, static_cast<long long>(big.size));
    EXPECT_TRUE(ReadFile(partial) == StandIn::Content(big.size, big.seed).substr(0, static_cast<size_t>(kept)));

    disk.Free();
    ASSERT_TRUE(run.Start({"--channel=release", "--download"}));
    ASSERT_EQ(run.Wait(60000), 0) << run.Stderr() << run.Log();
    EXPECT_TRUE(ReadFile(Local(big)) == StandIn::Content(big.size, big.seed));
    EXPECT_EQ(Gets(big).back(), "bytes=" + std::to_string(kept) + "-");
    std::vector<std::string> lines = Lines(Stdout());
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{OkLine(big), OkLine(small)})) << Stdout();
}

TEST_F(BatchTest, SecondInstanceEndsWithFourAndNoWindow)
{
    server->SetList(ListOf({alpha}));
    server->AddFile(alpha.Rel(), alpha.size, alpha.seed);
    ASSERT_TRUE(run.Start({}));
    ASSERT_TRUE(RunUntil([this] { return run.Log().find("Download added:") != std::string::npos; }, 30000))
        << run.Log();

    // Same HOME, so the same user lock; its own folder for what it prints.
    TempDir otherRoot;
    ProgramRun second(otherRoot.Path());
    second.SetEnv("HOME", std::string(run.Home().fn_str()));
    second.SetEnv("XDG_CONFIG_HOME", std::string((run.Home() + "/.config").fn_str()));
    const wxLongLong start = wxGetLocalTimeMillis();
    ASSERT_TRUE(second.Start({"--channel=release", "--download"}));
    // Ending by itself at all means no box waited for a click.
    EXPECT_EQ(second.Wait(20000), 4) << second.Stderr();
    RecordProperty("second_instance_ms", std::to_string((wxGetLocalTimeMillis() - start).GetValue()));
    EXPECT_NE(second.Stderr().find("Another program instance is already running, aborting."), std::string::npos)
        << second.Stderr();
    EXPECT_TRUE(ReadFile(otherRoot / "stdout.txt").empty());
    EXPECT_NE(run.Log().find("Another program instance is already running, aborting.\n"), std::string::npos)
        << run.Log();
    EXPECT_TRUE(run.Running());
    run.Kill(SIGTERM);
    run.Wait(10000);
}

TEST_F(BatchTest, HelpListsTheExitStatuses)
{
    ASSERT_TRUE(run.Start({"--help"}));
    EXPECT_EQ(run.Wait(20000), 0);
    const std::string err = run.Stderr();
    for (const char* text : {"--channel", "--download", "--help", "  0  every file of the channel",
                             "  1  at least one file failed", "  2  the list could not be obtained",
                             "  3  a file could not be saved", "  4  another instance is running", "FAILED"})
        EXPECT_NE(err.find(text), std::string::npos) << text << "\n" << err;
    EXPECT_TRUE(Stdout().empty());
}

TEST_F(BatchTest, ProgressLineOnlyOnATerminal)
{
    const Listed slow = With(Listed{"slowpoke", 200000, 21}, "throttle=100000\n");
    Serve({slow});
    // script(1) gives the program a terminal; standard output still goes to a file.
    const std::string out = std::string((root / "tty-stdout.txt").fn_str());
    const std::string typescript = std::string((root / "typescript").fn_str());
    const std::string home = std::string(run.Home().fn_str());
    const std::string command = "cd '" + home + "' && env -u QORVA_OPTIONS -u QORVA_LANGUAGE HOME='" + home +
                                "' XDG_CONFIG_HOME='" + home + "/.config' LC_ALL=C.UTF-8 timeout 60 script -qec \"'" +
                                VELMORA_BINARY + "' --channel=release --download > '" + out + "'\" '" + typescript +
                                "' > /dev/null";
    const wxLongLong start = wxGetLocalTimeMillis();
    const int rc = system(command.c_str());
    const double seconds = (wxGetLocalTimeMillis() - start).ToDouble() / 1000.0;
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 0);
    EXPECT_EQ(ReadFile(out), OkLine(slow) + "\n");

    // One line, redrawn in place (at most twice a second), and wiped before the program ends.
    const std::string screen = ReadFile(typescript);
    size_t redraws = 0;
    for (size_t at = 0; (at = screen.find(" of 1 files, ", at)) != std::string::npos; ++at)
        ++redraws;
    EXPECT_GE(redraws, 1u) << screen;
    EXPECT_LE(redraws, static_cast<size_t>(seconds * 2) + 2) << screen;
    EXPECT_NE(screen.find("\r0 of 1 files, "), std::string::npos) << screen;
    EXPECT_NE(screen.find(" KiB/s\x1b[K"), std::string::npos) << screen;
    EXPECT_NE(screen.rfind("\r\x1b[K"), std::string::npos) << screen;
    EXPECT_GT(screen.rfind("\r\x1b[K"), screen.rfind("KiB/s")) << screen;
}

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
