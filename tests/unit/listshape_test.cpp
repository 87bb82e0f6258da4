// The checks made on a list before it is used: nesting depth of the raw text, and control
// characters in a file's fields.
#include <gtest/gtest.h>

#include <string>

#include "catalogue/ListShape.h"

namespace {

// Builds n opening tags followed by n closing tags, so the text is nested exactly n deep; for
// example, Nest("<a>", "</a>", 2) gives "<a><a></a></a>".
std::string Nest(const std::string& open, const std::string& close, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += open;
    for (int i = 0; i < n; ++i)
        out += close;
    return out;
}

// One parameter set: the text, the depth limit handed to ListNestingWithin, and whether the text
// is expected to stay within that limit.
struct DepthCase
{
    const char* label;
    std::string text;
    int limit;
    bool within;
};

// Lets gtest show a case by its label instead of printing its text, which for farBeyond is 150000
// × 7 = 1,050,000 characters.
void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.label; }

class Nesting : public testing::TestWithParam<DepthCase>
{
};

TEST_P(Nesting, IsMeasuredOnTheRawText)
{
    EXPECT_EQ(ListNestingWithin(std::string(GetParam().text), GetParam().limit), GetParam().within);
}

// The last argument names each instance after its label, so the failing case reads as, for
// example, Texts/Nesting.IsMeasuredOnTheRawText/oneBeyond.
INSTANTIATE_TEST_SUITE_P(
    Texts, Nesting,
    testing::Values(DepthCase{"atTheLimit", Nest("<a>", "</a>", 256), 256, true},
                    DepthCase{"oneBeyond", Nest("<a>", "</a>", 257), 256, false},
                    DepthCase{"farBeyond", Nest("<a>", "</a>", 150000), 256, false},
                    DepthCase{"siblingsDoNotAddUp", "<r>" + Nest("<a>", "</a>", 3) + Nest("<a>", "</a>", 3) + "</r>", 4,
                              true},
                    DepthCase{"emptyElementsOpenNothing", "<r><a/><b x='1'/><c/></r>", 1, true},
                    DepthCase{"attributesMayHoldAngles", "<r><a t='>' u=\"/>\"><b/></a></r>", 2, true},
                    DepthCase{"attributeQuotesDoNotHideDepth", "<r><a t='>'><b><c/></b></a></r>", 2, false},
                    DepthCase{"commentsCDataAndInstructionsAreNoElements",
                              "<?xml version='1.0'?><!DOCTYPE r [<!ELEMENT r ANY>]><r><!-- <a><b><c> --->"
                              "<![CDATA[<a><b><c>]]><?pi <a><b>?></r>",
                              1, true},
                    DepthCase{"textWithoutElements", "no markup at all", 0, true}),
    [](const testing::TestParamInfo<DepthCase>& info) { return std::string(info.param.label); });

TEST(ControlCharacters, RefuseTheFieldThatHoldsThem)
{
    struct Row
    {
        const char* key;
        const wchar_t* value;
        const char* refused; // the key reported, or "" when the fields are fine
    } rows[] = {
        {"name", L"plain name", ""},
        {"name", L"two\nlines", "name"},
        {"version", L"1.0\t", "version"},
        {"path", L"a\x7f.bin", "path"},
        {"descr", L"next line\x85", "descr"},
        {"descr", L"K\u00f6ln \u65e5\u672c", ""},
        {"dependency", L"a\nb", ""},
        {"dependency", L"a\r\nb", "dependency"},
    };
    // Each map also holds a clean link field, so the check has to report the one offending key
    // rather than just any field. The dependency rows expect a lone line feed to pass there while
    // a carriage return is refused.
    for (const Row& r : rows) {
        FieldMap fields;
        fields["link"] = "https://example.invalid/x";
        fields[r.key] = r.value;
        EXPECT_EQ(FieldWithControlCharacter(fields), r.refused) << r.key << " " << wxString(r.value);
    }
}

} // namespace
