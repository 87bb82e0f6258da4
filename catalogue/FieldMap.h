#pragma once
#include <wx/hashmap.h>
#include <wx/string.h>

// The text fields of one list entry, keyed by tag name; a missing key reads as the empty text.
WX_DECLARE_STRING_HASH_MAP(wxString, FieldMap);
