// The running checksum is computed on a thread of its own while the transfer writes. A crash
// while written blocks still wait to be hashed must lose nothing: the next start verifies what is
// on disk and completes the file with the right digest.
#include <gtest/gtest.h>
#include <wx/time.h>
#include <wx/utils.h>

#include <signal.h>

#include <cstdlib>
#include <string>

#include "tests/support/Harness.h"
#include "tests/support/StandIn.h"

TEST(HashThread, KilledWhileBlocksWaitToBeHashedVerifiesAndCompletesOnTheNextStart)
{
    ASSERT_TRUE(getenv("DISPLAY")) << "run under xvfb-run";
    StandIn server;
    ASSERT_TRUE(server.Running()) << server.Error();
    TempDir root;
    ProgramRun run(root.Path());
    run.WriteSettings({{"ServerHost", server.HttpsHost()}, {"CACertificateFile", server.CaFile()}});

    const uint64_t size = 16u << 20;
    const std::string rel = "release/held.bin";
    server.AddFile(rel, size, 11);
    server.SetList("<r><downloads><files><item><file><name>held</name><descr>d</descr><version>1.0</version>"
                   "<link>@HTTP@/files/" + rel + "</link><path>held.bin</path><platform>win</platform>"
                   "<channel>release</channel><md5>@MD5:" + rel + "@</md5></file></item></files></downloads></r>");
    const std::string content = StandIn::Content(size, 11);

    // The preloaded library stops the hashing thread for good after the first MiB, so every block
    // written after that waits to be hashed, however fast or slow the machine is.
    const wxString mark = root / "held";
    run.SetEnv("LD_PRELOAD", VELMORA_HOLDMD5);
    run.SetEnv("VELMORA_HOLD_MD5_AFTER", std::to_string(1u << 20));
    run.SetEnv("VELMORA_HOLD_MD5_MARK", std::string(mark.fn_str()));
    const char* asan = getenv("ASAN_OPTIONS");
    run.SetEnv("ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0");

    ASSERT_TRUE(run.Start({"--channel=release", "--download"}));
    const wxString partial = run.DownloadFolder() + "/release/held.bin.download";
    long long held = -1;
    const wxLongLong end = wxGetLocalTimeMillis() + 30000;
    while (run.Running() && wxGetLocalTimeMillis() < end) {
        if (held < 0 && FileExists(mark))
            held = std::stoll(ReadFile(mark));
        // Half a MiB on disk beyond what was hashed: whole blocks wait in the queue.
        if (held >= 0 && FileSize(partial) >= held + (512 << 10))
            break;
        wxMilliSleep(20);
    }
    ASSERT_GE(held, 1 << 20) << run.Stderr() << run.Log();
    ASSERT_GE(FileSize(partial), held + (512 << 10)) << run.Stderr() << run.Log();
    run.Kill(SIGKILL);
    run.Wait(10000);

    const long long kept = FileSize(partial);
    ASSERT_LT(kept, static_cast<long long>(size));
    // The writer waits once the queue is full: what waits to be hashed stays within a few MiB.
    EXPECT_LE(kept, held + (4 << 20));
    EXPECT_TRUE(ReadFile(partial) == content.substr(0, static_cast<size_t>(kept)));

    run.SetEnv("LD_PRELOAD", "");
    run.SetEnv("VELMORA_HOLD_MD5_AFTER", "");
    ASSERT_TRUE(run.Start({"--channel=release", "--download"}));
    ASSERT_EQ(run.Wait(60000), 0) << run.Stderr() << run.Log();
    EXPECT_TRUE(ReadFile(run.DownloadFolder() + "/release/held.bin") == content);
    EXPECT_FALSE(FileExists(partial));

    std::string lastRange;
    for (const std::string& line : server.Requests())
        if (line.rfind("GET /files/" + rel + " ", 0) == 0)
            lastRange = line;
    EXPECT_NE(lastRange.find("bytes=" + std::to_string(kept) + "-"), std::string::npos) << lastRange;
    const std::string log = run.Log() + run.Stderr();
    // The second start found the partial file, verified it into the checksum and appended the
    // rest: the finished file passed on its running checksum alone.
    EXPECT_NE(log.find("(" + std::to_string(kept) + "/" + std::to_string(size) + " completed)"), std::string::npos)
        << log;
    EXPECT_NE(log.find("MD5 = " + Md5Hex(content)), std::string::npos) << log;
    EXPECT_EQ(log.find("re-calculation"), std::string::npos) << log;
}
