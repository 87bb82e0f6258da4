// The download-folder clean-up: keep list from the application and the real items on
// the pages, the walk (links not followed), the two confirmations and the deletion.
#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/tokenzr.h>

#include <fstream>
#include <memory>
#include <unistd.h>

#include "tests/gui/FolderTestSupport.h"
#include "tests/guimain/TestApp.h"
#include "tests/support/StandIn.h"
#include "ui/prefs/Cleanup.h"
#include "ui/prefs/QORVA_Prefs.h"
#include "ui/prefs/wxFindFilesToDelete.h"

using namespace foldertest;

namespace {

// The first confirmation's wording, compared character for character with the recorded message, so
// any change to the prompt must be made here as well.
const char* const FirstText = "This action will delete all files in the download folder except for downloads "
                              "currently in progress from this session. This action cannot be undone.";

// Each test gets its own download folder under a temporary directory, with the log file already
// written there, while the hook records every message box; TearDown puts the previous folder back
// and destroys the main window, so no test leaves pages or a redirected log behind.
class CleanupTest : public testing::Test
{
protected:
    // Runs once before any SetUp, so every folder path built from AppName below uses the same
    // application name.
    static void SetUpTestSuite() { wxTheApp->SetAppName(AppName); }

    void SetUp() override
    {
        GetTestApp().ResetForTest();
        // Kept so TearDown can switch back; otherwise later tests would log into a temporary
        // directory that no longer exists.
        original = wxGetApp().GetDownloadFolder();
        folder = temp / "dl/" + AppName;
        wxGetApp().SetDownloadFolder(folder, false);
        // The log file exists only once a record reaches it; the tests below count on it as a file
        // in use, for example the folder holding only QORVA.log after a full clean-up.
        wxLogMessage("log opened\n"); // so that the log file exists
        ASSERT_TRUE(FileExists(folder + "/QORVA.log"));
    }

    void TearDown() override
    {
        DestroyMainWindow();
        wxGetApp().SetDownloadFolder(original, false);
        GetTestApp().ResetForTest();
    }

    // The lines of the listing between the heading and the question.
    static std::vector<std::string> ListedLines(const wxString& text)
    {
        std::vector<std::string> lines;
        wxString body = text;
        EXPECT_TRUE(body.StartsWith("Files that will be deleted:\n\n", &body));
        EXPECT_TRUE(body.EndsWith("\nAre you sure?", &body));
        for (const wxString& line : wxStringTokenize(body, "\n", wxTOKEN_RET_EMPTY_ALL))
            if (!line.empty())
                lines.push_back(std::string(line.utf8_str()));
        return lines;
    }

    // The download folder lives in temp; outside is a separate tree that links point into, so a
    // test can show that link targets survive.
    TempDir temp;
    TempDir outside;
    wxString original;
    wxString folder;
    // With no queued answers both confirmations go ahead, as the tests that delete files without
    // QueueAnswers show.
    RecordingDialogHook hook;
};

TEST_F(CleanupTest, NothingToDeleteShowsNothingAfterTheFirstConfirmation)
{
    // The folder holds only the log, which is in use, so the walk finds nothing and the listing
    // box never appears.
    const int deleted = CleanupDownloadFolder();
    EXPECT_EQ(deleted, 0);
    ASSERT_EQ(hook.records.size(), 1u);
    EXPECT_EQ(hook.records[0].caption, "Cleanup");
    EXPECT_EQ(hook.records[0].message, FirstText);
    EXPECT_TRUE(hook.records[0].style & wxICON_WARNING);
    EXPECT_TRUE(hook.records[0].style & wxOK);
    EXPECT_TRUE(hook.records[0].style & wxCANCEL);
    EXPECT_TRUE(FileExists(folder + "/QORVA.log"));
}

TEST_F(CleanupTest, OlderVersionsSubFoldersHiddenFilesAndLinksGoKeptFilesAndFoldersStay)
{
    StandIn server;
    ASSERT_TRUE(server.Running()) << server.Error();
    const std::string alpha = StandIn::Content(300000, 1);
    const std::string beta = StandIn::Content(50000, 2);
    const std::string gamma = StandIn::Content(3000000, 3);
    server.AddFile("release/alpha.exe", alpha);
    server.AddFile("beta/beta.zip", beta);
    server.AddFile("release/gamma.exe", gamma);
    // The throttle keeps gamma slow enough to be paused part way, leaving a real partial download
    // on disk.
    server.SetFaults("release/gamma.exe", "throttle=40000\n");

    // Alpha: an installed copy of this version; Epsilon: a partial download; Beta: complete.
    ASSERT_TRUE(WriteFile(folder + "/release/epsilon.exe.download", alpha.substr(0, 100000)));
    ASSERT_TRUE(WriteFile(folder + "/release/epsilon.exe.version", "5.0\n"));
    ASSERT_TRUE(WriteFile(folder + "/release/alpha.exe", alpha));
    ASSERT_TRUE(WriteFile(folder + "/release/alpha.exe.version", "2.0\n"));
    // The installed copy named after the current version stays; the one for 1.0 further down is
    // meant to go.
    ASSERT_TRUE(WriteFile(folder + "/release/installed/alpha (2.0).exe", "installed earlier"));
    ASSERT_TRUE(WriteFile(folder + "/beta/tools/beta.zip", beta));
    ASSERT_TRUE(WriteFile(folder + "/beta/tools/beta.zip.version", "1.0\n"));

    RecordingMain* frame = MakeMainWindow();
    QORVA_Download* a = AddItem(frame, "release",
                                Entry("Alpha", "2.0", server.FileUrl("release/alpha.exe"), "alpha.exe", Md5Hex(alpha)));
    QORVA_Download* b = AddItem(frame, "beta",
                                Entry("Beta", "1.0", server.FileUrl("beta/beta.zip"), "tools/beta.zip", Md5Hex(beta)));
    QORVA_Download* g = AddItem(frame, "release",
                                Entry("Gamma", "3.0", server.FileUrl("release/gamma.exe"), "gamma.exe", Md5Hex(gamma)));
    // Port 1 on loopback refuses at once, so Delta is Unavailable; the kept list still expects its
    // .version file, which this test never writes.
    QORVA_Download* d = AddItem(frame, "release", Entry("Delta", "4.0", "http://127.0.0.1:1/delta.exe", "delta.exe"));
    QORVA_Download* e = AddItem(
        frame, "release", Entry("Epsilon", "5.0", server.FileUrl("release/alpha.exe"), "epsilon.exe", Md5Hex(alpha)));
    ASSERT_TRUE(a && b && g && d && e);
    ShowItems(frame);
    ASSERT_TRUE(WaitForStatus(a, Installed)) << a->GetStatus() << " " << a->GetSizeText();
    ASSERT_TRUE(WaitForStatus(e, Available)) << e->GetStatus() << " " << e->GetSizeText();
    ASSERT_TRUE(WaitForStatus(b, Downloaded)) << b->GetStatus() << " " << b->GetSizeText();
    ASSERT_TRUE(WaitForStatus(g, Available)) << g->GetStatus() << " " << g->GetSizeText();
    EXPECT_EQ(d->GetStatus(), Unavailable);
    // Queue is used instead of starting the download directly, to follow the same path the
    // Download All button uses.
    g->Queue(); // as Download All does
    ASSERT_TRUE(RunUntil([g] { return g->GetStatus() == Downloading && g->GetDone() > 0; }));
    g->Pause();
    ASSERT_TRUE(WaitForStatus(g, Paused));
    // Waiting until nothing in this process has the partial file open keeps the file stable for
    // the listing and the final comparison.
    ASSERT_TRUE(RunUntil([g] { return FileExists(g->GetPartialPath()) && !OpenInThisProcess(g->GetPartialPath()); }));

    // Files no listed item names.
    const std::vector<std::string> doomed = {
        "release/installed/alpha (1.0).exe", // an earlier version
        "release/old.exe",
        "release/sub/dir/x.bin",             // deeper in a sub-folder
        ".hidden",                           // hidden
        "release/.hid/y",                    // in a hidden folder
        "link-to-outside",                   // a link to a folder outside
        "link-to-file",                      // a link to a file outside
    };
    for (const std::string& rel : doomed) {
        // Entries starting with "link" are made with symlink below instead of written as files.
        if (rel.rfind("link", 0) != 0) {
            ASSERT_TRUE(WriteFile(folder + "/" + rel, "old " + rel));
        }
    }
    ASSERT_TRUE(WriteFile(outside / "keep/me.txt", "outside"));
    ASSERT_EQ(symlink((outside / "keep").fn_str(), (folder + "/link-to-outside").fn_str()), 0);
    ASSERT_EQ(symlink((outside / "keep/me.txt").fn_str(), (folder + "/link-to-file").fn_str()), 0);
    // Paths that differ from files in use only in letter case stay.
    ASSERT_TRUE(WriteFile(folder + "/release/ALPHA.EXE.DOWNLOAD", "case"));
    ASSERT_TRUE(WriteFile(folder + "/qorva.LOG", "case"));

    // kept is everything now below the folder minus the doomed names; the list that follows checks
    // that the files in use really exist, so the final equality cannot pass because one of them is
    // missing.
    std::set<std::string> kept = FilesBelow(folder);
    for (const std::string& rel : doomed)
        kept.erase(rel);
    for (const char* must : {"QORVA.log", "release/alpha.exe", "release/alpha.exe.version",
                             "release/epsilon.exe.download", "release/epsilon.exe.version",
                             "release/installed/alpha (2.0).exe", "beta/tools/beta.zip", "beta/tools/beta.zip.version",
                             "release/gamma.exe.download", "release/gamma.exe.version", "release/delta.exe.version",
                             "release/ALPHA.EXE.DOWNLOAD", "qorva.LOG"})
        EXPECT_EQ(kept.count(must), 1u) << must;

    // Through the dialog's Cleanup button; the dialog's values are not touched.
    QORVA_Prefs* prefs = new QORVA_Prefs(frame, "Preferences");
    // A value set before the click and read after it shows the clean-up leaves the dialog's fields
    // as they were.
    prefs->GetKeepSpinner()->SetValue(7);
    wxCommandEvent click(wxEVT_BUTTON, prefs->GetCleanupButton()->GetId());
    click.SetEventObject(prefs->GetCleanupButton());
    prefs->GetCleanupButton()->ProcessWindowEvent(click);
    EXPECT_EQ(prefs->GetKeepSpinner()->GetValue(), 7);
    prefs->Destroy();

    // Record 0 is the "Cleanup" confirmation and record 1 the listing.
    ASSERT_EQ(hook.records.size(), 2u);
    EXPECT_EQ(hook.records[1].caption, "File Deletion");
    EXPECT_TRUE(hook.records[1].style & wxICON_WARNING);
    EXPECT_TRUE(hook.records[1].style & wxOK);
    EXPECT_TRUE(hook.records[1].style & wxCANCEL);
    std::vector<std::string> listed = ListedLines(hook.records[1].message);
    std::set<std::string> listedSet;
    // Each listed line is a tab followed by the path relative to the download folder; a link is
    // listed under its own name.
    for (const std::string& line : listed) {
        ASSERT_EQ(line[0], '\t') << line;
        listedSet.insert(line.substr(1));
    }
    EXPECT_EQ(listed.size(), doomed.size());
    EXPECT_EQ(listedSet, std::set<std::string>(doomed.begin(), doomed.end()));

    // Exact equality shows every doomed entry went and nothing else was removed.
    EXPECT_EQ(FilesBelow(folder), kept);
    for (const char* dir : {"release/sub/dir", "release/.hid", "release/installed", "beta/tools"})
        EXPECT_TRUE(wxDirExists(folder + "/" + dir)) << dir; // folders are never removed
    EXPECT_EQ(ReadFile(outside / "keep/me.txt"), "outside"); // the link's target is untouched
    EXPECT_TRUE(wxDirExists(outside / "keep"));
    // The items go on as before.
    EXPECT_TRUE(ReadFile(folder + "/release/epsilon.exe.download") == alpha.substr(0, 100000));
    EXPECT_EQ(ReadFile(folder + "/release/installed/alpha (2.0).exe"), "installed earlier");
    EXPECT_TRUE(ReadFile(folder + "/beta/tools/beta.zip") == beta);
}

// This test looks at the walk on its own and then at the clean-up that follows.
TEST_F(CleanupTest, ALinkToAFolderOutsideIsNotFollowed)
{
    ASSERT_TRUE(WriteFile(outside / "tree/a.txt", "a"));
    ASSERT_TRUE(WriteFile(outside / "tree/deeper/b.txt", "b"));
    ASSERT_EQ(symlink((outside / "tree").fn_str(), (folder + "/tree").fn_str()), 0);
    ASSERT_EQ(symlink((outside / "nowhere").fn_str(), (folder + "/dangling").fn_str()), 0);

    wxArrayString keep;
    wxGetApp().CollectFilesInUse(keep);
    const wxArrayString found = FindFilesToDelete(folder, keep);
    std::set<wxString> foundSet(found.begin(), found.end());
    // The walk reports each link itself, whether it leads to a folder or to nothing, and never the
    // files inside the linked tree.
    EXPECT_EQ(foundSet, (std::set<wxString>{folder + "/tree", folder + "/dangling"}));

    CleanupDownloadFolder();
    ASSERT_EQ(hook.records.size(), 2u);
    EXPECT_FALSE(FileExists(folder + "/tree"));
    EXPECT_FALSE(FileExists(folder + "/dangling"));
    EXPECT_EQ(ReadFile(outside / "tree/a.txt"), "a");
    EXPECT_EQ(ReadFile(outside / "tree/deeper/b.txt"), "b");
}

TEST_F(CleanupTest, TenThousandAndOneFiles)
{
    const int count = 10001;
    // The sub-folder is made first so that each ofstream can create its file inside it.
    wxFileName::Mkdir(folder + "/bulk", 0777, wxPATH_MKDIR_FULL);
    for (int i = 0; i < count; ++i) {
        std::ofstream out(std::string((folder + wxString::Format("/bulk/f%05d", i)).fn_str()));
        out << i;
    }
    // All 10001 files are deleted although the listing names only 10000 of them.
    EXPECT_EQ(CleanupDownloadFolder(), count);
    ASSERT_EQ(hook.records.size(), 2u);
    const wxString text = hook.records[1].message;
    const std::vector<std::string> lines = ListedLines(text);
    // 10001 files give one line more than the 10000-name limit, and that line is the summary in
    // place of the last name.
    ASSERT_EQ(lines.size(), 10001u); // 10000 names and the summary line
    for (size_t i = 0; i < 10000; ++i)
        ASSERT_EQ(lines[i].rfind("\tbulk/f", 0), 0u) << i << ": " << lines[i];
    EXPECT_EQ(lines[10000], "\t (more files) . . . ");
    EXPECT_TRUE(text.EndsWith("\t (more files) . . . \n\nAre you sure?"));
    EXPECT_EQ(FilesBelow(folder), (std::set<std::string>{"QORVA.log"}));
    // The folder stays even though every file in it went.
    EXPECT_TRUE(wxDirExists(folder + "/bulk"));
}

TEST_F(CleanupTest, ExactlyTenThousandFilesNeedNoSummaryLine)
{
    // The listing is built from names alone, so these paths need not exist.
    wxArrayString many;
    for (int i = 0; i < 10000; ++i)
        many.Add(folder + wxString::Format("/f%d", i));
    const wxString text = BuildCleanupListing(many, folder);
    // Exactly 10000 names fit, so there is no summary line.
    EXPECT_EQ(ListedLines(text).size(), 10000u);
    EXPECT_EQ(text.Find("(more files)"), wxNOT_FOUND);
    // A folder given with its separator gives the same relative names.
    EXPECT_EQ(BuildCleanupListing(many, folder + "/"), text);
}

TEST_F(CleanupTest, CancelInTheFirstBoxDeletesNothing)
{
    ASSERT_TRUE(WriteFile(folder + "/stale.bin", "x"));
    // Refusing the first box stops before the walk, so the listing box never appears.
    hook.QueueAnswers({wxID_CANCEL});
    EXPECT_EQ(CleanupDownloadFolder(), 0);
    EXPECT_EQ(hook.records.size(), 1u);
    EXPECT_TRUE(FileExists(folder + "/stale.bin"));
}

TEST_F(CleanupTest, CancelInTheSecondBoxDeletesNothing)
{
    ASSERT_TRUE(WriteFile(folder + "/stale.bin", "x"));
    ASSERT_TRUE(WriteFile(folder + "/sub/stale2.bin", "y"));
    hook.QueueAnswers({wxID_OK, wxID_CANCEL});
    EXPECT_EQ(CleanupDownloadFolder(), 0);
    ASSERT_EQ(hook.records.size(), 2u);
    // Two lines, stale.bin and sub/stale2.bin; the log is in use and is not listed.
    EXPECT_EQ(ListedLines(hook.records[1].message).size(), 2u);
    EXPECT_TRUE(FileExists(folder + "/stale.bin"));
    EXPECT_TRUE(FileExists(folder + "/sub/stale2.bin"));
}

TEST_F(CleanupTest, AFileThatCannotBeDeletedStaysSilentlyAndTheOthersGo)
{
    ASSERT_TRUE(WriteFile(folder + "/a.bin", "a"));
    ASSERT_TRUE(WriteFile(folder + "/b.bin", "b"));
    ASSERT_TRUE(WriteFile(folder + "/c.bin", "c"));
    // Between the listing and the deletion b.bin turns into a folder with content, which no
    // file removal can take away (this works for root too, unlike permission bits).
    hook.onDialog = [this](wxDialog*) {
        if (hook.records.size() == 2) {
            wxRemoveFile(folder + "/b.bin");
            WriteFile(folder + "/b.bin/inside", "i");
        }
    };
    // The count is of files actually removed: three were listed, two went.
    EXPECT_EQ(CleanupDownloadFolder(), 2);
    EXPECT_EQ(hook.records.size(), 2u); // no message about the failure
    EXPECT_FALSE(FileExists(folder + "/a.bin"));
    EXPECT_FALSE(FileExists(folder + "/c.bin"));
    EXPECT_EQ(ReadFile(folder + "/b.bin/inside"), "i");
}

TEST_F(CleanupTest, AFolderThatCannotBeOpenedIsSkipped)
{
    // The walker's own answer, whoever runs the test.
    wxArrayString keep, out;
    // A finder built directly with an empty keep list.
    wxFindFilesToDelete finder(keep, out);
    // An unreadable folder is skipped without stopping the walk, and the walk descends into each
    // sub-folder.
    EXPECT_EQ(finder.OnOpenError(folder + "/x"), wxDIR_IGNORE);
    EXPECT_EQ(finder.OnDir(folder + "/x"), wxDIR_CONTINUE);
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: permission bits cannot make a folder unreadable";
    ASSERT_TRUE(WriteFile(folder + "/locked/secret.bin", "s"));
    ASSERT_TRUE(WriteFile(folder + "/open.bin", "o"));
    // Mode 0 makes the folder unreadable, so only open.bin is deleted and the log stays as a file
    // in use.
    ASSERT_EQ(chmod((folder + "/locked").fn_str(), 0), 0);
    EXPECT_EQ(CleanupDownloadFolder(), 1);
    // The permissions are restored before the checks so the file can be read and the temporary
    // directory can remove it.
    chmod((folder + "/locked").fn_str(), 0755);
    EXPECT_TRUE(FileExists(folder + "/locked/secret.bin"));
    EXPECT_FALSE(FileExists(folder + "/open.bin"));
}

TEST_F(CleanupTest, KeepListComparesWholePathsIgnoringCase)
{
    wxArrayString keep;
    // This keep entry differs from release/setup.exe only in letter case, so that file is kept;
    // setup.exe.old and Setup.EX differ by more and are found, and so is QORVA.log, since this
    // hand-made list does not hold it.
    keep.Add(folder + "/Release/Setup.EXE");
    ASSERT_TRUE(WriteFile(folder + "/release/setup.exe", "1"));
    ASSERT_TRUE(WriteFile(folder + "/release/setup.exe.old", "2"));
    ASSERT_TRUE(WriteFile(folder + "/Release/Setup.EX", "3"));
    const wxArrayString found = FindFilesToDelete(folder, keep);
    std::set<wxString> foundSet(found.begin(), found.end());
    EXPECT_EQ(foundSet, (std::set<wxString>{folder + "/QORVA.log", folder + "/release/setup.exe.old",
                                            folder + "/Release/Setup.EX"}));
}

} // namespace
