// The interface language of the real program: QORVA_LANGUAGE or the system language picks it,
// and the texts come from Runtime/ui/languages.xml below the working directory. Observed through
// batch mode with an empty list, which writes its "no downloads" message to standard error
// instead of waiting for an answer, and through the translated default download folder.
#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/init.h>

#include <unistd.h>

#include <map>
#include <memory>
#include <string>

#include "app/wxTranslationsLoaderLanguagesXML.h"
#include "tests/support/Harness.h"
#include "tests/support/StandIn.h"

namespace {

class ToolkitEnvironment : public testing::Environment
{
public:
    void SetUp() override { init = std::make_unique<wxInitializer>(); }
    void TearDown() override { init.reset(); }

private:
    std::unique_ptr<wxInitializer> init;
};
testing::Environment* const toolkit = testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

const wxString ShippedTable = wxString(VELMORA_SOURCE_DIR) + "/Runtime/ui/languages.xml";

// English text -> text of the language, as the shipped table has it.
std::map<std::string, std::string> Table(const char* language)
{
    wxArrayString keys, values;
    wxTranslationsLoaderLanguagesXML::CollectPairs(ShippedTable, language, keys, values);
    std::map<std::string, std::string> table;
    for (size_t i = 0; i < keys.size(); ++i)
        table[std::string(keys[i].utf8_str())] = std::string(values[i].utf8_str());
    return table;
}

} // namespace

TEST(Language, ProgramSpeaksTheChosenLanguage)
{
    StandIn server;
    ASSERT_TRUE(server.Running()) << server.Error();
    ASSERT_TRUE(getenv("DISPLAY")) << "run under xvfb-run";
    server.SetList("<r><downloads></downloads></r>");

    const std::string none = "No downloads are available at this time.";
    const std::string downloads = "Downloads";
    std::map<std::string, std::map<std::string, std::string>> tables = {
        {"English", {{none, none}, {downloads, downloads}}}, {"German", Table("German")}, {"Japanese", Table("Japanese")}};
    ASSERT_TRUE(tables["German"].count(none) && tables["Japanese"].count(none) && tables["Japanese"].count(downloads));
    ASSERT_NE(tables["German"][none], none);
    ASSERT_NE(tables["Japanese"][none], none);

    struct Case
    {
        const char* variable; // QORVA_LANGUAGE, nullptr for unset
        const char* system;   // LC_ALL
        bool withTable;
        const char* expected;
    } cases[] = {
        {"de", "C.UTF-8", true, "German"},
        {"ja", "C.UTF-8", true, "Japanese"},
        {"Japanese", "de_DE.UTF-8", true, "Japanese"},
        {"fr", "de_DE.UTF-8", true, "English"},
        {nullptr, "de_AT.UTF-8", true, "German"},
        {nullptr, "C.UTF-8", true, "English"},
        {"de", "C.UTF-8", false, "English"}, // no table below the working directory
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("QORVA_LANGUAGE=") + (c.variable ? c.variable : "(unset)") + " LC_ALL=" + c.system +
                     (c.withTable ? "" : " without languages.xml"));
        TempDir root;
        if (c.withTable) {
            const std::string link = std::string((root / "Runtime").fn_str());
            ASSERT_EQ(symlink(VELMORA_SOURCE_DIR "/Runtime", link.c_str()), 0);
        }
        ProgramRun run(root.Path());
        run.WriteSettings({{"ServerHost", server.HttpsHost()}, {"CACertificateFile", server.CaFile()}});
        run.SetEnv("LC_ALL", c.system);
        if (c.variable)
            run.SetEnv("QORVA_LANGUAGE", c.variable);
        ASSERT_TRUE(run.Start({"--download"}));
        ASSERT_EQ(run.Wait(60000), 2) << run.Stderr(); // the list is empty: nothing to download

        std::map<std::string, std::string>& table = tables[c.expected];
        EXPECT_NE(run.Stderr().find("Message: " + table[none] + "\n"), std::string::npos) << run.Stderr();
        // The catalogue's pairs go to the trace output, which is off unless asked for.
        EXPECT_EQ(run.Stderr().find("Key 0"), std::string::npos) << run.Stderr();
        // The default download folder is named with the translated word, beside the documents.
        const wxString folder = run.Home() + "/" + wxString::FromUTF8(table[downloads]) + "/VelmoraZOZ";
        EXPECT_TRUE(wxFileName::FileExists(folder + "/QORVA.log")) << folder;
    }
}

TEST(Language, CataloguePairsOnTheTraceOutputWhenAskedFor)
{
    StandIn server;
    ASSERT_TRUE(server.Running()) << server.Error();
    ASSERT_TRUE(getenv("DISPLAY")) << "run under xvfb-run";
    server.SetList("<r><downloads></downloads></r>");
    TempDir root;
    ASSERT_EQ(symlink(VELMORA_SOURCE_DIR "/Runtime", std::string((root / "Runtime").fn_str()).c_str()), 0);
    ProgramRun run(root.Path());
    run.WriteSettings({{"ServerHost", server.HttpsHost()}, {"CACertificateFile", server.CaFile()}});
    run.SetEnv("LC_ALL", "C.UTF-8");
    run.SetEnv("QORVA_LANGUAGE", "de");
    run.SetEnv("WXTRACE", "translations");
    ASSERT_TRUE(run.Start({"--download"}));
    // Batch mode with nothing to download ends by itself; its exit status is not the point here.
    ASSERT_NE(run.Wait(60000), -1) << run.Stderr();
    EXPECT_NE(run.Stderr().find("Key 000: \n\tValue: Content-Type: text/plain; charset=utf-8"), std::string::npos)
        << run.Stderr();
    EXPECT_NE(run.Stderr().find(": Velmora Download Manager\n\tValue: Velmora Download-Manager"), std::string::npos)
        << run.Stderr();
}
