#pragma once
// Header requests for many links at once (libcurl's multi interface), so that loading a list of
// N files does not cost N round trips one after the other.
#include <map>
#include <vector>

#include "app/CurlSupport.h"
#include "catalogue/Catalogue.h"
#include "download/QORVA_Download.h"

using ProbeResults = std::map<wxString, ProbeResult>;

// Probes every link (as given in the list; each is normalised before the request) concurrently
// and answers one result per distinct link. Runs on the calling thread (a worker: it blocks until
// every request has ended, each within NetworkLimits::ProbeSeconds). Once cancelled() is true it
// ends at once; the links not yet answered then count as aborted.
ProbeResults ProbeLinks(const std::vector<wxString>& links, int maxConcurrent = 64,
                        const Cancelled& cancelled = Cancelled());

// The links of a list's entries, in list order (empty ones left out).
std::vector<wxString> LinksOf(const std::vector<CatalogueEntry>& entries);

inline const ProbeResult* FindProbe(const ProbeResults& results, const wxString& link)
{
    auto it = results.find(link);
    return it == results.end() ? nullptr : &it->second;
}

// The options of a header request, shared by the single and the batched probe.
bool SetProbeOptions(void* curl, const char* url, void* headerBuffer, char* errorBuffer);
