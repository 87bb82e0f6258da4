#pragma once
#include <wx/string.h>
#include <cstdint>

// Byte count as text with binary units ("1.50 KiB"); below 1 gives "0".
wxString FormatSize(int64_t bytes);
