#include "catalogue/ListShape.h"

#include <cstring>
#include <string>

namespace {
// Position just after the next occurrence of end at or after pos, or the text's length.
size_t After(const std::string& text, size_t pos, const char* end)
{
    const size_t found = text.find(end, pos);
    return found == std::string::npos ? text.length() : found + strlen(end);
}

bool At(const std::string& text, size_t pos, const char* what) { return text.compare(pos, strlen(what), what) == 0; }
} // namespace

// The markup is ASCII, and no byte of a longer UTF-8 sequence looks like it: the bytes are read
// as they came.
bool ListNestingWithin(const std::string& text, int limit)
{
    int depth = 0;
    const size_t length = text.length();
    size_t i = 0;
    while ((i = text.find('<', i)) != std::string::npos) {
        if (At(text, i, "<!--")) {
            i = After(text, i + 4, "-->");
        } else if (At(text, i, "<![CDATA[")) {
            i = After(text, i + 9, "]]>");
        } else if (At(text, i, "<?")) {
            i = After(text, i + 2, "?>");
        } else if (At(text, i, "<!")) {
            // A document type declaration; its internal subset is bracketed.
            int brackets = 0;
            for (i += 2; i < length && !(text[i] == '>' && brackets == 0); ++i)
                brackets += text[i] == '[' ? 1 : text[i] == ']' ? -1 : 0;
        } else if (At(text, i, "</")) {
            i = After(text, i + 2, ">");
            --depth;
        } else {
            // A start tag; quoted attribute values may hold '>'. "<x/>" opens nothing.
            char quote = 0, previous = 0;
            for (++i; i < length; ++i) {
                const char c = text[i];
                if (quote != 0) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
                previous = c;
            }
            if (previous != '/' && ++depth > limit)
                return false;
        }
    }
    return true;
}

wxString FieldWithControlCharacter(const FieldMap& fields)
{
    for (const auto& field : fields) {
        const bool lineFeedAllowed = field.first == "dependency";
        for (wxUniChar c : field.second) {
            const wxUint32 v = c.GetValue();
            if ((v < 0x20 && !(v == '\n' && lineFeedAllowed)) || (v >= 0x7f && v < 0xa0))
                return field.first;
        }
    }
    return wxString();
}
