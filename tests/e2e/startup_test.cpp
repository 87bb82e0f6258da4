// The built program started for real under the test display: first start, second instance,
// command-line errors and damaged settings.
#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/init.h>

#include <cstdlib>
#include <string>

#include "tests/support/Harness.h"
#include "tests/support/StandIn.h"

namespace {

class Startup : public testing::Test
{
protected:
    static void SetUpTestSuite() { init = new wxInitializer; }
    static void TearDownTestSuite() { delete init; }
    static wxInitializer* init;

    void SetUp() override
    {
        ASSERT_NE(getenv("DISPLAY"), nullptr) << "the end-to-end tests need a display (run under xvfb-run)";
        ASSERT_TRUE(server.Running()) << server.Error();
        server.SetList("<dlm><downloads/></dlm>");
    }

    std::map<std::string, std::string> ServerSettings()
    {
        return {{"ServerHost", server.HttpsHost()}, {"CACertificateFile", server.CaFile()}};
    }

    StandIn server;
    TempDir root;
};
wxInitializer* Startup::init = nullptr;

bool WaitForFile(const wxString& path, const std::string& text, int ms = 20000)
{
    return RunUntil([&] { return ReadFile(path).find(text) != std::string::npos; }, ms);
}

TEST_F(Startup, FirstStartCreatesTheFolderStoresItAndLogs)
{
    ProgramRun run(root.Path());
    run.WriteSettings(ServerSettings());
    ASSERT_TRUE(run.Start({}));
    ASSERT_TRUE(WaitForFile(run.DownloadFolder() + "/QORVA.log", "Received XML:\n"));
    EXPECT_TRUE(wxDirExists(run.DownloadFolder()));
    EXPECT_NE(ReadFile(run.ConfigFile()).find("DownloadFolder=" + std::string(run.DownloadFolder().mb_str())),
              std::string::npos);
    EXPECT_TRUE(run.Running());
}

TEST_F(Startup, SecondInstanceIsRefusedAndTheFirstGoesOn)
{
    ProgramRun first(root / "a");
    first.WriteSettings(ServerSettings());
    ASSERT_TRUE(first.Start({}));
    ASSERT_TRUE(WaitForFile(first.DownloadFolder() + "/QORVA.log", "Received XML:\n"));

    // Same HOME, so the same user lock.
    ProgramRun second(root / "a");
    ASSERT_TRUE(second.Start({}));
    // The refusal is also shown in a box; answer it as a user would.
    const int boxAnswered =
        system("timeout 20 xdotool search --sync --name '^Velmorazoz Error$' windowfocus --sync key Return >/dev/null 2>&1");
    EXPECT_EQ(boxAnswered, 0);
    const int status = second.Wait(20000);
    EXPECT_NE(status, 0);
    EXPECT_NE(status, -1) << "the second instance did not end";
    EXPECT_NE(second.Stderr().find("Another program instance is already running, aborting."), std::string::npos)
        << second.Stderr();
    EXPECT_TRUE(first.Running());
}

TEST_F(Startup, BadCommandLinesShowTheUsageAndFail)
{
    const std::vector<std::vector<std::string>> cases = {{"-x"}, {"positional"}, {"--channel"}};
    int n = 0;
    for (const auto& args : cases) {
        ProgramRun run(root / wxString::Format("run%d", n++));
        run.WriteSettings(ServerSettings());
        ASSERT_TRUE(run.Start(args));
        const int status = run.Wait(20000);
        EXPECT_NE(status, 0) << args[0];
        EXPECT_NE(status, -1) << args[0] << ": did not end";
        const std::string err = run.Stderr();
        EXPECT_NE(err.find("--channel"), std::string::npos) << args[0] << ": " << err;
        EXPECT_NE(err.find("--download"), std::string::npos) << args[0];
        // The folder and the log were set up before the command line was read.
        EXPECT_TRUE(wxDirExists(run.DownloadFolder())) << args[0];
    }
}

TEST_F(Startup, DamagedSettingsGiveDefaults)
{
    {
        // Junk lines around the one usable setting: the program starts and the batch run ends
        // (with nothing to download: the list is empty).
        ProgramRun run(root / "junk");
        std::string text = "\x01\x02garbage without equals\n[[[\n=novalue\nServerHost=" + server.HttpsHost() +
                           "\nCACertificateFile=" + server.CaFile() + "\nKeepInstallersNum=notanumber\n\xff\xfe\n";
        ASSERT_TRUE(WriteFile(run.ConfigFile(), text));
        ASSERT_TRUE(run.Start({"--download"}));
        EXPECT_EQ(run.Wait(30000), 2) << run.Stderr();
        EXPECT_TRUE(wxDirExists(run.DownloadFolder()));
    }
    {
        // A folder where the settings file should be: nothing can be read or written. Without a
        // readable server setting the run stops at the command line (a bad option), so that no
        // request leaves this machine; what matters is that it got there with the defaults.
        ProgramRun run(root / "dir");
        wxMkdir(run.ConfigFile());
        ASSERT_TRUE(run.Start({"-x"}));
        EXPECT_EQ(run.Wait(30000), 255) << run.Stderr();
        EXPECT_TRUE(wxDirExists(run.DownloadFolder()));
    }
}

} // namespace
