// A download that cannot be written (full disk): every item of every page is paused, the user
// is told once, batch mode ends, and after space is freed the download resumes without a gap.
#include <wx/msgdlg.h>

#include "tests/gui/TransferFixture.h"
#include "tests/support/SmallDisk.h"

namespace {
void Press(QORVA_Download* item)
{
    wxButton* b = InView(item)->GetButton();
    ASSERT_NE(b, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, b->GetId());
    click.SetEventObject(b);
    b->ProcessWindowEvent(click);
}
} // namespace

TEST_F(TransferTest, FullDiskPausesAllDownloadsTellsOnceAndResumesAfterSpaceIsFreed)
{
    const ServedFile big{"big", 1500000, 31, "release"};
    const ServedFile slow{"slow", 200000, 32, "update"};
    Serve({big, slow});
    server->SetFaults(slow.Rel(), "throttle=20000\n");
    // The release channel's folder is the small disk; the other channel and the log stay on a
    // roomy one, so only the big download fails to write.
    const wxString folder = Folder() + "/release";
    wxFileName::Mkdir(folder, 0777, wxPATH_MKDIR_FULL);
    SmallDisk disk(folder, 1024 * 1024);
    ASSERT_TRUE(disk.Ready());

    Load();
    QORVA_Download* a = Item(big.name);
    QORVA_Download* b = Item(slow.name);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(WaitFor(a, Available) && WaitFor(b, Available));

    Press(b);
    ASSERT_TRUE(RunUntil([&] { return b->GetStatus() == Downloading && b->GetDone() > 0; }));
    // Batch mode on while something runs (with nothing running it would end the program).
    GetTestApp().SetBatchMode(true);
    Press(a);
    ASSERT_TRUE(RunUntil([&] { return dialogs.records.size() == 1; }));
    EXPECT_EQ(dialogs.records[0].caption, "Problem saving download");
    EXPECT_EQ(dialogs.records[0].message, "There was a problem saving a download.\nPlease check for available disk "
                                          "space and try again.\nAll downloads have been paused.");
    EXPECT_TRUE(dialogs.records[0].style & wxICON_ERROR);
    EXPECT_TRUE(RunUntil([&] { return a->GetStatus() == Paused && b->GetStatus() == Paused; }));
    EXPECT_FALSE(GetTestApp().IsBatchMode());

    // What was counted is on disk, byte for byte: nothing written is lost, nothing skipped.
    ASSERT_TRUE(RunUntil([&] { return !OpenHere(PartialPath(big)); }, 5000));
    const long long kept = FileSize(PartialPath(big));
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, static_cast<long long>(big.size));
    EXPECT_EQ(kept, a->GetDone());
    EXPECT_TRUE(ReadFile(PartialPath(big)) == big.Content().substr(0, static_cast<size_t>(kept)));

    // A second failure pauses everything again, without a second box.
    Press(b);
    Press(a);
    ASSERT_EQ(a->GetStatus(), Downloading);
    ASSERT_TRUE(RunUntil([&] { return a->GetStatus() == Paused && b->GetStatus() == Paused; }));
    EXPECT_EQ(dialogs.records.size(), 1u);
    // Both transfers really stop (a resume right away would otherwise carry on the old one).
    ASSERT_TRUE(RunUntil([&] { return !OpenHere(PartialPath(big)) && !OpenHere(PartialPath(slow)); }, 5000));

    disk.Free();
    server->SetFaults(slow.Rel(), "");
    const long long before = FileSize(PartialPath(big));
    Press(a);
    Press(b);
    ASSERT_TRUE(WaitFor(a, Downloaded) && WaitFor(b, Downloaded))
        << "statuses " << a->GetStatus() << " " << b->GetStatus() << ", boxes " << dialogs.records.size() << "\n"
        << Log();
    EXPECT_EQ(a->GetComputedMd5(), Md5Hex(big.Content()));
    EXPECT_TRUE(ReadFile(LocalPath(big)) == big.Content());
    EXPECT_TRUE(ReadFile(LocalPath(slow)) == slow.Content());
    EXPECT_EQ(Gets(big).back(), "bytes=" + std::to_string(before) + "-");
    EXPECT_EQ(dialogs.records.size(), 1u);
    CloseFrame();
}
