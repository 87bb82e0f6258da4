// scripts/demo without a display, with small demo content and the binaries of this build: it
// downloads the release channel in batch mode, prints each file as verified against the list,
// and saves a screenshot in which the window shows.
#include <gtest/gtest.h>
#include <wx/filename.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "tests/support/Harness.h"

namespace {

std::string Capture(const std::string& command, int* status)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        *status = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    *status = pclose(pipe);
    return out;
}

TEST(Demo, HeadlessRunVerifiesTheReleaseFilesAndTakesAScreenshot)
{
    TempDir dir;
    const std::string shot = std::string((dir / "window.png").fn_str());
    const std::string build = std::string(wxFileName(VELMORA_BINARY).GetPath().fn_str());
    const std::string command = "cd '" + std::string(VELMORA_SOURCE_DIR) +
                                "' && env -u DISPLAY DEMO_SMALL=1 DEMO_SKIP_BUILD=1 BUILD_DIR='" + build +
                                "' DEMO_SCREENSHOT='" + shot + "' TMPDIR='" + std::string(dir.Path().fn_str()) +
                                "' timeout 600 scripts/demo 2>&1";
    int status = 0;
    const std::string out = Capture(command, &status);
    ASSERT_EQ(status, 0) << out;

    // The three release files for Windows (one of them for both platforms), each verified.
    for (const char* file : {"release/studio/studio-setup.exe", "release/runtime/runtime-setup.exe",
                             "release/fonts-setup.exe"})
        EXPECT_TRUE(std::regex_search(out, std::regex(std::string(file) + R"( +\d+  [0-9a-f]{32}  OK\n)")))
            << file << "\n" << out;
    EXPECT_EQ(out.find("MISMATCH"), std::string::npos) << out;
    EXPECT_EQ(out.find(".dmg"), std::string::npos) << out;
    EXPECT_NE(out.find("screenshot of the window: " + shot + "\n"), std::string::npos) << out;

    // A PNG the size of a window, with more than a handful of colours: the window was drawn.
    ASSERT_EQ(ReadFile(shot).compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    const std::string size = Capture("identify -format '%w %h %k' '" + shot + "'", &status);
    ASSERT_EQ(status, 0) << size;
    int width = 0, height = 0, colours = 0;
    ASSERT_EQ(sscanf(size.c_str(), "%d %d %d", &width, &height, &colours), 3) << size;
    EXPECT_GE(width, 320);
    EXPECT_GE(height, 150);
    EXPECT_GT(colours, 16);

    // The temporary folder of the demo is gone with its server.
    EXPECT_EQ(Capture("ls '" + std::string(dir.Path().fn_str()) + "'", &status), "window.png\n");
}

} // namespace
