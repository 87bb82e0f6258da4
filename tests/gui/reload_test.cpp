// The list request and the Reload flow: a second load replaces every panel, a Reload while one
// runs does nothing, failures empty the pages and say so, and bad lists do not bring the window
// down.
#include <wx/progdlg.h>

#include "tests/gui/ListFixture.h"

namespace {

// Delivers the click through the button's event handler synchronously, so a reload started by it
// has finished when Click returns.
void Click(wxButton* button)
{
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

// Texts the message boxes are expected to show, whole or as the start of the message.
const char* const NotObtained = "The download list could not be obtained from the server.";
const char* const NoDownloads = "No downloads are available at this time.";

class Reload : public ListFixture
{
protected:
    void SetUp() override
    {
        ListFixture::SetUp();
        // Every listed item is served from this one 2500-byte file, which shows as "2.44 KiB"
        // (2500 / 1024 = 2.44).
        server->AddFile("reload/f.bin", 2500, 21);
    }

    // Each name gets its own local path under "reload/", though all share the same served file.
    std::vector<ListFile> Named(const std::vector<std::string>& names, const std::string& channel = "release")
    {
        std::vector<ListFile> list;
        for (const std::string& n : names)
            list.push_back(Served(n, "reload/f.bin", "reload/" + n + ".bin", channel));
        return list;
    }

    // Windows below w, at any depth.
    static size_t Windows(wxWindow* w)
    {
        // Each child counts itself and all of its descendants.
        size_t n = 0;
        for (wxWindow* child : w->GetChildren())
            n += 1 + Windows(child);
        return n;
    }

    // Calls the frame's handler directly, so a Reload can be attempted while the button is
    // disabled or another reload is running.
    void PressReload()
    {
        wxCommandEvent none;
        frame->Reload(none);
    }

    // Everything on every page: items, widgets of their rows, sizer entries.
    void ExpectEmptyPages()
    {
        for (QORVA_NotebookPage* p : Notebook()->Pages()) {
            SCOPED_TRACE(p->GetChannel());
            EXPECT_EQ(p->GetItems().GetCount(), 0u);
            // Checks that rows were removed as widgets, not only that items were dropped.
            EXPECT_EQ(p->GetScrolledArea()->GetChildren().GetCount(), 0u);
        }
    }
};

TEST_F(Reload, SecondLoadShowsOnlyTheNewItems)
{
    ASSERT_TRUE(Load(Named({"One", "Two", "Three"})));
    ASSERT_TRUE(WaitSettled());
    wxWindow* area = Page("release")->GetScrolledArea();
    for (QORVA_Download* item : Page("release")->GetItems())
        EXPECT_EQ(RowOf(item)->GetParent(), area);

    server->SetList(ListXml(Named({"Four", "Five"})));
    // The first load has settled, so the button is enabled again.
    ASSERT_TRUE(Notebook()->GetReloadButton()->IsEnabled());
    Click(Notebook()->GetReloadButton());
    EXPECT_TRUE(hook.records.empty());
    EXPECT_TRUE(frame->IsShown());
    // The reload finished inside Click: the frame is shown again and the progress dialog is gone.
    EXPECT_EQ(frame->GetReloadDialog(), nullptr);

    std::vector<std::string> names;
    for (QORVA_Download* item : Page("release")->GetItems())
        names.push_back(Str(item->GetName()));
    EXPECT_EQ(names, (std::vector<std::string>{"Five", "Four"}));
    // The rows now show the new items; none shows an old one.
    for (QORVA_Download* item : Page("release")->GetItems())
        EXPECT_EQ(RowOf(item)->GetParent(), area);
    // Hidden rows may remain; every shown row must belong to one of the two new items.
    for (wxWindow* w : area->GetChildren())
        if (w->IsShown())
            EXPECT_TRUE(w->GetClientData() == Item("Four") || w->GetClientData() == Item("Five"));
    ASSERT_TRUE(WaitSettled());
    EXPECT_EQ(Item("Four")->GetStatus(), Available);
}

struct FailureCase
{
    const char* label;
    // Passed to SetListFault as given.
    const char* listFault; // "" for none
    const char* list;      // nullptr: the server cannot be reached
    // An empty message start matches any message.
    std::vector<std::pair<std::string, std::string>> boxes; // caption, start of the message
};

class FailedReload : public Reload, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(FailedReload, EmptiesPagesShowsTheBoxesAndTheFrame)
{
    const FailureCase& c = GetParam();
    std::vector<ListFile> before = Named({"One", "Two"});
    before.push_back(Named({"Other"}, "beta").front());
    ASSERT_TRUE(Load(before));
    ASSERT_TRUE(WaitSettled());

    // With no list, the host is pointed at a closed port on this machine, so the request cannot
    // connect.
    if (c.list)
        server->SetList(c.list);
    else
        GetTestApp().SetServerHost("127.0.0.1:" + std::to_string(ClosedPort()));
    server->SetListFault(c.listFault);

    // While the boxes are up the frame is hidden and the progress dialog is shown, not run
    // modally through the hook; a second Reload then does nothing.
    std::vector<bool> dialogShown, frameHidden;
    // Runs for each box: records that the progress dialog is up and is not the box itself and that
    // the frame is hidden, then presses Reload, which must have no effect.
    hook.onDialog = [&](wxDialog* dialog) {
        wxProgressDialog* progress = frame->GetReloadDialog();
        dialogShown.push_back(progress && progress->IsShown() && dialog != progress);
        frameHidden.push_back(!frame->IsShown());
        PressReload();
    };
    PressReload();
    // Cleared so later dialogs do not run a hook capturing this test's locals.
    hook.onDialog = nullptr;

    ASSERT_EQ(hook.records.size(), c.boxes.size());
    for (size_t i = 0; i < c.boxes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Str(hook.records[i].caption), c.boxes[i].first);
        EXPECT_EQ(Str(hook.records[i].message).substr(0, c.boxes[i].second.size()), c.boxes[i].second);
        // Needed because an empty expected start (the unreachable case) would otherwise accept an
        // empty message.
        EXPECT_FALSE(hook.records[i].message.empty());
        EXPECT_TRUE(dialogShown[i]);
        EXPECT_TRUE(frameHidden[i]);
    }
    ExpectEmptyPages();
    // Both channel pages, release and beta, remain after the failure, just emptied.
    EXPECT_EQ(Notebook()->Pages().size(), 2u);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(frame->GetReloadDialog(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Reload, FailedReload,
    ::testing::Values(
        FailureCase{"not_xml",
                    "body=notxml",
                    "",
                    {{"Error getting file list", "Unexpected response from server: "},
                     {"Message", NotObtained},
                     {"Message", NoDownloads}}},
        FailureCase{"server_unreachable", "", nullptr, {{NotObtained, ""}, {"Message", NoDownloads}}},
        FailureCase{"no_downloads_element", "", "<list><other/></list>", {{"Message", NoDownloads}}},
        FailureCase{"downloads_without_files", "", "<list><downloads/></list>", {{"Message", NoDownloads}}},
        FailureCase{"downloads_with_only_refused_files", "",
                    "<list><downloads><files><item><file><name>x</name><platform>both</platform><channel>release</channel></file>"
                    "</item></files></downloads></list>",
                    {{"Message", NoDownloads}}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Reload, ThousandsOfFilesAllShown)
{
    server->AddFile("many/a.bin", 1000, 31);
    server->AddFile("many/b.bin", 2000, 32);
    server->AddFile("many/c.bin", 3000, 33);
    const char* rels[] = {"many/a.bin", "many/b.bin", "many/c.bin"};
    std::vector<ListFile> list;
    const int count = 3000;
    for (int i = 0; i < count; ++i) {
        char name[32];
        snprintf(name, sizeof name, "File %04d", i);
        // Files rotate over three served files: File 2997 and File 1500 both have i % 3 == 0, so
        // both come from a.bin at 1000 B.
        list.push_back(Served(name, rels[i % 3], std::string("many/") + name + ".bin"));
    }
    ASSERT_TRUE(Load(list));
    QORVA_NotebookPage* page = Page("release");
    ASSERT_EQ(page->GetItems().GetCount(), size_t(count));
    ASSERT_TRUE(WaitSettled(300000));
    EXPECT_EQ(Str(page->GetItems().GetFirst()->GetData()->GetName()), "File 0000");
    // Widgets exist for the rows in view only, wherever the list is scrolled to; the area
    // scrolls over all rows and stays within the toolkit's window size.
    wxScrolledWindow* area = wxDynamicCast(page->GetScrolledArea(), wxScrolledWindow);
    const int rowHeight = RowOf(page->GetItems().GetFirst()->GetData())->GetSize().y;
    // Allows six windows per row for the rows that fit plus two; a client height of 600 with rows
    // of 60 gives 6 * (10 + 2) = 72.
    const size_t most = 6u * static_cast<size_t>(area->GetClientSize().y / rowHeight + 2);
    EXPECT_LE(Windows(area), most);
    // Reading a far row's title scrolls it into view; the window count is checked again
    // afterwards.
    EXPECT_EQ(Title(Item("File 2997")), "File 2997 (1000 B)");
    EXPECT_EQ(Title(Item("File 1500")), "File 1500 (1000 B)");
    EXPECT_EQ(StatusLine(Item("File 1500")), "Version 1.0 available");
    EXPECT_LE(Windows(area), most);
    EXPECT_GE(area->GetVirtualSize().y, count * rowHeight);
    EXPECT_LE(area->GetSize().y, 32767);
    // Three distinct links: three header requests, not one per file.
    int heads = 0;
    for (const std::string& r : server->Requests())
        heads += r.compare(0, 16, "HEAD /files/many") == 0 ? 1 : 0;
    EXPECT_EQ(heads, 3);
}

TEST_F(Reload, AbsurdFieldLengthsLeaveTheRestOfTheList)
{
    // 100 KiB fills each field in turn, with one ordinary item beside them.
    const std::string huge(100 * 1024, 'n');
    std::vector<ListFile> list = Named({"Good"});
    ListFile longName = Served(huge, "reload/f.bin", "reload/longname.bin");
    ListFile longDescr = Served("LongDescr", "reload/f.bin", "reload/longdescr.bin");
    longDescr.descr = huge;
    ListFile longVersion = Served("LongVersion", "reload/f.bin", "reload/longversion.bin");
    longVersion.version = huge;
    ListFile longPath = Served("LongPath", "reload/f.bin", "reload/" + huge + ".bin");
    ListFile longDirs = Served("LongDirs", "reload/f.bin", huge + "/" + huge + "/x.bin");
    ListFile longLink = Served("LongLink", "reload/f.bin", "reload/longlink.bin", "release", "?pad=" + huge);
    list.insert(list.end(), {longName, longDescr, longVersion, longPath, longDirs, longLink});
    ASSERT_TRUE(Load(list));
    // Every item is kept, however long its fields.
    ASSERT_EQ(Page("release")->GetItems().GetCount(), list.size());
    ASSERT_TRUE(WaitSettled(60000));

    QORVA_Download* good = Item("Good");
    EXPECT_EQ(Title(good), "Good (2.44 KiB)");
    EXPECT_EQ(good->GetStatus(), Available);
    EXPECT_EQ(Title(Item(huge)), huge + " (2.44 KiB)");
    // Files whose names the file system refuses fail when they are written, not before.
    QORVA_Download* longPathItem = Item("LongPath");
    // The long path's download fails when its file is written, and the good item still downloads
    // right after it.
    Click(InView(longPathItem)->GetButton());
    ASSERT_TRUE(WaitStatus(longPathItem, DownloadError));
    Click(InView(good)->GetButton());
    ASSERT_TRUE(WaitStatus(good, Downloaded));
    EXPECT_TRUE(ReadFile(good->GetLocalPath()) == StandIn::Content(2500, 21));
    // Every path written under temp begins with folder, so no download escaped the download
    // folder.
    for (const std::string& p : Tree(temp.Path()))
        EXPECT_EQ(p.compare(0, folder.length(), Str(folder)), 0) << p.substr(0, 200);
}

} // namespace
