// The built program with its own network limits: a list request that the server accepts and never
// answers ends after the half-minute no-data limit, and batch mode then ends by itself.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/Harness.h"
#include "tests/support/StandIn.h"

namespace {

TEST(ProgramLimits, SilentListServerEndsBatchModeAfterTheNoDataLimit)
{
    StandIn server;
    ASSERT_TRUE(server.Running()) << server.Error();
    ASSERT_TRUE(server.SetListFault("fault=silent\nhold=120000\n"));
    TempDir temp;
    ProgramRun run{temp.Path()};
    run.WriteSettings({{"ServerHost", server.HttpsHost()}, {"CACertificateFile", server.CaFile()}});

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(run.Start({"--channel=release", "--download"}));
    EXPECT_GE(run.Wait(30000 + 15000), 0) << "still running after the limit" << run.Log();
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 29);
    const std::string log = run.Log();
    EXPECT_NE(log.find("CURL error: Operation too slow. Less than 1 bytes/sec transferred the last 30 seconds"),
              std::string::npos)
        << log;
}

} // namespace
