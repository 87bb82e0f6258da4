#pragma once
// Small libcurl helpers shared by the server requests, the probes and the transfers.
#include <curl/curl.h>
#include <wx/string.h>

// Appends size * count bytes to the wxMemoryBuffer given as user data; takes them all.
size_t AppendToBuffer(char* data, size_t size, size_t count, void* buffer);

// Restricts a handle to http and https (links and any redirect), and adds the configured
// authority file when there is one. Returns the first refused option's code.
CURLcode RestrictToWebSchemes(CURL* curl);
CURLcode ApplyCertificateAuthority(CURL* curl);

// The URL as libcurl wants it (the system's multibyte encoding).
inline wxScopedCharBuffer CurlURL(const wxString& url) { return url.mb_str(*wxConvCurrent); }
