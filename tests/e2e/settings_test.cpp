// The settings store as the real program uses it at start-up: values are taken as stored (a
// "$NAME" in them is no template), and the settings file is parsed once for the whole start-up,
// not once per key.
#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/init.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/Harness.h"
#include "tests/support/StandIn.h"

namespace {

// Counts the openings of one file of a folder, from the moment of construction.
class OpenCounter
{
public:
    OpenCounter(const wxString& folder, const std::string& name) : name(name)
    {
        fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd >= 0)
            inotify_add_watch(fd, folder.fn_str(), IN_OPEN);
    }
    ~OpenCounter()
    {
        if (fd >= 0)
            close(fd);
    }
    bool Watching() const { return fd >= 0; }
    int Count()
    {
        alignas(inotify_event) char buffer[8192];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0)
            for (char* p = buffer; p < buffer + n;) {
                const inotify_event* e = reinterpret_cast<const inotify_event*>(p);
                if (e->len > 0 && name == e->name)
                    ++opens;
                p += sizeof(inotify_event) + e->len;
            }
        return opens;
    }

private:
    std::string name;
    int fd = -1;
    int opens = 0;
};

TEST(SettingsAtStartUp, ReadAsStoredAndParsedOnce)
{
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "the end-to-end tests need a display (run under xvfb-run)";
    wxInitializer init;
    StandIn server;
    ASSERT_TRUE(server.Running()) << server.Error();
    server.SetList("<dlm><downloads/></dlm>");
    TempDir root;
    ProgramRun run(root.Path());
    run.SetEnv("VELMORA_UNEXPANDED", "expanded");

    // Stored values that look like templates; each must come back exactly as stored.
    const std::string folder = std::string(run.Home().fn_str()) + "/$VELMORA_UNEXPANDED/VelmoraZOZ";
    const std::map<std::string, std::string> stored = {
        {"ServerHost", server.HttpsHost()},
        {"CACertificateFile", server.CaFile()},
        {"DownloadFolder", folder},
        {"AccountHost", "${VELMORA_UNEXPANDED}.example"},
    };
    run.WriteSettings(stored);
    OpenCounter opens(wxFileName(run.ConfigFile()).GetPath(), "VelmoraZOZ.conf");
    ASSERT_TRUE(opens.Watching());

    ASSERT_TRUE(run.Start({}));
    const wxString log = wxString::FromUTF8(folder) + "/QORVA.log";
    EXPECT_TRUE(RunUntil([&] { return ReadFile(log).find("Received XML:\n") != std::string::npos; }, 20000))
        << "no log in the folder as stored; in the expanded one: "
        << ReadFile(run.Home() + "/expanded/VelmoraZOZ/QORVA.log");
    EXPECT_FALSE(wxDirExists(run.Home() + "/expanded"));
    EXPECT_EQ(opens.Count(), 1);
    const std::string config = ReadFile(run.ConfigFile());
    for (const auto& kv : stored)
        EXPECT_NE(config.find(kv.first + "=" + kv.second + "\n"), std::string::npos) << kv.first << " in\n" << config;
    EXPECT_TRUE(run.Running());
}

} // namespace
