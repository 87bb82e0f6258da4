// Requests to the maker's server (DownloadXML) and the download and install reports, against the
// loopback stand-in with real libcurl; message boxes are answered by the recording hook.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/uri.h>
#include <wx/xml/xml.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/RequestQueue.h"
#include "download/QORVA_Download.h"
#include "ui/main/QORVA_Main.h"
#include "tests/guimain/TestApp.h"
#include "tests/support/Harness.h"
#include "tests/support/StandIn.h"

namespace {

const char* const BoxCaption = "Error getting file list";
const char* const BoxPrefix = "Unexpected response from server: ";

// Encodes every byte outside the unreserved set, for a URL carried in a query value.
std::string Encode(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string LogPath() { return std::string((wxGetApp().GetDownloadFolder() + "/QORVA.log").utf8_str()); }

// One stand-in for all tests of a fixture; each test starts from cleared faults and its own
// slice of the log file.
class ServerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { server = std::make_unique<StandIn>(); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(server->Running()) << server->Error();
        GetTestApp().ResetForTest();
        GetTestApp().SetServerHost(server->HttpsHost());
        GetTestApp().SetCACertificateFile(server->CaFile());
        ASSERT_TRUE(server->Control("/control/reset", ""));
        wxLog::FlushActive();
        logStart = std::max(0LL, FileSize(LogPath()));
    }

    void TearDown() override
    {
        GetTestApp().ResetForTest();
        GetTestApp().SetCACertificateFile(server->CaFile());
    }

    // What the program logged since the test began.
    std::string NewLog() const
    {
        wxLog::FlushActive();
        const std::string all = ReadFile(LogPath());
        return all.size() > static_cast<size_t>(logStart) ? all.substr(logStart) : std::string();
    }

    size_t CountRequests(const std::string& part) const
    {
        const std::vector<std::string> all = server->Requests();
        return static_cast<size_t>(std::count_if(
            all.begin(), all.end(), [&](const std::string& r) { return r.find(part) != std::string::npos; }));
    }

    static std::string Base() { return server->HttpsBase(); }
    static std::string ListUrl() { return Base() + "/cgi-bin/cscgi.pl?f=dlmget&channel=all&version=1.0"; }

    // As the callers do it: the URL goes through wxURI first.
    int Fetch(const std::string& url, wxXmlDocument& doc, wxString& error)
    {
        return wxGetApp().DownloadXML(wxURI(wxString::FromUTF8(url)).BuildURI(), doc, error);
    }

    static std::unique_ptr<StandIn> server;
    long long logStart = 0;
    RecordingDialogHook hook;
};
std::unique_ptr<StandIn> ServerTest::server;

// ---------------------------------------------------------------------------------------------
// DownloadXML

class Requests : public ServerTest
{
};

// Longer than the 128 characters the log and the message show.
const std::string ListXml =
    "<velmora><downloads><file><name>Velmora Studio</name><version>4.2.0</version>"
    "<fileid>101</fileid><link>@HTTPS@/files/studio.exe</link><path>studio.exe</path>"
    "<channel>release</channel><platform>win</platform></file></downloads></velmora>";

TEST_F(Requests, WellFormedAnswerParsesAndItsStartIsLogged)
{
    server->SetList(ListXml);
    wxXmlDocument doc;
    wxString error = "untouched";
    ASSERT_EQ(Fetch(ListUrl(), doc, error), 0);
    ASSERT_NE(doc.GetRoot(), nullptr);
    EXPECT_EQ(doc.GetRoot()->GetName(), "velmora");
    EXPECT_NE(doc.GetRoot()->GetChildren(), nullptr);
    EXPECT_EQ(error, "untouched");
    EXPECT_TRUE(hook.records.empty());

    const std::string log = NewLog();
    const std::string served = [&] {
        std::string s = ListXml;
        const std::string tag = "@HTTPS@";
        s.replace(s.find(tag), tag.size(), Base());
        return s;
    }();
    EXPECT_NE(log.find("Received XML:\n" + served.substr(0, 128) + "\n"), std::string::npos) << log;
    EXPECT_EQ(log.find(served.substr(0, 129)), std::string::npos) << "more than 128 characters logged";
}

// An HTTP error status does not count; only whether the body parses.
TEST_F(Requests, ErrorStatusWithWellFormedBodyParses)
{
    server->SetList(ListXml);
    ASSERT_TRUE(server->SetListFault("status=500\n"));
    wxXmlDocument doc;
    wxString error;
    EXPECT_EQ(Fetch(ListUrl(), doc, error), 0);
    EXPECT_TRUE(hook.records.empty());
}

// Answers that are no well-formed document: result 1, the box, error untouched.
TEST_F(Requests, UnusableAnswersShowTheBox)
{
    const std::string html300 = [] {
        std::string s = "<!DOCTYPE html><html><head><meta charset=utf-8><title>503 Service Unavailable</title>"
                        "</head><body><p>";
        while (s.size() < 300 - 18)
            s += "The server is busy. ";
        s.resize(300 - 18);
        return s + "</p></body></html>";
    }();
    ASSERT_EQ(html300.size(), 300u);
    const std::string exact128 = std::string(120, 'x') + " no xml";
    const std::string plain128 = exact128 + std::string(128 - exact128.size(), '!');
    std::string junk = StandIn::Content(4096, 9);
    junk[0] = '\xff'; // certainly not UTF-8
    const std::string badUtf8 = "<velmora><downloads>\xff\xfe caf\xe9</downloads></velmora>";
    const std::string truncated = ListXml.substr(0, 100); // ends inside an element

    struct Case
    {
        const char* name;
        std::string body;      // served as a file; empty: the list endpoint with listFault
        const char* listFault;
        std::string shown;     // what follows the prefix in the message
    };
    const std::vector<Case> cases = {
        {"300-character HTML page", html300, "", html300.substr(0, 128) + " . . . "},
        {"exactly 128 characters", plain128, "", plain128},
        {"empty body", "", "body=empty\n", ""},
        {"binary junk", junk, "", ""},
        {"XML that is not UTF-8", badUtf8, "", ""},
        {"truncated document", truncated, "", truncated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hook.Clear();
        std::string url;
        if (*c.listFault) {
            ASSERT_TRUE(server->SetListFault(c.listFault));
            url = ListUrl();
        } else {
            const std::string rel = std::string("answers/") + std::to_string(&c - cases.data()) + ".txt";
            server->AddFile(rel, c.body);
            url = Base() + "/files/" + rel;
        }
        wxXmlDocument doc;
        wxString error = "untouched";
        EXPECT_EQ(Fetch(url, doc, error), 1);
        EXPECT_EQ(error, "untouched");
        ASSERT_EQ(hook.records.size(), 1u);
        EXPECT_EQ(hook.records[0].caption, BoxCaption);
        EXPECT_EQ(hook.records[0].message, wxString(BoxPrefix) + wxString::FromUTF8(c.shown));
        EXPECT_TRUE(hook.records[0].style & wxOK);
        EXPECT_FALSE(hook.records[0].style & (wxCANCEL | wxYES_NO));
        ASSERT_TRUE(server->SetListFault(""));
    }
}

// 20 MB of non-XML: refused like a small one, and only its start reaches the log and the box.
TEST_F(Requests, HugeNonXmlAnswer)
{
    ASSERT_TRUE(server->SetListFault("body=notxml:20000000\n"));
    wxXmlDocument doc;
    wxString error = "untouched";
    EXPECT_EQ(Fetch(ListUrl(), doc, error), 1);
    EXPECT_EQ(error, "untouched");
    ASSERT_EQ(hook.records.size(), 1u);
    const wxString& message = hook.records[0].message;
    EXPECT_TRUE(message.StartsWith(BoxPrefix));
    EXPECT_TRUE(message.EndsWith(" . . . "));
    EXPECT_EQ(message.length(), strlen(BoxPrefix) + 128 + strlen(" . . . "));
    const std::string shown(message.Mid(strlen(BoxPrefix), 128).utf8_str());
    const std::string log = NewLog();
    EXPECT_NE(log.find("Received XML:\n" + shown + "\n"), std::string::npos);
    EXPECT_LT(log.size(), 4096u);
}

TEST_F(Requests, RedirectsAreFollowed)
{
    server->SetList(ListXml);
    struct Case
    {
        const char* name;
        std::string url;
        const char* listFault;
        const char* finalTarget; // request the stand-in must have seen after the redirect
    };
    const std::vector<Case> cases = {
        {"redirect endpoint", Base() + "/redirect?to=" + Encode(ListUrl()), "", "f=dlmget"},
        {"list endpoint answering 302", ListUrl(), "fault=302\n", "GET /list.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(server->SetListFault(c.listFault));
        const size_t before = CountRequests(c.finalTarget);
        wxXmlDocument doc;
        wxString error;
        ASSERT_EQ(Fetch(c.url, doc, error), 0);
        ASSERT_NE(doc.GetRoot(), nullptr);
        EXPECT_EQ(doc.GetRoot()->GetName(), "velmora");
        EXPECT_GT(CountRequests(c.finalTarget), before);
        EXPECT_TRUE(hook.records.empty());
    }
}

TEST_F(Requests, BlankInQueryValueIsPercentEncoded)
{
    wxXmlDocument doc;
    wxString error;
    ASSERT_EQ(Fetch(Base() + "/echo?f=dlmget&version=4.2 beta 1", doc, error), 0);
    ASSERT_NE(doc.GetRoot(), nullptr);
    EXPECT_EQ(doc.GetRoot()->GetNodeContent(), "f=dlmget&version=4.2%20beta%201");
    EXPECT_EQ(CountRequests("GET /echo?f=dlmget&version=4.2%20beta%201 "), 1u);
}

// Transfer failures: logged with libcurl's text, which also fills error; no box.
TEST_F(Requests, ClosedPortIsATransferError)
{
    // A bound socket that never listens: connections are refused and nobody else gets the port.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), len), 0);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const int port = ntohs(addr.sin_port);

    wxXmlDocument doc;
    wxString error;
    EXPECT_EQ(Fetch("https://127.0.0.1:" + std::to_string(port) + "/cgi-bin/cscgi.pl?f=dlmget", doc, error), 1);
    close(fd);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(doc.GetRoot(), nullptr);
    EXPECT_TRUE(hook.records.empty());
    const std::string log = NewLog();
    EXPECT_NE(log.find("CURL error: " + std::string(error.utf8_str()) + "\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Received XML:"), std::string::npos);
}

// The certificate is always checked: without the run's authority the stand-in is a stranger.
TEST_F(Requests, CertificateIsVerified)
{
    server->SetList(ListXml);
    GetTestApp().SetCACertificateFile("");
    wxXmlDocument refusedDoc;
    wxString error;
    EXPECT_EQ(Fetch(ListUrl(), refusedDoc, error), 1);
    EXPECT_FALSE(error.empty());
    EXPECT_NE(NewLog().find("CURL error: " + std::string(error.utf8_str()) + "\n"), std::string::npos);
    EXPECT_TRUE(hook.records.empty());

    GetTestApp().SetCACertificateFile(server->CaFile());
    wxXmlDocument doc;
    wxString untouched = "untouched";
    EXPECT_EQ(Fetch(ListUrl(), doc, untouched), 0);
    EXPECT_EQ(untouched, "untouched");
}

// Only http and https are spoken, also after a redirect. The local file is a well-formed
// document, so reading it would have parsed.
TEST_F(Requests, OtherSchemesAreRefused)
{
    TempDir dir;
    const std::string secret = std::string((dir / "secret.xml").utf8_str());
    ASSERT_TRUE(WriteFile(secret, "<secret>local-file-marker</secret>"));
    const std::string fileUrl = "file://" + secret;

    struct Case
    {
        const char* name;
        std::string url;
        const char* scheme;
    };
    const std::vector<Case> cases = {
        {"redirect to file", Base() + "/redirect?to=" + Encode(fileUrl), "file"},
        {"redirect to ftp", Base() + "/redirect?to=" + Encode("ftp://127.0.0.1/secret.xml"), "ftp"},
        {"file URL given directly", fileUrl, "file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wxXmlDocument doc;
        wxString error;
        EXPECT_EQ(Fetch(c.url, doc, error), 1);
        EXPECT_EQ(doc.GetRoot(), nullptr);
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(error.Contains(wxString("\"") + c.scheme + "\"")) << error; // not a connection failure
        EXPECT_TRUE(hook.records.empty());
    }
    const std::string log = NewLog();
    EXPECT_NE(log.find("CURL error: "), std::string::npos);
    EXPECT_EQ(log.find("local-file-marker"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Reports

// An item whose outcome the test sets directly, as the worker or the installer would have left it.
class ReportItem : public QORVA_Download
{
public:
    using QORVA_Download::QORVA_Download;
    void Outcome(int newStatus, int measuredRate, int exitCode)
    {
        status = newStatus;
        rate = measuredRate;
        installerExitCode = exitCode;
    }
};

class Reports : public ServerTest
{
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        frame = new wxFrame(nullptr, wxID_ANY, "reports");
        server->AddFile("release/tool.exe", 2048, 3);
    }

    void TearDown() override
    {
        item.reset();
        frame->Destroy();
        PumpEvents();
        ServerTest::TearDown();
    }

    ReportItem& MakeItem(const wxString& version)
    {
        FieldMap fields;
        fields["name"] = "Tool";
        fields["fileid"] = "77";
        fields["version"] = version;
        fields["link"] = wxString::FromUTF8(server->FileUrl("release/tool.exe"));
        fields["path"] = "tool.exe";
        fields["md5"] = Md5Hex(StandIn::Content(2048, 3));
        item = std::make_unique<ReportItem>(fields, frame, "release");
        return *item;
    }

    wxFrame* frame = nullptr;
    std::unique_ptr<ReportItem> item;
};

TEST_F(Reports, QueriesAreBuiltExactly)
{
    enum Kind { Download, Install };
    struct Case
    {
        const char* name;
        Kind kind;
        const char* version;
        const char* channel; // "" leaves channel 0
        int status;
        int rate;
        int exitCode;
        const char* query;
    };
    const std::vector<Case> cases = {
        {"finished download, channel 0", Download, "1.2.3", "", Downloaded, 524288, 0,
         "f=dlmdstat&fileid=77&version=1.2.3&dlRate=524288&status=0&channel=default"},
        {"failed download on beta", Download, "1.2.3", "beta", DownloadError, 1234, 0,
         "f=dlmdstat&fileid=77&version=1.2.3&dlRate=1234&status=1&channel=beta"},
        {"blank in version", Download, "1.2 beta", "", Downloaded, 10, 0,
         "f=dlmdstat&fileid=77&version=1.2%20beta&dlRate=10&status=0&channel=default"},
        {"installer exit code 3", Install, "1.2.3", "", InstallerError, 0, 3,
         "f=dlmistat&fileid=77&version=1.2.3&status=3&channel=default"},
        {"exit code outside InstallerError", Install, "1.2.3", "update", Installed, 0, 3,
         "f=dlmistat&fileid=77&version=1.2.3&status=0&channel=update"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetTestApp().ResetForTest();
        if (*c.channel)
            GetTestApp().SetChannel(c.channel);
        ReportItem& it = MakeItem(c.version);
        it.Outcome(c.status, c.rate, c.exitCode);
        const size_t before = server->Reports().size();
        if (c.kind == Download)
            wxGetApp().ReportDownload(&it);
        else
            wxGetApp().ReportInstall(&it);
        ASSERT_TRUE(server->WaitForReports(before + 1));
        EXPECT_EQ(server->Reports().back(), c.query);
        EXPECT_TRUE(hook.records.empty());
    }
}

// A report answered with nothing brings up the list's box once and is not sent again.
TEST_F(Reports, EmptyAnswerShowsTheBoxAndIsNotRetried)
{
    ASSERT_TRUE(server->SetReportFault("body=empty\n"));
    ReportItem& it = MakeItem("1.2.3");
    it.Outcome(Downloaded, 100, 0);
    const size_t before = CountRequests("f=dlmdstat");
    // The answer is judged on the report thread; its box needs the main window still there.
    QORVA_Main* window = GetTestApp().CreateMainWindow();
    wxGetApp().ReportDownload(&it);
    ASSERT_TRUE(RunUntil([this] { return !hook.records.empty(); }));
    ASSERT_EQ(hook.records.size(), 1u);
    EXPECT_EQ(hook.records[0].caption, BoxCaption);
    EXPECT_EQ(hook.records[0].message, BoxPrefix);
    PumpEvents();
    EXPECT_EQ(CountRequests("f=dlmdstat"), before + 1);
    EXPECT_EQ(hook.records.size(), 1u);
    window->Destroy();
    EXPECT_TRUE(RunUntil([] { return wxGetApp().GetMainWindow() == nullptr; }));
}

// A box due after the window went is dropped: nobody is there to read it.
TEST_F(Reports, AnswerAfterTheWindowWentIsDropped)
{
    ASSERT_TRUE(server->SetReportFault("body=empty\ndelay=500\n"));
    ReportItem& it = MakeItem("1.2.3");
    it.Outcome(Downloaded, 100, 0);
    const size_t before = server->Reports().size();
    QORVA_Main* window = GetTestApp().CreateMainWindow();
    wxGetApp().ReportDownload(&it);
    window->Destroy();
    ASSERT_TRUE(RunUntil([] { return wxGetApp().GetMainWindow() == nullptr; }));
    ASSERT_TRUE(server->WaitForReports(before + 1));
    // The report thread has handed its answer back once it takes the next job.
    bool next = false;
    wxGetApp().ReportRequests().Post([&next] { next = true; });
    ASSERT_TRUE(RunUntil([&next] { return next; }));
    PumpEvents();
    EXPECT_TRUE(hook.records.empty());
}

} // namespace
