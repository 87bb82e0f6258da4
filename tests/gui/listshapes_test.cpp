// Lists of unusual shape: nesting deep enough to crash the toolkit's tree, two entries naming one
// local file, and control characters in the fields (which could forge log records or name odd
// files). Each row is a small list that earlier builds crashed on or accepted.
#include "tests/gui/ListFixture.h"

namespace {

ListFile Plain(const std::string& name, const std::string& path, const std::string& channel = "release")
{
    ListFile f;
    f.name = name;
    f.link = "@HTTP@/files/none/" + name + ".bin";
    f.path = path;
    f.channel = channel;
    return f;
}

std::string Repeat(const std::string& s, size_t n)
{
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

// A list whose one file holds an ignored element nested so that the deepest element is at depth.
std::string NestedList(size_t depth)
{
    // list, downloads, files, item, file: five levels above the ignored element.
    const size_t inner = depth - 5;
    return "<list><downloads><files><item><file><name>deep</name><descr>d</descr><version>1</version>"
           "<link>@HTTP@/files/none/deep.bin</link><path>deep.bin</path><platform>both</platform>"
           "<channel>release</channel>" +
           Repeat("<x>", inner) + Repeat("</x>", inner) + "</file></item></files></downloads></list>";
}

struct ShapeCase
{
    const char* label;
    std::string xml;
    bool answerUsable;                  // false: refused as an unexpected answer, with its box
    std::vector<std::string> listed;    // names of the items made, any page
    std::vector<std::string> refused;   // names that must not be items
    std::vector<std::string> logged;    // texts the log must hold
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.label; }

std::vector<ShapeCase> ShapeCases()
{
    ListFile withDependency = Plain("dep", "dep.bin");
    withDependency.more = "<dependency>a\nb</dependency>";
    ListFile lineFeedInName = Plain("evil&#10;12:00:00: forged record", "e1.bin");
    ListFile tabInVersion = Plain("tabbed", "e2.bin");
    tabInVersion.version = "1.0&#9;beta";
    ListFile deleteInPath = Plain("deleted", "e3&#x7f;.bin");
    ListFile c1InDescr = Plain("c1", "e4.bin");
    c1InDescr.descr = "a&#x85;b";
    return {
        {"nestedFarTooDeep", "<list><downloads>" + Repeat("<a>", 150000) + Repeat("</a>", 150000) +
                                 "</downloads></list>",
         false, {}, {}, {}},
        {"nestedJustTooDeep", NestedList(257), false, {}, {"deep"}, {}},
        {"nestedToTheLimit", NestedList(256), true, {"deep"}, {}, {}},
        {"secondEntryForOneLocalFile",
         ListXml({Plain("first", "same.bin"), Plain("second", "same.bin"), Plain("dotted", ".//same.bin"),
                  Plain("partialName", "same.bin.download"), Plain("otherPage", "same.bin", "beta"),
                  Plain("other", "other.bin")}),
         true,
         {"first", "otherPage", "other"},
         {"second", "dotted", "partialName"},
         {"List entry refused: second names the local file same.bin, already used on its page\n",
          "List entry refused: partialName names the local file same.bin.download, already used on its page\n"}},
        {"controlCharacters",
         ListXml({lineFeedInName, tabInVersion, deleteInPath, c1InDescr, withDependency, Plain("fine", "f.bin")}),
         true,
         {"dep", "fine"},
         {"evil\n12:00:00: forged record", "tabbed", "deleted", "c1"},
         {"List entry refused: its field name holds a control character\n",
          "List entry refused: its field version holds a control character\n",
          "List entry refused: its field path holds a control character\n",
          "List entry refused: its field descr holds a control character\n"}},
    };
}

class ListShapesTest : public ListFixture, public testing::WithParamInterface<ShapeCase>
{
};

TEST_P(ListShapesTest, List)
{
    const ShapeCase& c = GetParam();
    server->SetList(c.xml);
    const bool loaded = frame->RequestDownloadList();
    wxLog::FlushActive();
    const std::string log = ReadFile(folder + "/QORVA.log");

    bool unexpected = false;
    for (const auto& r : hook.records)
        unexpected |= r.caption == "Error getting file list" && r.message.StartsWith("Unexpected response from server");
    EXPECT_EQ(unexpected, !c.answerUsable);
    if (!c.answerUsable) {
        EXPECT_FALSE(loaded);
    }
    for (const std::string& name : c.listed)
        EXPECT_NE(Item(wxString::FromUTF8(name)), nullptr) << name;
    for (const std::string& name : c.refused)
        EXPECT_EQ(Item(wxString::FromUTF8(name)), nullptr) << name;
    for (const std::string& text : c.logged)
        EXPECT_NE(log.find(text), std::string::npos) << text << "\nin\n" << log;
    // Nothing of a refused entry reached the log (no forged record).
    EXPECT_EQ(log.find("\n12:00:00: forged"), std::string::npos);
    EXPECT_TRUE(WaitSettled());
}

INSTANTIATE_TEST_SUITE_P(Shapes, ListShapesTest, testing::ValuesIn(ShapeCases()),
                         [](const testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.label); });

} // namespace
