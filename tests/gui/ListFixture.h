#pragma once
// Shared set-up of the list tests: one stand-in server per test file, a fresh download folder and
// the real main window per test, the list built from a few fields per file, and small lookups
// into the real widgets (the item's title, its row, the children of a page's scrolled area).
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/gui/FrameLookup.h"
#include "app/Events.h"
#include "download/QORVA_Download.h"
#include "tests/guimain/TestApp.h"
#include "tests/support/Harness.h"
#include "tests/support/StandIn.h"
#include "ui/main/QORVA_Main.h"
#include "ui/notebook/QORVA_Notebook.h"
#include "ui/notebook/QORVA_NotebookPage.h"

// One "file" of the list. The link and md5 may use the stand-in's template markers.
struct ListFile
{
    std::string name;
    std::string link;
    std::string path;
    std::string version = "1.0";
    std::string channel = "release";
    std::string descr = "A file";
    std::string platform = "both";
    std::string more; // further field elements, verbatim
};

inline std::string ListXml(const std::vector<ListFile>& files)
{
    std::string xml = "<list><downloads><files><item>";
    for (const ListFile& f : files) {
        xml += "<file><name>" + f.name + "</name><descr>" + f.descr + "</descr><version>" + f.version +
               "</version><link>" + f.link + "</link><path>" + f.path + "</path><platform>" + f.platform +
               "</platform><channel>" + f.channel + "</channel>" + f.more + "</file>";
    }
    return xml + "</item></files></downloads></list>";
}

// A file served by the stand-in, listed with its digest; query (faults) goes on the link only.
inline ListFile Served(const std::string& name, const std::string& rel, const std::string& path,
                       const std::string& channel = "release", const std::string& query = "")
{
    ListFile f;
    f.name = name;
    f.link = "@HTTP@/files/" + rel + query;
    f.path = path;
    f.channel = channel;
    f.more = "<md5>@MD5:" + rel + "@</md5>";
    return f;
}

inline std::string Str(const wxString& s) { return std::string(s.utf8_str()); }

// A loopback port on which nothing listens.
inline int ClosedPort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

// Every file and folder below root (links not followed), as full paths.
inline std::vector<std::string> Tree(const wxString& root)
{
    class Collect : public wxDirTraverser
    {
    public:
        std::vector<std::string> paths;
        wxDirTraverseResult OnFile(const wxString& f) override
        {
            paths.push_back(Str(f));
            return wxDIR_CONTINUE;
        }
        wxDirTraverseResult OnDir(const wxString& d) override
        {
            paths.push_back(Str(d));
            return wxDIR_CONTINUE;
        }
    } collect;
    wxDir dir(root);
    if (dir.IsOpened())
        dir.Traverse(collect, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN | wxDIR_NO_FOLLOW);
    return collect.paths;
}

// Records the update events that reach the UI thread.
class UpdateRecorder : public wxEventFilter
{
public:
    struct Update
    {
        int itemId;
        int kind;
        int value;
        std::string text;
    };
    UpdateRecorder() { wxEvtHandler::AddFilter(this); }
    ~UpdateRecorder() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() == EVT_DOWNLOAD_UPDATE) {
            const wxCommandEvent& e = static_cast<const wxCommandEvent&>(event);
            updates.push_back({e.GetId() & ~0xFF, e.GetId() & 0xFF, e.GetInt(), Str(e.GetString())});
        }
        return Event_Skip;
    }
    std::vector<Update> For(int itemId) const
    {
        std::vector<Update> out;
        for (const Update& u : updates)
            if (u.itemId == itemId)
                out.push_back(u);
        return out;
    }
    std::vector<Update> updates;
};

class ListFixture : public ::testing::Test
{
protected:
    static inline StandIn* server = nullptr;

    static void SetUpTestSuite() { server = new StandIn(); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(server && server->Running()) << (server ? server->Error() : "no server");
        GetTestApp().ResetForTest();
        GetTestApp().SetServerHost(server->HttpsHost());
        GetTestApp().SetCACertificateFile(server->CaFile());
        folder = temp / "dl";
        GetTestApp().SetDownloadFolder(folder, false);
        frame = GetTestApp().CreateMainWindow();
        ASSERT_NE(frame, nullptr);
    }

    void TearDown() override
    {
        if (wxGetApp().GetMainWindow()) {
            wxGetApp().GetMainWindow()->Destroy();
            EXPECT_TRUE(RunUntil([] { return wxGetApp().GetMainWindow() == nullptr; }));
        }
        frame = nullptr;
        server->SetListFault("");
    }

    QORVA_Notebook* Notebook() { return frame->GetNotebook(); }

    bool Load(const std::vector<ListFile>& files)
    {
        server->SetList(ListXml(files));
        const bool loaded = frame->RequestDownloadList();
        if (loaded)
            frame->FitToList(); // as after a load in the program
        return loaded;
    }

    QORVA_NotebookPage* Page(const wxString& channel)
    {
        for (QORVA_NotebookPage* p : Notebook()->Pages())
            if (p->GetChannel() == channel)
                return p;
        return nullptr;
    }

    QORVA_Download* Item(const wxString& name) { return FindItemNamed(Notebook(), name); }

    std::vector<QORVA_Download*> AllItems()
    {
        std::vector<QORVA_Download*> all;
        for (QORVA_NotebookPage* p : Notebook()->Pages())
            for (QORVA_Download* item : p->GetItems())
                all.push_back(item);
        return all;
    }

    // Until no item is still being checked or set up, and the widgets show it.
    bool WaitSettled(int timeoutMs = 20000)
    {
        const bool settled = RunUntil(
            [this] {
                for (QORVA_Download* item : AllItems()) {
                    const int s = item->GetStatus();
                    if (s == NotShown || s == Initializing || s == Starting)
                        return false;
                }
                return true;
            },
            timeoutMs);
        // The rows' queued news (widget changes of the last status) have been handled.
        return NothingPending() && settled;
    }

    // Until the item has the status, and its widgets show it.
    bool WaitStatus(QORVA_Download* item, int status, int timeoutMs = 20000)
    {
        return RunUntil([item, status] { return item->GetStatus() == status && item->GetShownStatus() == status; },
                        timeoutMs);
    }

    // Runs queued events until none is left.
    static bool NothingPending()
    {
        return RunUntil([] { return !wxTheApp->HasPendingEvents(); });
    }

    // Runs queued events up to this point: a call queued behind them has been run.
    void Drain(wxEvtHandler* handler)
    {
        bool reached = false;
        handler->CallAfter([&reached] { reached = true; });
        EXPECT_TRUE(RunUntil([&reached] { return reached; }));
    }

    // An item's row: its frame on the page's scrolled area, holding the row's other widgets.
    static wxStaticBox* RowOf(QORVA_Download* item)
    {
        return wxDynamicCast(InView(item)->GetButton()->GetParent(), wxStaticBox);
    }
    static wxWindow* AreaOf(QORVA_Download* item)
    {
        return FindChannelPage(wxGetApp().GetMainWindow()->GetNotebook(), item->GetChannelId())->GetScrolledArea();
    }
    static std::string Title(QORVA_Download* item)
    {
        for (wxWindow* w : RowOf(item)->GetChildren())
            if (wxStaticText* t = dynamic_cast<wxStaticText*>(w))
                return Str(t->GetLabel()); // the first text of the row
        return std::string();
    }
    static std::string StatusLine(QORVA_Download* item) { return Str(InView(item)->GetStatusText()->GetLabel()); }
    static std::string ButtonLabel(QORVA_Download* item) { return Str(InView(item)->GetButton()->GetLabel()); }
    static bool ButtonEnabled(QORVA_Download* item) { return InView(item)->GetButton()->IsEnabled(); }
    // Height of the item's framed row once its page is laid out again.
    static int RowHeight(QORVA_Download* item)
    {
        AreaOf(item)->Layout();
        return RowOf(item)->GetSize().y;
    }

    TempDir temp;
    wxString folder;
    QORVA_Main* frame = nullptr;
    RecordingDialogHook hook;
};
