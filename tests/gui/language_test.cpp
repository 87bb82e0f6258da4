// The main window in German and in Japanese: with the translations of the shipped languages.xml
// installed, the menus, the notebook's buttons, the tab titles and an item's status line and
// button show the texts of the table, and so does the About description.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/translation.h>

#include <map>
#include <memory>
#include <string>

#include "tests/gui/FrameLookup.h"
#include "app/wxTranslationsLoaderLanguagesXML.h"
#include "download/QORVA_Download.h"
#include "tests/guimain/TestApp.h"
#include "tests/support/Harness.h"
#include "tests/support/StandIn.h"
#include "ui/main/QORVA_Main.h"
#include "ui/notebook/QORVA_Notebook.h"
#include "ui/notebook/QORVA_NotebookPage.h"

namespace {

const wxString ShippedTable = wxString(VELMORA_SOURCE_DIR) + "/Runtime/ui/languages.xml";

// Installs a fresh translations object the way start-up does, with the table looked up below
// the given working directory.
void UseLanguage(int language, const wxString& workingDirectory)
{
    const wxString previous = wxGetCwd();
    wxSetWorkingDirectory(workingDirectory);
    wxTranslations* translations = new wxTranslations;
    translations->SetLoader(new wxTranslationsLoaderLanguagesXML(language));
    translations->SetLanguage(static_cast<wxLanguage>(language));
    translations->AddCatalog("QORVA");
    wxTranslations::Set(translations);
    wxSetWorkingDirectory(previous);
}

struct Language
{
    int id;
    const char* name; // as in languages.xml
};

std::string Str(const wxString& s) { return std::string(s.utf8_str()); }

std::string ListFile(const std::string& name, const std::string& rel, const std::string& channel)
{
    return "<item><file><name>" + name + "</name><descr>A file</descr><version>1.0</version><link>@HTTP@/files/" + rel +
           "</link><path>" + rel.substr(rel.rfind('/') + 1) + "</path><platform>both</platform><channel>" + channel +
           "</channel><md5>@MD5:" + rel + "@</md5></file></item>";
}

class LanguageWindow : public ::testing::TestWithParam<Language>
{
protected:
    static inline std::unique_ptr<StandIn> server;
    static void SetUpTestSuite() { server = std::make_unique<StandIn>(); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(server->Running()) << server->Error();
        ASSERT_TRUE(wxFileName::Mkdir(temp / "Runtime/ui", 0777, wxPATH_MKDIR_FULL));
        ASSERT_TRUE(wxCopyFile(ShippedTable, temp / "Runtime/ui/languages.xml"));
        wxArrayString keys, values;
        wxTranslationsLoaderLanguagesXML::CollectPairs(ShippedTable, GetParam().name, keys, values);
        for (size_t i = 0; i < keys.size(); ++i)
            table[Str(keys[i])] = Str(values[i]);
        UseLanguage(GetParam().id, temp.Path());

        GetTestApp().ResetForTest();
        GetTestApp().SetServerHost(server->HttpsHost());
        GetTestApp().SetCACertificateFile(server->CaFile());
        GetTestApp().SetDownloadFolder(temp / "dl", false);
        frame = GetTestApp().CreateMainWindow();
    }

    void TearDown() override
    {
        if (wxGetApp().GetMainWindow()) {
            wxGetApp().GetMainWindow()->Destroy();
            EXPECT_TRUE(RunUntil([] { return wxGetApp().GetMainWindow() == nullptr; }));
        }
        UseLanguage(wxLANGUAGE_ENGLISH_US, temp.Path());
    }

    QORVA_Notebook* Notebook() { return frame->GetNotebook(); }

    QORVA_Download* Item(const wxString& name) { return FindItemNamed(Notebook(), name); }

    // The table's text for an English text; fails the test when the table has none.
    std::string T(const std::string& english)
    {
        const auto found = table.find(english);
        EXPECT_NE(found, table.end()) << "no " << GetParam().name << " row for \"" << english << "\"";
        return found == table.end() ? english : found->second;
    }
    std::string T(const std::string& format, const std::string& value)
    {
        return Str(wxString::Format(wxString::FromUTF8(T(format)), wxString::FromUTF8(value)));
    }

    TempDir temp;
    QORVA_Main* frame = nullptr;
    RecordingDialogHook hook; // a failing list request must not wait for an answer
    std::map<std::string, std::string> table;
};

TEST_P(LanguageWindow, WindowShowsTheTableTexts)
{
    server->AddFile("lang/release.bin", 3000, 5);
    server->AddFile("lang/beta.bin", 2000, 6);
    server->SetList("<list><downloads><files>" + ListFile("Release Tool", "lang/release.bin", "release") +
                    ListFile("Beta Tool", "lang/beta.bin", "beta") + "</files></downloads></list>");
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->RequestDownloadList());
    QORVA_Download* item = Item("Release Tool");
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(RunUntil([item] { return item->GetStatus() == Available; }, 20000));
    // The label follows the status through a queued call: let it run.
    ASSERT_TRUE(RunUntil([item] { return item->GetStatusText()->GetLabel().Contains("1.0"); }));

    // A table that lost its rows would pass the comparisons below with English texts.
    EXPECT_NE(T("Quit"), "Quit");
    EXPECT_NE(T("Pause All"), "Pause All");

    EXPECT_EQ(Str(frame->GetTitle()), T("Velmora Download Manager"));
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetMenuCount(), 3u);
    EXPECT_EQ(Str(bar->GetMenuLabelText(0)), T("File"));
    EXPECT_EQ(Str(bar->GetMenuLabelText(1)), T("Edit"));
    EXPECT_EQ(Str(bar->GetMenuLabelText(2)), T("Help"));
    EXPECT_EQ(Str(bar->FindItem(wxID_EXIT)->GetItemLabelText()), T("Quit"));
    EXPECT_EQ(Str(bar->FindItem(wxID_PREFERENCES)->GetItemLabelText()), T("Preferences"));
    EXPECT_EQ(Str(bar->FindItem(wxID_ABOUT)->GetItemLabelText()), T("About"));
    // Stock entries take the toolkit's label, which is looked up in this catalogue as well.
    EXPECT_EQ(bar->FindItem(wxID_UNDO)->GetItemLabelText(), wxMenuItem::GetLabelText(wxString::FromUTF8(T("&Undo"))));

    EXPECT_EQ(Str(Notebook()->GetReloadButton()->GetLabel()), T("Reload"));
    EXPECT_EQ(Str(Notebook()->GetPauseAllButton()->GetLabel()), T("Pause All"));
    EXPECT_EQ(Str(Notebook()->GetDownloadAllButton()->GetLabel()), T("Download All"));
    const std::string location = T("Download Location: %s", "");
    EXPECT_EQ(Str(Notebook()->GetLocationLabel()->GetLabel()).substr(0, location.size()), location);

    wxNotebook* tabs = Notebook()->GetTabs();
    ASSERT_EQ(tabs->GetPageCount(), 2u);
    EXPECT_EQ(Str(tabs->GetPageText(0)), T("Installers"));
    EXPECT_EQ(Str(tabs->GetPageText(1)), T("Beta"));

    EXPECT_EQ(Str(item->GetStatusText()->GetLabel()), T("Version %s available", "1.0"));
    EXPECT_EQ(Str(item->GetButton()->GetLabel()), T("Download"));

    const wxAboutDialogInfo about = frame->MakeAboutInfo();
    EXPECT_EQ(Str(about.GetName()), T("Velmora Download Manager"));
    EXPECT_EQ(Str(about.GetDescription().BeforeFirst('\n')), T("Velmora Download Manager"));
}

INSTANTIATE_TEST_SUITE_P(Table, LanguageWindow,
                         ::testing::Values(Language{wxLANGUAGE_GERMAN, "German"},
                                           Language{wxLANGUAGE_JAPANESE, "Japanese"}),
                         [](const ::testing::TestParamInfo<Language>& info) { return std::string(info.param.name); });

} // namespace
