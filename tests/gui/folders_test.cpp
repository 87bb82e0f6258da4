// The download folder chosen in the preferences: an empty or relative folder is refused, and a
// move of the data that fails part-way keeps the old folder with every file in it. Each row is
// the user's choice plus a small fixture that earlier builds got wrong (the data moved into the
// working folder, or half of it moved while the new folder was adopted).
#include <gtest/gtest.h>
#include <wx/filepicker.h>
#include <wx/log.h>

#include <functional>
#include <map>
#include <memory>

#include "app/Settings.h"
#include "tests/gui/FolderTestSupport.h"
#include "tests/guimain/TestApp.h"
#include "ui/prefs/QORVA_Prefs.h"

using namespace foldertest;

namespace {

struct FolderCase
{
    const char* label;
    std::function<wxString(const TempDir&)> choose; // the picker's path; may block the move first
    bool moveOffered;                               // the move question comes (and is answered OK)
    const char* caption;                            // the box that says why
    std::function<wxString(const wxString& oldFolder)> says;
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.label; }

const char* const FullPath = "Please choose the download folder as a full path.";

wxString Refused(const wxString&) { return FullPath; }

const FolderCase folderCases[] = {
    {"emptyFolder", [](const TempDir&) { return wxString(); }, false, "Download Folder Location", Refused},
    {"relativeFolder", [](const TempDir&) { return wxString("dl/" + AppName); }, false, "Download Folder Location",
     Refused},
    {"homeShorthand", [](const TempDir&) { return wxString("~/" + AppName); }, false, "Download Folder Location",
     Refused},
    {"fileCannotBeMoved",
     [](const TempDir& t) {
         // A folder with content where release/b.bin should go: no rename can replace it.
         EXPECT_TRUE(WriteFile(t / "new/" + AppName + "/release/b.bin/occupied", "x"));
         return t / "new/" + AppName;
     },
     true, "Move existing files",
     [](const wxString& old) {
         return "Could not move " + old + "/release/b.bin.\n\nThe download folder stays " + old + ".";
     }},
    {"folderCannotBeCreated",
     [](const TempDir& t) {
         EXPECT_TRUE(WriteFile(t / "blocker", "a file where the new folder would go"));
         return t / "blocker/" + AppName;
     },
     true, "Move existing files", [](const wxString& old) { return "Could not move " + old + "/"; }},
};

class FoldersTest : public testing::TestWithParam<FolderCase>
{
protected:
    static void SetUpTestSuite() { wxTheApp->SetAppName(AppName); }

    void SetUp() override
    {
        GetTestApp().ResetForTest();
        original = wxGetApp().GetDownloadFolder();
        oldFolder = temp / "old/" + AppName;
        for (const auto& kv : tree)
            ASSERT_TRUE(WriteFile(oldFolder + "/" + kv.first, kv.second));
        wxGetApp().SetDownloadFolder(oldFolder, false);
        frame = MakeMainWindow();
    }

    void TearDown() override
    {
        DestroyMainWindow();
        wxGetApp().SetDownloadFolder(original, false);
        GetTestApp().ResetForTest();
    }

    const std::map<wxString, std::string> tree = {
        {"release/a.bin", "a"}, {"release/b.bin", "b"}, {"release/c.bin", "c"}, {"top.txt", "top"}};
    TempDir temp;
    wxString original, oldFolder;
    RecordingMain* frame = nullptr;
    RecordingDialogHook hook;
};

TEST_P(FoldersTest, ChoiceInThePreferences)
{
    const FolderCase& c = GetParam();
    const wxString chosen = c.choose(temp);
    std::unique_ptr<QORVA_Prefs, void (*)(QORVA_Prefs*)> prefs(new QORVA_Prefs(frame, "Preferences"),
                                                                [](QORVA_Prefs* p) { p->Destroy(); });
    prefs->InitDialog();
    prefs->GetFolderPicker()->SetPath(chosen);
    // "Use this folder" to a folder question, OK to the move question and to any box.
    hook.QueueAnswers({c.moveOffered ? wxID_OK : wxID_NO});
    frame->texts.clear();
    wxCommandEvent ok(wxEVT_BUTTON, prefs->GetOKButton()->GetId());
    ok.SetEventObject(prefs->GetOKButton());
    prefs->GetOKButton()->ProcessWindowEvent(ok);

    ASSERT_FALSE(hook.records.empty());
    const auto& box = hook.records.back();
    EXPECT_EQ(box.caption, c.caption);
    EXPECT_TRUE(box.message.StartsWith(c.says(oldFolder))) << box.message;
    EXPECT_EQ(hook.records.size(), c.moveOffered ? 2u : 1u);

    // The old folder stays the download folder, in the application, the store and the dialog.
    EXPECT_EQ(wxGetApp().GetDownloadFolder(), oldFolder);
    EXPECT_EQ(Settings::ReadString("DownloadFolder", ""), oldFolder);
    EXPECT_EQ(prefs->GetFolderPicker()->GetPath(), oldFolder);
    EXPECT_EQ(frame->GetNotebook()->GetLocationLabel()->GetLabel(), "Download Location: " + oldFolder);
    // Every file is back in the old folder, whole; nothing was said to be finished.
    for (const auto& kv : tree)
        EXPECT_EQ(ReadFile(oldFolder + "/" + kv.first), kv.second) << kv.first;
    for (const wxString& t : frame->texts)
        EXPECT_NE(t, "Finished moving files.");
    wxLogMessage("after the choice\n");
    wxLog::FlushActive();
    EXPECT_NE(ReadFile(oldFolder + "/QORVA.log").find("after the choice"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Folders, FoldersTest, testing::ValuesIn(folderCases),
                         [](const testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.label); });

} // namespace
