// The main window after the first list load: every row can be seen or scrolled to, the frame
// lies on the display, long texts are shortened instead of widening the window, a stored place
// off every display is not used, a refused last entry and two lists in one answer; the
// preferences dialog's margins and folder field.
#include "tests/gui/ListFixture.h"

#include <wx/config.h>
#include <wx/filepicker.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>

#include <cstdio>
#include <functional>

#include "app/Settings.h"
#include "ui/DisplayArea.h"
#include "ui/prefs/QORVA_Prefs.h"

namespace {

// What is written to standard error (the toolkit's and GTK's warnings) while it lives.
class StderrCapture
{
public:
    StderrCapture() : file(tmpfile())
    {
        fflush(stderr);
        saved = dup(2);
        dup2(fileno(file), 2);
    }
    ~StderrCapture()
    {
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
        fclose(file);
    }
    std::string Text()
    {
        fflush(stderr);
        std::string text;
        rewind(file);
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, n);
        return text;
    }

private:
    FILE* file;
    int saved;
};

std::string Describe(const wxRect& r)
{
    return Str(wxString::Format("%d,%d %dx%d", r.x, r.y, r.width, r.height));
}

class Layout : public ListFixture
{
protected:
    void SetUp() override
    {
        ListFixture::SetUp();
        server->AddFile("layout/f.bin", 3000, 41);
    }

    static std::vector<ListFile> Files(int count, const std::function<void(ListFile&, int)>& shape = nullptr)
    {
        std::vector<ListFile> files;
        for (int i = 0; i < count; ++i) {
            char name[32];
            snprintf(name, sizeof name, "File %02d", i);
            files.push_back(Served(name, "layout/f.bin", std::string(name) + ".bin"));
            if (shape)
                shape(files.back(), i);
        }
        return files;
    }

    // As at start-up: the list request with the frame fitted afterwards, then the toolkit has
    // carried out every size change (nothing moves any more over a number of passes).
    void InitialLoad(const std::string& xml)
    {
        server->SetList(xml);
        frame->InitialLoad();
        Settle();
    }

    void Settle()
    {
        wxRect last;
        int still = 0;
        EXPECT_TRUE(RunUntil([&] {
            QORVA_NotebookPage* page = Notebook()->SelectedPage();
            const wxRect now(frame->GetScreenPosition(), page ? page->GetScrolledArea()->GetClientSize() : wxSize());
            still = (now == last && !wxTheApp->Pending()) ? still + 1 : 0;
            last = now;
            return still >= 20;
        }));
    }

    // The window's rectangle in its scrolled area's visible (client) part, from the positions
    // the toolkit gave the windows (the screen position of a framed box is not its frame's).
    static wxRect InArea(wxWindow* w, wxWindow* area)
    {
        wxPoint at = w->GetPosition();
        for (wxWindow* p = w->GetParent(); p && p != area; p = p->GetParent())
            at += p->GetPosition() + p->GetClientAreaOrigin();
        return wxRect(at, w->GetSize());
    }

    // Every row and its button can be seen: at once, or after the area scrolled to the row.
    // Only the items in view have a row; one scrolled into view gets one.
    void ExpectRowsReachable(QORVA_NotebookPage* page, bool mayScroll)
    {
        wxScrolledWindow* area = wxDynamicCast(page->GetScrolledArea(), wxScrolledWindow);
        ASSERT_NE(area, nullptr);
        const wxRect visible(area->GetClientSize());
        int lastInList = -1;
        for (QORVA_Download* item : page->GetItems()) {
            SCOPED_TRACE(Str(item->GetName()));
            const bool shown = item->GetButton() && visible.Contains(InArea(item->GetButton()->GetParent(), area));
            if (!shown) {
                ASSERT_TRUE(mayScroll) << "row outside " << Describe(visible);
                page->ShowItem(item);
                PumpEvents();
            }
            ASSERT_NE(item->GetButton(), nullptr);
            wxWindow* frame = item->GetButton()->GetParent();
            EXPECT_TRUE(visible.Contains(InArea(frame, area)))
                << "row " << Describe(InArea(frame, area)) << " in " << Describe(visible);
            EXPECT_TRUE(visible.Contains(InArea(item->GetButton(), area)))
                << "button " << Describe(InArea(item->GetButton(), area)) << " in " << Describe(visible);
            // The rows follow the list's order.
            const int inList = area->CalcUnscrolledPosition(InArea(frame, area).GetPosition()).y;
            EXPECT_GT(inList, lastInList);
            lastInList = inList;
        }
    }

    // The frame lies on its display's client area, and what is outside the list (the three
    // buttons under it, the status line) lies inside the frame.
    void ExpectFrameOnDisplay()
    {
        const wxRect area = DisplayAreaOf(frame);
        const wxRect outer = frame->GetScreenRect();
        EXPECT_TRUE(area.Contains(outer)) << Describe(outer) << " on " << Describe(area);
        const wxRect inside(frame->GetScreenPosition(), frame->GetSize());
        for (wxWindow* w : std::initializer_list<wxWindow*>{Notebook()->GetReloadButton(), Notebook()->GetPauseAllButton(),
                                                            Notebook()->GetDownloadAllButton(), frame->GetStatusBar()})
            EXPECT_TRUE(inside.Contains(w->GetScreenRect()))
                << Str(w->GetName()) << " " << Describe(w->GetScreenRect()) << " in " << Describe(inside);
    }
};

struct RowsCase
{
    int rows;
    bool scrolls; // more rows than the display can show
};

class RowsAfterLoad : public Layout, public ::testing::WithParamInterface<RowsCase>
{
};

TEST_P(RowsAfterLoad, EveryRowReachableAndTheFrameOnTheDisplay)
{
    const RowsCase& c = GetParam();
    StderrCapture errors;
    InitialLoad(ListXml(Files(c.rows)));
    QORVA_NotebookPage* page = Page("release");
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->GetItems().GetCount(), size_t(c.rows));
    EXPECT_TRUE(hook.records.empty());
    ExpectFrameOnDisplay();
    ExpectRowsReachable(page, c.scrolls);
    if (c.scrolls) // the frame took the display's height rather than a few rows
        EXPECT_GT(frame->GetSize().y, DisplayAreaOf(frame).height * 3 / 4);
    const std::string text = errors.Text();
    EXPECT_EQ(text.find("CRITICAL"), std::string::npos) << text;
    EXPECT_EQ(text.find("WARNING"), std::string::npos) << text;
    EXPECT_EQ(text.find("assert"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Layout, RowsAfterLoad,
                         ::testing::Values(RowsCase{1, false}, RowsCase{2, false}, RowsCase{6, false},
                                           RowsCase{60, true}),
                         [](const auto& info) { return std::to_string(info.param.rows) + "_rows"; });

TEST_F(Layout, LongNamesAreShortenedAndEveryButtonStaysOnScreen)
{
    const std::string longName = "N" + std::string(299, 'n');
    const std::string longDescr = std::string(600, 'd');
    InitialLoad(ListXml(Files(3, [&](ListFile& f, int i) {
        if (i == 1) {
            f.name = longName;
            f.descr = longDescr;
        }
    })));
    ASSERT_EQ(AllItems().size(), 3u);
    const wxRect area = DisplayAreaOf(frame);
    EXPECT_LE(frame->GetSize().x, 1280);
    ExpectFrameOnDisplay();
    ExpectRowsReachable(Page("release"), false);
    const wxRect outer = frame->GetScreenRect();
    for (QORVA_Download* item : AllItems()) {
        EXPECT_TRUE(outer.Contains(InView(item)->GetButton()->GetScreenRect())) << Describe(InView(item)->GetButton()->GetScreenRect());
        EXPECT_TRUE(area.Contains(InView(item)->GetButton()->GetScreenRect()));
        EXPECT_TRUE(outer.Contains(InView(item)->GetGauge()->GetScreenRect()));
    }
    // The whole text is kept (and offered in the tool tip); only what is drawn is shortened.
    QORVA_Download* item = Item(longName);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(Title(item), longName + " (2.93 KiB)");
    wxWindow* title = nullptr;
    for (wxWindow* w : RowOf(item)->GetChildren())
        if (Str(w->GetLabel()) == longName + " (2.93 KiB)")
            title = w;
    ASSERT_NE(title, nullptr);
    ASSERT_NE(title->GetToolTip(), nullptr);
    const std::string tip = Str(title->GetToolTip()->GetTip());
    EXPECT_EQ(tip.find(longName), 0u) << tip;
    EXPECT_NE(tip.find(Str(item->GetLocalPath())), std::string::npos) << tip;
}

TEST_F(Layout, RefusedLastEntryKeepsTheLoadAndLeavesNoEmptyTab)
{
    std::vector<ListFile> files = Files(3);
    ListFile refused = Served("Refused", "layout/f.bin", "refused.bin", "beta");
    refused.descr = ""; // refused by its page
    files.push_back(refused);
    InitialLoad(ListXml(files));
    EXPECT_TRUE(hook.records.empty()) << Str(hook.records.front().message);
    ASSERT_NE(Page("release"), nullptr);
    EXPECT_EQ(Page("release")->GetItems().GetCount(), 3u);
    EXPECT_EQ(Page("beta"), nullptr);
    EXPECT_EQ(Notebook()->GetTabs()->GetPageCount(), 1u);
    ExpectFrameOnDisplay();
    ExpectRowsReachable(Page("release"), false);
}

TEST_F(Layout, SecondListOfTheAnswerIsShownInFull)
{
    const std::string first = ListXml(Files(1));
    const std::string second = ListXml(Files(4, [](ListFile& f, int i) { f.name = "Second " + std::to_string(i); }));
    // Both "downloads" elements under one root.
    const std::string xml = first.substr(0, first.size() - 7) + second.substr(6);
    InitialLoad(xml);
    ASSERT_EQ(AllItems().size(), 4u);
    EXPECT_EQ(Item("File 00"), nullptr);
    ExpectFrameOnDisplay();
    ExpectRowsReachable(Page("release"), false);
}

struct PlaceCase
{
    const char* label;
    long x, y;
    bool defaultPlace; // the stored place is replaced by the default one
};

class StoredPlace : public Layout, public ::testing::WithParamInterface<PlaceCase>
{
protected:
    void TearDown() override
    {
        Layout::TearDown();
        std::unique_ptr<wxConfigBase> config = Settings::Open();
        config->DeleteEntry("DownloadPanelPosX");
        config->DeleteEntry("DownloadPanelPosY");
    }
};

TEST_P(StoredPlace, WindowOpensOnTheDisplay)
{
    const PlaceCase& c = GetParam();
    frame->Destroy();
    ASSERT_TRUE(RunUntil([] { return wxGetApp().GetMainWindow() == nullptr; }));
    Settings::WriteLong("DownloadPanelPosX", c.x);
    Settings::WriteLong("DownloadPanelPosY", c.y);
    frame = GetTestApp().CreateMainWindow();
    InitialLoad(ListXml(Files(6)));
    const wxRect area = wxDisplay().GetClientArea();
    if (c.defaultPlace)
        EXPECT_EQ(frame->GetPosition(), wxPoint(area.x + (area.width - 780) / 2, area.y + (area.height - 700) / 2));
    else
        EXPECT_EQ(frame->GetPosition().x, c.x); // a usable place is kept
    ExpectFrameOnDisplay();
    ExpectRowsReachable(Page("release"), false);
}

INSTANTIATE_TEST_SUITE_P(Layout, StoredPlace,
                         ::testing::Values(PlaceCase{"beyond_the_display", 3000, 2000, true},
                                           PlaceCase{"left_of_the_display", -5000, 10, true},
                                           PlaceCase{"near_the_bottom_edge", 100, 900, false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(PrefsLayout, BoxesHaveMarginsAndTheFolderFieldShowsATypicalPath)
{
    auto* prefs = new QORVA_Prefs(nullptr, "Preferences");
    std::vector<wxWindow*> boxes;
    std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
        for (wxWindow* c : w->GetChildren()) {
            if (dynamic_cast<wxStaticBox*>(c) && !c->GetLabel().empty())
                boxes.push_back(c);
            walk(c);
        }
    };
    walk(prefs);
    ASSERT_EQ(boxes.size(), 3u);
    for (wxWindow* box : boxes) {
        const wxRect outer = box->GetParent()->GetClientRect();
        EXPECT_GE(box->GetPosition().x, outer.x + 5) << Str(box->GetLabel());
        EXPECT_LE(box->GetRect().GetRight(), outer.GetRight() - 5) << Str(box->GetLabel());
    }
    wxTextCtrl* field = prefs->GetFolderPicker()->GetTextCtrl();
    ASSERT_NE(field, nullptr);
    const wxString typical = "/home/someone.with.a.longer.name/Downloads/VelmoraZOZ/more";
    EXPECT_GE(field->GetSize().x, field->GetTextExtent(typical).x) << field->GetSize().x;
    EXPECT_LE(prefs->GetSize().x, DisplayAreaOf(prefs).width);
    prefs->Destroy();
    PumpEvents();
}

} // namespace
