#pragma once
// Shared set-up of the installer and report tests: one stand-in server for the test program, a
// fresh download folder and main window per test, installers that are small shell scripts
// served by the stand-in, and helpers to drive an item through download and install.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/log.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/gui/FrameLookup.h"
#include "download/DownloadStatus.h"
#include "download/QORVA_Download.h"
#include "tests/guimain/TestApp.h"
#include "tests/support/Harness.h"
#include "tests/support/StandIn.h"
#include "ui/main/QORVA_Main.h"
#include "ui/notebook/QORVA_Notebook.h"
#include "ui/notebook/QORVA_NotebookPage.h"

// An installer that waits a moment and ends with the given status.
inline std::string ScriptExiting(int status)
{
    return "#!/bin/sh\nsleep 0.2\nexit " + std::to_string(status) + "\n";
}

// One entry of the list; the served file is <channel>/<name>.exe, the local path <name>.exe.
struct ListedFile
{
    explicit ListedFile(std::string n, std::string c = ScriptExiting(0), std::string v = "1.0")
        : name(std::move(n)), content(std::move(c)), version(std::move(v))
    {
    }

    std::string name;
    std::string content;
    std::string version;
    bool md5 = true;
    std::string dependency;
    std::string platform = "win";
    bool isZOZ = false;
    std::string fileId = "7";
    std::string channel = "release";

    std::string Rel() const { return channel + "/" + name + ".exe"; }
};

class InstallFixture : public ::testing::Test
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
        server->SetReportFault("");
        GetTestApp().ResetForTest();
        GetTestApp().SetServerHost(server->HttpsHost());
        GetTestApp().SetCACertificateFile(server->CaFile());
        GetTestApp().SetDownloadFolder(dir->Path() + "/dl", false);
        wxGetApp().SetKeepInstallers(1);
        reportsBefore = server->Reports().size();
    }

    void TearDown() override
    {
        CloseFrame();
        wxGetApp().SetKeepInstallers(1);
        GetTestApp().ResetForTest();
    }

    wxString Folder() const { return dir->Path() + "/dl"; }
    wxString LocalPath(const ListedFile& f) const { return Folder() + "/" + f.channel + "/" + f.name + ".exe"; }
    wxString InstalledFolder(const std::string& channel = "release") const
    {
        return Folder() + "/" + channel + "/installed";
    }
    wxString InstalledPath(const ListedFile& f) const
    {
        return InstalledFolder(f.channel) + "/" + f.name + " (" + f.version + ").exe";
    }

    void Serve(const std::vector<ListedFile>& files)
    {
        std::string xml = "<r><downloads><files>";
        for (const ListedFile& f : files) {
            server->AddFile(f.Rel(), f.content);
            server->SetFaults(f.Rel(), "");
            xml += "<item><file><name>" + f.name + "</name><descr>installer</descr><version>" + f.version +
                   "</version><link>@HTTP@/files/" + f.Rel() + "</link><path>" + f.name +
                   ".exe</path><platform>" + f.platform + "</platform><channel>" + f.channel +
                   "</channel><fileid>" + f.fileId + "</fileid>";
            if (f.md5)
                xml += "<md5>@MD5:" + f.Rel() + "@</md5>";
            if (!f.dependency.empty())
                xml += "<dependency>" + f.dependency + "</dependency>";
            if (f.isZOZ)
                xml += "<isZOZ>1</isZOZ>";
            xml += "</file></item>";
        }
        xml += "</files></downloads></r>";
        server->SetList(xml);
    }

    // Opens the main window and loads the list: new items for the list and the folder.
    void Load()
    {
        frame = GetTestApp().CreateMainWindow();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(frame->RequestDownloadList());
        frame->FitToList(); // as after a load in the program
    }

    void CloseFrame()
    {
        if (!frame)
            return;
        if (wxGetApp().GetMainWindow())
            frame->Destroy();
        RunUntil([] { return wxGetApp().GetMainWindow() == nullptr; }, 30000);
        frame = nullptr;
    }

    QORVA_Download* Item(const std::string& name)
    {
        return frame ? FindItemNamed(frame->GetNotebook(), name) : nullptr;
    }

    QORVA_NotebookPage* PageOf(const std::string& channel) { return FindChannelPage(frame->GetNotebook(), channel); }

    bool WaitFor(QORVA_Download* item, int status, int ms = 20000) { return WaitForStatus(item, status, ms); }

    // Presses the button of an item that is ready and waits until the download has ended in
    // the given status; the widgets show it too.
    void Download(QORVA_Download* item, int endStatus = Downloaded)
    {
        ASSERT_TRUE(WaitFor(item, Available)) << item->GetStatus();
        item->OnButton();
        ASSERT_TRUE(WaitFor(item, endStatus)) << item->GetStatus();
        SettleWidgets(item);
    }

    // A status set on the worker reaches the widgets a moment later, after the updates that
    // were posted before it; a visible status line means those updates were handled.
    void SettleWidgets(QORVA_Download* item)
    {
        RunUntil([&] { return !Label(item).empty() && Label(item) != "Pause"; }, 5000);
        PumpEvents();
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

    // Reports recorded since the test began.
    std::vector<std::string> NewReports() const
    {
        const std::vector<std::string> all = server->Reports();
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(reportsBefore, all.size())),
                                        all.end());
    }
    // Reports are sent on the UI thread when the page handles the item's update: keep the event
    // loop running while waiting for them.
    bool WaitForNewReports(size_t count)
    {
        return RunUntil([&] {
            wxMilliSleep(20);
            return server->Reports().size() >= reportsBefore + count;
        });
    }

    // Requests the server saw for a served file (HEAD and GET).
    size_t RequestsFor(const ListedFile& f) const
    {
        size_t n = 0;
        const std::string target = " /files/" + f.Rel() + " ";
        for (const std::string& line : server->Requests())
            if (line.find(target) != std::string::npos)
                ++n;
        return n;
    }

    size_t reportsBefore = 0;
};

inline StandIn* InstallFixture::server = nullptr;
