// Reading and selection of the download list: the walk, the field
// texts, the translation block and the three gates. The notebook wraps it with ClearAll, the
// status text and AddItem.
#include "catalogue/Catalogue.h"

#include <wx/intl.h>
#include <wx/xml/xml.h>

#include "app/QORVA_App.h"

namespace {

const char* const fieldTags[] = {"name", "descr",      "version", "link", "platform", "path",
                                 "installdir", "dependency", "isZOZ", "md5", "fileid"};

bool IsElement(const wxXmlNode* node, const char* tag)
{
    return node->GetType() == wxXML_ELEMENT_NODE && node->GetName() == tag;
}

bool IsFieldTag(const wxString& tag)
{
    for (const char* f : fieldTags)
        if (tag == f)
            return true;
    return false;
}

// Content of the first child node only: text after a nested element is deliberately not read.
wxString FirstChildContent(const wxXmlNode* element)
{
    const wxXmlNode* first = element->GetChildren();
    return first ? first->GetContent() : wxString();
}

wxString FieldText(const wxXmlNode* element)
{
    wxString text = FirstChildContent(element);
    text.Trim(true).Trim(false);
    return text;
}

// In wxWidgets 3.2 "de_DE" and "ja_JP" resolve to ids of their own (German (Germany), Japanese
// (Japan)), no longer to German and Japanese as in the older table the list format was made for. The home
// country's variant therefore still counts as the language itself; other countries' variants
// ("de_AT") do not match.
bool IsInterfaceLanguage(int found, int language)
{
    if (found == language)
        return true;
#if wxCHECK_VERSION(3, 2, 0)
    switch (language) {
    case wxLANGUAGE_GERMAN:
        return found == wxLANGUAGE_GERMAN_GERMANY;
    case wxLANGUAGE_JAPANESE:
        return found == wxLANGUAGE_JAPANESE_JAPAN;
    }
#endif
    return false;
}

// The first "item" of the block with a "lang" that resolves to exactly the interface language.
const wxXmlNode* FindTranslation(const wxXmlNode* langs, int language)
{
    for (const wxXmlNode* item = langs->GetChildren(); item; item = item->GetNext()) {
        if (!IsElement(item, "item"))
            continue;
        for (const wxXmlNode* lang = item->GetChildren(); lang; lang = lang->GetNext()) {
            if (!IsElement(lang, "lang") || !lang->GetChildren())
                continue;
            const wxLanguageInfo* info = wxLocale::FindLanguageInfo(FirstChildContent(lang));
            if (info && IsInterfaceLanguage(info->Language, language))
                return item;
        }
    }
    return nullptr;
}

void ApplyTranslation(const wxXmlNode* langs, int language, FieldMap& fields)
{
    const wxXmlNode* item = FindTranslation(langs, language);
    if (!item)
        return;
    // Translated texts are taken as they stand, untrimmed.
    for (const wxXmlNode* child = item->GetChildren(); child; child = child->GetNext()) {
        if (!child->GetChildren())
            continue;
        if (IsElement(child, "name"))
            fields["name"] = FirstChildContent(child);
        else if (IsElement(child, "descr"))
            fields["descr"] = FirstChildContent(child);
    }
}

// C names a folder below the download folder; these would name no folder or leave it.
bool IsUsableChannel(const wxString& channel)
{
    return !channel.empty() && channel != "." && channel != ".." &&
           channel.find_first_of("/\\") == wxString::npos;
}

bool PlatformFits(const wxString& platform, const wxString& platformName)
{
    const wxString q = platformName.Lower();
    if (platform == "both")
        return true;
    if (platform == "win")
        return q.Contains("windows");
    if (platform == "mac")
        return q.Contains("mac");
    return false; // empty, missing or unknown (including "Win", "windows")
}

} // namespace

std::vector<CatalogueEntry> ReadCatalogue(const wxXmlNode* downloads, const CatalogueInputs& inputs)
{
    std::vector<CatalogueEntry> selected;
    if (!downloads)
        return selected;

    const wxString defaultChannel = inputs.channelName.Lower();

    for (const wxXmlNode* files = downloads->GetChildren(); files; files = files->GetNext()) {
        if (!IsElement(files, "files"))
            continue;
        for (const wxXmlNode* item = files->GetChildren(); item; item = item->GetNext()) {
            if (!IsElement(item, "item"))
                continue;
            for (const wxXmlNode* file = item->GetChildren(); file; file = file->GetNext()) {
                if (!IsElement(file, "file"))
                    continue;

                CatalogueEntry entry;
                entry.channel = defaultChannel;
                for (const wxXmlNode* x = file->GetChildren(); x; x = x->GetNext()) {
                    if (x->GetType() != wxXML_ELEMENT_NODE)
                        continue;
                    const wxString& tag = x->GetName();
                    if (IsFieldTag(tag))
                        entry.fields[tag] = FieldText(x);
                    else if (tag == "langs")
                        ApplyTranslation(x, inputs.language, entry.fields);
                    else if (tag == "channel" && x->GetChildren())
                        entry.channel = FieldText(x);
                }

                if (!IsUsableChannel(entry.channel))
                    continue;
                if (entry.channel == "nightly" && inputs.channel != ChannelNightly)
                    continue;
                const FieldMap::const_iterator platform = entry.fields.find("platform");
                if (platform == entry.fields.end() ||
                    !PlatformFits(platform->second, inputs.platformName))
                    continue;
                selected.push_back(std::move(entry));
            }
        }
    }
    return selected;
}

CatalogueInputs CurrentCatalogueInputs()
{
    QORVA_App& app = wxGetApp();
    CatalogueInputs inputs;
    inputs.channelName = app.GetChannelName();
    inputs.channel = app.GetChannel();
    inputs.platformName = app.GetPlatformName();
    inputs.language = app.GetLanguage();
    return inputs;
}
