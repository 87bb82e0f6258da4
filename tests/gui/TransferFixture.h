#pragma once
// Shared set-up of the in-process transfer tests: one stand-in server for the whole test
// program, a fresh download folder and main window per test, and small helpers to find items
// and watch them.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/stattext.h>

#include <dirent.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/gui/FrameLookup.h"
#include "download/QORVA_Download.h"
#include "tests/guimain/TestApp.h"
#include "tests/support/Harness.h"
#include "tests/support/StandIn.h"
#include "ui/main/QORVA_Main.h"
#include "ui/notebook/QORVA_Notebook.h"
#include "ui/notebook/QORVA_NotebookPage.h"

// One file of the list and of the server.
struct ServedFile
{
    std::string name;          // item name; the served file is <channel>/<name>.bin
    uint64_t size = 100000;
    uint32_t seed = 1;
    std::string channel = "release";
    std::string md5 = "@MD5@"; // "@MD5@" stands for the right digest; "" leaves the field out
    std::string version = "1.0";

    std::string Rel() const { return channel + "/" + name + ".bin"; }
    std::string Content() const { return StandIn::Content(size, seed); }
};

class TransferTest : public ::testing::Test
{
public:
    static void SetUpTestSuite() { server = new StandIn(); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

protected:
    static StandIn* server;

    std::unique_ptr<TempDir> dir{new TempDir};
    QORVA_Main* frame = nullptr;
    RecordingDialogHook dialogs;

    void SetUp() override
    {
        ASSERT_TRUE(server->Running()) << server->Error();
        server->Control("/control/reset");
        GetTestApp().ResetForTest();
        GetTestApp().SetServerHost(server->HttpsHost());
        GetTestApp().SetCACertificateFile(server->CaFile());
        GetTestApp().SetDownloadFolder(dir->Path() + "/dl", false);
    }

    void TearDown() override { CloseFrame(); }

    wxString Folder() const { return dir->Path() + "/dl"; }
    wxString LocalPath(const ServedFile& f) const { return Folder() + "/" + f.channel + "/" + f.name + ".bin"; }
    wxString PartialPath(const ServedFile& f) const { return LocalPath(f) + ".download"; }

    // Puts the files on the server and lists them.
    void Serve(const std::vector<ServedFile>& files)
    {
        std::string xml = "<r><downloads><files>";
        for (const ServedFile& f : files) {
            server->AddFile(f.Rel(), f.size, f.seed);
            server->SetFaults(f.Rel(), "");
            xml += "<item><file><name>" + f.name + "</name><descr>test file</descr><version>" + f.version +
                   "</version><link>@HTTP@/files/" + f.Rel() + "</link><path>" + f.name +
                   ".bin</path><platform>win</platform><channel>" + f.channel + "</channel>";
            if (f.md5 == "@MD5@")
                xml += "<md5>@MD5:" + f.Rel() + "@</md5>";
            else if (!f.md5.empty())
                xml += "<md5>" + f.md5 + "</md5>";
            xml += "</file></item>";
        }
        xml += "</files></downloads></r>";
        server->SetList(xml);
    }

    // Opens the main window and loads the list: items are created, probed and start checking.
    void Load()
    {
        frame = GetTestApp().CreateMainWindow();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(frame->RequestDownloadList());
        frame->FitToList(); // as after a load in the program
    }

    // Quits as the File menu does: the frame goes, and every item with it.
    void CloseFrame()
    {
        if (!frame)
            return;
        frame->Destroy();
        RunUntil([] { return wxGetApp().GetMainWindow() == nullptr; }, 30000);
        frame = nullptr;
    }

    QORVA_Download* Item(const std::string& name)
    {
        return frame ? FindItemNamed(frame->GetNotebook(), name) : nullptr;
    }

    QORVA_NotebookPage* PageOf(const std::string& channel) { return FindChannelPage(frame->GetNotebook(), channel); }

    // Waits for a status and for the work that entering it does on the worker after the status
    // is visible: the check and move of a finished file, the removal of a failed one.
    bool WaitFor(QORVA_Download* item, int status, int ms = 20000)
    {
        return RunUntil(
            [&] {
                if (item->GetStatus() != status)
                    return false;
                if (status == Downloaded)
                    return !FileExists(item->GetPartialPath());
                if (status == DownloadError)
                    return !FileExists(item->GetPartialPath()) && !FileExists(item->GetLocalPath());
                return true;
            },
            ms);
    }

    std::string Label(QORVA_Download* item) { return std::string(InView(item)->GetButton()->GetLabel().utf8_str()); }
    std::string StatusLine(QORVA_Download* item)
    {
        return std::string(InView(item)->GetStatusText()->GetLabel().utf8_str());
    }

    std::string Log()
    {
        wxLog::FlushActive();
        return ReadFile(Folder() + "/QORVA.log");
    }

    // The GET requests the server saw for a file, as "RANGE" texts ("bytes=N-" or "-").
    std::vector<std::string> Gets(const ServedFile& f)
    {
        std::vector<std::string> out;
        const std::string prefix = "GET /files/" + f.Rel() + " ";
        for (const std::string& line : server->Requests())
            if (line.compare(0, prefix.size(), prefix) == 0)
                out.push_back(line.substr(prefix.size(), line.rfind(' ') - prefix.size()));
        return out;
    }

    // True while this process holds the file open (the partial file during a transfer).
    static bool OpenHere(const wxString& path)
    {
        const std::string want(path.fn_str());
        bool found = false;
        if (DIR* d = opendir("/proc/self/fd")) {
            while (dirent* e = readdir(d)) {
                char target[4096];
                const std::string link = std::string("/proc/self/fd/") + e->d_name;
                const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
                if (n > 0 && std::string(target, static_cast<size_t>(n)) == want)
                    found = true;
            }
            closedir(d);
        }
        return found;
    }
};

inline StandIn* TransferTest::server = nullptr;
