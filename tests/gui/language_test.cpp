// The main window in German and in Japanese: with the translations of the shipped languages.xml
// installed the way start-up installs them, the menus, the notebook's buttons, the tab titles and
// an item's status line and button show the texts of the table, and so do the About description,
// every label and tool tip of the preferences dialog (the folder picker's button included) and
// the clean-up boxes with their buttons.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/filepicker.h>
#include <wx/msgdlg.h>
#include <wx/statbox.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/translation.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/gui/FrameLookup.h"
#include "app/wxTranslationsLoaderLanguagesXML.h"
#include "download/QORVA_Download.h"
#include "tests/guimain/TestApp.h"
#include "tests/support/Harness.h"
#include "tests/support/StandIn.h"
#include "ui/main/QORVA_Main.h"
#include "ui/notebook/QORVA_Notebook.h"
#include "ui/notebook/QORVA_NotebookPage.h"
#include "ui/prefs/Cleanup.h"
#include "ui/prefs/QORVA_Prefs.h"

namespace {

const wxString ShippedTable = wxString(VELMORA_SOURCE_DIR) + "/Runtime/ui/languages.xml";

// Chooses the language as start-up does (QORVA_LANGUAGE, the table below the working folder),
// through the application's own set-up, which also labels the buttons of message boxes.
void UseLanguage(const char* variable, const wxString& workingDirectory)
{
    const wxString previous = wxGetCwd();
    wxSetWorkingDirectory(workingDirectory);
    if (variable)
        setenv("QORVA_LANGUAGE", variable, 1);
    else
        unsetenv("QORVA_LANGUAGE");
    GetTestApp().SetupTranslations();
    wxSetWorkingDirectory(previous);
}

struct Language
{
    const char* variable; // QORVA_LANGUAGE
    const char* name;     // as in languages.xml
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
        UseLanguage(GetParam().variable, temp.Path());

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
        UseLanguage(nullptr, temp.Path());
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

// Every label and tool tip of a window, its children's included.
void CollectTexts(wxWindow* window, std::vector<std::string>& texts)
{
    if (dynamic_cast<wxButton*>(window) || dynamic_cast<wxStaticText*>(window) || dynamic_cast<wxStaticBox*>(window))
        texts.push_back(Str(window->GetLabel()));
    if (!window->GetToolTipText().empty())
        texts.push_back(Str(window->GetToolTipText()));
    for (wxWindow* child : window->GetChildren())
        CollectTexts(child, texts);
}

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
    ASSERT_TRUE(RunUntil([item] { return InView(item)->GetStatusText()->GetLabel().Contains("1.0"); }));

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

    EXPECT_EQ(Str(InView(item)->GetStatusText()->GetLabel()), T("Version %s available", "1.0"));
    EXPECT_EQ(Str(InView(item)->GetButton()->GetLabel()), T("Download"));

    // Nothing else on the window is English: what is not the table's is the list's data (names,
    // descriptions, file paths as tool tips) or a table text with its value filled in.
    std::set<std::string> allowed = {T("Version %s available", "1.0"),
                                     Str(Notebook()->GetLocationLabel()->GetLabel())};
    for (const auto& [english, text] : table)
        allowed.insert(text);
    std::vector<std::string> texts;
    CollectTexts(frame, texts);
    // A row's tool tip is its full text with the file's path on the next line: each line counts.
    std::vector<std::string> lines;
    for (const std::string& text : texts) {
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        lines.push_back(text.substr(start));
    }
    for (const std::string& text : lines)
        EXPECT_TRUE(text.empty() || allowed.count(text) || text.rfind("Release Tool (", 0) == 0 ||
                    text.rfind("Beta Tool (", 0) == 0 || text == "   A file" || text == "A file" ||
                    text.rfind(Str(temp.Path()), 0) == 0)
            << "not from the " << GetParam().name << " table: " << text;

    const wxAboutDialogInfo about = frame->MakeAboutInfo();
    EXPECT_EQ(Str(about.GetName()), T("Velmora Download Manager"));
    EXPECT_EQ(Str(about.GetDescription().BeforeFirst('\n')), T("Velmora Download Manager"));
    EXPECT_EQ(Str(about.GetCopyright()), T("Copyright (c) Velmora Software. All rights reserved."));
}

TEST_P(LanguageWindow, PreferencesAndCleanupShowTheTableTexts)
{
    ASSERT_NE(frame, nullptr);
    QORVA_Prefs prefs(frame, wxString::FromUTF8(T("Preferences")));
    std::vector<std::string> texts;
    CollectTexts(&prefs, texts);
    std::set<std::string> translated;
    for (const auto& [english, text] : table)
        translated.insert(text);
    for (const std::string& text : texts)
        EXPECT_TRUE(translated.count(text) || text.empty()) << "not from the " << GetParam().name << " table: " << text;
    for (const char* english : {"Platform to Download For", "Download Location", "Previous Downloads", "Cleanup",
                                "Revert", "OK", "Delete completed downloads"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), T(english)), texts.end()) << english;
    // The toolkit's own button of the folder picker.
    wxWindow* browse = prefs.GetFolderPicker()->GetPickerCtrl();
    ASSERT_NE(browse, nullptr);
    EXPECT_EQ(Str(browse->GetLabel()), T(wxDirPickerWidgetLabel));
    EXPECT_NE(T(wxDirPickerWidgetLabel), wxDirPickerWidgetLabel);

    // The boxes' buttons: from the table, unless the program set its own.
    struct Shown
    {
        std::string caption, message, yes, no, ok, cancel;
    };
    std::vector<Shown> shown;
    hook.onDialog = [&shown](wxDialog* dialog) {
        wxMessageDialogBase* box = dynamic_cast<wxMessageDialogBase*>(dialog);
        ASSERT_NE(box, nullptr);
        shown.push_back({Str(box->GetCaption()), Str(box->GetMessage()), Str(box->GetYesLabel()),
                         Str(box->GetNoLabel()), Str(box->GetOKLabel()), Str(box->GetCancelLabel())});
    };

    ASSERT_TRUE(WriteFile(temp / "dl/stray.txt", "left over"));
    hook.QueueAnswers({wxID_OK, wxID_CANCEL});
    EXPECT_EQ(CleanupDownloadFolder(), 0);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].caption, T("Cleanup"));
    EXPECT_EQ(shown[0].message, T("This action will delete all files in the download folder except for downloads "
                                  "currently in progress from this session. This action cannot be undone."));
    EXPECT_EQ(shown[1].caption, T("File Deletion"));
    EXPECT_EQ(shown[1].message, T("Files that will be deleted:\n\n") + "\tstray.txt\n" + T("\nAre you sure?"));
    for (const Shown& box : shown) {
        EXPECT_EQ(box.ok, T("OK"));
        EXPECT_EQ(box.cancel, T("Cancel"));
        EXPECT_EQ(box.yes, T("Yes"));
        EXPECT_EQ(box.no, T("No"));
    }
    EXPECT_NE(T("Yes"), "Yes");

    // The folder question names its own buttons.
    shown.clear();
    hook.QueueAnswers({wxID_CANCEL});
    prefs.LoadValues();
    prefs.GetFolderPicker()->SetPath(temp / "elsewhere");
    wxCommandEvent ok;
    prefs.OnOK(ok);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, T("Download Folder Location"));
    EXPECT_EQ(shown[0].yes, T("Please add it for me"));
    EXPECT_EQ(shown[0].no, T("Use this folder"));
    EXPECT_EQ(shown[0].cancel, T("Cancel"));
}

INSTANTIATE_TEST_SUITE_P(Table, LanguageWindow,
                         ::testing::Values(Language{"de", "German"}, Language{"ja", "Japanese"}),
                         [](const ::testing::TestParamInfo<Language>& info) { return std::string(info.param.name); });

} // namespace
