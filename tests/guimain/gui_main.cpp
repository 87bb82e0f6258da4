// main() of the in-process GUI tests: a real application object and toolkit under the display
// given by the test command (Xvfb), with HOME and the settings folder moved to a temporary folder.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/QORVA_App.h"
#include "app/Settings.h"
#include "tests/guimain/TestApp.h"

namespace {
void PrintAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    fprintf(stderr, "wx assert %s:%d %s: %s %s\n", static_cast<const char*>(file.utf8_str()), line,
            static_cast<const char*>(func.utf8_str()), static_cast<const char*>(cond.utf8_str()),
            static_cast<const char*>(msg.utf8_str()));
}
} // namespace

TestEnvironment& TestEnv()
{
    static TestEnvironment env;
    return env;
}

bool TestApp::OnInit()
{
    Settings::UseStandardLayout();
    SetupTranslations();
    hostPlatform = PlatformWindows;
    platform = PlatformWindows;
    idle = true;
    SetDownloadFolder(TestEnv().home + "/Downloads/VelmoraZOZ", false);
    return true;
}

void TestApp::ResetForTest()
{
    stateTable.clear();
    RecountStates();
    tally = 0;
    batchMode = false;
    idle = true;
    channel = 0;
    platform = PlatformWindows;
    hostPlatform = PlatformWindows;
}

int main(int argc, char** argv)
{
    char tmpl[] = "/tmp/velmora-gui-XXXXXX";
    const char* home = mkdtemp(tmpl);
    if (!home)
        return 2;
    TestEnv().home = home;
    setenv("HOME", home, 1);
    setenv("XDG_CONFIG_HOME", (std::string(home) + "/.config").c_str(), 1);
    unsetenv("QORVA_OPTIONS");
    unsetenv("QORVA_LANGUAGE");
    // The system language decides the interface language: keep the tests in English whatever
    // the machine's locale is.
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("LANGUAGE");

    testing::InitGoogleTest(&argc, argv);
    curl_global_init(CURL_GLOBAL_ALL);
    wxSetAssertHandler(PrintAssert);
    wxLog::SetLogLevel(wxLOG_Info);

    wxApp::SetInstance(new TestApp);
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv)) {
        fprintf(stderr, "cannot start the toolkit (is DISPLAY set?)\n");
        return 2;
    }
    wxTheApp->CallOnInit();
    const int rc = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    curl_global_cleanup();
    const std::string cleanup = std::string("rm -rf '") + home + "'";
    if (system(cleanup.c_str()) != 0) {
    }
    return rc;
}
