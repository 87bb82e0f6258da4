#pragma once
// Small libcurl helpers shared by the server requests, the probes and the transfers.
#include <curl/curl.h>
#include <wx/string.h>
#include <functional>

// Appends size * count bytes to the wxMemoryBuffer given as user data; takes them all.
size_t AppendToBuffer(char* data, size_t size, size_t count, void* buffer);

// Restricts a handle to http and https (links and any redirect), and adds the configured
// authority file when there is one. Returns the first refused option's code.
CURLcode RestrictToWebSchemes(CURL* curl);
CURLcode ApplyCertificateAuthority(CURL* curl);
// The limits every request has (NetworkLimits): redirect count and, unless noStallLimit, the
// no-data limit. secureRedirects: redirects may lead to HTTPS only (the maker's endpoints).
CURLcode ApplyRequestLimits(CURL* curl, bool secureRedirects, bool noStallLimit = false);

// Answers true when the request should end now (the program quits, the asker has gone).
using Cancelled = std::function<bool()>;
// Runs every handle of multi to its end on the calling thread; done is called with each finished
// handle and its result. Stops early, within a tenth of a second, once cancelled() is true.
// Returns false when it stopped early or the multi interface failed.
bool RunMulti(CURLM* multi, const Cancelled& cancelled, const std::function<void(CURL*, CURLcode)>& done);
// curl_easy_perform that ends with CURLE_ABORTED_BY_CALLBACK soon after cancelled() is true.
CURLcode PerformCancellable(CURL* curl, const Cancelled& cancelled);

// The URL as libcurl wants it (the system's multibyte encoding).
inline wxScopedCharBuffer CurlURL(const wxString& url) { return url.mb_str(*wxConvCurrent); }
