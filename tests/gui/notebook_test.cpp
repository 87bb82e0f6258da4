// The channel notebook: tabs in order of first appearance with their titles, the default tab,
// tabs kept across loads, the location line, and the three buttons following the downloads.
#include "tests/gui/ListFixture.h"

namespace {

// Tests of the channel notebook built on ListFixture: each test serves files on channels it
// chooses, loads the list, then checks tab titles and order, the selected tab, the location line
// and the three buttons. Click hands a button event straight to the button's own handler, so the
// button's code runs without a real mouse press. OnChannels turns a list of channel names into
// served files, and Select finds a tab by its page's channel rather than by its title.
void Click(wxButton* button)
{
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    // Handlers that ask the event for its source get this button.
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

class Tabs : public ListFixture
{
protected:
    void SetUp() override
    {
        ListFixture::SetUp();
        server->AddFile("tabs/f.bin", 2000, 11);
    }

    std::vector<ListFile> OnChannels(const std::vector<std::string>& channels)
    {
        std::vector<ListFile> list;
        // All entries serve the same content but get their own names: {"beta", "release"} yields
        // "File 0" as f0.bin on beta and "File 1" as f1.bin on release, so a repeated channel puts
        // several items on one tab.
        for (size_t i = 0; i < channels.size(); ++i)
            list.push_back(Served("File " + std::to_string(i), "tabs/f.bin", "f" + std::to_string(i) + ".bin",
                                  channels[i]));
        return list;
    }

    std::vector<std::string> TabTitles()
    {
        std::vector<std::string> titles;
        for (size_t i = 0; i < Notebook()->GetTabs()->GetPageCount(); ++i)
            titles.push_back(Str(Notebook()->GetTabs()->GetPageText(i)));
        return titles;
    }

    std::string SelectedTitle()
    {
        const int sel = Notebook()->GetTabs()->GetSelection();
        // "(none)" stands apart from the empty title that a custom-channel tab has.
        return sel == wxNOT_FOUND ? "(none)" : Str(Notebook()->GetTabs()->GetPageText(sel));
    }

    void Select(const std::string& channel)
    {
        wxNotebook* tabs = Notebook()->GetTabs();
        // Matching by channel is needed because a tab's title can be empty, as with "custom".
        for (size_t i = 0; i < tabs->GetPageCount(); ++i)
            if (static_cast<QORVA_NotebookPage*>(tabs->GetPage(i))->GetChannel() == channel)
                tabs->SetSelection(i);
    }
};

TEST_F(Tabs, OrderOfFirstAppearanceWithTitles)
{
    GetTestApp().SetChannel("nightly"); // nightly files are listed only on the nightly channel
    ASSERT_TRUE(Load(OnChannels({"beta", "custom", "release", "beta", "nightly", "update", "release"})));
    // Seven files over five channels: the second beta and the second release add no tab, so there
    // are five tabs in order of first appearance, and the custom one has no title.
    EXPECT_EQ(TabTitles(), (std::vector<std::string>{"Beta", "", "Installers", "Nightly", "Updates"}));
    std::vector<std::string> channels;
    for (QORVA_NotebookPage* p : Notebook()->Pages())
        channels.push_back(Str(p->GetChannel()));
    EXPECT_EQ(channels, (std::vector<std::string>{"beta", "custom", "release", "nightly", "update"}));
    EXPECT_EQ(Page("beta")->GetItems().GetCount(), 2u);
    EXPECT_EQ(SelectedTitle(), "Nightly");
}

struct DefaultCase
{
    const char* label;
    const char* setting;
    std::vector<std::string> channels;
    const char* selected;
};

class DefaultPage : public Tabs, public ::testing::WithParamInterface<DefaultCase>
{
};

TEST_P(DefaultPage, Chosen)
{
    const DefaultCase& c = GetParam();
    GetTestApp().SetChannel(c.setting);
    // The last case expects "", the title of the custom tab.
    ASSERT_TRUE(Load(OnChannels(c.channels)));
    EXPECT_EQ(SelectedTitle(), c.selected);
}

INSTANTIATE_TEST_SUITE_P(
    Tabs, DefaultPage,
    ::testing::Values(DefaultCase{"updates_only_on_the_update_channel", "release", {"update", "release"}, "Installers"},
                      DefaultCase{"updates_on_the_update_channel", "update", {"update", "release"}, "Updates"},
                      DefaultCase{"beta_before_release", "release", {"release", "beta"}, "Beta"},
                      DefaultCase{"nothing_qualifies_selection_unchanged", "beta", {"custom", "update"}, ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Tabs, EmptiedTabStaysAfterALoadWithoutIt)
{
    ASSERT_TRUE(Load(OnChannels({"beta", "release"})));
    ASSERT_TRUE(WaitSettled());
    ASSERT_TRUE(Load(OnChannels({"release"})));
    // Beta's tab stays after a load without beta files, with no items and no child windows left in
    // its scrolled area.
    EXPECT_EQ(TabTitles(), (std::vector<std::string>{"Beta", "Installers"}));
    EXPECT_EQ(Page("beta")->GetItems().GetCount(), 0u);
    EXPECT_EQ(Page("beta")->GetScrolledArea()->GetChildren().GetCount(), 0u);
    EXPECT_EQ(Page("release")->GetItems().GetCount(), 1u);
}

TEST_F(Tabs, LocationLineAndItemsFollowTheFolder)
{
    EXPECT_EQ(Str(Notebook()->GetLocationLabel()->GetLabel()), "Download Location: " + Str(folder));
    ASSERT_TRUE(Load(OnChannels({"release"})));
    ASSERT_TRUE(WaitSettled());

    const wxString other = temp / "other";
    // The folder is given with a trailing slash, but the location line shows it without one. Items
    // move with it into their channel subfolder: "File 0" becomes other/release/f0.bin.
    GetTestApp().SetDownloadFolder(other + "/", false);
    EXPECT_EQ(Str(Notebook()->GetLocationLabel()->GetLabel()), "Download Location: " + Str(other));
    EXPECT_EQ(Str(Item("File 0")->GetLocalPath()), Str(other + "/release/f0.bin"));
}

TEST_F(Tabs, ButtonsFollowDownloadsAndTheSelectedTab)
{
    server->AddFile("tabs/slow.bin", 1000000, 12);
    // The throttle keeps Slow downloading while the buttons are checked.
    ListFile slow = Served("Slow", "tabs/slow.bin", "slow.bin", "beta", "?throttle=20000");
    ASSERT_TRUE(Load({slow, Served("Quick", "tabs/f.bin", "quick.bin", "release")}));
    ASSERT_TRUE(WaitSettled());
    wxButton* reload = Notebook()->GetReloadButton();
    wxButton* pauseAll = Notebook()->GetPauseAllButton();
    wxButton* downloadAll = Notebook()->GetDownloadAllButton();

    // With release selected while beta's item downloads, Reload turns off, Pause All stays off
    // because nothing runs on this tab, and Download All stays on because Quick is Available.
    Select("release");
    QORVA_Download* item = Item("Slow");
    item->Queue(); // as Download All on its tab would
    ASSERT_TRUE(WaitStatus(item, Downloading));
    // Reload waits for every tab; Pause All and Download All look at the selected tab only.
    ASSERT_TRUE(RunUntil([reload] { return !reload->IsEnabled(); }));
    EXPECT_FALSE(pauseAll->IsEnabled());
    EXPECT_TRUE(downloadAll->IsEnabled());

    // On beta the one item is downloading, so Pause All turns on and Download All turns off.
    Select("beta");
    ASSERT_TRUE(RunUntil([pauseAll] { return pauseAll->IsEnabled(); }));
    EXPECT_FALSE(downloadAll->IsEnabled());
    EXPECT_FALSE(reload->IsEnabled());

    // Pausing the only transfer gives Reload back, and beta's buttons swap again.
    Click(pauseAll);
    ASSERT_TRUE(WaitStatus(item, Paused));
    ASSERT_TRUE(RunUntil([reload] { return reload->IsEnabled(); }));
    EXPECT_FALSE(pauseAll->IsEnabled());
    EXPECT_TRUE(downloadAll->IsEnabled());
    EXPECT_EQ(Item("Quick")->GetStatus(), Available); // Pause All left the other tab alone
}

} // namespace
