// Translations: the language choice, languages.xml read into (English, target) pairs, the
// in-memory catalogue image, the toolkit's lookups through the loader, and a check that every
// translatable text of the code has a German and a Japanese row in the shipped table.
#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/filepicker.h>
#include <wx/init.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/stockitem.h>
#include <wx/translation.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/QORVA_App.h"
#include "app/wxTranslationsLoaderLanguagesXML.h"
#include "tests/support/Harness.h"

namespace {

// Keeps one wxInitializer for the whole test program, so that wxString conversions, wxLog and
// wxTranslations work without an application object. TearDown shuts the toolkit down after the
// last test.
class ToolkitEnvironment : public testing::Environment
{
public:
    void SetUp() override { init = std::make_unique<wxInitializer>(); }
    void TearDown() override { init.reset(); }

private:
    std::unique_ptr<wxInitializer> init;
};
// Registered during static initialisation. gtest takes ownership of the environment and deletes
// it.
testing::Environment* const toolkit = testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

// Converts explicitly from UTF-8 so the non-ASCII bytes in the tests do not depend on the current
// locale.
wxString U8(const std::string& s) { return wxString::FromUTF8(s.data(), s.size()); }
// Uses the buffer's length rather than a terminator, so embedded zero bytes survive the
// conversion.
std::string ToU8(const wxString& s)
{
    const wxScopedCharBuffer b = s.utf8_str();
    return std::string(b.data(), b.length());
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Runs CollectPairs and zips its two parallel arrays. The loop stops at the shorter one, and the
// EXPECT reports it when their sizes differ.
Pairs Collect(const wxString& file, const wxString& target)
{
    wxArrayString keys, values;
    wxTranslationsLoaderLanguagesXML::CollectPairs(file, target, keys, values);
    Pairs pairs;
    for (size_t i = 0; i < keys.size() && i < values.size(); ++i)
        pairs.emplace_back(ToU8(keys[i]), ToU8(values[i]));
    EXPECT_EQ(keys.size(), values.size());
    return pairs;
}

// Builds one English/German row. The texts are inserted without escaping, so callers pass markup
// that is already escaped, such as "&amp;".
std::string Row(const std::string& english, const std::string& german)
{
    return "<row><item><language>English</language><content>" + english +
           "</content></item><item><language>German</language><content>" + german + "</content></item></row>\n";
}

// Wraps rows in an XML declaration and a table root.
std::string Table(const std::string& rows)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<table>\n" + rows + "</table>\n";
}

// Runs the loader the way start-up does: languages.xml below the working directory.
class InFolder
{
public:
    // The constructor switches the working directory and the destructor restores it, even when an
    // assertion ends the test early. Declared after the TempDir, it is destroyed first, so the
    // directory is left before it is removed.
    explicit InFolder(const wxString& dir) : previous(wxGetCwd()) { wxSetWorkingDirectory(dir); }
    ~InFolder() { wxSetWorkingDirectory(previous); }

private:
    wxString previous;
};

// Counts what reaches the log, to show that a broken table is not reported anywhere.
class CountingLog : public wxLog
{
public:
    int records = 0;

protected:
    // Every record is counted, whatever its level.
    void DoLogRecord(wxLogLevel, const wxString&, const wxLogRecordInfo&) override { ++records; }
};

// Reads a little-endian 32-bit word at a byte offset, for example bytes 04 00 00 00 give 4. It
// does no bounds check, so callers first assert that the image is long enough.
uint32_t Word(const std::string& image, size_t at)
{
    return static_cast<uint32_t>(static_cast<unsigned char>(image[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(image[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(image[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(image[at + 3])) << 24;
}

// ---- The language of the interface ----

TEST(LanguageChoice, VariableThenSystemLanguageThenMapped)
{
    // The variable is looked at first, with names and codes matched without regard to case and
    // region suffixes ignored. "fr" and "en_GB" are understood but not offered, so they give US
    // English. The unrecognised "xx_nonsense" falls through to the system language instead. Only
    // German and Japanese systems keep their language; everything else ends in US English.
    struct Case
    {
        const char* variable;
        int system;
        int expected;
    } cases[] = {
        {"de", wxLANGUAGE_DUTCH, wxLANGUAGE_GERMAN},
        {"German", wxLANGUAGE_DUTCH, wxLANGUAGE_GERMAN},
        {"GERMAN", wxLANGUAGE_DUTCH, wxLANGUAGE_GERMAN},
        {"de_AT", wxLANGUAGE_DUTCH, wxLANGUAGE_GERMAN},
        {"de_DE", wxLANGUAGE_DUTCH, wxLANGUAGE_GERMAN},
        {"ja_JP", wxLANGUAGE_DUTCH, wxLANGUAGE_JAPANESE},
        {"de_ch", wxLANGUAGE_JAPANESE, wxLANGUAGE_GERMAN},
        {"ja", wxLANGUAGE_GERMAN, wxLANGUAGE_JAPANESE},
        {"Japanese", wxLANGUAGE_GERMAN, wxLANGUAGE_JAPANESE},
        {"fr", wxLANGUAGE_GERMAN, wxLANGUAGE_ENGLISH_US},
        {"en_GB", wxLANGUAGE_JAPANESE, wxLANGUAGE_ENGLISH_US},
        {"xx_nonsense", wxLANGUAGE_GERMAN_SWISS, wxLANGUAGE_GERMAN},
        {"xx_nonsense", wxLANGUAGE_DUTCH, wxLANGUAGE_ENGLISH_US},
        {"", wxLANGUAGE_JAPANESE, wxLANGUAGE_JAPANESE},
        {"", wxLANGUAGE_GERMAN_LUXEMBOURG, wxLANGUAGE_GERMAN},
        {"", wxLANGUAGE_GERMAN_GERMANY, wxLANGUAGE_GERMAN},
        {"", wxLANGUAGE_DEFAULT, wxLANGUAGE_ENGLISH_US},
        {"", wxLANGUAGE_UNKNOWN, wxLANGUAGE_ENGLISH_US},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QORVA_App::ChooseLanguage(c.variable, c.system), c.expected)
            << "QORVA_LANGUAGE=" << c.variable << " system " << c.system;

    // Every regional German variant maps to plain German.
    for (int german : {wxLANGUAGE_GERMAN, wxLANGUAGE_GERMAN_AUSTRIAN, wxLANGUAGE_GERMAN_BELGIUM,
                       wxLANGUAGE_GERMAN_LIECHTENSTEIN, wxLANGUAGE_GERMAN_LUXEMBOURG, wxLANGUAGE_GERMAN_SWISS})
        EXPECT_EQ(QORVA_App::MapLanguage(german), wxLANGUAGE_GERMAN) << german;
}

// ---- Reading languages.xml ----

TEST(LanguagesFile, RowsBecomePairsByTheirRules)
{
    // Each row gives at most one pair, and only from items that are direct children of a row that
    // is itself a direct child of the root. Language names must match exactly. Content counts only
    // when its first child is plain text that is not all white space.
    struct Case
    {
        const char* what;
        std::string rows;
        Pairs expected;
    } cases[] = {
        {"plain row; the Japanese item is not the target", Row("Quit", "Beenden") +
             "<row><item><language>English</language><content>Help</content></item>"
             "<item><language>Japanese</language><content>\xe3\x83\x98\xe3\x83\xab\xe3\x83\x97</content></item></row>",
         {{"Quit", "Beenden"}}},
        {"the later English item is the key",
         "<row><item><language>English</language><content>First</content></item>"
         "<item><language>German</language><content>Erste</content></item>"
         "<item><language>English</language><content>Second</content></item></row>",
         {{"Second", "Erste"}}},
        {"the later German item wins; an item without content empties its side",
         "<row><item><language>English</language><content>A</content></item>"
         "<item><language>German</language><content>X</content></item>"
         "<item><language>German</language><content>Y</content></item></row>"
         "<row><item><language>English</language><content>B</content></item>"
         "<item><language>German</language><content>Z</content></item>"
         "<item><language>German</language></item></row>",
         {{"A", "Y"}}},
        {"language names are compared exactly",
         "<row><item><language>English</language><content>Quit</content></item>"
         "<item><language>german</language><content>Beenden</content></item></row>"
         "<row><item><language>english</language><content>File</content></item>"
         "<item><language>German</language><content>Datei</content></item></row>"
         "<row><item><language>English</language><content>Edit</content></item>"
         "<item><language> German</language><content>Bearbeiten</content></item></row>",
         {}},
        {"CDATA content does not count",
         "<row><item><language>English</language><content>Quit</content></item>"
         "<item><language>German</language><content><![CDATA[Beenden]]></content></item></row>",
         {}},
        {"an element whose first child is markup does not count",
         "<row><item><language>English</language><content><b>Quit</b></content></item>"
         "<item><language>German</language><content>Beenden</content></item></row>"
         "<row><item><language><b>English</b></language><content>File</content></item>"
         "<item><language>German</language><content>Datei</content></item></row>",
         {}},
        {"empty German content leaves the English text", Row("Quit", "") + Row("", "Datei") +
             "<row><item><language>English</language><content>Help</content></item>"
             "<item><language>German</language><content/></item></row>",
         {}},
        {"text is kept untrimmed, line feeds included, leading ones too",
         Row("Reloading  ", " Neu laden") + Row("Line one\nLine two", "Zeile eins\nZeile zwei") +
             Row("\nAre you sure?", "\n  Sicher?") + Row("Deleted:\n\n", "Gel\xc3\xb6scht:\n\n"),
         {{"Reloading  ", " Neu laden"},
          {"Line one\nLine two", "Zeile eins\nZeile zwei"},
          {"\nAre you sure?", "\n  Sicher?"},
          {"Deleted:\n\n", "Gel\xc3\xb6scht:\n\n"}}},
        {"white space alone is no text", Row("Quit", "  \n ") + Row(" ", "Leer") +
             "<row><item><language>English</language><content>\n  <b>File</b></content></item>"
             "<item><language>German</language><content>Datei</content></item></row>",
         {}},
        {"other elements, comments and text are ignored; nested rows are not rows",
         "<!-- comment --><header>x</header>some text"
         "<row><note>n</note><item><note>n</note><language>English</language><content>Quit</content></item>"
         "<other><item><language>German</language><content>Falsch</content></item></other>"
         "<item><language>German</language><content>Beenden</content></item></row>"
         "<group>" + Row("File", "Datei") + "</group>",
         {{"Quit", "Beenden"}}},
        {"pairs keep file order, duplicates included", Row("Zoo", "Zoo-de") + Row("Apple", "Apfel") + Row("Zoo", "Tiergarten"),
         {{"Zoo", "Zoo-de"}, {"Apple", "Apfel"}, {"Zoo", "Tiergarten"}}},
        {"XML escapes are decoded", Row("Save &amp; Quit", "Speichern &amp; beenden"),
         {{"Save & Quit", "Speichern & beenden"}}},
    };

    // Each case overwrites the same file, so no case sees rows from an earlier one.
    TempDir dir;
    for (const Case& c : cases) {
        const wxString file = dir / "languages.xml";
        ASSERT_TRUE(WriteFile(file, Table(c.rows)));
        EXPECT_EQ(Collect(file, "German"), c.expected) << c.what;
    }

    // The root may have any name.
    ASSERT_TRUE(WriteFile(dir / "other.xml", "<whatever>" + Row("Quit", "Beenden") + "</whatever>"));
    // The loader does not check the root's name, only the rows under it.
    EXPECT_EQ(Collect(dir / "other.xml", "German"), (Pairs{{"Quit", "Beenden"}}));
}

// ---- The catalogue image ----

TEST(CatalogueImage, LaidOutWordByWord)
{
    TempDir dir;
    const std::string japanese = "\xe4\xb8\x80\xe6\x99\x82\xe5\x81\x9c\xe6\xad\xa2"; // one-time stop
    ASSERT_TRUE(WriteFile(dir / "languages.xml",
                          Table(Row("Quit", "Beenden") + Row("", "dropped") + Row("Pause", japanese) +
                                Row("Download Location: %s", "Speicherort: %s"))));
    wxArrayString keys, values;
    // Row("", "dropped") has an empty English side and gives no pair, which leaves three pairs.
    wxTranslationsLoaderLanguagesXML::CollectPairs(dir / "languages.xml", "German", keys, values);
    ASSERT_EQ(keys.size(), 3u);
    // Index 0 gets the empty key with a header as its value, the same first pair the trace test
    // below shows as "Key 000".
    keys.Insert("", 0);
    values.Insert("Content-Type: text/plain; charset=utf-8\n", 0);

    const wxMemoryBuffer buffer = wxTranslationsLoaderLanguagesXML::BuildImage(keys, values);
    const std::string image(static_cast<const char*>(buffer.GetData()), buffer.GetDataLen());
    // The header is 7 words, so 28 bytes. The key table follows at 28 and holds 4 × 8 = 32 bytes,
    // so the value table starts at 60 and the strings at 60 + 32 = 92.
    ASSERT_GE(image.size(), 92u);
    EXPECT_EQ(Word(image, 0), 0x950412deu);
    EXPECT_EQ(Word(image, 4), 0u);  // revision
    EXPECT_EQ(Word(image, 8), 4u);  // pairs, header included
    EXPECT_EQ(Word(image, 12), 28u);
    EXPECT_EQ(Word(image, 16), 60u);
    EXPECT_EQ(Word(image, 20), 0u); // no hash table
    EXPECT_EQ(Word(image, 24), 0u);

    // Keys in file order (not sorted), then the values, each followed by one zero byte.
    const std::vector<std::string> strings = {"",
                                              "Quit",
                                              "Pause",
                                              "Download Location: %s",
                                              "Content-Type: text/plain; charset=utf-8\n",
                                              "Beenden",
                                              japanese,
                                              "Speicherort: %s"};
    // Each table entry is a pair of length (without the terminator) and offset, with the strings
    // packed back to back. For example, "" sits at 92, "Quit" at 93 and "Pause" at 98.
    size_t offset = 92;
    for (size_t i = 0; i < strings.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Word(image, 28 + 8 * i), strings[i].size());
        EXPECT_EQ(Word(image, 28 + 8 * i + 4), offset);
        EXPECT_EQ(image.substr(offset, strings[i].size()), strings[i]);
        EXPECT_EQ(image[offset + strings[i].size()], '\0');
        offset += strings[i].size() + 1;
    }
    // Nothing follows the last string's terminator.
    EXPECT_EQ(image.size(), offset);

    // Unusable arguments give no image, and no catalogue.
    wxArrayString one;
    one.Add("x");
    // Empty arrays, or arrays of different sizes, give an empty buffer, and MakeMOData then
    // returns nullptr.
    EXPECT_TRUE(wxTranslationsLoaderLanguagesXML::BuildImage(wxArrayString(), wxArrayString()).IsEmpty());
    EXPECT_TRUE(wxTranslationsLoaderLanguagesXML::BuildImage(one, wxArrayString()).IsEmpty());
    wxTranslationsLoaderLanguagesXML loader(wxLANGUAGE_GERMAN);
    EXPECT_EQ(loader.MakeMOData("QORVA", one, wxArrayString()), nullptr);
    EXPECT_EQ(loader.MakeMOData("QORVA", wxArrayString(), wxArrayString()), nullptr);
}

// ---- The loader as the toolkit uses it ----

TEST(Loader, ToolkitLooksUpTheTargetLanguage)
{
    // The loader looks for Runtime/ui/languages.xml below the working directory, which InFolder
    // sets to this temporary folder.
    TempDir dir;
    const std::string japaneseQuit = "\xe7\xb5\x82\xe4\xba\x86";
    ASSERT_TRUE(WriteFile(
        dir / "Runtime/ui/languages.xml",
        Table("<row><item><language>English</language><content>Quit</content></item>"
              "<item><language>German</language><content>Beenden</content></item>"
              "<item><language>Japanese</language><content>" + japaneseQuit + "</content></item></row>" +
              Row("Download Location: %s", "Speicherort: %s") + Row("Two\nlines", "Zwei\nZeilen") +
              Row("Size \xc3\xa4", "Gr\xc3\xb6\xc3\x9f" "e"))));
    InFolder in(dir.Path());

    struct Case
    {
        int language;
        std::map<std::string, std::string> expected; // English -> shown; "" = stays English
    } cases[] = {
        {wxLANGUAGE_GERMAN,
         {{"Quit", "Beenden"},
          {"Download Location: %s", "Speicherort: %s"},
          {"Two\nlines", "Zwei\nZeilen"},
          {"Size \xc3\xa4", "Gr\xc3\xb6\xc3\x9f" "e"},
          {"Not in the table", ""}}},
        {wxLANGUAGE_JAPANESE, {{"Quit", japaneseQuit}, {"Download Location: %s", ""}}},
        {wxLANGUAGE_ENGLISH_US, {{"Quit", ""}, {"Download Location: %s", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // A fresh wxTranslations for each language keeps earlier catalogues from answering.
        // SetLoader hands the loader over to it.
        wxTranslations translations;
        translations.SetLoader(new wxTranslationsLoaderLanguagesXML(c.language));
        translations.SetLanguage(static_cast<wxLanguage>(c.language));
        translations.AddCatalog("QORVA");
        for (const auto& [english, shown] : c.expected) {
            // Null means no translation is served: the text stays English. For Japanese this holds
            // for "Download Location: %s", which has no Japanese item, and for US English it holds
            // for every text.
            const wxString* found = translations.GetTranslatedString(U8(english), "QORVA");
            if (shown.empty())
                EXPECT_EQ(found, nullptr) << english;
            else
                EXPECT_EQ(found ? ToU8(*found) : std::string("(none)"), shown) << english;
        }
    }

    // The toolkit's language argument is not what counts: the loader serves its own target.
    struct AskedForJapanese : wxTranslationsLoaderLanguagesXML
    {
        using wxTranslationsLoaderLanguagesXML::wxTranslationsLoaderLanguagesXML;
        // Passes "ja" whatever the toolkit asked for. The German result below shows the target
        // given to the constructor is what decides.
        wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString&) override
        {
            return wxTranslationsLoaderLanguagesXML::LoadCatalog(domain, "ja");
        }
    };
    wxTranslations translations;
    translations.SetLoader(new AskedForJapanese(wxLANGUAGE_GERMAN));
    translations.SetLanguage(wxLANGUAGE_GERMAN);
    EXPECT_TRUE(translations.AddCatalog("QORVA"));
    const wxString* quit = translations.GetTranslatedString("Quit", "QORVA");
    EXPECT_EQ(quit ? *quit : wxString("(none)"), "Beenden");

    wxTranslationsLoaderLanguagesXML german(wxLANGUAGE_GERMAN);
    const wxArrayString available = german.GetAvailableTranslations("anything");
    // The domain argument plays no part in this list: the same three names come back for
    // "anything".
    EXPECT_EQ(std::vector<wxString>(available.begin(), available.end()),
              (std::vector<wxString>{"English", "German", "Japanese"}));
}

TEST(Loader, BadTablesGiveNoCatalogueQuietly)
{
    std::string rows;
    // Grows the table to at least 5 MiB. Each row's text includes the current size, so every key
    // is different.
    while (rows.size() < 5 * 1024 * 1024)
        rows += Row("Text number " + std::to_string(rows.size()), "Text Nummer " + std::to_string(rows.size()));
    std::string deep;
    // 2000 nested item elements, placed in a row below.
    for (int i = 0; i < 2000; ++i)
        deep += "<item>";
    for (int i = 0; i < 2000; ++i)
        deep += "</item>";
    std::string binary;
    // 7919 is odd, so (i * 7919) & 0xff runs through all 256 byte values in every 256 steps.
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>((i * 7919) & 0xff);

    struct Case
    {
        const char* what;
        std::string content; // written to Runtime/ui/languages.xml unless missing
        bool missing;
    } cases[] = {
        {"no file", "", true},
        {"empty file", "", false},
        {"not XML", "Quit=Beenden\nFile=Datei\n", false},
        {"cut short", Table(Row("Quit", "Beenden")).substr(0, 80), false},
        {"binary", binary, false},
        {"wrong encoding declared and bytes that are not UTF-8",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><t>" + Row("Quit", "Beenden\xff\xfe") + "</t>", false},
        {"rows without any German item",
         Table("<row><item><language>English</language><content>Quit</content></item>"
               "<item><language>Japanese</language><content>\xe7\xb5\x82\xe4\xba\x86</content></item></row>"),
         false},
        {"root only", "<table/>", false},
        {"odd rows", Table("<row/><row>text</row><row><item/><item>x</item><item><language/><content/></item></row>"
                           "<row><item><language>English</language><language>German</language></item></row>"
                           "<row>" + deep + "</row>"),
         false},
        {"huge table", Table(rows), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (!c.missing) {
            ASSERT_TRUE(WriteFile(dir / "Runtime/ui/languages.xml", c.content));
        }
        InFolder in(dir.Path());
        // The counter becomes the active log target and the old target is kept in previous. At the
        // end the old target is put back and the counter that SetActiveTarget returns is deleted.
        CountingLog* counter = new CountingLog;
        std::unique_ptr<wxLog> previous(wxLog::SetActiveTarget(counter));
        wxTranslationsLoaderLanguagesXML loader(wxLANGUAGE_GERMAN);
        // (A catalogue can only be released by a wxTranslations; here none is expected.)
        wxMsgCatalog* catalog = loader.LoadCatalog("QORVA", "de");
        // Flushing first makes sure that buffered records reach DoLogRecord before the count is
        // checked.
        wxLog::FlushActive();
        EXPECT_EQ(catalog, nullptr);
        EXPECT_EQ(counter->records, 0) << "the loader reported something";
        delete wxLog::SetActiveTarget(previous.release());
    }
}

// Keeps the messages that reach the log.
class KeepingLog : public wxLog
{
public:
    std::vector<std::string> messages;

protected:
    void DoLogRecord(wxLogLevel, const wxString& message, const wxLogRecordInfo&) override
    {
        messages.push_back(ToU8(message));
    }
};

TEST(Loader, PairsGoToTheTraceOnlyWhenItsMaskIsOn)
{
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "Runtime/ui/languages.xml", Table(Row("Quit", "Beenden") + Row("File", "Datei"))));
    InFolder in(dir.Path());
    // As the program runs: informational records only.
    const wxLogLevel level = wxLog::GetLogLevel();
    // At informational level, trace records reach the target only when their mask is on.
    wxLog::SetLogLevel(wxLOG_Info);
    KeepingLog* keeper = new KeepingLog;
    std::unique_ptr<wxLog> previous(wxLog::SetActiveTarget(keeper));

    for (bool traced : {false, true}) {
        SCOPED_TRACE(traced ? "WXTRACE=translations" : "no trace mask");
        keeper->messages.clear();
        // Trace records are kept only while the "translations" mask is set. It is removed at the
        // end of each round so it does not leak into later tests, and the log level is restored
        // after the loop.
        if (traced)
            wxLog::AddTraceMask("translations");
        wxTranslations translations;
        translations.SetLoader(new wxTranslationsLoaderLanguagesXML(wxLANGUAGE_GERMAN));
        translations.SetLanguage(wxLANGUAGE_GERMAN);
        EXPECT_TRUE(translations.AddCatalog("QORVA"));
        wxLog::FlushActive();
        // One record per pair, numbered with three digits, and the header pair comes first with an
        // empty key.
        if (traced)
            EXPECT_EQ(keeper->messages,
                      (std::vector<std::string>{"(translations) Key 000: \n\tValue: Content-Type: text/plain; charset=utf-8\n",
                                                "(translations) Key 001: Quit\n\tValue: Beenden",
                                                "(translations) Key 002: File\n\tValue: Datei"}));
        else
            EXPECT_TRUE(keeper->messages.empty()) << keeper->messages.front();
        wxLog::RemoveTraceMask("translations");
    }
    delete wxLog::SetActiveTarget(previous.release());
    wxLog::SetLogLevel(level);
}

// ---- Every translatable text of the code has its rows ----

// Adjacent literals are joined and C escapes decoded, so the text equals the key the program
// looks up at run time.
class LiteralScanner
{
public:
    // Keeps only a reference to the source. ScanTexts passes a temporary, which lives until
    // Texts() has returned.
    explicit LiteralScanner(const std::string& source) : s(source) {}

    // Reads identifiers whole, so "my_" never matches "_". After one of the four lookup names and
    // an opening parenthesis, the adjacent literals of the first argument are joined into one
    // text. An argument that is not a literal, such as _(name), yields nothing.
    std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        while (i < s.size()) {
            // Comments and literals are skipped before identifiers are looked at, so words inside
            // them, such as the '_' character literal, never count.
            if (SkipCommentOrLiteral())
                continue;
            if (IsIdentChar(s[i])) {
                const size_t start = i;
                while (i < s.size() && IsIdentChar(s[i]))
                    ++i;
                const std::string word = s.substr(start, i - start);
                if (word == "_" || word == "wxTRANSLATE" || word == "wxGetTranslation" || word == "wxPLURAL") {
                    SkipSpace();
                    if (i < s.size() && s[i] == '(') {
                        ++i;
                        std::string text;
                        if (Literals(text))
                            texts.push_back(text);
                    }
                }
                continue;
            }
            ++i;
        }
        return texts;
    }

private:
    static bool IsIdentChar(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; }

    // Skips white space, line comments up to their line feed (which the next pass then eats as
    // white space), and block comments. For a line comment with no line feed, npos is clamped to
    // the end of the text.
    void SkipSpace()
    {
        while (i < s.size()) {
            if (isspace(static_cast<unsigned char>(s[i])))
                ++i;
            else if (s.compare(i, 2, "//") == 0)
                i = std::min(s.size(), s.find('\n', i));
            else if (s.compare(i, 2, "/*") == 0)
                i = std::min(s.size(), s.find("*/", i) + 2);
            else
                break;
        }
    }

    // Returns true when anything was skipped. A skipped literal's text is thrown away.
    bool SkipCommentOrLiteral()
    {
        const size_t before = i;
        SkipSpace();
        if (i < s.size() && (s[i] == '"' || s[i] == '\'')) {
            std::string ignored;
            Literal(s[i], ignored);
        }
        return i != before;
    }

    // One or more adjacent string literals; false when the argument is not a literal.
    bool Literals(std::string& text)
    {
        // Joins literals separated only by white space or comments, the way the compiler joins
        // them, so the text equals the key looked up at run time.
        bool any = false;
        for (;;) {
            SkipSpace();
            if (i >= s.size() || s[i] != '"')
                return any;
            Literal('"', text);
            any = true;
        }
    }

    // Starts at the opening quote and ends just past the matching one, decoding C escapes. "\x"
    // takes all the hex digits that follow and "\0".."\7" takes up to three octal digits, each
    // keeping the low 8 bits; for example "\x41" and "\101" both give 'A'.
    void Literal(char quote, std::string& out)
    {
        ++i;
        while (i < s.size() && s[i] != quote) {
            if (s[i] != '\\') {
                out += s[i++];
                continue;
            }
            ++i;
            if (i >= s.size())
                return;
            const char e = s[i++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'v': out += '\v'; break;
            case 'x': {
                unsigned value = 0;
                while (i < s.size() && isxdigit(static_cast<unsigned char>(s[i])))
                    value = value * 16 + static_cast<unsigned>(std::stoi(std::string(1, s[i++]), nullptr, 16));
                out += static_cast<char>(value & 0xff);
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    unsigned value = static_cast<unsigned>(e - '0');
                    for (int n = 0; n < 2 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++n)
                        value = value * 8 + static_cast<unsigned>(s[i++] - '0');
                    out += static_cast<char>(value & 0xff);
                } else {
                    out += e; // \" \' \\ \?
                }
            }
        }
        ++i;
    }

    const std::string& s;
    size_t i = 0;
};

std::vector<std::string> ScanTexts(const std::string& source) { return LiteralScanner(source).Texts(); }

TEST(SourceScan, FindsTheLookedUpTexts)
{
    struct Case
    {
        std::string source;
        std::vector<std::string> expected;
    } cases[] = {
        {R"(f(_("Quit"), _( "File" ));)", {"Quit", "File"}},
        {"m(_(\"There was a problem.\\nPlease check \"\n   \"and try again.\\n\"), _(\"x\"));",
         {"There was a problem.\nPlease check and try again.\n", "x"}},
        {R"(s = _("Say \"hi\" \\ \x41\101 \t");)", {"Say \"hi\" \\ AA \t"}},
        {R"(wxGetTranslation("Looked up"); wxTRANSLATE("Marked");)", {"Looked up", "Marked"}},
        {"// _(\"commented\")\n/* _(\"also\") */ a = \"_(\\\"in a string\\\")\"; c = '_'; my_(\"no\"); _(name);",
         {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScanTexts(c.source), c.expected) << c.source;
}

std::set<std::string> TextsOfTheCode(std::map<std::string, std::string>& where)
{
    // where maps each text to the first place it was found, because emplace never overwrites; it
    // is used only to explain failures.
    std::set<std::string> texts;
    // Labels the toolkit puts into our windows, looked up in our catalogue by their English text:
    // the folder picker's button and the stock entries of the main window's Edit menu.
    texts.insert(wxDirPickerWidgetLabel);
    where.emplace(wxDirPickerWidgetLabel, "the preferences' folder picker");
    for (int id : {wxID_UNDO, wxID_REDO, wxID_CUT, wxID_COPY, wxID_PASTE, wxID_SELECTALL}) {
        // With the mnemonic, the label keeps its '&' marker, in the form the toolkit looks it up.
        const std::string label = ToU8(wxGetStockLabel(id, wxSTOCK_WITH_MNEMONIC));
        texts.insert(label);
        where.emplace(label, "the Edit menu");
    }
    for (const char* folder : {"app", "catalogue", "download", "ui"}) {
        wxArrayString files;
        // Folders that do not exist are skipped. wxDIR_DIRS makes the search recurse into
        // subfolders.
        const wxString root = wxString(VELMORA_SOURCE_DIR) + "/" + folder;
        if (!wxDirExists(root))
            continue;
        wxDir::GetAllFiles(root, &files, wxEmptyString, wxDIR_FILES | wxDIR_DIRS);
        for (const wxString& file : files) {
            if (!file.EndsWith(".cpp") && !file.EndsWith(".h"))
                continue;
            for (const std::string& text : ScanTexts(ReadFile(file))) {
                texts.insert(text);
                where.emplace(text, ToU8(wxFileName(file).GetFullName()));
            }
        }
    }
    return texts;
}

std::string Shown(const std::string& text)
{
    // Escapes line feeds so multi-line texts stay on one line in failure messages.
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return "\"" + out + "\"";
}

// The printf conversions in order: a translation must take the same arguments.
std::vector<std::string> Conversions(const std::string& text)
{
    // Also matches "%%", so a literal percent sign has to be kept as well. The order of
    // conversions counts: "%s %d" and "%d %s" differ. For example, "Speicherort: %s" gives {"%s"},
    // the same as its English key.
    static const std::regex conversion("%[-+ #0]*[0-9]*(\\.[0-9]+)?(hh|h|ll|l|z)?[diouxXeEfgGcsp%]");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), conversion); it != std::sregex_iterator(); ++it)
        found.push_back(it->str());
    return found;
}

TEST(ShippedTable, EveryTextOfTheCodeHasGermanAndJapanese)
{
    std::map<std::string, std::string> where;
    const std::set<std::string> texts = TextsOfTheCode(where);
    // Known texts of the main window, one of them written as joined literals with escapes:
    // without them the scan itself is broken.
    ASSERT_TRUE(texts.count("Quit"));
    // If these known texts are missing, the scan itself has failed and the checks below would pass
    // for nothing.
    ASSERT_TRUE(texts.count("Pause All"));

    const wxString table = wxString(VELMORA_SOURCE_DIR) + "/Runtime/ui/languages.xml";
    ASSERT_TRUE(wxFileExists(table)) << table;
    for (const char* language : {"German", "Japanese"}) {
        SCOPED_TRACE(language);
        std::map<std::string, std::string> translated;
        for (const auto& [english, value] : Collect(table, language))
            translated[english] = value;

        std::string missing;
        for (const std::string& text : texts)
            if (!translated.count(text))
                missing += "\n  " + Shown(text) + " (" + where[text] + ")";
        EXPECT_TRUE(missing.empty()) << "texts without a " << language << " row:" << missing;

        // Checks every row of the table, including rows no code uses: a translation must keep the
        // English conversions in order and the same number of line feeds.
        for (const auto& [english, value] : translated) {
            EXPECT_EQ(Conversions(value), Conversions(english)) << Shown(english) << " -> " << Shown(value);
            EXPECT_EQ(std::count(value.begin(), value.end(), '\n'), std::count(english.begin(), english.end(), '\n'))
                << Shown(english) << " -> " << Shown(value);
        }
    }
}

} // namespace
