// The About box without the native box itself: what it describes, the program's icon on the
// frame, and the bookkeeping that raises a box still open instead of making a second one.
#include <gtest/gtest.h>
#include <wx/aboutdlg.h>
#include <wx/dialog.h>

#include <vector>

#include "app/Events.h"
#include "tests/guimain/TestApp.h"
#include "tests/support/Harness.h"
#include "ui/main/QORVA_Main.h"

namespace {

// The real frame, with the remembered box within reach of the test.
class AboutFrame : public QORVA_Main
{
public:
    using QORVA_Main::QORVA_Main;
    using QORVA_Main::aboutWindow;
    using QORVA_Main::NoteAboutWindow;
    using QORVA_Main::RaiseOpenAbout;

    std::vector<wxWindow*> Children() const { return {GetChildren().begin(), GetChildren().end()}; }
    bool IsChild(wxWindow* w) const { return GetChildren().Find(w) != nullptr; }
};

void DestroyFrame(wxFrame* frame)
{
    frame->Destroy();
    EXPECT_TRUE(RunUntil([] { return wxGetApp().GetMainWindow() == nullptr; }));
}

TEST(About, DescribesTheProduct)
{
    GetTestApp().SetServerHost("127.0.0.1:8443");
    GetTestApp().SetAccountHost("account.example.test:8080");
    QORVA_Main* frame = GetTestApp().CreateMainWindow();
    const wxAboutDialogInfo info = frame->MakeAboutInfo();

    EXPECT_EQ(info.GetName(), "Velmora Download Manager");
    EXPECT_EQ(info.GetVersion(), "1.0.5.28903");
    EXPECT_EQ(info.GetDescription(), "Velmora Download Manager\n" wxVERSION_STRING "-Windows-Unicode build");
    EXPECT_FALSE(info.GetCopyright().empty());
    EXPECT_EQ(info.GetCopyright().Find('\n'), wxNOT_FOUND) << "one line";
    ASSERT_TRUE(info.HasIcon());
    EXPECT_EQ(info.GetIcon().GetWidth(), 32);
    EXPECT_EQ(info.GetIcon().GetHeight(), 32);
    // Clicking opens the home page over plain HTTP; the text shown is the account site.
    EXPECT_EQ(info.GetWebSiteURL(), "http://127.0.0.1:8443/cgi-bin/cscgi.pl?f=iShome");
    EXPECT_EQ(info.GetWebSiteDescription(), "http://account.example.test:8080/");

    // The frame carries the same icon, at the sizes window managers ask for.
    const wxIconBundle icons = frame->GetIcons();
    for (int size : {16, 32, 48, 64}) {
        const wxIcon icon = icons.GetIcon(wxSize(size, size), wxIconBundle::FALLBACK_NONE);
        EXPECT_TRUE(icon.IsOk()) << size;
    }
    DestroyFrame(frame);
}

TEST(About, OneBoxAtATime)
{
    AboutFrame* frame = new AboutFrame(TestEnv().home + "/Downloads/VelmoraZOZ");
    frame->Show();
    EXPECT_FALSE(frame->RaiseOpenAbout()) << "no box yet";

    // A box that stays open without blocking appears as a new child; the last new one is kept.
    std::vector<wxWindow*> before = frame->Children();
    wxDialog* first = new wxDialog(frame, wxID_ANY, "About 1");
    wxDialog* box = new wxDialog(frame, wxID_ANY, "About 2");
    frame->NoteAboutWindow(before);
    EXPECT_EQ(frame->aboutWindow, box);
    first->Destroy();

    // A modal box is gone when the call returns: nothing new, the remembered box stays.
    before = frame->Children();
    frame->NoteAboutWindow(before);
    EXPECT_EQ(frame->aboutWindow, box);

    // The About command while that box is open brings it back instead of making another.
    box->Hide();
    ASSERT_TRUE(frame->IsChild(box));
    const size_t children = frame->Children().size();
    wxCommandEvent about(wxEVT_MENU, wxID_ABOUT);
    frame->ShowAbout(about);
    EXPECT_TRUE(box->IsShown());
    EXPECT_EQ(frame->Children().size(), children);

    // Once closed, the pointer is stale; it is compared, never followed, and About starts anew.
    box->Destroy();
    ASSERT_TRUE(RunUntil([frame, box] { return !frame->IsChild(box); }));
    EXPECT_FALSE(frame->RaiseOpenAbout());

    frame->Destroy();
    PumpEvents();
}

} // namespace
