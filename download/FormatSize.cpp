/*
 * Renders a byte count in the largest binary unit it reaches. An exact multiple prints as a whole
 * number and anything else prints with two decimals.
 */
#include "download/FormatSize.h"

wxString FormatSize(int64_t bytes)
{
    static const struct { int shift; const char* unit; } units[] = {
        {60, "EiB"}, {50, "PiB"}, {40, "TiB"}, {30, "GiB"}, {20, "MiB"}, {10, "KiB"}, {0, "B"},
    };
    if (bytes < 1)
        return "0";
    for (const auto& u : units) {
        const int64_t size = int64_t(1) << u.shift;
        if (bytes < size)
            continue;
        // 1536 bytes first fits 1024 and leaves 512 over, so it prints "1.50 KiB"; 2048 divides
        // exactly and prints "2 KiB".
        if (bytes % size == 0)
            return wxString::Format("%lld %s", static_cast<long long>(bytes / size), u.unit);
        const float quotient = static_cast<float>(static_cast<double>(bytes) / static_cast<double>(size));
        return wxString::Format("%.*f %s", 2, static_cast<double>(quotient), u.unit);
    }
    return "0";
}
