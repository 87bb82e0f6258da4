// A Reload or a quit while the items of two pages still verify the data on disk: the workers of
// both pages are stopped before anything they use goes, and a worker that finishes a
// verification never looks at items of its own or another page (the sanitizer build runs this).
#include <unistd.h>

#include "tests/gui/ListFixture.h"

namespace {

const uint64_t FileSize = 6 * 1024 * 1024;
const int ItemsPerPage = 5;

struct StopCase
{
    const char* label;
    bool reload; // else the main window is closed
};

class StopDuringVerification : public ListFixture, public ::testing::WithParamInterface<StopCase>
{
protected:
    void SetUp() override
    {
        ListFixture::SetUp();
        source = server->AddFile("verify/big.bin", FileSize, 44);
    }

    // On each page one item and ItemsPerPage - 1 dependents of it, every one complete on disk.
    std::vector<ListFile> CompleteOnDisk()
    {
        std::vector<ListFile> list;
        for (const std::string channel : {"release", "beta"}) {
            for (int i = 0; i < ItemsPerPage; ++i) {
                const std::string name = channel + std::to_string(i);
                ListFile f = Served(name, "verify/big.bin", "v/" + name + ".bin", channel);
                if (i > 0)
                    f.more += "<dependency>" + channel + "0</dependency>";
                list.push_back(f);
                const wxString local = folder + "/" + channel + "/v/" + name + ".bin";
                wxFileName::Mkdir(wxFileName(local).GetPath(), 0777, wxPATH_MKDIR_FULL);
                EXPECT_EQ(link(source.c_str(), local.utf8_str()), 0) << Str(local);
                wxFFile version(local + ".version", "wb");
                version.Write(wxString("1.0\n"));
            }
        }
        return list;
    }

    // Until one item has been verified while both pages still have items verifying.
    bool WaitVerifyingOnBothPages()
    {
        return RunUntil(
            [this] {
                bool verified = false, release = false, beta = false;
                for (QORVA_Download* item : AllItems()) {
                    if (item->GetStatus() != Initializing) {
                        verified = verified || item->GetStatus() == Downloaded ||
                                   item->GetStatus() == WaitingForDependency;
                        continue;
                    }
                    (item->GetName().StartsWith("release") ? release : beta) = true;
                }
                return verified && release && beta;
            },
            30000);
    }

    std::string source;
};

TEST_P(StopDuringVerification, FreesNothingAWorkerUses)
{
    const std::vector<ListFile> list = CompleteOnDisk();
    ASSERT_TRUE(Load(list));
    ASSERT_TRUE(WaitVerifyingOnBothPages());

    if (GetParam().reload) {
        wxCommandEvent none;
        frame->Reload(none);
        EXPECT_TRUE(hook.records.empty());
        ASSERT_EQ(AllItems().size(), list.size());
        ASSERT_TRUE(WaitSettled(120000));
        for (QORVA_Download* item : AllItems()) {
            SCOPED_TRACE(Str(item->GetName()));
            // The first item of a page is complete; the others wait for it to be installed.
            EXPECT_EQ(item->GetStatus(), item->GetName().EndsWith("0") ? Downloaded : WaitingForDependency);
        }
    } else {
        frame->Destroy();
        ASSERT_TRUE(RunUntil([] { return wxGetApp().GetMainWindow() == nullptr; }, 60000));
        frame = nullptr;
    }
    // No file was given up because its verification was cut short.
    for (const ListFile& f : list) {
        const wxString local = folder + "/" + f.channel + "/" + f.path;
        EXPECT_EQ(wxFileName(local).GetSize(), wxULongLong(FileSize)) << f.path;
    }
}

INSTANTIATE_TEST_SUITE_P(TwoPages, StopDuringVerification,
                         ::testing::Values(StopCase{"reload", true}, StopCase{"quit", false}),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
