// Size texts, list-path splitting and the names of installed copies, without a display.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "download/FormatSize.h"
#include "download/Naming.h"

namespace {

// Converts to UTF-8 so gtest compares and prints plain std::string values.
std::string S(const wxString& s) { return std::string(s.utf8_str()); }

// Does the same for a whole array and keeps element order, so the directory lists compare as
// vectors.
std::vector<std::string> V(const wxArrayString& a)
{
    std::vector<std::string> out;
    for (const wxString& s : a)
        out.push_back(S(s));
    return out;
}

TEST(FormatSize, Table)
{
    struct Case
    {
        int64_t bytes;
        const char* text;
    };
    // Anything at or below zero prints "0". An exact multiple of a unit prints without decimals
    // (1024 gives "1 KiB"), and anything else prints two decimals (1536 / 1024 = 1.5 gives "1.50
    // KiB"). 1048575 is one byte short of 1 MiB, so it stays in KiB as "1024.00".
    const Case cases[] = {
        {std::numeric_limits<int64_t>::min(), "0"},
        {-1, "0"},
        {0, "0"},
        {1, "1 B"},
        {1000, "1000 B"},
        {1023, "1023 B"},
        {1024, "1 KiB"},
        {1536, "1.50 KiB"},
        {1048575, "1024.00 KiB"},
        {1048576, "1 MiB"},
        {123456789, "117.74 MiB"},
        // The quotient is rounded to single precision before printing: 16.015... prints 16.01.
        {16792945, "16.01 MiB"},
        {int64_t(3) << 29, "1.50 GiB"},
        {int64_t(5) << 40, "5 TiB"},
        {int64_t(1) << 50, "1 PiB"},
        {int64_t(1) << 60, "1 EiB"},
        {std::numeric_limits<int64_t>::max(), "8.00 EiB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(FormatSize(c.bytes)), c.text) << c.bytes;
}

TEST(SplitCataloguePath, Table)
{
    struct Case
    {
        const char* path;
        char sep;
        std::vector<std::string> dirs;
        const char* name;
        const char* ext;
        bool hasExt;
    };
    // The extension is the text after the last dot. A name that is only a leading dot has none
    // (".hidden"). A trailing dot gives hasExt true with an empty extension, which tells "x."
    // apart from "noext". The sep argument decides what is split on, so the same backslash path
    // loses its ".." components only with '\\'.
    const Case cases[] = {
        {"tools/x/setup.exe", '/', {"tools", "x"}, "setup", "exe", true},
        {"setup.exe", '/', {}, "setup", "exe", true},
        {"noext", '/', {}, "noext", "", false},
        {"a/archive.tar.gz", '/', {"a"}, "archive.tar", "gz", true},
        {".hidden", '/', {}, ".hidden", "", false},
        {"x.", '/', {}, "x", "", true},
        // Components that would climb out of the channel folder, or name nothing, are dropped.
        {"../../x.exe", '/', {}, "x", "exe", true},
        {"/etc/passwd", '/', {"etc"}, "passwd", "", false},
        {"a//b/./../c.exe", '/', {"a", "b"}, "c", "exe", true},
        // '/' is the only separator of a list path whatever the host: backslashes stay in the name.
        {"a\\..\\..\\b.exe", '/', {}, "a\\..\\..\\b", "exe", true},
        {"a\\..\\b.exe", '\\', {"a"}, "b", "exe", true},
    };
    for (const Case& c : cases) {
        const CataloguePath p = SplitCataloguePath(c.path, c.sep);
        EXPECT_EQ(V(p.dirs), c.dirs) << c.path;
        EXPECT_EQ(S(p.name), c.name) << c.path;
        EXPECT_EQ(S(p.ext), c.ext) << c.path;
        EXPECT_EQ(p.hasExt, c.hasExt) << c.path;
    }
}

TEST(LastComponentNamesNoFile, EmptyDotAndDotDotNameNothing)
{
    // A path names no file when it is empty, ends in a separator, or ends in "." or "..". Names
    // that merely start with dots, such as "..x" or ".x", are real file names.
    for (const char* path : {"", ".", "..", "dir/", "dir/.", "dir/..", "a/b//"})
        EXPECT_TRUE(LastComponentNamesNoFile(path)) << path;
    for (const char* path : {"a", "dir/setup.exe", "../x", "dir/..x", "dir/.x"})
        EXPECT_FALSE(LastComponentNamesNoFile(path)) << path;
}

TEST(InstalledEntryName, VersionCannotLeaveTheFolder)
{
    struct Case
    {
        const char* version;
        const char* safe;
    };
    // Every '/' and '\\' becomes '_'. A bare ".." is kept, because inside "setup (..).exe" it is
    // no path component.
    const Case cases[] = {
        {"2.1", "2.1"},
        {"../../evil", ".._.._evil"},
        {"..\\..\\evil", ".._.._evil"},
        {"1/2\\3", "1_2_3"},
        {"..", ".."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(S(SafeVersionText(c.version)), c.safe) << c.version;
        const wxString entry = InstalledEntryName("setup", c.version, "exe", true);
        EXPECT_EQ(S(entry), std::string("setup (") + c.safe + ").exe");
        // Whatever the version, the built entry name must hold no separator at all.
        EXPECT_EQ(entry.find_first_of("/\\"), wxString::npos) << c.version;
    }
    // With hasExt false, no dot or extension is appended after the closing parenthesis.
    EXPECT_EQ(S(InstalledEntryName("readme", "1.0", "", false)), "readme (1.0)");
}

TEST(IsOwnInstalledEntry, OnlyThisItemsVersionedEntries)
{
    struct Case
    {
        const char* entry;
        const char* name;
        const char* ext;
        bool hasExt;
        bool own;
    };
    // An entry counts as own only when it is the item's name, then " (", a version, ")", and then
    // "." plus the extension if there is one, compared without regard to case. Longer names,
    // another extension, trailing text or a missing version part all fail.
    const Case cases[] = {
        {"setup (2.0).exe", "setup", "exe", true, true},
        {"SETUP (2.0).EXE", "setup", "exe", true, true},
        {"setup ().exe", "setup", "exe", true, true},
        {"setup (2.0) (3).exe", "setup", "exe", true, true},
        // Other items' entries that merely begin with the same text are not ours.
        {"setup-helper (1.0).exe", "setup", "exe", true, false},
        {"setup2 (1.0).exe", "setup", "exe", true, false},
        {"setup.exe", "setup", "exe", true, false},
        {"setup (2.0).exe.bak", "setup", "exe", true, false},
        {"setup (2.0).msi", "setup", "exe", true, false},
        {"setup (2.0)", "setup", "exe", true, false},
        {"setup (", "setup", "", false, false},
        {"readme (1)", "readme", "", false, true},
        {"readme (1).txt", "readme", "", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsOwnInstalledEntry(c.entry, c.name, c.ext, c.hasExt), c.own) << c.entry;
}

TEST(CompareInstalledVersions, NumericPartsInOrder)
{
    struct Case
    {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"setup (2.9).exe", "setup (2.10).exe", -1},
        {"setup (2.10).exe", "setup (2.9).exe", 1},
        {"setup (1.0).exe", "setup (1.0).exe", 0},
        {"setup (1.0).exe", "setup (1.0.1).exe", -1},
        {"setup (10).exe", "setup (9.9).exe", 1},
        {"setup (1.2b).exe", "setup (1.3a).exe", -1},
        // The version is the text in the last parentheses.
        {"tool (x) (3).exe", "tool (x) (2).exe", 1},
    };
    // (r > 0) - (r < 0) maps any positive result to 1 and any negative one to -1, so only the sign
    // is checked. 2.9 against 2.10 compares 9 < 10 as numbers, not as text.
    for (const Case& c : cases) {
        const int r = CompareInstalledVersions(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

} // namespace
