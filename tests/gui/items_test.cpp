// Download items on their page: what the probe of each link shows, refused list entries, the
// page order, reconciliation with the files on disk, hostile list paths, the widget side of the
// status machine, and stopping the workers. Real widgets, real files, the loopback stand-in.
#include <wx/sizer.h>

#include "tests/gui/ListFixture.h"

namespace {

// Builds a button event carrying the button's id and the button itself as the event object, then
// hands it straight to the button's own handler. The click's handler therefore runs before Click
// returns, with no trip through the event loop.
void Click(wxButton* button)
{
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

// An empty prefix always matches. A string shorter than the prefix never does: for "abc" and
// "abcd", compare(0, 4, "abcd") compares "abc" with "abcd", which is nonzero.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Adds nothing to ListFixture; it only gives these tests their suite name.
class Items : public ListFixture
{
};

// The table sets what each probe answer turns into. A 404 or 302 leaves the status Available but
// the button disabled. A missing length, a closed port or a non-web scheme makes the item
// Unavailable, and all of those share the same status line. The size text comes from the probed
// length: 1536 bytes / 1024 = 1.50 KiB.
TEST_F(Items, ProbeOutcomeShowsInTitleStatusAndButton)
{
    server->AddFile("probe/sized.bin", 1536, 1);
    // The Closed and Ftp cases both point at this host and port; only the Closed case expects
    // "Host Unreachable", because the ftp link is refused before any connection.
    const std::string closed = "127.0.0.1:" + std::to_string(ClosedPort());
    struct Case
    {
        std::string name;
        std::string link;
        std::string sizeText;
        int status;
        std::string statusLine;
        bool enabled;
    };
    // One status line is shared by every case that ends Unavailable.
    const std::string serverDown = "Version 1.0 download server unavailable";
    const std::vector<Case> cases = {
        {"Sized", "@HTTP@/files/probe/sized.bin", "1.50 KiB", Available, "Version 1.0 available", true},
        {"Missing", "@HTTP@/files/probe/sized.bin?fault=404", "URL not found", Available, "Version 1.0 unavailable",
         false},
        {"Moved", "@HTTP@/files/probe/sized.bin?fault=302", "URL not found", Available, "Version 1.0 unavailable",
         false},
        {"NoLength", "@HTTP@/files/probe/sized.bin?fault=nolength", "Unavailable (0)", Unavailable, serverDown, false},
        {"Closed", "http://" + closed + "/x.bin", "Unavailable - Host Unreachable", Unavailable, serverDown, false},
        // Links are limited to the web schemes: anything else is refused before it is opened.
        {"LocalFile", "file:///etc/passwd", "Unavailable (1)", Unavailable, serverDown, false},
        {"Ftp", "ftp://" + closed + "/x.bin", "Unavailable (1)", Unavailable, serverDown, false},
    };
    // Each case gets its own local path under probe/, so the per-item checks for a local or
    // partial file cannot see another item's files.
    std::vector<ListFile> list;
    for (const Case& c : cases) {
        ListFile f;
        f.name = c.name;
        f.link = c.link;
        f.path = "probe/" + c.name + ".bin";
        list.push_back(f);
    }
    ASSERT_TRUE(Load(list));
    // Probes run in workers; the checks below read only after every item has settled.
    ASSERT_TRUE(WaitSettled());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QORVA_Download* item = Item(c.name);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(Title(item), c.name + " (" + c.sizeText + ")");
        EXPECT_EQ(item->GetStatus(), c.status);
        EXPECT_EQ(StatusLine(item), c.statusLine);
        EXPECT_EQ(ButtonEnabled(item), c.enabled);
        // A probe fetches no data: nothing is counted as done, and neither the local file nor the
        // partial file is created.
        EXPECT_EQ(item->GetDone(), 0);
        EXPECT_FALSE(FileExists(item->GetLocalPath()));
        EXPECT_FALSE(FileExists(item->GetPartialPath()));
    }
    // The total keeps the exact byte count, not the rounded size text.
    EXPECT_EQ(Item("Sized")->GetTotal(), 1536);
    EXPECT_EQ(ButtonLabel(Item("Sized")), "Download");
}

// Every case starts from a complete entry and changes exactly one field: it removes it, empties
// it, or gives the path a last part that names no file.
TEST_F(Items, PageRefusesEntriesWithoutAFile)
{
    server->AddFile("refuse/ok.bin", 100, 2);
    FieldMap good;
    good["name"] = "Good";
    good["link"] = server->FileUrl("refuse/ok.bin");
    good["version"] = "1.0";
    good["descr"] = "d";
    good["path"] = "dir/ok.bin";
    good["platform"] = "both";

    struct Case
    {
        const char* label;
        const char* key;
        const char* value; // nullptr: the field is missing
    };
    const Case cases[] = {
        {"no name", "name", nullptr},      {"empty name", "name", ""},     {"no link", "link", nullptr},
        {"no version", "version", nullptr}, {"no descr", "descr", nullptr}, {"no path", "path", nullptr},
        {"path ends in a slash", "path", "dir/"}, {"path ends in .", "path", "dir/."},
        {"path ends in ..", "path", "dir/.."},   {"path is ..", "path", ".."},
        {"path is .", "path", "."},
    };
    for (const Case& c : cases) {
        // The copy is taken inside the loop, so each case differs from good in one field only.
        FieldMap fields = good;
        // A null value erases the key; an empty string is kept as the field's value.
        if (c.value)
            fields[c.key] = c.value;
        else
            fields.erase(c.key);
        EXPECT_FALSE(Notebook()->AddItem("release", fields)) << c.label;
    }
    EXPECT_EQ(Page("release"), nullptr); // no tab stays for entries that were all refused
    EXPECT_FALSE(FileExists(folder + "/release")); // a refused entry leaves nothing on disk

    // The same page name is accepted once the entry is complete, and the tab then holds exactly
    // one item.
    EXPECT_TRUE(Notebook()->AddItem("release", good));
    QORVA_NotebookPage* page = Page("release");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetItems().GetCount(), 1u);
}

// The first case puts Zed before Alpha because Alpha depends on it. The second expects Beta, Zulu,
// alpha, beta: every capitalised name comes before every lower-case one, whatever the letter.
TEST_F(Items, PageOrderPrerequisitesFirstThenNames)
{
    server->AddFile("order/f.bin", 100, 3);
    struct Case
    {
        const char* label;
        std::vector<std::pair<std::string, std::string>> files; // name, dependency text
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"a prerequisite comes first whatever its name", {{"Alpha", "Zed"}, {"Zed", ""}}, {"Zed", "Alpha"}},
        {"names otherwise, capitals first", {{"beta", ""}, {"Beta", ""}, {"alpha", ""}, {"Zulu", ""}},
         {"Beta", "Zulu", "alpha", "beta"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<ListFile> list;
        for (const auto& nf : c.files) {
            // All entries are served from the same file; only the name and the local path differ.
            ListFile f = Served(nf.first, "order/f.bin", "order/" + nf.first + ".bin");
            if (!nf.second.empty())
                f.more += "<dependency>" + nf.second + "</dependency>";
            list.push_back(f);
        }
        // A dependency on a file of another channel's page makes no link.
        ListFile other = Served("Other", "order/f.bin", "order/other.bin", "beta");
        // Other sits on the beta channel and names Zed, which lives on the release page. It keeps
        // the dependency text but gets no prerequisite, and it never appears among the release
        // page's items.
        other.more += "<dependency>Zed</dependency>";
        list.push_back(other);
        ASSERT_TRUE(Load(list));

        std::vector<std::string> names;
        // Starting at -1 lets the first row sit at y = 0.
        int lastY = -1;
        for (QORVA_Download* item : Page("release")->GetItems()) {
            names.push_back(Str(item->GetName()));
            // The rows appear on the page in the same order.
            const int y = RowOf(item)->GetPosition().y;
            EXPECT_GT(y, lastY) << item->GetName();
            lastY = y;
        }
        EXPECT_EQ(names, c.order);
        EXPECT_TRUE(Item("Other")->GetPrerequisites().empty());
        EXPECT_EQ(Item("Other")->GetDependencies().size(), 1u);
        // Each round settles before the next Load replaces the list.
        ASSERT_TRUE(WaitSettled());
    }
    // Alpha only exists in the first round's list.
    EXPECT_EQ(Item("Alpha"), nullptr); // the second load replaced the first
}

// What is found on disk when the list is loaded, and what the item makes of it.
struct DiskCase
{
    // The label also becomes the test's name through the generator at the end of the suite.
    const char* label;
    // Files written before the load, each with its content.
    std::vector<std::pair<std::string, std::string>> before; // below the channel folder
    std::string listVersion;
    int status;
    std::string buttonLabel;
    // Bytes the item reports as done once the expected status is reached.
    int64_t done;
    std::vector<std::pair<std::string, std::string>> after; // files and their content afterwards
    // Paths below the channel folder that must not exist after the load.
    std::vector<std::string> gone;
};

const std::string DiskRel = "disk/setup.exe";
const size_t DiskSize = 100000;
// Uses the same size and seed as the file served in ReconciledAtLoad, so a complete partial file
// holds exactly the served bytes.
std::string DiskContent() { return StandIn::Content(DiskSize, 9); }

// The installed copy is named stem, space, stored version in parentheses, then the extension:
// "2.0" gives "setup (2.0).exe". Both kinds of separator in a stored version become underscores,
// so "../../evil" gives "setup (.._.._evil).exe".
std::vector<DiskCase> DiskCases()
{
    const std::string full = DiskContent();
    return {
        {"old version kept as an installed copy", {{"tools/setup.exe", "old bytes"}, {"tools/setup.exe.version", "2.0\n"}},
         "2.1", Available, "Download", 0, {{"installed/setup (2.0).exe", "old bytes"}}, {"tools/setup.exe"}},
        {"complete partial becomes the local file", {{"tools/setup.exe.download", full}, {"tools/setup.exe.version", "2.1\n"}},
         "2.1", Downloaded, "Install", int64_t(DiskSize), {{"tools/setup.exe", full}}, {"tools/setup.exe.download"}},
        {"finished file of the wrong size is deleted", {{"tools/setup.exe", full.substr(0, 500)}, {"tools/setup.exe.version", "2.1\n"}},
         "2.1", Available, "Download", 0, {}, {"tools/setup.exe"}},
        {"stored version with slashes stays in the installed folder",
         {{"tools/setup.exe", "old bytes"}, {"tools/setup.exe.version", "../../evil\n"}}, "2.1", Available, "Download",
         0, {{"installed/setup (.._.._evil).exe", "old bytes"}}, {"tools/setup.exe"}},
        {"stored version with backslashes stays in the installed folder",
         {{"tools/setup.exe", "old bytes"}, {"tools/setup.exe.version", "..\\..\\evil\n"}}, "2.1", Available,
         "Download", 0, {{"installed/setup (.._.._evil).exe", "old bytes"}}, {"tools/setup.exe"}},
        {"list version with separators names a file in the installed folder", {}, "x/../..\\y", Available, "Download",
         0, {}, {}},
        {"partial file is verified and resumable", {{"tools/setup.exe.download", full.substr(0, 1000)}, {"tools/setup.exe.version", "2.1\n"}},
         "2.1", Available, "Resume", 1000, {{"tools/setup.exe.download", full.substr(0, 1000)}}, {"tools/setup.exe"}},
    };
}

class Disk : public ListFixture, public ::testing::WithParamInterface<DiskCase>
{
};

TEST_P(Disk, ReconciledAtLoad)
{
    const DiskCase& c = GetParam();
    server->AddFile(DiskRel, DiskSize, 9);
    // Served with three arguments puts the file on the release page, so disk state is reconciled
    // below that channel's folder.
    const wxString channelFolder = folder + "/release";
    for (const auto& f : c.before)
        ASSERT_TRUE(WriteFile(channelFolder + "/" + f.first, f.second));

    // The recorder is created before the load so it captures the updates sent while the item
    // initializes, including the checksum text.
    UpdateRecorder recorder;
    ListFile file = Served("Setup", DiskRel, "tools/setup.exe");
    file.version = c.listVersion;
    ASSERT_TRUE(Load({file}));
    QORVA_Download* item = Item("Setup");
    ASSERT_NE(item, nullptr);
    // On failure the message shows the status the item actually reached.
    ASSERT_TRUE(WaitStatus(item, c.status)) << item->GetStatus();

    EXPECT_EQ(item->GetDone(), c.done);
    // The worker publishes the status first; its widgets follow on the UI thread.
    RunUntil([&] { return ButtonLabel(item) == c.buttonLabel && ButtonEnabled(item); }, 10000);
    EXPECT_EQ(ButtonLabel(item), c.buttonLabel);
    EXPECT_TRUE(ButtonEnabled(item));
    for (const auto& f : c.after) {
        EXPECT_TRUE(FileExists(channelFolder + "/" + f.first)) << f.first;
        EXPECT_TRUE(ReadFile(channelFolder + "/" + f.first) == f.second) << f.first;
    }
    for (const std::string& g : c.gone)
        EXPECT_FALSE(FileExists(channelFolder + "/" + g)) << g;
    // The version file always holds the list's version afterwards.
    EXPECT_EQ(ReadFile(channelFolder + "/tools/setup.exe.version"), c.listVersion + "\n");
    // The installed copy of this version is named inside the installed folder.
    const wxFileName installed(item->GetInstalledCopyPath());
    EXPECT_EQ(Str(installed.GetPath()), Str(channelFolder + "/installed"));
    // The folder must be exactly the installed folder, and the file name may hold neither kind of
    // separator.
    EXPECT_EQ(Str(installed.GetFullName()).find_first_of("/\\"), std::string::npos);
    // Nothing was created outside the download folder.
    for (const std::string& p : Tree(temp.Path()))
        EXPECT_TRUE(StartsWith(p, Str(folder))) << p;

    // Only the resumable case meets this: 1000 bytes done while still Available.
    if (c.done > 0 && c.status == Available) {
        // The data on disk were fed into the checksum: the verification text reached 100 percent
        // while the item was still initializing, and the item then resumes from the byte present.
        bool verified = false;
        for (const auto& u : recorder.For(item->GetId()))
            verified = verified || (u.kind == Text && u.text == "Calculating MD5 . . . (100%)");
        EXPECT_TRUE(verified);

        Click(InView(item)->GetButton());
        ASSERT_TRUE(WaitStatus(item, Downloaded));
        EXPECT_TRUE(ReadFile(item->GetLocalPath()) == DiskContent());
        bool ranged = false;
        // A ranged request starting at byte 1000 shows the transfer continued from the partial
        // file instead of starting over.
        for (const std::string& r : server->Requests())
            ranged = ranged || r == "GET /files/" + DiskRel + " bytes=1000- http";
        EXPECT_TRUE(ranged);
    }
}

// Test names may only hold letters, digits and underscores, so every other character of the label
// becomes '_'. The cast to unsigned char keeps isalnum defined for bytes above 127.
INSTANTIATE_TEST_SUITE_P(Items, Disk, ::testing::ValuesIn(DiskCases()), [](const auto& info) {
    std::string n;
    for (const char* p = info.param.label; *p; ++p)
        n += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
});

// The table shows how list paths are mapped. ".." and "." parts and empty parts are dropped, and a
// leading slash is dropped, so "./.././y.exe" becomes "y.exe". Backslashes stay literal characters
// of the file name, and a name with several dots is kept whole.
TEST_F(Items, HostileListPathsStayInTheDownloadFolder)
{
    const std::string content = StandIn::Content(2000, 4);
    server->AddFile("hostile/f.bin", 2000, 4);
    struct Case
    {
        const char* name;
        const char* path;
        const char* local; // below the channel folder
    };
    const Case cases[] = {
        {"Up", "../../x.exe", "x.exe"},
        {"Absolute", "/etc/passwd", "etc/passwd"},
        {"Backslashes", "a\\..\\..\\b.exe", "a\\..\\..\\b.exe"},
        {"EmptyParts", "a//b///c.exe", "a/b/c.exe"},
        {"Dots", "./.././y.exe", "y.exe"},
        {"MultiDot", "pkg/archive.tar.gz", "pkg/archive.tar.gz"},
    };
    std::vector<ListFile> list;
    for (const Case& c : cases)
        list.push_back(Served(c.name, "hostile/f.bin", c.path));
    ASSERT_TRUE(Load(list));
    ASSERT_TRUE(WaitSettled());

    EXPECT_TRUE(Notebook()->GetDownloadAllButton()->IsEnabled());
    // One click starts every item; the loop below then waits for each one in turn.
    Click(Notebook()->GetDownloadAllButton());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QORVA_Download* item = Item(c.name);
        ASSERT_NE(item, nullptr);
        // The local path is fixed at load, so it can be checked before the download finishes.
        EXPECT_EQ(Str(item->GetLocalPath()), Str(folder + "/release/" + c.local));
        ASSERT_TRUE(WaitStatus(item, Downloaded));
        EXPECT_TRUE(ReadFile(item->GetLocalPath()) == content);
    }
    for (const std::string& p : Tree(temp.Path()))
        EXPECT_TRUE(StartsWith(p, Str(folder))) << p;
}

// The label and the button are set by hand so that any repaint would be visible. Setting the
// status the item already has must send no update and must leave both widgets as they were.
TEST_F(Items, SameStatusPostsNothingAndChangesNoWidget)
{
    server->AddFile("same/f.bin", 3000, 5);
    ASSERT_TRUE(Load({Served("Same", "same/f.bin", "same/f.bin")}));
    QORVA_Download* item = Item("Same");
    ASSERT_TRUE(WaitStatus(item, Available));

    // The recorder starts only after Available is reached, so only updates caused by the repeated
    // SetStatus would be recorded.
    UpdateRecorder recorder;
    InView(item)->GetStatusText()->SetLabel("marker");
    InView(item)->GetButton()->Disable();
    item->SetStatus(Available);
    // Pending events for the area are processed first, so a queued update would have had its
    // chance to arrive.
    Drain(AreaOf(item));
    EXPECT_TRUE(recorder.For(item->GetId()).empty());
    EXPECT_EQ(StatusLine(item), "marker");
    EXPECT_FALSE(ButtonEnabled(item));
}

TEST_F(Items, HiddenGaugeLeavesOneSpacerAndTheRowHeight)
{
    server->AddFile("gauge/f.bin", 3000, 6);
    ASSERT_TRUE(Load({Served("Gauge", "gauge/f.bin", "gauge/f.bin")}));
    QORVA_Download* item = Item("Gauge");
    ASSERT_TRUE(WaitStatus(item, Available));
    const int height = RowHeight(item);
    ASSERT_GT(height, 0);
    wxSizer* column = InView(item)->GetGauge()->GetContainingSizer();
    ASSERT_NE(column, nullptr);
    // A pair of ints can be compared with EXPECT_EQ and printed when it differs.
    auto minOf = [column] { return std::make_pair(column->GetMinSize().x, column->GetMinSize().y); };
    // Taken while the gauge is shown at Available; every step must keep exactly this minimum.
    const auto columnMin = minOf(); // the spacer takes the gauge's room exactly
    auto spacers = [column] {
        int n = 0;
        for (wxSizerItem* i : column->GetChildren())
            n += i->IsSpacer() ? 1 : 0;
        return n;
    };

    struct Step
    {
        int status;
        bool gaugeShown;
    };
    // Statuses from Downloaded on hide the gauge; showing it again removes the spacer.
    const Step steps[] = {{Installing, false}, {InstallerError, false}, {Paused, true},  {Interrupted, false},
                          {Paused, true},      {Canceled, false},       {Installed, false}, {Paused, true}};
    // Each step checks that hiding the gauge adds exactly one spacer and showing it removes that
    // spacer, while the column's minimum size and the row's height stay unchanged.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.status);
        item->SetStatus(s.status);
        EXPECT_EQ(InView(item)->GetGauge()->IsShown(), s.gaugeShown);
        EXPECT_EQ(spacers(), s.gaugeShown ? 0 : 1);
        EXPECT_EQ(minOf(), columnMin);
        EXPECT_EQ(RowHeight(item), height);
    }
    // The longest progress text fits the status line without changing the row.
    InView(item)->GetStatusText()->SetLabel("1023.99 MiB of 1.50 GiB (1000.00 KiB/s)");
    // The height measured at Available must still hold with the longest progress text in the
    // status line.
    EXPECT_EQ(RowHeight(item), height);
}

TEST_F(Items, DownloadedShowsTheGaugeOnlyWhenInstallableHere)
{
    server->AddFile("done/f.bin", 4000, 7);
    struct Case
    {
        int platform;
        bool gaugeShown;
        const char* label;
        bool enabled;
    };
    // On Windows a downloaded file can be installed, so the gauge shows and the button offers
    // Install. On Mac the button reads Finished, stays disabled and the gauge is hidden.
    const Case cases[] = {{PlatformWindows, true, "Install", true}, {PlatformMac, false, "Finished", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The platform is set before the load so the item is created for it.
        GetTestApp().platform = c.platform;
        ASSERT_TRUE(Load({Served("Done", "done/f.bin", "done/f.bin")}));
        QORVA_Download* item = Item("Done");
        ASSERT_TRUE(WaitStatus(item, Available));
        const int height = RowHeight(item);

        Click(InView(item)->GetButton());
        ASSERT_TRUE(WaitStatus(item, Downloaded));
        EXPECT_EQ(StatusLine(item), "Version 1.0 downloaded");
        EXPECT_EQ(ButtonLabel(item), c.label);
        EXPECT_EQ(ButtonEnabled(item), c.enabled);
        EXPECT_EQ(InView(item)->GetGauge()->IsShown(), c.gaugeShown);
        EXPECT_EQ(RowHeight(item), height);
        wxRemoveFile(item->GetLocalPath()); // the next round downloads again
    }
}

TEST_F(Items, ClearingThePageStopsWorkersWhateverTheyDo)
{
    server->AddFile("stop/slow.bin", 1000000, 8);
    server->AddFile("stop/big.bin", 8000000, 9);
    // An earlier run left most of the big file: its verification runs as the list comes in.
    ASSERT_TRUE(WriteFile(folder + "/release/stop/big.bin.download", StandIn::Content(7000000, 9)));
    ASSERT_TRUE(WriteFile(folder + "/release/stop/big.bin.version", "1.0\n"));
    // The throttle keeps the transfer slow enough to still be running when the page is cleared.
    ListFile slow = Served("Slow", "stop/slow.bin", "stop/slow.bin", "release", "?throttle=20000");
    const std::vector<ListFile> list = {slow, Served("Big", "stop/big.bin", "stop/big.bin")};

    ASSERT_TRUE(Load(list));
    QORVA_NotebookPage* page = Page("release");
    EXPECT_EQ(Notebook()->ClearAll(), 1); // workers still verifying or just started
    EXPECT_EQ(page->GetItems().GetCount(), 0u);
    EXPECT_EQ(page->GetScrolledArea()->GetChildren().GetCount(), 0u);
    EXPECT_TRUE(NothingPending()); // late news of the deleted items is dropped

    ASSERT_TRUE(Load(list));
    QORVA_Download* item = Item("Slow");
    ASSERT_TRUE(WaitStatus(item, Available));
    Click(InView(item)->GetButton());
    ASSERT_TRUE(WaitStatus(item, Downloading));
    // Waiting for bytes on disk makes sure the clear interrupts a transfer that has really begun.
    ASSERT_TRUE(RunUntil([&] { return FileSize(folder + "/release/stop/slow.bin.download") > 0; }));
    Notebook()->ClearAll(); // a transfer in progress
    EXPECT_EQ(page->GetItems().GetCount(), 0u);
    // The partial file stays on disk, neither removed nor completed.
    const long long kept = FileSize(folder + "/release/stop/slow.bin.download");
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, 1000000);
    EXPECT_TRUE(NothingPending());
}

// Only the items in view have a row. One that changes while out of view shows its latest status,
// progress and button once it is scrolled in, and the rows it took from others show them again
// when they come back.
TEST_F(Items, ItemOutOfViewShowsWhatChangedWhenScrolledIn)
{
    // Forty items are more than the page shows at once, so some items have no row.
    server->AddFile("view/f.bin", 3000, 12);
    std::vector<ListFile> list;
    for (int i = 0; i < 40; ++i) {
        char name[16];
        // Two-digit numbers make the names sort in number order, so File 00 and File 39 are the
        // two ends of the page.
        snprintf(name, sizeof name, "File %02d", i);
        list.push_back(Served(name, "view/f.bin", std::string("view/") + name + ".bin"));
    }
    ASSERT_TRUE(Load(list));
    ASSERT_TRUE(WaitSettled());
    QORVA_Download* first = Item("File 00");
    QORVA_Download* last = Item("File 39");
    ASSERT_NE(first->GetButton(), nullptr);
    // An item without a row has no button.
    ASSERT_EQ(last->GetButton(), nullptr);

    // Called directly because the item out of view has no button to click.
    last->OnButton(); // as Download All would for it
    ASSERT_TRUE(WaitForStatus(last, Downloaded));
    ASSERT_TRUE(NothingPending());
    EXPECT_EQ(last->GetButton(), nullptr);

    EXPECT_EQ(StatusLine(last), "Version 1.0 downloaded");
    // 3000 bytes / 1024 = 2.93 KiB.
    EXPECT_EQ(Title(last), "File 39 (2.93 KiB)");
    EXPECT_EQ(ButtonLabel(last), "Install");
    EXPECT_TRUE(ButtonEnabled(last));
    // A finished download leaves the gauge at 100.
    EXPECT_EQ(last->GetGauge()->GetValue(), 100);
    EXPECT_EQ(first->GetButton(), nullptr); // its row went to an item now in view

    // Reading the first item brings back its status, title, label and gauge as they were before it
    // lost its row.
    EXPECT_EQ(StatusLine(first), "Version 1.0 available");
    EXPECT_EQ(Title(first), "File 00 (2.93 KiB)");
    EXPECT_EQ(ButtonLabel(first), "Download");
    EXPECT_EQ(first->GetGauge()->GetValue(), 0);
    EXPECT_EQ(last->GetButton(), nullptr);
    // The widgets that exist are those of the rows in view, never one per item.
    EXPECT_LT(AreaOf(first)->GetChildren().GetCount(), 30u);
}

// A quit command is sent to the application while a transfer runs. The test waits until the main
// window and every top-level window are gone, then checks that the partial file holds some bytes
// but not the whole file.
TEST_F(Items, ClosingTheWindowStopsARunningTransfer)
{
    server->AddFile("quit/slow.bin", 1000000, 10);
    ASSERT_TRUE(Load({Served("Slow", "quit/slow.bin", "quit/slow.bin", "release", "?throttle=20000")}));
    QORVA_Download* item = Item("Slow");
    ASSERT_TRUE(WaitStatus(item, Available));
    Click(InView(item)->GetButton());
    ASSERT_TRUE(WaitStatus(item, Downloading));

    wxCommandEvent quit(wxEVT_MENU, wxID_EXIT);
    wxGetApp().ProcessEvent(quit);
    ASSERT_TRUE(RunUntil([] { return wxGetApp().GetMainWindow() == nullptr; }));
    ASSERT_TRUE(RunUntil([] { return wxTopLevelWindows.IsEmpty(); }));
    const long long kept = FileSize(folder + "/release/quit/slow.bin.download");
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, 1000000);
}

} // namespace
