// The preferences dialog, the main window's ShowPreferences and the application's
// refusal while downloads run (Parts 1.1, 4.1). Message boxes are answered by the recording hook;
// the folder picker's path is set directly.
#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>
#include <wx/weakref.h>

#include <memory>
#include <vector>

#include "app/Events.h"
#include "app/QORVA_App.h"
#include "app/Settings.h"
#include "tests/guimain/TestApp.h"
#include "tests/support/Harness.h"
#include "ui/main/QORVA_Main.h"
#include "ui/prefs/QORVA_Prefs.h"

namespace {

// Set as the application name before each suite; the dialog compares the last component of a
// chosen folder against it, so folders built as "…/" + AppName pass without a question, and the
// expected warning text contains it.
const wxString AppName = "VelmoraZOZ";

// The dialog without its modal loop: EndModal is recorded instead of leaving a loop.
class DrivenPrefs : public QORVA_Prefs
{
public:
    // The parent defaults to null, so a test can build the dialog alone without a main window.
    explicit DrivenPrefs(wxWindow* parent = nullptr) : QORVA_Prefs(parent, "Preferences") {}
    // Records each code and sets the return code without ending any loop, so a test can click OK
    // or call Close and then read ended and GetReturnCode while the dialog still exists.
    void EndModal(int code) override
    {
        ended.push_back(code);
        SetReturnCode(code);
    }
    std::vector<int> ended;
};

// Deleter for PrefsPtr: the dialog is a top-level window, so it is removed with Destroy rather
// than delete, and events are pumped so the queued destruction finishes while the test body still
// runs.
struct DestroyLater
{
    void operator()(wxWindow* w) const
    {
        w->Destroy();
        PumpEvents();
    }
};
using PrefsPtr = std::unique_ptr<DrivenPrefs, DestroyLater>;

// Sends the button event synchronously through the window's handlers, so the dialog's OK, Revert
// or Cleanup handler, and any message box it raises, has run before Click returns.
void Click(wxButton* button)
{
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

// The message-dialog button labels of the last dialog the hook saw.
struct Labels
{
    // Filled by the fixture's onDialog hook; each message dialog overwrites all three, so only the
    // last box's labels remain.
    wxString yes, no, cancel;
};

// Each test starts from known values (a folder under temp ending in AppName, 2 installers kept,
// platform "Windows") and counts reload events; TearDown restores the folder and keep count saved
// in SetUp.
class PrefsTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { wxTheApp->SetAppName(AppName); }

    void SetUp() override
    {
        QORVA_App& app = wxGetApp();
        // Reset runs before the originals are read, so the restored values are those of the reset
        // application.
        GetTestApp().ResetForTest();
        originalFolder = app.GetDownloadFolder();
        originalKeep = app.GetKeepInstallersNum();
        // The start folder ends in AppName, so an OK or Close that leaves the folder alone never
        // raises the folder question.
        app.SetDownloadFolder(temp / "start/" + AppName, false);
        app.SetKeepInstallers(2);
        app.SetPlatform("Windows");
        // Counts EVT_RELOAD_LIST arrivals and skips the event so other handlers bound for it still
        // see it; kept as a member so TearDown can pass the same handler to Unbind.
        reloadCounter = [this](wxCommandEvent& e) {
            ++reloads;
            e.Skip();
        };
        app.Bind(EVT_RELOAD_LIST, reloadCounter);
        // Only message dialogs are inspected; other dialogs leave labels as they were.
        hook.onDialog = [this](wxDialog* d) {
            if (auto* box = dynamic_cast<wxMessageDialogBase*>(d))
                labels = {box->GetYesLabel(), box->GetNoLabel(), box->GetCancelLabel()};
        };
    }

    void TearDown() override
    {
        QORVA_App& app = wxGetApp();
        // Pumping before Unbind lets reload events still queued from this test reach this
        // fixture's counter instead of arriving after it is gone.
        PumpEvents();
        app.Unbind(EVT_RELOAD_LIST, reloadCounter);
        app.SetDownloadFolder(originalFolder, false);
        app.SetKeepInstallers(originalKeep);
        GetTestApp().ResetForTest();
    }

    // InitDialog sends the init event that ShowModal would send, so the dialog loads the
    // application's current values without a modal loop.
    PrefsPtr Open()
    {
        PrefsPtr p(new DrivenPrefs);
        p->InitDialog(); // the init event the modal loop sends
        return p;
    }

    TempDir temp;
    RecordingDialogHook hook;
    Labels labels;
    wxString originalFolder;
    // Overwritten in SetUp; the initialiser only matters if SetUp does not run.
    long originalKeep = 1;
    // Reload events counted since SetUp; events are posted, so tests pump or wait before reading
    // it.
    int reloads = 0;
    std::function<void(wxCommandEvent&)> reloadCounter;
};

TEST_F(PrefsTest, LayoutNamesTipsAndInitialValues)
{
    // Built without Open, so the values checked below are the ones before the init event loads the
    // application's settings.
    PrefsPtr p(new DrivenPrefs);
    // "dialog" is the name wxWidgets gives a dialog when none is passed.
    EXPECT_EQ(p->GetName(), "dialog");
    EXPECT_EQ(p->GetTitle(), "Preferences");
    // "choice", "dirpicker" and "wxSpinCtrl" are wxWidgets' default control names, so this also
    // checks that the dialog does not rename its controls.
    EXPECT_EQ(wxWindow::FindWindowByName("choice", p.get()), p->GetPlatformChoice());
    EXPECT_EQ(wxWindow::FindWindowByName("dirpicker", p.get()), p->GetFolderPicker());
    EXPECT_EQ(wxWindow::FindWindowByName("wxSpinCtrl", p.get()), p->GetKeepSpinner());

    wxChoice* choice = p->GetPlatformChoice();
    ASSERT_EQ(choice->GetCount(), 2u);
    EXPECT_EQ(choice->GetString(0), "Mac OSX");
    EXPECT_EQ(choice->GetString(1), "Windows");
    // Before the init event: the generated defaults.
    EXPECT_EQ(choice->GetSelection(), 0);
    EXPECT_EQ(p->GetFolderPicker()->GetPath(), "");
    EXPECT_EQ(p->GetKeepSpinner()->GetValue(), 1);
    EXPECT_EQ(p->GetKeepSpinner()->GetMin(), 0);
    EXPECT_EQ(p->GetKeepSpinner()->GetMax(), 10);

    EXPECT_EQ(p->GetCleanupButton()->GetLabel(), "Cleanup");
    EXPECT_EQ(p->GetRevertButton()->GetLabel(), "Revert");
    EXPECT_EQ(p->GetOKButton()->GetLabel(), "OK");
    // The OK button is the default item, the one Enter activates.
    EXPECT_EQ(p->GetDefaultItem(), p->GetOKButton());

    // Returns "(none)" for a control without a tip, so a missing tip fails as a readable string
    // mismatch instead of dereferencing null.
    auto tip = [](wxWindow* w) { return w->GetToolTip() ? w->GetToolTip()->GetTip() : wxString("(none)"); };
    EXPECT_EQ(tip(choice), "Using this selector, it is possible to download for a platform different from the one "
                           "the download manager is running on.");
    // A picker hands its tool tip on to its text field and its button.
    ASSERT_NE(p->GetFolderPicker()->GetTextCtrl(), nullptr); // the editable field beside the button
    EXPECT_EQ(tip(p->GetFolderPicker()->GetTextCtrl()), "All downloads will be saved to sub-folders of this location.");
    EXPECT_EQ(tip(p->GetFolderPicker()->GetPickerCtrl()),
              "All downloads will be saved to sub-folders of this location.");
    EXPECT_EQ(tip(p->GetKeepSpinner()),
              "This is the number of old installers that will be kept around after downloading a new installer.");
    EXPECT_EQ(tip(p->GetCleanupButton()), "Delete completed downloads");

    // The three titled boxes, plus the outer one with an empty label.
    std::vector<wxString> boxes;
    // Depth-first in child order, so the expected list follows creation order: the outer untitled
    // box comes before the three titled ones.
    std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
        for (wxWindow* c : w->GetChildren()) {
            if (auto* box = dynamic_cast<wxStaticBox*>(c))
                boxes.push_back(box->GetLabel());
            walk(c);
        }
    };
    walk(p.get());
    EXPECT_EQ(boxes, (std::vector<wxString>{"", "Platform to Download For", "Download Location", "Previous Downloads"}));
    bool labelFound = false;
    // Searches at any depth, since the label sits inside a box rather than directly on the dialog.
    std::function<void(wxWindow*)> findLabel = [&](wxWindow* w) {
        for (wxWindow* c : w->GetChildren()) {
            if (dynamic_cast<wxStaticText*>(c) && c->GetLabel() == "Number of Previous Installers to Keep:")
                labelFound = true;
            findLabel(c);
        }
    };
    findLabel(p.get());
    EXPECT_TRUE(labelFound);
}

TEST_F(PrefsTest, ShowsValuesOnOpeningAndAfterRevert)
{
    QORVA_App& app = wxGetApp();
    app.SetKeepInstallers(3);
    app.SetPlatform("Mac OSX");
    PrefsPtr p = Open();
    EXPECT_EQ(p->GetKeepSpinner()->GetValue(), 3);
    EXPECT_EQ(p->GetFolderPicker()->GetPath(), app.GetDownloadFolder());
    EXPECT_EQ(p->GetPlatformChoice()->GetStringSelection(), "Mac OSX");

    // All three controls are changed, so Revert has to reload each of them: index 1 is "Windows",
    // which differs from the "Mac OSX" set above.
    p->GetKeepSpinner()->SetValue(7);
    p->GetFolderPicker()->SetPath(temp / "elsewhere");
    p->GetPlatformChoice()->SetSelection(1);
    Click(p->GetRevertButton());
    EXPECT_EQ(p->GetKeepSpinner()->GetValue(), 3);
    EXPECT_EQ(p->GetFolderPicker()->GetPath(), app.GetDownloadFolder());
    EXPECT_EQ(p->GetPlatformChoice()->GetStringSelection(), "Mac OSX");
    // Revert writes nothing and asks nothing.
    EXPECT_EQ(app.GetKeepInstallersNum(), 3);
    EXPECT_EQ(app.GetPlatformName(), "Mac OSX");
    EXPECT_TRUE(hook.records.empty());
    EXPECT_TRUE(p->ended.empty());
}

TEST_F(PrefsTest, PlatformMatchingIgnoresCaseAndUnknownSelectsNothing)
{
    // The platform field is set directly to a value the application has no name for, so
    // GetPlatformName returns "Unknown" and no choice entry can match.
    GetTestApp().platform = 7; // a value outside the model: "Unknown"
    ASSERT_EQ(wxGetApp().GetPlatformName(), "Unknown");
    PrefsPtr p = Open();
    EXPECT_EQ(p->GetPlatformChoice()->GetSelection(), wxNOT_FOUND);
    // Closing unchanged asks nothing: no entry selected and none matching count as equal.
    p->Close();
    EXPECT_TRUE(hook.records.empty());
    EXPECT_EQ(p->ended, (std::vector<int>{wxCANCEL}));
}

TEST_F(PrefsTest, FolderEndingInApplicationNameIsSavedWithoutQuestion)
{
    QORVA_App& app = wxGetApp();
    PrefsPtr p = Open();
    // Ends in AppName, so OK saves it directly; the folder does not exist yet.
    const wxString folder = temp / "new/" + AppName;
    p->GetFolderPicker()->SetPath(folder);
    Click(p->GetOKButton());
    EXPECT_TRUE(hook.records.empty());
    EXPECT_EQ(app.GetDownloadFolder(), folder);
    EXPECT_EQ(Settings::ReadString("DownloadFolder", ""), folder);
    EXPECT_TRUE(wxDirExists(folder)); // the application creates it
    EXPECT_EQ(p->ended, (std::vector<int>{wxOK}));
    // 4 is the value of wxOK, the code EndModal recorded.
    EXPECT_EQ(p->GetReturnCode(), 4);
    PumpEvents();
    // A folder change alone posts no list reload; only a platform change does.
    EXPECT_EQ(reloads, 0);
}

TEST_F(PrefsTest, FolderRootAsksTheFolderQuestion)
{
    QORVA_App& app = wxGetApp();
    const wxString before = app.GetDownloadFolder();
    PrefsPtr p = Open();
    // The root's last component is not AppName, so the folder question is raised; the queued
    // Cancel answers it.
    p->GetFolderPicker()->SetPath("/");
    hook.QueueAnswers({wxID_CANCEL});
    Click(p->GetOKButton());
    ASSERT_EQ(hook.records.size(), 1u);
    const auto& r = hook.records[0];
    EXPECT_EQ(r.caption, "Download Folder Location");
    EXPECT_EQ(r.message,
              "It is strongly suggested that you use a path ending with a folder named VelmoraZOZ for your download "
              "folder to keep this program's data separate. Otherwise, existing assets won't be preserved during "
              "subsequent location changes.\n\nUse this folder anyway?");
    EXPECT_TRUE(r.style & wxICON_WARNING);
    EXPECT_TRUE(r.style & wxYES_NO);
    EXPECT_TRUE(r.style & wxCANCEL);
    // Cancel is the default button of the folder question.
    EXPECT_TRUE(r.style & wxCANCEL_DEFAULT);
    EXPECT_TRUE(r.style & wxCENTRE);
    // The Yes and No buttons are relabelled; the later tests show that Yes appends the name and No
    // keeps the path.
    EXPECT_EQ(labels.yes, "Please add it for me");
    EXPECT_EQ(labels.no, "Use this folder");
    EXPECT_EQ(labels.cancel, "Cancel");
    EXPECT_EQ(app.GetDownloadFolder(), before);
    // Answering Cancel leaves the dialog open, so EndModal is never called.
    EXPECT_TRUE(p->ended.empty());
}

TEST_F(PrefsTest, AnotherLastComponentEvenInLetterCaseAsks)
{
    PrefsPtr p = Open();
    // One folder per rule: a different last name, the name in another letter case (the comparison
    // is case-sensitive) and the name followed by a further component.
    for (const wxString& folder : {temp / "Other", temp / "x/velmorazoz", temp / "x/VelmoraZOZ/sub"}) {
        // The dialog stays open after each Cancel, so the same dialog is reused and the records
        // are cleared to count only this iteration's box.
        hook.Clear();
        hook.QueueAnswers({wxID_CANCEL});
        p->GetFolderPicker()->SetPath(folder);
        Click(p->GetOKButton());
        EXPECT_EQ(hook.records.size(), 1u) << folder;
    }
}

TEST_F(PrefsTest, PleaseAddItForMeAppendsTheName)
{
    QORVA_App& app = wxGetApp();
    PrefsPtr p = Open();
    const wxString chosen = temp / "Mine";
    p->GetFolderPicker()->SetPath(chosen);
    hook.QueueAnswers({wxID_YES});
    Click(p->GetOKButton());
    ASSERT_EQ(hook.records.size(), 1u);
    // Yes appends "/" plus AppName: temp/Mine becomes temp/Mine/VelmoraZOZ, written to the app,
    // the settings and the picker alike.
    const wxString expected = chosen + "/" + AppName;
    EXPECT_EQ(app.GetDownloadFolder(), expected);
    EXPECT_EQ(p->GetFolderPicker()->GetPath(), expected);
    EXPECT_EQ(Settings::ReadString("DownloadFolder", ""), expected);
    EXPECT_EQ(p->ended, (std::vector<int>{wxOK}));
}

TEST_F(PrefsTest, UseThisFolderKeepsThePath)
{
    QORVA_App& app = wxGetApp();
    PrefsPtr p = Open();
    const wxString chosen = temp / "Plain";
    p->GetFolderPicker()->SetPath(chosen);
    // No is the "Use this folder" button, which saves the path exactly as chosen.
    hook.QueueAnswers({wxID_NO});
    Click(p->GetOKButton());
    EXPECT_EQ(app.GetDownloadFolder(), chosen);
    EXPECT_EQ(p->ended, (std::vector<int>{wxOK}));
}

TEST_F(PrefsTest, CancelRestoresPickerKeepsDialogOpenAndHasStoredTheNumber)
{
    QORVA_App& app = wxGetApp();
    const wxString before = app.GetDownloadFolder();
    PrefsPtr p = Open();
    // Three changes before OK show the saving order: the keep number is written before the folder
    // question, the platform only after it is answered.
    p->GetKeepSpinner()->SetValue(5);
    p->GetPlatformChoice()->SetStringSelection("Mac OSX");
    p->GetFolderPicker()->SetPath(temp / "Other");
    hook.QueueAnswers({wxID_CANCEL});
    Click(p->GetOKButton());
    // Cancelling the folder question puts the app's current folder back into the picker.
    EXPECT_EQ(p->GetFolderPicker()->GetPath(), before);
    EXPECT_TRUE(p->ended.empty());
    EXPECT_EQ(app.GetKeepInstallersNum(), 5);
    // The default -1 tells a missing key apart from any valid count.
    EXPECT_EQ(Settings::ReadLong("KeepInstallersNum", -1), 5);
    EXPECT_EQ(app.GetInstallersToKeep(), 5);
    // Neither the folder nor the platform was saved.
    EXPECT_EQ(app.GetDownloadFolder(), before);
    EXPECT_EQ(app.GetPlatformName(), "Windows");
    PumpEvents();
    EXPECT_EQ(reloads, 0);
}

TEST_F(PrefsTest, PlatformChangePostsOneReloadAndCloses)
{
    QORVA_App& app = wxGetApp();
    PrefsPtr p = Open();
    p->GetPlatformChoice()->SetStringSelection("Mac OSX");
    Click(p->GetOKButton());
    EXPECT_EQ(app.GetPlatformName(), "Mac OSX");
    EXPECT_EQ(p->ended, (std::vector<int>{wxOK}));
    EXPECT_TRUE(hook.records.empty());
    // The reload is posted, not sent, so it is waited for; the pump after it checks that exactly
    // one arrives.
    EXPECT_TRUE(RunUntil([this] { return reloads >= 1; }, 2000));
    PumpEvents();
    EXPECT_EQ(reloads, 1);
}

TEST_F(PrefsTest, OKWithoutChangesWritesTheNumberAgainAndPostsNothing)
{
    QORVA_App& app = wxGetApp();
    const wxString folder = app.GetDownloadFolder();
    PrefsPtr p = Open();
    // The stored value differs from the mirror, so the write shows.
    Settings::WriteLong("KeepInstallersNum", 9);
    Settings::WriteString("DownloadFolder", "untouched");
    Click(p->GetOKButton());
    EXPECT_EQ(Settings::ReadLong("KeepInstallersNum", -1), 2);
    // The folder matches what the dialog loaded, so OK does not write it and the planted value
    // survives.
    EXPECT_EQ(Settings::ReadString("DownloadFolder", ""), "untouched"); // folder unchanged: no write
    EXPECT_EQ(app.GetDownloadFolder(), folder);
    EXPECT_TRUE(hook.records.empty());
    EXPECT_EQ(p->ended, (std::vector<int>{wxOK}));
    PumpEvents();
    EXPECT_EQ(reloads, 0);
    // Puts back the real folder in the settings, which this test overwrote with "untouched".
    Settings::WriteString("DownloadFolder", folder);
}

TEST_F(PrefsTest, ClosingAfterAChangeAsksAndNoDiscards)
{
    QORVA_App& app = wxGetApp();
    PrefsPtr p = Open();
    p->GetKeepSpinner()->SetValue(6);
    // No in the unsaved-changes question discards the change and closes the dialog as cancelled.
    hook.QueueAnswers({wxID_NO});
    p->Close();
    ASSERT_EQ(hook.records.size(), 1u);
    EXPECT_EQ(hook.records[0].caption, "Unsaved Changes");
    EXPECT_EQ(hook.records[0].message, "Do you want to save your changes?");
    EXPECT_TRUE(hook.records[0].style & wxYES_NO);
    EXPECT_TRUE(hook.records[0].style & wxICON_QUESTION);
    EXPECT_EQ(p->ended, (std::vector<int>{wxCANCEL}));
    // 16 is the value of wxCANCEL.
    EXPECT_EQ(p->GetReturnCode(), 16);
    EXPECT_EQ(app.GetKeepInstallersNum(), 2);
}

TEST_F(PrefsTest, ClosingAfterAChangeYesSaves)
{
    QORVA_App& app = wxGetApp();
    PrefsPtr p = Open();
    p->GetKeepSpinner()->SetValue(4);
    p->GetPlatformChoice()->SetStringSelection("Mac OSX");
    // Yes saves as OK does, including the reload that the platform change posts.
    hook.QueueAnswers({wxID_YES});
    p->Close();
    EXPECT_EQ(hook.records.size(), 1u);
    EXPECT_EQ(app.GetKeepInstallersNum(), 4);
    EXPECT_EQ(app.GetPlatformName(), "Mac OSX");
    EXPECT_EQ(p->ended, (std::vector<int>{wxOK}));
    EXPECT_TRUE(RunUntil([this] { return reloads == 1; }, 2000));
}

TEST_F(PrefsTest, ClosingYesWithCancelledFolderQuestionStaysOpen)
{
    PrefsPtr p = Open();
    p->GetFolderPicker()->SetPath(temp / "Other");
    // Answers are used in order: Yes to the unsaved-changes question, then Cancel to the folder
    // question that saving raises because temp/Other does not end in AppName.
    hook.QueueAnswers({wxID_YES, wxID_CANCEL});
    p->Close();
    ASSERT_EQ(hook.records.size(), 2u);
    EXPECT_EQ(hook.records[1].caption, "Download Folder Location");
    EXPECT_TRUE(p->ended.empty());
}

// Each block uses a fresh dialog, and each change kind alone is enough to raise the question on
// Close; the folder here ends in AppName, so the only box is the unsaved-changes one.
TEST_F(PrefsTest, EachKindOfChangeCountsOnClosing)
{
    {
        PrefsPtr p = Open();
        p->GetFolderPicker()->SetPath(temp / "changed/" + AppName);
        hook.QueueAnswers({wxID_NO});
        p->Close();
        EXPECT_EQ(hook.records.size(), 1u);
        EXPECT_EQ(p->ended, (std::vector<int>{wxCANCEL}));
    }
    hook.Clear();
    {
        PrefsPtr p = Open();
        p->GetPlatformChoice()->SetStringSelection("Mac OSX");
        hook.QueueAnswers({wxID_NO});
        p->Close();
        EXPECT_EQ(hook.records.size(), 1u);
    }
    hook.Clear();
    {
        PrefsPtr p = Open();
        p->Close();
        EXPECT_TRUE(hook.records.empty()); // nothing changed: no question
        EXPECT_EQ(p->ended, (std::vector<int>{wxCANCEL}));
    }
    // Every question above was answered No, so none of the changes reached the application.
    EXPECT_EQ(wxGetApp().GetPlatformName(), "Windows");
    EXPECT_EQ(wxGetApp().GetKeepInstallersNum(), 2);
}

TEST_F(PrefsTest, FolderThatCannotBeCreatedIsStillSavedAndTheProgramGoesOn)
{
    QORVA_App& app = wxGetApp();
    // A plain file where a folder component is needed makes the folder impossible to create.
    ASSERT_TRUE(WriteFile(temp / "blocker", "a file where a folder would go"));
    const wxString folder = temp / "blocker/" + AppName;
    PrefsPtr p = Open();
    p->GetFolderPicker()->SetPath(folder);
    Click(p->GetOKButton());
    EXPECT_TRUE(hook.records.empty());
    EXPECT_EQ(app.GetDownloadFolder(), folder);
    // The folder is saved although creating it failed, and no box reports the failure.
    EXPECT_FALSE(wxDirExists(folder));
    EXPECT_EQ(p->ended, (std::vector<int>{wxOK}));
    // A log message after the failed creation must not raise a message box either.
    wxLogMessage("a record the log cannot take\n"); // no crash, no box
    EXPECT_TRUE(hook.records.empty());
    // The blocking file is left as it was.
    EXPECT_EQ(ReadFile(temp / "blocker"), "a file where a folder would go");
}

// ---- The real modal loop ----------------------------------------------------------------------

// Lets the preferences dialog show (answering only message boxes) and runs an action inside its
// modal loop.
class PassPrefsHook : public RecordingDialogHook
{
public:
    // The title of each preferences dialog the hook let through, in order.
    std::vector<wxString> prefsTitles;
    std::vector<wxWindow*> prefsParents;
    // Weak, so it turns null once the dialog is destroyed; tests wait on that.
    wxWeakRef<wxDialog> lastPrefs;
    // Run once inside each preferences dialog's modal loop when set.
    std::function<void(QORVA_Prefs*)> inLoop;

protected:
    // Preferences dialogs are recorded and shown for real; every other dialog gets the base hook's
    // recorded answer.
    int Enter(wxDialog* dialog) override
    {
        if (auto* prefs = dynamic_cast<QORVA_Prefs*>(dialog)) {
            prefsTitles.push_back(prefs->GetTitle());
            prefsParents.push_back(prefs->GetParent());
            lastPrefs = prefs;
            if (inLoop) {
                wxWeakRef<wxDialog> ref(prefs);
                // The weak reference and a copy of the action are captured, so the later call
                // skips a dialog destroyed in the meantime and is not affected if a test replaces
                // inLoop.
                auto action = inLoop;
                // CallAfter delays the action until the event loop runs, which is inside the
                // dialog's modal loop once it starts.
                wxTheApp->CallAfter([ref, action] {
                    if (ref)
                        action(static_cast<QORVA_Prefs*>(ref.get()));
                });
            }
            return wxID_NONE; // show it for real
        }
        return RecordingDialogHook::Enter(dialog);
    }
};

class ModalPrefsTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { wxTheApp->SetAppName(AppName); }
    // Each test gets a fresh hook and a folder ending in AppName, so closing unchanged raises no
    // folder question.
    void SetUp() override
    {
        GetTestApp().ResetForTest();
        original = wxGetApp().GetDownloadFolder();
        wxGetApp().SetDownloadFolder(temp / "modal/" + AppName, false);
        hook.reset(new PassPrefsHook);
    }
    void TearDown() override
    {
        hook.reset();
        // A main window created by the test is destroyed and waited for, since destruction of a
        // top-level window is deferred.
        if (QORVA_Main* frame = wxGetApp().GetMainWindow()) {
            frame->Destroy();
            RunUntil([] { return wxGetApp().GetMainWindow() == nullptr; });
        }
        wxGetApp().SetDownloadFolder(original, false);
        GetTestApp().ResetForTest();
    }
    TempDir temp;
    wxString original;
    std::unique_ptr<PassPrefsHook> hook;
};

TEST_F(ModalPrefsTest, ShowModalReturnsOKAfterTheOKButtonAndCancelAfterClosing)
{
    wxGetApp().SetKeepInstallers(3);
    // Copies what the action saw out of the loop, since the dialog no longer exists when the
    // checks run.
    struct Seen
    {
        bool modal = false;
        int keep = -1;
        wxString folder;
    } seen;
    hook->inLoop = [&seen](QORVA_Prefs* p) {
        seen.modal = p->IsModal();
        seen.keep = p->GetKeepSpinner()->GetValue();
        seen.folder = p->GetFolderPicker()->GetPath();
        wxCommandEvent click(wxEVT_BUTTON, p->GetOKButton()->GetId());
        click.SetEventObject(p->GetOKButton());
        p->GetOKButton()->ProcessWindowEvent(click);
    };
    {
        QORVA_Prefs dialog(nullptr, "Preferences");
        // ShowModal blocks until the OK click made inside the loop ends it with wxOK (4).
        EXPECT_EQ(dialog.ShowModal(), 4);
        EXPECT_FALSE(dialog.IsModal());
    }
    EXPECT_TRUE(seen.modal);
    // Unlike the Open helper in PrefsTest, no InitDialog call is made here.
    EXPECT_EQ(seen.keep, 3); // the init event of the real loop loaded the values
    EXPECT_EQ(seen.folder, wxGetApp().GetDownloadFolder());

    hook->inLoop = [](QORVA_Prefs* p) { p->Close(); };
    {
        QORVA_Prefs dialog(nullptr, "Preferences");
        // Closing unchanged ends the loop with wxCANCEL (16) and, as checked below, asks nothing.
        EXPECT_EQ(dialog.ShowModal(), 16);
    }
    EXPECT_TRUE(hook->records.empty());
}

TEST_F(ModalPrefsTest, MenuCommandOpensTheDialogOwnedByTheFrameAndDestroysIt)
{
    QORVA_Main* frame = GetTestApp().CreateMainWindow();
    ASSERT_NE(frame, nullptr);
    bool ran = false;
    hook->inLoop = [&ran](QORVA_Prefs* p) {
        ran = p->IsModal();
        p->Close();
    };
    // The command goes to the application, which opens the dialog with the main window as its
    // parent.
    wxCommandEvent command(wxEVT_MENU, wxID_PREFERENCES);
    wxGetApp().ProcessEvent(command);
    EXPECT_TRUE(ran);
    ASSERT_EQ(hook->prefsTitles.size(), 1u);
    EXPECT_EQ(hook->prefsTitles[0], "Preferences");
    EXPECT_EQ(hook->prefsParents[0], frame);
    // The weak reference turns null once the dialog has been destroyed after its loop ended.
    EXPECT_TRUE(RunUntil([this] { return !hook->lastPrefs; }, 2000)); // destroyed after the loop
    EXPECT_TRUE(hook->records.empty());
}

TEST_F(ModalPrefsTest, RefusedWhileDownloadsAreActive)
{
    QORVA_Main* frame = GetTestApp().CreateMainWindow();
    ASSERT_NE(frame, nullptr);
    // Not idle stands for downloads running; the preferences command must then show an error box
    // instead of a dialog.
    GetTestApp().SetIdle(false);
    wxCommandEvent command(wxEVT_MENU, wxID_PREFERENCES);
    wxGetApp().ProcessEvent(command);
    EXPECT_TRUE(hook->prefsTitles.empty()); // no dialog opened
    ASSERT_EQ(hook->records.size(), 1u);
    EXPECT_EQ(hook->records[0].caption, "Downloads in progress");
    EXPECT_EQ(hook->records[0].message, "Please pause all downloads in progress before changing preferences.");
    EXPECT_TRUE(hook->records[0].style & wxICON_ERROR);
    EXPECT_TRUE(hook->records[0].style & wxOK);
    // Idle is restored so the frame's destruction in TearDown is not affected by the busy state.
    GetTestApp().SetIdle(true);
}

} // namespace
