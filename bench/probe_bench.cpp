// Availability probes of a whole list: all links at once (ProbeLinks, libcurl's multi interface)
// against one link after the other (QORVA_Download::ProbeLink), over the loopback stand-in whose
// header answers are each held back by the same delay, as a distant server's round trip would be.
//
//   probe_bench [files] [delay-ms]      defaults: 100 files, 100 ms
#include <curl/curl.h>
#include <wx/buffer.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/CurlSupport.h"
#include "download/Probe.h"
#include "download/QORVA_Download.h"
#include "tests/support/StandIn.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The list as the stand-in serves it, and the links of its files.
bool FetchLinks(const std::string& url, std::vector<wxString>& links)
{
    wxMemoryBuffer body;
    CURL* curl = curl_easy_init();
    if (!curl)
        return false;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendToBuffer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode r = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (r != CURLE_OK)
        return false;
    wxStringInputStream in(wxString::FromUTF8(static_cast<const char*>(body.GetData()), body.GetDataLen()));
    wxXmlDocument doc;
    if (!doc.Load(in) || !doc.GetRoot())
        return false;
    // Walk every element; each "link" holds one file's link.
    std::vector<wxXmlNode*> pending{doc.GetRoot()};
    while (!pending.empty()) {
        wxXmlNode* node = pending.back();
        pending.pop_back();
        for (wxXmlNode* child = node->GetChildren(); child; child = child->GetNext())
            if (child->GetType() == wxXML_ELEMENT_NODE) {
                if (child->GetName() == "link")
                    links.push_back(child->GetNodeContent().Strip(wxString::both));
                else
                    pending.push_back(child);
            }
    }
    return true;
}

bool Good(const ProbeResult& r, int64_t size) { return r.code == 0 && r.response == 200 && r.length == size; }

} // namespace

int main(int argc, char** argv)
{
    const int files = argc > 1 ? std::atoi(argv[1]) : 100;
    const int delayMs = argc > 2 ? std::atoi(argv[2]) : 100;
    // No application object: the probes then use the system's authorities, which is all plain
    // HTTP links need, and nothing asks for a display.
    curl_global_init(CURL_GLOBAL_ALL);

    StandIn server;
    if (!server.Running()) {
        std::fprintf(stderr, "stand-in did not start: %s\n", server.Error().c_str());
        return 2;
    }
    std::string list = "<list><downloads><files><item>";
    std::map<wxString, int64_t> sizes; // link -> length of the file behind it
    for (int i = 0; i < files; ++i) {
        const std::string rel = "bench/file" + std::to_string(i) + ".bin";
        server.AddFile(rel, 1000 + i, i);
        sizes[server.FileUrl(rel)] = 1000 + i;
        server.SetFaults(rel, "delay=" + std::to_string(delayMs) + "\n");
        list += "<file><name>File " + std::to_string(i) + "</name><link>@HTTP@/files/" + rel +
                "</link><path>" + rel + "</path><version>1</version><descr>d</descr><platform>both</platform></file>";
    }
    server.SetList(list + "</item></files></downloads></list>");

    std::vector<wxString> links;
    if (!FetchLinks(server.HttpBase() + "/list.xml", links) || links.size() != size_t(files)) {
        std::fprintf(stderr, "could not read the list's %d links\n", files);
        return 2;
    }

    auto start = std::chrono::steady_clock::now();
    const ProbeResults together = ProbeLinks(links);
    const double atOnce = Seconds(start);

    start = std::chrono::steady_clock::now();
    std::vector<ProbeResult> single;
    for (const wxString& link : links)
        single.push_back(QORVA_Download::ProbeLink(link));
    const double oneByOne = Seconds(start);

    int failures = 0;
    for (size_t i = 0; i < links.size(); ++i) {
        const ProbeResult* r = FindProbe(together, links[i]);
        const int64_t size = sizes.count(links[i]) ? sizes[links[i]] : -2;
        if (!r || !Good(*r, size) || !Good(single[i], size))
            ++failures;
    }

    std::printf("probe_bench: %d links, header answers delayed %d ms each\n", files, delayMs);
    std::printf("  ProbeLinks (all at once):   %7.3f s\n", atOnce);
    std::printf("  ProbeLink one at a time:    %7.3f s\n", oneByOne);
    std::printf("  speed-up:                   %7.1f x\n", atOnce > 0 ? oneByOne / atOnce : 0.0);
    if (failures) {
        std::printf("  %d links were not probed correctly\n", failures);
        return 1;
    }
    curl_global_cleanup();
    return 0;
}
