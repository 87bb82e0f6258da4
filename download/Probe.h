#pragma once
// Header requests for many links at once (libcurl's multi interface), so that loading a list of
// N files does not cost N round trips one after the other.
#include <map>
#include <vector>

#include "download/QORVA_Download.h"

using ProbeResults = std::map<wxString, ProbeResult>;

// Probes every link (as given in the list; each is normalised before the request) concurrently
// and answers one result per distinct link. Runs on the calling thread and blocks until done.
ProbeResults ProbeLinks(const std::vector<wxString>& links, int maxConcurrent = 64);

inline const ProbeResult* FindProbe(const ProbeResults& results, const wxString& link)
{
    auto it = results.find(link);
    return it == results.end() ? nullptr : &it->second;
}

// The options of a header request, shared by the single and the batched probe.
bool SetProbeOptions(void* curl, const char* url, void* headerBuffer);
