#pragma once
// Checks of the list's shape made before it is used: how deep its elements nest, and whether a
// file's fields hold control characters.
#include <wx/string.h>
#include <string>

#include "catalogue/FieldMap.h"

// A list nested deeper than this is unusable: the parsed tree is freed recursively, and a few
// hundred thousand levels would overflow the stack.
const int MaxListNesting = 256;

// True when no element of the XML text nests deeper than limit. Reads the raw text once,
// without building anything, so that it is safe at any depth and size.
bool ListNestingWithin(const std::string& utf8, int limit = MaxListNesting);

// The key of the first field holding a control character (a line feed is allowed only in
// "dependency", where it separates the names), or the empty text. Such a field could split a
// log record or a file name.
wxString FieldWithControlCharacter(const FieldMap& fields);
