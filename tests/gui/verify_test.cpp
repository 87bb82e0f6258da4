// MD5 verification: data left on disk by an earlier run, the judgement of the finished file
// against the list's digest, files set aside as bad, and verifications whose file changes.
#include <algorithm>
#include <cctype>
#include <tuple>

#include "app/Events.h"
#include "tests/gui/TransferFixture.h"

namespace {
void Press(QORVA_Download* item)
{
    wxButton* b = InView(item)->GetButton();
    ASSERT_NE(b, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, b->GetId());
    click.SetEventObject(b);
    b->ProcessWindowEvent(click);
}

std::string Damaged(std::string bytes)
{
    for (size_t i = 0; i < bytes.size(); i += 997)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
    return bytes;
}
} // namespace

TEST_F(TransferTest, PartialFileFromAnEarlierRunIsVerifiedThenResumedWithARange)
{
    const ServedFile f{"earlier", 120000, 11};
    Serve({f});
    WriteFile(PartialPath(f), f.Content().substr(0, 1000));
    WriteFile(LocalPath(f) + ".version", "1.0\n");
    // The check may be over before the list request returns: record every item's texts on their
    // way to the pages from the start (this list has one item).
    struct TextRecorder : wxEventFilter
    {
        std::vector<std::string> texts;
        int FilterEvent(wxEvent& e) override
        {
            if (e.GetEventType() == EVT_DOWNLOAD_UPDATE && (e.GetId() & 0xFF) == Text)
                texts.push_back(std::string(static_cast<wxCommandEvent&>(e).GetString().utf8_str()));
            return Event_Skip;
        }
    } recorder;
    wxEvtHandler::AddFilter(&recorder);
    struct RemoveFilter
    {
        wxEventFilter* filter;
        ~RemoveFilter() { wxEvtHandler::RemoveFilter(filter); }
    } removeFilter{&recorder};
    Load();
    QORVA_Download* item = Item(f.name);
    ASSERT_NE(item, nullptr);
    const std::vector<std::string>* texts = &recorder.texts;
    ASSERT_TRUE(WaitFor(item, Available));
    ASSERT_TRUE(RunUntil([&] { return Label(item) == "Resume"; }));
    EXPECT_NE(std::find(texts->begin(), texts->end(), "Calculating MD5 . . . (100%)"), texts->end())
        << ::testing::PrintToString(*texts);
    EXPECT_EQ(item->GetDone(), 1000);

    Press(item);
    ASSERT_TRUE(WaitFor(item, Downloaded));
    EXPECT_EQ(Gets(f), std::vector<std::string>{"bytes=1000-"});
    EXPECT_TRUE(ReadFile(LocalPath(f)) == f.Content());
    // The running checksum covered the old bytes: no second reading of the file was needed.
    EXPECT_EQ(item->GetComputedMd5(), Md5Hex(f.Content()));
    EXPECT_EQ(Log().find("re-calculation"), std::string::npos);
}

TEST_F(TransferTest, CompleteFileOnDiskIsVerifiedWithoutATransfer)
{
    const ServedFile f{"present", 90000, 12};
    Serve({f});
    WriteFile(LocalPath(f), f.Content());
    WriteFile(LocalPath(f) + ".version", "1.0\n");
    Load();
    QORVA_Download* item = Item(f.name);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(WaitFor(item, Downloaded));
    EXPECT_EQ(item->GetComputedMd5(), Md5Hex(f.Content()));
    EXPECT_TRUE(RunUntil([&] { return StatusLine(item) == "Version 1.0 downloaded"; }));
    EXPECT_TRUE(Gets(f).empty());
}

// How the finished file is judged against the list's digest.
struct Judgement
{
    const char* label;
    const char* md5;         // "@MD5@" right, "@UPPER@" right in capitals, "@LONG@" right plus more
    bool damagedPartial;     // an earlier run left wrong bytes in the partial file
    bool repairBeforeResume; // the partial file is put right on disk after it was verified
    int expected;
    const char* logged;
};

class JudgementTest : public TransferTest, public ::testing::WithParamInterface<Judgement>
{
};

TEST_P(JudgementTest, FinishedFileIsJudgedOnItsDigest)
{
    const Judgement& c = GetParam();
    ServedFile f{std::string("judged_") + c.label, 80000, 13};
    const std::string right = Md5Hex(f.Content());
    std::string upper = right;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char ch) { return std::toupper(ch); });
    const std::string md5 = c.md5;
    f.md5 = md5 == "@UPPER@" ? upper : md5 == "@LONG@" ? right + "0123456789abcdef" : md5;
    Serve({f});
    const std::string prefix = f.Content().substr(0, 30000);
    if (c.damagedPartial) {
        WriteFile(PartialPath(f), Damaged(prefix));
        WriteFile(LocalPath(f) + ".version", "1.0\n");
    }
    Load();
    QORVA_Download* item = Item(f.name);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(WaitFor(item, Available));
    if (c.repairBeforeResume)
        WriteFile(PartialPath(f), prefix);

    Press(item);
    ASSERT_TRUE(WaitFor(item, c.expected)) << "status " << item->GetStatus();
    EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
    EXPECT_FALSE(FileExists(PartialPath(f)));
    if (c.expected == Downloaded) {
        EXPECT_FALSE(FileExists(LocalPath(f) + ".bad"));
        EXPECT_EQ(ReadFile(LocalPath(f)) == f.Content(), !c.damagedPartial || c.repairBeforeResume);
        return;
    }

    // Set aside under the bad name; the item offers to download again, from the first byte.
    EXPECT_TRUE(RunUntil([&] { return StatusLine(item) == "Version 1.0 download error"; }));
    EXPECT_EQ(Label(item), "Download");
    EXPECT_FALSE(FileExists(LocalPath(f)));
    const std::string bad = ReadFile(LocalPath(f) + ".bad");
    EXPECT_EQ(bad.size(), f.size);
    EXPECT_NE(Log().find("Saving bad file to " + f.name + ".bin.bad"), std::string::npos);
    if (f.md5 != right)
        return; // the list itself is wrong: a new download would fail the same way

    Press(item);
    ASSERT_TRUE(WaitFor(item, Downloaded));
    EXPECT_EQ(Gets(f).back(), "bytes=0-");
    EXPECT_TRUE(ReadFile(LocalPath(f)) == f.Content());
    EXPECT_TRUE(FileExists(LocalPath(f) + ".bad"));
}

INSTANTIATE_TEST_SUITE_P(
    Digests, JudgementTest,
    ::testing::Values(
        Judgement{"upperCase", "@UPPER@", false, false, Downloaded, "Finished download"},
        Judgement{"first32Count", "@LONG@", false, false, Downloaded, "Finished download"},
        // Without a digest the content is not judged at all.
        Judgement{"noDigest", "", true, false, Downloaded, "Finished download"},
        Judgement{"listDigestWrong", "00000000000000000000000000000000", false, false, DownloadError,
                  "MD5 checksum wrong"},
        Judgement{"damagedOnDisk", "@MD5@", true, false, DownloadError, "MD5 checksum wrong"},
        // The running checksum saw the old bytes, the file is right now: reading it again agrees.
        Judgement{"changedOnDisk", "@MD5@", true, true, Downloaded, "MD5 checksum needed re-calculation"}),
    [](const ::testing::TestParamInfo<Judgement>& info) { return std::string(info.param.label); });

// The file being verified is shortened or removed: the item looks at the disk again and verifies
// what is there, rather than waiting for bytes that will never come.
class VanishingTest : public TransferTest, public ::testing::WithParamInterface<std::tuple<const char*, long>>
{
};

TEST_P(VanishingTest, VerificationStartsOverFromWhatIsOnDisk)
{
    const long keep = std::get<1>(GetParam());
    const ServedFile f{std::string("vanishing_") + std::get<0>(GetParam()), 100000, 14};
    Serve({f});
    WriteFile(PartialPath(f), f.Content().substr(0, 50000));
    WriteFile(LocalPath(f) + ".version", "1.0\n");
    Load();
    QORVA_Download* item = Item(f.name);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(WaitFor(item, Available));
    ASSERT_EQ(item->GetDone(), 50000);

    if (keep > 0)
        ASSERT_EQ(truncate(PartialPath(f).fn_str(), keep), 0);
    else
        wxRemoveFile(PartialPath(f));
    item->Reinitialize();
    ASSERT_TRUE(RunUntil([&] { return item->GetStatus() == Available && item->GetDone() == keep; }, 5000))
        << "status " << item->GetStatus() << " done " << item->GetDone();
    EXPECT_TRUE(RunUntil([&] { return Label(item) == (keep > 0 ? "Resume" : "Download"); }));

    Press(item);
    ASSERT_TRUE(WaitFor(item, Downloaded));
    EXPECT_EQ(Gets(f).back(), "bytes=" + std::to_string(keep) + "-");
    EXPECT_TRUE(ReadFile(LocalPath(f)) == f.Content());
    EXPECT_EQ(item->GetComputedMd5(), Md5Hex(f.Content()));
}

INSTANTIATE_TEST_SUITE_P(Disk, VanishingTest,
                         ::testing::Values(std::make_tuple("shortened", 20000L), std::make_tuple("removed", 0L)),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, long>>& info) {
                             return std::string(std::get<0>(info.param));
                         });
