// Reading and selection of the download list, over small inline documents.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <wx/init.h>
#include <wx/intl.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include "catalogue/Catalogue.h"

namespace {

using Fields = std::map<std::string, std::string>;

// One entry expected from ReadCatalogue, compared position by position.
struct Expected
{
    std::string channel;
    Fields fields; // the whole FieldMap, so stray keys ("channel", "langs", unknown tags) show
};

struct Case
{
    // Turned into the test name by CaseName.
    const char* label;
    std::string downloads; // content of the "downloads" element
    // The channel, platform and interface language the selection runs under.
    CatalogueInputs inputs;
    // The entries in the order ReadCatalogue must yield them; an empty vector means nothing is
    // selected.
    std::vector<Expected> expected;
};

// The cases pair channel numbers with names as 0 All, 1 Nightly, 2 Beta and 3 Release. Platform
// defaults to "Windows" and language to US English.
CatalogueInputs Inputs(const char* channelName, int channel, const char* platform = "Windows",
                       int language = wxLANGUAGE_ENGLISH_US)
{
    CatalogueInputs in;
    in.channelName = channelName;
    in.channel = channel;
    in.platformName = platform;
    in.language = language;
    return in;
}

const CatalogueInputs release = Inputs("Release", 3);
// The Release/Windows inputs with German as the interface language, used by the translation cases.
CatalogueInputs German() { return Inputs("Release", 3, "Windows", wxLANGUAGE_GERMAN); }

// One "files" with one "item" holding the given "file" elements.
std::string Item(const std::string& files) { return "<files><item>" + files + "</item></files>"; }

// The name always comes first, so cases that test order place further elements after it.
std::string File(const std::string& name, const std::string& inner)
{
    return "<file><name>" + name + "</name>" + inner + "</file>";
}

std::string WinFile(const std::string& name, const std::string& inner = "")
{
    return File(name, "<platform>win</platform>" + inner);
}

// emplace does not overwrite, so a "name" or "platform" already in more is kept.
Expected Win(const std::string& name, const std::string& channel = "release", Fields more = {})
{
    more.emplace("name", name);
    more.emplace("platform", "win");
    return {channel, more};
}

// A file whose name and descr come first, then a translation block with the given items.
std::string Translated(const std::string& langsItems, const std::string& after = "")
{
    // Puts name and descr before the langs block, so a matching translation must override them.
    // after adds elements behind the block to test which one wins.
    return Item("<file><name>Plain</name><descr>Plain d</descr><platform>win</platform>"
                "<langs>" + langsItems + "</langs>" + after + "</file>");
}

std::string LangItem(const std::string& langs, const std::string& name, const std::string& descr)
{
    return "<item>" + langs + "<name>" + name + "</name><descr>" + descr + "</descr></item>";
}

// An expectation with no "langs" key: the translation block must not show up as a field.
Expected Names(const std::string& name, const std::string& descr)
{
    return {"release", {{"name", name}, {"descr", descr}, {"platform", "win"}}};
}

// Seven files with differing platform texts. The cases expect Windows to get "w" and "b", Mac OSX
// to get "m" and "b", and Unknown only "b". Capitalised, long, empty and missing platforms are
// never chosen.
const std::string platforms = Item(
    File("w", "<platform>win</platform>") + File("m", "<platform>mac</platform>") +
    File("W", "<platform>Win</platform>") + File("ws", "<platform>windows</platform>") +
    File("e", "<platform/>") + File("none", "") + File("b", "<platform>both</platform>"));

// Three channel spellings for the nightly gate: only lowercase "nightly" is hidden outside channel
// 1, and "Nightly" passes.
const std::string channels = Item(WinFile("n", "<channel>nightly</channel>") +
                                  WinFile("N", "<channel>Nightly</channel>") +
                                  WinFile("beta", "<channel>beta</channel>"));

const std::string de_de = "<lang>de_DE</lang>";

std::vector<Case> Cases()
{
    // Each expected vector lists the exact output in order, so a stray extra entry or a reordering
    // fails the size check or the per-entry comparison.
    return {
        // Platform gate
        {"platform Windows", platforms, release,
         {Win("w"), {"release", {{"name", "b"}, {"platform", "both"}}}}},
        {"platform Mac OSX", platforms, Inputs("Release", 3, "Mac OSX"),
         {{"release", {{"name", "m"}, {"platform", "mac"}}},
          {"release", {{"name", "b"}, {"platform", "both"}}}}},
        {"platform Unknown", platforms, Inputs("Release", 3, "Unknown"),
         {{"release", {{"name", "b"}, {"platform", "both"}}}}},

        // Nightly gate: only exactly "nightly", only outside channel 1
        {"nightly gated on release", channels, release, {Win("N", "Nightly"), Win("beta", "beta")}},
        {"nightly listed on nightly", channels, Inputs("Nightly", 1),
         {Win("n", "nightly"), Win("N", "Nightly"), Win("beta", "beta")}},
        {"nightly gated on all", channels, Inputs("All", 0), {Win("N", "Nightly"), Win("beta", "beta")}},

        // Default and explicit channel
        {"default channel beta", Item(WinFile("a")), Inputs("Beta", 2), {Win("a", "beta")}},
        {"default channel all", Item(WinFile("a")), Inputs("All", 0), {Win("a", "all")}},
        {"default channel nightly kept", Item(WinFile("a")), Inputs("Nightly", 1), {Win("a", "nightly")}},
        {"empty channel element keeps default", Item(WinFile("a", "<channel/>")), release, {Win("a")}},
        {"channel trimmed, case kept", Item(WinFile("a", "<channel>\n\t Update \n</channel>")), release,
         {Win("a", "Update")}},
        {"later channel wins", Item(WinFile("a", "<channel>beta</channel><channel>update</channel>")),
         release, {Win("a", "update")}},
        {"channels naming no folder skipped",
         Item(WinFile("dd", "<channel>..</channel>") + WinFile("d", "<channel>.</channel>") +
              WinFile("s", "<channel>a/b</channel>") + WinFile("bs", "<channel>a\\b</channel>") +
              WinFile("up", "<channel>../release</channel>") +
              WinFile("nested", "<channel><x>beta</x></channel>") + WinFile("ok", "<channel>beta</channel>")),
         release, {Win("ok", "beta")}},

        // Field texts
        {"fields trimmed, empty element empty",
         Item("<file><name> \t\n Tool \r\n</name><version>\n1.0\t</version><descr></descr>"
              "<link>   </link><platform> win </platform></file>"),
         release, {{"release", {{"name", "Tool"}, {"version", "1.0"}, {"descr", ""}, {"link", ""},
                                {"platform", "win"}}}}},
        {"empty name still yielded", Item(WinFile("")), release, {Win("")}},
        {"repeated tag overwrites", Item(WinFile("a", "<version>1</version><version>2</version>")), release,
         {Win("a", "release", {{"version", "2"}})}},
        {"only the first child is read",
         Item(WinFile("a", "<descr>before<b>bold</b>after</descr><version><b>1</b>2</version>")), release,
         {Win("a", "release", {{"descr", "before"}, {"version", ""}})}},
        {"all fields copied, others ignored",
         Item(WinFile("a", "<descr>D</descr><version>1.2</version><link>https://h/f.exe</link>"
                           "<path>sub/f.exe</path><md5>0123abcd</md5><fileid>77</fileid><isZOZ>1</isZOZ>"
                           "<installdir>C:\\P</installdir><!-- note --><unknown>u</unknown>"
                           "<dependency>\n  First\nSecond  \n</dependency>")),
         release,
         {Win("a", "release", {{"descr", "D"}, {"version", "1.2"}, {"link", "https://h/f.exe"},
                               {"path", "sub/f.exe"}, {"md5", "0123abcd"}, {"fileid", "77"},
                               {"isZOZ", "1"}, {"installdir", "C:\\P"},
                               {"dependency", "First\nSecond"}})}},

        // Walk: document order, duplicates, wrong levels
        {"same name twice, document order",
         Item(WinFile("a", "<version>1</version>") + WinFile("a", "<version>2</version>")) +
             Item(WinFile("b")),
         release,
         {Win("a", "release", {{"version", "1"}}), Win("a", "release", {{"version", "2"}}), Win("b")}},
        {"wrong levels ignored",
         "<item>" + WinFile("item-at-1") + "</item>" + "<file><name>file-at-1</name></file>" +
             "<other>" + Item(WinFile("under-other")) + "</other>" +
             "<files>" + WinFile("file-at-2") + "<item><item>" + WinFile("item-in-item") + "</item>" +
             "<other>" + WinFile("under-other-2") + "</other>" + WinFile("ok") + "</item></files>",
         release, {Win("ok")}},

        // Translation block, interface German
        {"langs de", Translated(LangItem("<lang>de</lang>", "Datei", "Beschr")), German(),
         {Names("Datei", "Beschr")}},
        {"langs DE", Translated(LangItem("<lang>DE</lang>", "Datei", "Beschr")), German(),
         {Names("Datei", "Beschr")}},
        {"langs de_DE", Translated(LangItem(de_de, "Datei", "Beschr")), German(),
         {Names("Datei", "Beschr")}},
        {"langs German", Translated(LangItem("<lang>German</lang>", "Datei", "Beschr")), German(),
         {Names("Datei", "Beschr")}},
        {"langs fr then de",
         Translated(LangItem("<lang>fr</lang>", "Fichier", "Fr") + LangItem("<lang>de</lang>", "Datei", "De")),
         German(), {Names("Datei", "De")}},
        {"langs second lang of an item", Translated(LangItem("<lang>fr</lang><lang>de</lang>", "Datei", "De")),
         German(), {Names("Datei", "De")}},
        {"langs first matching item wins",
         Translated(LangItem(de_de, "Eins", "1") + LangItem("<lang>de</lang>", "Zwei", "2")), German(),
         {Names("Eins", "1")}},
        {"langs other variant no match", Translated(LangItem("<lang>de_AT</lang>", "Datei", "At")), German(),
         {Names("Plain", "Plain d")}},
        {"langs unknown designation", Translated(LangItem("<lang>xx_YY</lang>", "X", "Y")), German(),
         {Names("Plain", "Plain d")}},
        {"langs not the interface language", Translated(LangItem(de_de, "Datei", "De")), release,
         {Names("Plain", "Plain d")}},
        {"langs texts untrimmed", Translated(LangItem(de_de, "  Datei\n", "\tBeschr ")), German(),
         {Names("  Datei\n", "\tBeschr ")}},
        {"langs empty name leaves name", Translated(LangItem(de_de, "", "De")), German(),
         {Names("Plain", "De")}},
        {"langs then plain name wins", Translated(LangItem(de_de, "Datei", "De"), "<name>Later</name>"),
         German(), {Names("Later", "De")}},
        {"langs other variant de_CH no match", Translated(LangItem("<lang>de_CH</lang>", "Datei", "Ch")),
         German(), {Names("Plain", "Plain d")}},
        {"langs Japanese ja_JP", Translated(LangItem("<lang>ja_JP</lang>", "ファイル", "説明")),
         Inputs("Release", 3, "Windows", wxLANGUAGE_JAPANESE), {Names("ファイル", "説明")}},
        {"langs Japanese ja", Translated(LangItem(de_de, "Datei", "De") +
                                         LangItem("<lang>ja</lang>", "ファイル", "説明")),
         Inputs("Release", 3, "Windows", wxLANGUAGE_JAPANESE), {Names("ファイル", "説明")}},
    };
}

// Parameterised over Cases(): one test instance per table row.
class CatalogueTest : public ::testing::TestWithParam<Case>
{
public:
    // wxLocale::FindLanguageInfo needs the framework's language table: wxBase only, no display.
    static void SetUpTestSuite() { init = std::make_unique<wxInitializer>(); }
    // Destroying the initializer shuts the framework down after the last case of the suite.
    static void TearDownTestSuite() { init.reset(); }

private:
    // Static so the framework is initialised once for the whole suite rather than once per case.
    static std::unique_ptr<wxInitializer> init;
};

std::unique_ptr<wxInitializer> CatalogueTest::init;

// Converts to UTF-8 so the Japanese expectations, written as UTF-8 literals, compare byte for
// byte.
std::string Utf8(const wxString& s) { return std::string(s.utf8_str()); }

TEST_P(CatalogueTest, SelectsAndReads)
{
    const Case& c = GetParam();
    // Each case supplies only the inner content; the root element is added here.
    const std::string xml = "<downloads>" + c.downloads + "</downloads>";
    wxMemoryInputStream stream(xml.data(), xml.size());
    wxXmlDocument doc;
    // The document is loaded as UTF-8 so the non-ASCII names survive. ASSERT ends the case if the
    // XML does not parse.
    ASSERT_TRUE(doc.Load(stream, "UTF-8")) << xml;

    const std::vector<CatalogueEntry> got = ReadCatalogue(doc.GetRoot(), c.inputs);
    // ASSERT rather than EXPECT, so the loop below never indexes past either vector.
    ASSERT_EQ(got.size(), c.expected.size()) << xml;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(Utf8(got[i].channel), c.expected[i].channel) << "entry " << i;
        // Copies the whole field map, so extra keys in the output fail the equality just as
        // missing ones do.
        Fields fields;
        for (const auto& kv : got[i].fields)
            fields[Utf8(kv.first)] = Utf8(kv.second);
        EXPECT_EQ(fields, c.expected[i].fields) << "entry " << i;
    }
}

// Test names may hold only letters, digits and underscores. For example, index 10 "channel
// trimmed, case kept" becomes "10_channel_trimmed__case_kept". The index prefix keeps names unique
// even if two labels reduce to the same text.
std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    std::string name = std::to_string(info.index) + "_";
    for (const char* p = info.param.label; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// Cases() runs once here, when the suite is registered.
INSTANTIATE_TEST_SUITE_P(Table, CatalogueTest, ::testing::ValuesIn(Cases()), CaseName);

// A null root element must give an empty result rather than a crash.
TEST(CatalogueNull, NoElementYieldsNothing)
{
    EXPECT_TRUE(ReadCatalogue(nullptr, release).empty());
}

} // namespace
