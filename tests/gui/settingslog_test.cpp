// Settings values come back exactly as stored, and every record of the log file ends in a line
// feed, whoever made it. Each row is a small fixture that earlier builds got wrong: "$HOME" in a
// stored value was expanded, and the toolkit's own error records ran on into the next record.
#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/file.h>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/tokenzr.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "app/QORVA_App.h"
#include "app/Settings.h"
#include "tests/guimain/TestApp.h"
#include "tests/support/Harness.h"

namespace {

struct StoredCase
{
    const char* label;
    const char* line;     // as written in the settings file
    const char* readBack; // what the program reads
};

void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.label; }

class StoredValues : public testing::TestWithParam<StoredCase>
{
};

TEST_P(StoredValues, ReadAsStored)
{
    setenv("VELMORA_SAFE_VAR", "expanded", 1);
    const wxString file = wxFileConfig::GetLocalFileName(wxTheApp->GetAppName());
    wxFileName::Mkdir(wxFileName(file).GetPath(), 0700, wxPATH_MKDIR_FULL);
    ASSERT_TRUE(WriteFile(file, std::string("Value=") + GetParam().line + "\n"));
    EXPECT_EQ(Settings::ReadString("Value", "absent"), wxString::FromUTF8(GetParam().readBack));
    {
        // The same within a batch, and a batch that writes another key leaves this one as stored.
        Settings::Batch batch;
        EXPECT_EQ(Settings::ReadString("Value", "absent"), wxString::FromUTF8(GetParam().readBack));
        Settings::WriteLong("Other", 1);
    }
    EXPECT_NE(ReadFile(file).find(std::string("Value=") + GetParam().line + "\n"), std::string::npos)
        << ReadFile(file);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, StoredValues,
    testing::Values(StoredCase{"dollarName", "$HOME/dl", "$HOME/dl"},
                    StoredCase{"bracedName", "${VELMORA_SAFE_VAR}/dl", "${VELMORA_SAFE_VAR}/dl"},
                    StoredCase{"nameInside", "/data/$VELMORA_SAFE_VAR/VelmoraZOZ", "/data/$VELMORA_SAFE_VAR/VelmoraZOZ"}),
    [](const testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.label); });

struct RecordCase
{
    const char* label;
    std::function<void()> record; // makes one log record
    const char* holds;            // a text the record's line holds
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.label; }

class LogRecords : public testing::TestWithParam<RecordCase>
{
protected:
    void SetUp() override
    {
        original = wxGetApp().GetDownloadFolder();
        wxGetApp().SetDownloadFolder(temp / "dl", false);
    }
    void TearDown() override { wxGetApp().SetDownloadFolder(original, false); }

    TempDir temp;
    wxString original;
};

TEST_P(LogRecords, EachEndsInALineFeed)
{
    GetParam().record();
    wxLogMessage("next record\n");
    wxLog::FlushActive();
    const std::string log = ReadFile(temp / "dl/QORVA.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '\n');
    const size_t at = log.find(GetParam().holds);
    ASSERT_NE(at, std::string::npos) << log;
    // The record's own line ends where the next record begins, with no empty line between.
    const size_t lineEnd = log.find('\n', at);
    const size_t next = log.find(": next record\n");
    ASSERT_NE(next, std::string::npos) << log;
    EXPECT_LT(lineEnd, next) << log;
    EXPECT_EQ(log.find("\n\n"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Log, LogRecords,
    testing::Values(RecordCase{"ownMessage", [] { wxLogMessage("own message\n"); }, ": own message"},
                    RecordCase{"errorWithoutLineFeed", [] { wxLogError("plain error"); }, ": Error: plain error"},
                    RecordCase{"toolkitWriteError",
                               [] {
                                   // The toolkit's record of a failed write (disk full).
                                   wxFile full;
                                   full.Attach(open("/dev/full", O_WRONLY));
                                   EXPECT_EQ(full.Write("x", 1), 0u);
                               },
                               "can't write"}),
    [](const testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.label); });

} // namespace
