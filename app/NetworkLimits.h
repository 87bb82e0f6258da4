#pragma once
// Limits of every network request the program makes. Without them a server that accepts a
// connection and then says nothing, sends its body ever more slowly, redirects in circles or
// answers with an endless body keeps a request (and whoever waits for it) busy for ever.
#include <atomic>
#include <cstddef>

namespace NetworkLimits {

// Time to establish a connection (TCP and TLS) before a request gives up.
constexpr long ConnectSeconds = 60;
// A list request, a report or a file transfer gives up when less than LowSpeedBytes per second
// arrive for LowSpeedSeconds: a healthy server sends something within that time, and a
// connection that went silent is never noticed by TCP alone.
constexpr long LowSpeedBytes = 1;
constexpr long LowSpeedSeconds = 30;
// A header request for a file's size needs one small answer; after this long the link counts as
// unavailable, so one dead host cannot hold up a whole list.
constexpr long ProbeSeconds = 30;
// Redirects followed per request: a loop ends here instead of at libcurl's header limit.
constexpr long MaxRedirects = 10;
// Redirects of the maker's endpoints (list, reports) may only lead to HTTPS: the list carries
// the digests that vouch for the installers the user then runs.
constexpr const char* SecureRedirects = "https";
// The largest list answer taken; a list of thousands of files is a few megabytes.
constexpr std::size_t MaxListBytes = 64u * 1024u * 1024u;

// The no-data and probe limits in force: the values above, unless a test made them shorter
// (SetShortLimitsForTests) so that it need not wait half a minute.
long StallSeconds();
long ProbeTimeoutSeconds();
// Tests only: 0 restores the limits above.
void SetShortLimitsForTests(long seconds);

} // namespace NetworkLimits
