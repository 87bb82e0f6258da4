// The item's own files on disk (partial, local, version and bad files): a symbolic link in their
// place is never written through or moved away, the version file is replaced and never
// rewritten in place, data that cannot be read are kept, and the bad-file line is written only
// when a bad file is made. Each case is a small disk fixture that earlier builds got wrong.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "tests/gui/TransferFixture.h"

namespace {

bool IsLink(const wxString& path)
{
    struct stat st;
    return lstat(path.fn_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool MakeLink(const wxString& target, const wxString& link)
{
    wxFileName::Mkdir(wxFileName(link).GetPath(), 0777, wxPATH_MKDIR_FULL);
    return symlink(target.fn_str(), link.fn_str()) == 0;
}

std::string ReadFd(int fd)
{
    std::string out;
    char buffer[256];
    ssize_t n;
    lseek(fd, 0, SEEK_SET);
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<size_t>(n));
    return out;
}

struct DiskContext;

struct DiskCase
{
    const char* label;
    std::function<void(DiskContext&)> prepare; // disk fixture, before the list is loaded
    bool queue;                                // the item is told to download (Download All)
    int settlesIn;                             // the status the item must end in
    const char* logged;                        // a text the log must hold, or nullptr
    std::function<void(DiskContext&)> check;
};

class OwnFilesTest : public TransferTest, public testing::WithParamInterface<DiskCase>
{
public:
    std::string LogText() { return Log(); }
    StandIn* Server() { return server; }
    using TransferTest::Folder;
    TempDir outsideDir;
};

// What a case sees: the test (server, folders, log) and the file of the case.
struct DiskContext
{
    OwnFilesTest& test;
    const ServedFile& file;
    wxString local, partial, version, outside;
    QORVA_Download* item = nullptr;
    int heldFd = -1; // a descriptor a case keeps open across the load
};

void PrintTo(const DiskCase& c, std::ostream* os) { *os << c.label; }

const std::string Outside(12000, 'o');

const DiskCase diskCases[] = {
    {"partialLinksToAFileOutside",
     [](DiskContext& c) {
         ASSERT_TRUE(WriteFile(c.outside, Outside));
         ASSERT_TRUE(WriteFile(c.version, "1.0\n"));
         ASSERT_TRUE(MakeLink(c.outside, c.partial));
     },
     true, DownloadError, "t.bin.download is a symbolic link",
     [](DiskContext& c) {
         EXPECT_TRUE(ReadFile(c.outside) == Outside) << "written through the link: " << FileSize(c.outside);
         EXPECT_TRUE(IsLink(c.partial));
         EXPECT_FALSE(FileExists(c.local.BeforeLast('.') + ".bin.bad"));
     }},
    {"partialIsADanglingLink",
     [](DiskContext& c) { ASSERT_TRUE(MakeLink(c.outside, c.partial)); }, true, DownloadError,
     "t.bin.download is a symbolic link",
     [](DiskContext& c) {
         EXPECT_FALSE(FileExists(c.outside)) << "created through the link";
         EXPECT_TRUE(IsLink(c.partial));
     }},
    {"localLinksToAFileOutside",
     [](DiskContext& c) {
         ASSERT_TRUE(WriteFile(c.outside, std::string(c.file.size, 'x')));
         ASSERT_TRUE(WriteFile(c.version, "1.0\n"));
         ASSERT_TRUE(MakeLink(c.outside, c.local));
     },
     false, DownloadError, "t.bin is a symbolic link",
     [](DiskContext& c) {
         EXPECT_TRUE(IsLink(c.local)) << "the link was moved away";
         EXPECT_FALSE(FileExists(c.local.BeforeLast('.') + ".bad"));
         EXPECT_EQ(FileSize(c.outside), static_cast<long long>(c.file.size));
     }},
    {"versionLinksToAFileOutside",
     [](DiskContext& c) {
         ASSERT_TRUE(WriteFile(c.outside, "precious"));
         ASSERT_TRUE(WriteFile(c.partial, c.file.Content().substr(0, 1000)));
         ASSERT_TRUE(MakeLink(c.outside, c.version));
     },
     false, DownloadError, "t.bin.version is a symbolic link",
     [](DiskContext& c) {
         EXPECT_EQ(ReadFile(c.outside), "precious");
         EXPECT_TRUE(IsLink(c.version));
         EXPECT_EQ(FileSize(c.partial), 1000);
     }},
    {"versionFileIsReplacedNotRewrittenInPlace",
     [](DiskContext& c) {
         ASSERT_TRUE(WriteFile(c.local, "old version's file"));
         ASSERT_TRUE(WriteFile(c.version, "0.9\n"));
         c.heldFd = open(c.version.fn_str(), O_RDONLY);
         ASSERT_GE(c.heldFd, 0);
     },
     false, Available, nullptr,
     [](DiskContext& c) {
         // The old file was never truncated: a crash in between could not have left it empty.
         EXPECT_EQ(ReadFd(c.heldFd), "0.9\n");
         EXPECT_EQ(ReadFile(c.version), "1.0\n");
         EXPECT_EQ(ReadFile(c.test.Folder() + "/release/installed/" + wxString(c.file.name) + " (0.9).bin"),
                   "old version's file");
     }},
    {"unreadableDataAreKept",
     [](DiskContext& c) {
         // A complete partial file that cannot become the local file (a folder holds its name):
         // the verification reads the local name and fails every time.
         ASSERT_TRUE(WriteFile(c.partial, c.file.Content()));
         ASSERT_TRUE(WriteFile(c.version, "1.0\n"));
         ASSERT_TRUE(WriteFile(c.local + "/occupied", "x"));
     },
     false, DownloadError, "(Is a directory): the download stops and the file is kept",
     [](DiskContext& c) {
         EXPECT_TRUE(ReadFile(c.partial) == c.file.Content()) << "size now " << FileSize(c.partial);
         EXPECT_NE(c.test.LogText().find("Cannot read " + std::string(c.local.utf8_str()) + " (Is a directory)"),
                   std::string::npos)
             << c.test.LogText();
     }},
    {"noBadFileLineWithoutABadFile",
     [](DiskContext& c) {
         // The server ignores the range: the partial file ends longer than the file.
         c.test.Server()->SetFaults(c.file.Rel(), "fault=ignorerange\n");
         ASSERT_TRUE(WriteFile(c.partial, c.file.Content().substr(0, 1000)));
         ASSERT_TRUE(WriteFile(c.version, "1.0\n"));
     },
     true, DownloadError, "MD5 checksum",
     [](DiskContext& c) {
         EXPECT_EQ(c.test.LogText().find("Saving bad file"), std::string::npos) << c.test.LogText();
         EXPECT_FALSE(FileExists(c.local.BeforeLast('.') + ".bad"));
         EXPECT_FALSE(FileExists(c.partial.BeforeLast('.') + ".bad"));
     }},
};

TEST_P(OwnFilesTest, DiskFixture)
{
    const DiskCase& c = GetParam();
    const ServedFile f{"t", 300000, 5};
    Serve({f});
    DiskContext ctx{*this, f, LocalPath(f), PartialPath(f), LocalPath(f) + ".version", outsideDir / "target"};
    wxFileName::Mkdir(Folder() + "/release", 0777, wxPATH_MKDIR_FULL);
    c.prepare(ctx);
    if (HasFatalFailure())
        return;
    Load();
    ctx.item = Item(f.name);
    ASSERT_NE(ctx.item, nullptr);
    if (c.queue)
        ctx.item->Queue();
    EXPECT_TRUE(RunUntil([&] { return ctx.item->GetStatus() == c.settlesIn; }, 30000))
        << "status " << ctx.item->GetStatus();
    CloseFrame(); // every worker has ended: nothing changes the disk any more
    if (c.logged) {
        EXPECT_NE(LogText().find(c.logged), std::string::npos) << LogText();
    }
    c.check(ctx);
    if (ctx.heldFd >= 0)
        close(ctx.heldFd);
}

INSTANTIATE_TEST_SUITE_P(Disk, OwnFilesTest, testing::ValuesIn(diskCases),
                         [](const testing::TestParamInfo<DiskCase>& info) { return std::string(info.param.label); });

} // namespace
