// Moving the download folder: the question, the walk with copyDirTraverser, the status
// texts, the items' file names, and the faults mended here (links are moved as links; a new folder
// inside the old one is not chased).
#include <gtest/gtest.h>
#include <wx/log.h>

#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "app/Settings.h"
#include "tests/gui/FolderTestSupport.h"
#include "tests/guimain/TestApp.h"
#include "tests/support/StandIn.h"
#include "ui/main/copyDirTraverser.h"

using namespace foldertest;

namespace {

// The exact text the move question must carry; OKMovesEveryFileToTheSameRelativePath compares the
// first recorded message box against it.
const char* const Question = "Would you like to move the existing download data to the new folder?";

// Each test starts from a reset app whose download folder is temp/old/AppName, with
// "marker-before" already logged. TearDown puts back the folder, server host and CA file read in
// SetUp, because several tests change them app-wide.
class MoveFolderTest : public testing::Test
{
protected:
    // The folders built in SetUp end in AppName; AnotherLastComponentMeansNoQuestionAndNoMove
    // shows that a folder ending in another name is neither asked about nor moved, so the name
    // must be set before any test.
    static void SetUpTestSuite() { wxTheApp->SetAppName(AppName); }

    void SetUp() override
    {
        // Reset first, so the values saved below are the app's defaults and not what an earlier
        // test left.
        GetTestApp().ResetForTest();
        original = wxGetApp().GetDownloadFolder();
        originalHost = wxGetApp().GetServerHost();
        originalCa = wxGetApp().GetCACertificateFile();
        // The division binds before the plus, so this is (temp / "old/") + AppName, a path whose
        // last component is AppName.
        oldFolder = temp / "old/" + AppName;
        newFolder = temp / "new/" + AppName;
        // The second argument is false here, so no question is raised while the starting folder is
        // set.
        wxGetApp().SetDownloadFolder(oldFolder, false);
        // Written into the old folder's log before any move; it must later be found in the new
        // folder's log, ahead of "marker-after".
        wxLogMessage("marker-before\n");
    }

    void TearDown() override
    {
        // The window from MakeMainWindow goes first; then the app-wide values saved in SetUp are
        // restored and the app is reset again for the next test.
        DestroyMainWindow();
        wxGetApp().SetDownloadFolder(original, false);
        wxGetApp().SetServerHost(originalHost);
        wxGetApp().SetCACertificateFile(originalCa);
        GetTestApp().ResetForTest();
    }

    // A small tree below the old folder; returns relative path -> content (the log excluded).
    std::map<std::string, std::string> MakeTree(const wxString& root)
    {
        // Dot-named files and folders, a name with spaces and parentheses, and the three-level
        // beta/x/y all have to survive the walk.
        std::map<std::string, std::string> tree = {
            {"release/setup.exe", "setup 2.0"},
            {"release/installed/setup (1.0).exe", "setup 1.0"},
            {"beta/x/y/z.bin", "deep"},
            {".hidden", "hidden"},
            {"release/.hid/h", "in a hidden folder"},
            {"top.txt", "top"},
        };
        for (const auto& kv : tree)
            EXPECT_TRUE(WriteFile(root + "/" + wxString::FromUTF8(kv.first), kv.second));
        // A folder with no files reaches the new place only through its own creation step;
        // OKMovesEveryFileToTheSameRelativePath checks it.
        wxFileName::Mkdir(root + "/emptydir", 0777, wxPATH_MKDIR_FULL);
        return tree;
    }

    // The label reads "Download Location: " followed by the folder, as the tests compare it.
    wxString Location(RecordingMain* frame) { return frame->GetNotebook()->GetLocationLabel()->GetLabel(); }

    // The temp folder holds the old and new trees; "outside" holds link targets that must stay out
    // of the walk; the hook records message boxes and answers queued ones.
    TempDir temp;
    TempDir outside;
    wxString original, originalHost, originalCa;
    wxString oldFolder, newFolder;
    RecordingDialogHook hook;
};

// Checks the order rules of the status texts and returns the folders and files they name.
void CheckStatusSequence(const std::vector<wxString>& texts, std::set<wxString>& created, std::set<wxString>& copied)
{
    // At least the opening and the closing text must be there.
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts.front(), "Moving existing files.");
    EXPECT_EQ(texts.back(), "Finished moving files.");
    // Only the texts between the first and the last are checked here. Each copy text must be
    // followed by the same text plus "done.", and i steps over that pair.
    for (size_t i = 1; i + 1 < texts.size(); ++i) {
        wxString rest;
        if (texts[i].StartsWith("Creating new folder ", &rest)) {
            created.insert(rest);
        } else if (texts[i].StartsWith("Copying file ", &rest)) {
            ASSERT_TRUE(rest.EndsWith(" . . . ")) << texts[i];
            // The done text may not be the closing "Finished moving files." text.
            ASSERT_LT(i + 1, texts.size() - 1) << "no done text after " << texts[i];
            EXPECT_EQ(texts[i + 1], texts[i] + "done.");
            // Drops the 7 characters of " . . . ". For example, "Copying file /n/top.txt . . . "
            // leaves "/n/top.txt".
            copied.insert(rest.Left(rest.length() - 7));
            ++i;
        } else {
            ADD_FAILURE() << "unexpected status text " << texts[i];
        }
    }
}

// Neither the same path nor the same path with a trailing slash may ask, write status texts or
// touch files.
TEST_F(MoveFolderTest, TheSameFolderChangesNothing)
{
    const auto tree = MakeTree(oldFolder);
    RecordingMain* frame = MakeMainWindow();
    const auto before = FilesBelow(oldFolder);
    frame->ChangeDownloadFolder(oldFolder, true);
    frame->ChangeDownloadFolder(oldFolder + "/", true); // the same folder written differently
    wxGetApp().SetDownloadFolder(oldFolder, true);
    EXPECT_TRUE(hook.records.empty());
    EXPECT_TRUE(frame->texts.empty());
    EXPECT_EQ(FilesBelow(oldFolder), before);
    EXPECT_EQ(Location(frame), "Download Location: " + oldFolder);
}

TEST_F(MoveFolderTest, OKMovesEveryFileToTheSameRelativePath)
{
    const auto tree = MakeTree(oldFolder);
    // An existing target is overwritten.
    ASSERT_TRUE(WriteFile(newFolder + "/release/setup.exe", "an older copy in the new place"));
    const auto oldFolders = FoldersBelow(oldFolder);
    RecordingMain* frame = MakeMainWindow();
    // Window creation may already have produced texts; clearing them lets the sequence start with
    // "Moving existing files."
    frame->texts.clear();

    // One OK for the single question; hook.records must then hold exactly that one box.
    hook.QueueAnswers({wxID_OK});
    wxGetApp().SetDownloadFolder(newFolder, true);

    ASSERT_EQ(hook.records.size(), 1u);
    EXPECT_EQ(hook.records[0].caption, "Move existing files");
    EXPECT_EQ(hook.records[0].message, Question);
    EXPECT_TRUE(hook.records[0].style & wxOK);
    EXPECT_TRUE(hook.records[0].style & wxCANCEL);

    for (const auto& kv : tree) {
        EXPECT_EQ(ReadFile(newFolder + "/" + wxString::FromUTF8(kv.first)), kv.second) << kv.first;
        EXPECT_FALSE(FileExists(oldFolder + "/" + wxString::FromUTF8(kv.first))) << kv.first;
    }
    EXPECT_TRUE(wxDirExists(newFolder + "/emptydir"));
    // The old folders stay, emptied; only a log written during the move may be in the old root.
    EXPECT_EQ(FoldersBelow(oldFolder), oldFolders);
    for (const std::string& left : FilesBelow(oldFolder))
        EXPECT_EQ(left, "QORVA.log");

    std::set<wxString> created, copied;
    CheckStatusSequence(frame->texts, created, copied);
    std::set<wxString> expectCreated, expectCopied;
    for (const std::string& d : oldFolders)
        expectCreated.insert(newFolder + "/" + wxString::FromUTF8(d));
    for (const auto& kv : tree)
        expectCopied.insert(newFolder + "/" + wxString::FromUTF8(kv.first));
    // The log file is copied too, the only copied file that is not in the tree.
    expectCopied.insert(newFolder + "/QORVA.log");
    EXPECT_EQ(created, expectCreated);
    EXPECT_EQ(copied, expectCopied);
    // A folder is created before the files that go into it are moved.
    auto position = [&frame](const wxString& text) {
        return std::find(frame->texts.begin(), frame->texts.end(), text) - frame->texts.begin();
    };
    EXPECT_LT(position("Creating new folder " + newFolder + "/beta/x/y"),
              position("Copying file " + newFolder + "/beta/x/y/z.bin . . . "));

    // The log goes on in the new folder, after what was moved there.
    wxLogMessage("marker-after\n");
    const std::string log = ReadFile(newFolder + "/QORVA.log");
    ASSERT_NE(log.find("marker-before"), std::string::npos);
    ASSERT_NE(log.find("marker-after"), std::string::npos);
    EXPECT_LT(log.find("marker-before"), log.find("marker-after"));
    // The move's own records went to the log of the old folder, wherever that file was then.
    const std::string both = ReadFile(oldFolder + "/QORVA.log") + log;
    EXPECT_NE(both.find(std::string("wxFileName::Mkdir(") + (newFolder + "/beta/x/y").utf8_str().data() +
                        ", 0777, wxPATH_MKDIR_FULL)"),
              std::string::npos);
    EXPECT_NE(both.find(std::string("wxRenameFile(") + (oldFolder + "/top.txt").utf8_str().data() + ", " +
                        (newFolder + "/top.txt").utf8_str().data() + ")"),
              std::string::npos);

    EXPECT_EQ(wxGetApp().GetDownloadFolder(), newFolder);
    // The new folder is also stored under the "DownloadFolder" setting.
    EXPECT_EQ(Settings::ReadString("DownloadFolder", ""), newFolder);
    EXPECT_EQ(Location(frame), "Download Location: " + newFolder);
}

// Only a top-level file, and the new root is missing; the move has to create it before the copy.
TEST_F(MoveFolderTest, FilesAtTheTopMoveIntoANewFolderThatDoesNotExistYet)
{
    ASSERT_TRUE(WriteFile(oldFolder + "/top.txt", "top"));
    ASSERT_FALSE(wxDirExists(newFolder));
    MakeMainWindow();
    hook.QueueAnswers({wxID_OK});
    wxGetApp().SetDownloadFolder(newFolder, true);
    EXPECT_EQ(ReadFile(newFolder + "/top.txt"), "top");
    EXPECT_FALSE(FileExists(oldFolder + "/top.txt"));
}

TEST_F(MoveFolderTest, AnotherLastComponentMeansNoQuestionAndNoMove)
{
    // Old folders ending in "velmorazoz" or "Downloads", not in AppName. The target ends in
    // AppName, yet nothing is asked or moved; only the folder, the label and the item paths
    // change.
    for (const wxString& name : {wxString("velmorazoz"), wxString("Downloads")}) {
        const wxString from = temp / "other/" + name;
        wxGetApp().SetDownloadFolder(from, false);
        const auto tree = MakeTree(from);
        RecordingMain* frame = MakeMainWindow();
        frame->texts.clear();
        const wxString to = temp / ("to-" + name) + "/" + AppName;
        wxGetApp().SetDownloadFolder(to, true);
        EXPECT_TRUE(hook.records.empty()) << name;
        EXPECT_TRUE(frame->texts.empty()) << name;
        for (const auto& kv : tree)
            EXPECT_TRUE(FileExists(from + "/" + wxString::FromUTF8(kv.first))) << kv.first;
        // At most a log, which the app writes there once the folder is in use.
        for (const std::string& f : FilesBelow(to))
            EXPECT_EQ(f, "QORVA.log");
        EXPECT_EQ(Location(frame), "Download Location: " + to);
        EXPECT_EQ(wxGetApp().GetDownloadFolder(), to);
        // Each pass builds its own window, so it is destroyed before the next pass.
        DestroyMainWindow();
    }
}

TEST_F(MoveFolderTest, NoQuestionWithoutAskOrWithoutTheOldFolder)
{
    const auto tree = MakeTree(oldFolder);
    RecordingMain* frame = MakeMainWindow();
    // With ask false there is no question, even though the old folder holds files.
    frame->ChangeDownloadFolder(newFolder, false);
    EXPECT_TRUE(hook.records.empty());
    EXPECT_EQ(Location(frame), "Download Location: " + newFolder);

    // An old folder that is gone from the disk.
    const wxString gone = temp / "gone/" + AppName;
    wxGetApp().SetDownloadFolder(gone, false);
    wxLog::EnableLogging(false);
    // Removes the whole parent of the old folder; the path is quoted for the shell.
    ASSERT_EQ(system(("rm -rf '" + std::string((temp / "gone").fn_str()) + "'").c_str()), 0);
    wxGetApp().SetDownloadFolder(newFolder, true);
    wxLog::EnableLogging(true);
    EXPECT_TRUE(hook.records.empty());
    EXPECT_EQ(wxGetApp().GetDownloadFolder(), newFolder);
}

// Cancel leaves the files in the old folder, but the label and every item's paths already point
// into the new one.
TEST_F(MoveFolderTest, CancelMovesNothingButTheLocationAndTheItemsChange)
{
    StandIn server;
    ASSERT_TRUE(server.Running()) << server.Error();
    const std::string alpha = StandIn::Content(300000, 1);
    server.AddFile("release/alpha.exe", alpha);
    ASSERT_TRUE(WriteFile(oldFolder + "/release/alpha.exe.download", alpha.substr(0, 100000)));
    ASSERT_TRUE(WriteFile(oldFolder + "/release/alpha.exe.version", "2.0\n"));
    RecordingMain* frame = MakeMainWindow();
    QORVA_Download* a = AddItem(frame, "release",
                                Entry("Alpha", "2.0", server.FileUrl("release/alpha.exe"), "alpha.exe", Md5Hex(alpha)));
    ASSERT_NE(a, nullptr);
    ShowItems(frame);
    ASSERT_TRUE(WaitForStatus(a, Available));
    // Clearing the texts means any move text after Cancel would show up here.
    frame->texts.clear();

    hook.QueueAnswers({wxID_CANCEL});
    wxGetApp().SetDownloadFolder(newFolder, true);
    ASSERT_EQ(hook.records.size(), 1u);
    EXPECT_TRUE(frame->texts.empty());
    // EXPECT_TRUE with == keeps a failure from printing 100000 bytes of content.
    EXPECT_TRUE(ReadFile(oldFolder + "/release/alpha.exe.download") == alpha.substr(0, 100000));
    EXPECT_FALSE(FileExists(newFolder + "/release/alpha.exe.download"));
    EXPECT_EQ(a->GetPartialPath(), newFolder + "/release/alpha.exe.download");
    EXPECT_EQ(a->GetLocalPath(), newFolder + "/release/alpha.exe");
    EXPECT_EQ(Location(frame), "Download Location: " + newFolder);
    EXPECT_EQ(wxGetApp().GetDownloadFolder(), newFolder);
}

TEST_F(MoveFolderTest, APausedDownloadResumesInTheNewFolder)
{
    StandIn server;
    ASSERT_TRUE(server.Running()) << server.Error();
    wxGetApp().SetServerHost(wxString::FromUTF8(server.HttpsHost()));
    wxGetApp().SetCACertificateFile(wxString::FromUTF8(server.CaFile()));
    const std::string alpha = StandIn::Content(600000, 5);
    server.AddFile("release/alpha.exe", alpha);
    // Throttling slows the transfer enough that the pause can land part way through it.
    server.SetFaults("release/alpha.exe", "throttle=50000\n");
    RecordingMain* frame = MakeMainWindow();
    QORVA_Download* a = AddItem(frame, "release",
                                Entry("Alpha", "2.0", server.FileUrl("release/alpha.exe"), "alpha.exe", Md5Hex(alpha)));
    ASSERT_NE(a, nullptr);
    ShowItems(frame);
    ASSERT_TRUE(WaitForStatus(a, Available));
    a->OnButton();
    // Waits for at least one byte, so the part that is moved is never empty.
    ASSERT_TRUE(RunUntil([a] { return a->GetStatus() == Downloading && a->GetDone() > 0; }));
    a->OnButton(); // pause
    ASSERT_TRUE(WaitForStatus(a, Paused));
    // The worker leaves the transfer at its next progress call and then closes the partial file.
    ASSERT_TRUE(RunUntil([a] { return !OpenInThisProcess(a->GetPartialPath()); }));
    // The partial file's size must match the item's count, so the moved bytes are exactly what
    // resume will go on from.
    ASSERT_EQ(FileSize(a->GetPartialPath()), a->GetDone());
    const long long part = a->GetDone();
    ASSERT_GT(part, 0);
    ASSERT_LT(part, static_cast<long long>(alpha.size()));
    // Without faults the resumed transfer runs at full speed.
    server.SetFaults("release/alpha.exe", "");

    hook.QueueAnswers({wxID_OK});
    wxGetApp().SetDownloadFolder(newFolder, true);
    // The item's partial path must already follow the move before resuming.
    ASSERT_EQ(a->GetPartialPath(), newFolder + "/release/alpha.exe.download");
    EXPECT_FALSE(FileExists(oldFolder + "/release/alpha.exe.download"));
    EXPECT_TRUE(ReadFile(a->GetPartialPath()) == alpha.substr(0, static_cast<size_t>(part)));
    EXPECT_TRUE(FileExists(newFolder + "/release/alpha.exe.version"));

    a->OnButton(); // resume
    ASSERT_TRUE(WaitForStatus(a, Downloaded, 60000)) << "status " << a->GetStatus();
    // Downloaded comes first; the verification then moves the partial file onto its final name.
    ASSERT_TRUE(RunUntil([this] { return FileExists(newFolder + "/release/alpha.exe"); }));
    EXPECT_EQ(FileSize(newFolder + "/release/alpha.exe"), static_cast<long long>(alpha.size()));
    EXPECT_TRUE(ReadFile(newFolder + "/release/alpha.exe") == alpha);
    EXPECT_FALSE(FileExists(oldFolder + "/release/alpha.exe"));
    // The transfer went on from the bytes already moved.
    bool resumed = false;
    // A resumed request for the file names a range starting at the moved size. With part = 120000,
    // the request holds "120000-".
    for (const std::string& r : server.Requests())
        if (r.find("GET /files/release/alpha.exe") == 0 && r.find(std::to_string(part) + "-") != std::string::npos)
            resumed = true;
    // The lambda is called at once so that a failure lists every request the server saw.
    EXPECT_TRUE(resumed) << [&server] {
        std::string all;
        for (const std::string& r : server.Requests())
            all += r + "\n";
        return all;
    }();
}

// The new root lies inside the old one, where inner/own.txt already sits. It is moved like any
// file, to inside/inner/own.txt.
TEST_F(MoveFolderTest, IntoAFolderInsideTheOldOneDoesNotChaseItsOwnOutput)
{
    auto tree = MakeTree(oldFolder);
    ASSERT_TRUE(WriteFile(oldFolder + "/inner/own.txt", "was already there"));
    tree["inner/own.txt"] = "was already there";
    const wxString inside = oldFolder + "/inner/" + AppName;
    RecordingMain* frame = MakeMainWindow();
    frame->texts.clear();
    hook.QueueAnswers({wxID_OK});
    wxGetApp().SetDownloadFolder(inside, true);
    ASSERT_EQ(hook.records.size(), 1u);

    for (const auto& kv : tree)
        EXPECT_EQ(ReadFile(inside + "/" + wxString::FromUTF8(kv.first)), kv.second) << kv.first;
    // Nothing was moved twice: no copy of the new folder inside itself.
    EXPECT_FALSE(wxDirExists(inside + "/inner/" + AppName));
    for (const std::string& f : FilesBelow(inside))
        EXPECT_TRUE(f == "QORVA.log" || tree.count(f)) << f;
    // Below the old root, outside the new folder, at most a log written during the move.
    for (const std::string& f : FilesBelow(oldFolder))
        EXPECT_TRUE(f == "QORVA.log" || f.rfind("inner/" + std::string(AppName.utf8_str()) + "/", 0) == 0) << f;
    std::set<wxString> created, copied;
    CheckStatusSequence(frame->texts, created, copied);
    for (const wxString& c : copied)
        EXPECT_FALSE(c.StartsWith(inside + "/inner/" + AppName)) << c;
}

// One link points to a folder outside the tree and one to a file there. lstat does not follow
// links, so S_ISLNK checks the moved entry itself.
TEST_F(MoveFolderTest, SymbolicLinksAreMovedAsLinks)
{
    ASSERT_TRUE(WriteFile(outside / "tree/a.txt", "a"));
    ASSERT_TRUE(WriteFile(oldFolder + "/release/file.txt", "f"));
    ASSERT_EQ(symlink((outside / "tree").fn_str(), (oldFolder + "/release/dirlink").fn_str()), 0);
    ASSERT_EQ(symlink((outside / "tree/a.txt").fn_str(), (oldFolder + "/filelink").fn_str()), 0);
    RecordingMain* frame = MakeMainWindow();
    frame->texts.clear();
    hook.QueueAnswers({wxID_OK});
    wxGetApp().SetDownloadFolder(newFolder, true);

    struct stat st;
    ASSERT_EQ(lstat((newFolder + "/release/dirlink").fn_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat((newFolder + "/filelink").fn_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_FALSE(FileExists(oldFolder + "/release/dirlink"));
    // The target is where it was, with its content, and nothing of it was walked.
    EXPECT_EQ(ReadFile(outside / "tree/a.txt"), "a");
    // Read through the moved link, the target's content must still show, so the link was kept
    // pointing where it did.
    EXPECT_EQ(ReadFile(newFolder + "/release/dirlink/a.txt"), "a"); // through the moved link
    // No status text names anything under dirlink/, so the linked folder was not walked.
    for (const wxString& t : frame->texts)
        EXPECT_EQ(t.Find("dirlink/"), wxNOT_FOUND) << t;
    EXPECT_EQ(ReadFile(newFolder + "/release/file.txt"), "f");
}

// A folder that cannot be created or a file that cannot be moved: tests/gui/folders_test.cpp.

TEST_F(MoveFolderTest, TraverserAnswers)
{
    // Calls the traverser directly. The new root must exist already, since nothing here creates
    // it.
    wxFileName::Mkdir(newFolder, 0777, wxPATH_MKDIR_FULL);
    RecordingMain* frame = MakeMainWindow();
    frame->texts.clear();
    {
        // Both roots end in a slash, as in the calls below.
        copyDirTraverser t(oldFolder + "/", newFolder + "/");
        // A folder outside the old root is not walked.
        EXPECT_EQ(t.OnDir("/elsewhere/x"), wxDIR_IGNORE);
        EXPECT_EQ(t.OnDir(oldFolder + "/sub"), wxDIR_CONTINUE);
        EXPECT_TRUE(wxDirExists(newFolder + "/sub"));
        // The existing folder still gets a second "Creating new folder" text, as the expected list
        // shows.
        EXPECT_EQ(t.OnDir(oldFolder + "/sub"), wxDIR_CONTINUE); // an existing folder counts as success
        ASSERT_TRUE(WriteFile(oldFolder + "/sub/f", "f"));
        EXPECT_EQ(t.OnFile(oldFolder + "/sub/f"), wxDIR_CONTINUE);
        // A missing source stops the walk; its copy text and its "done." text are still written.
        EXPECT_EQ(t.OnFile(oldFolder + "/sub/missing"), wxDIR_STOP);
    }
    // The list starts with "Moving existing files." and has no closing text, although t was
    // destroyed at the end of the block.
    EXPECT_EQ(frame->texts,
              (std::vector<wxString>{"Moving existing files.", "Creating new folder " + newFolder + "/sub",
                                     "Creating new folder " + newFolder + "/sub",
                                     "Copying file " + newFolder + "/sub/f . . . ",
                                     "Copying file " + newFolder + "/sub/f . . . done.",
                                     "Copying file " + newFolder + "/sub/missing . . . ",
                                     "Copying file " + newFolder + "/sub/missing . . . done."}));
    // With the new root inside the old one, the new root and everything below it is skipped.
    copyDirTraverser inner(oldFolder + "/", oldFolder + "/in/" + AppName + "/");
    // Both the new root and a folder below it are skipped.
    EXPECT_EQ(inner.OnDir(oldFolder + "/in/" + AppName), wxDIR_IGNORE);
    EXPECT_EQ(inner.OnDir(oldFolder + "/in/" + AppName + "/release"), wxDIR_IGNORE);
    // A sibling whose name only begins with AppName is walked, so the match is by whole path
    // component.
    EXPECT_EQ(inner.OnDir(oldFolder + "/in/" + AppName + "x"), wxDIR_CONTINUE);
    // With the new root above the old one, nothing is skipped.
    copyDirTraverser up(oldFolder + "/", temp / "old/");
    // The new root is an ancestor of the old one here, so nothing below the old root falls inside
    // it.
    EXPECT_EQ(up.OnDir(oldFolder + "/release"), wxDIR_CONTINUE);
}

} // namespace
