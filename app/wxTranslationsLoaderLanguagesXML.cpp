// Records of this file form their own log component, so that their trace level can be raised
// alone while the program logs at the informational level.
#define wxLOG_COMPONENT "qorva/translations"

#include "app/wxTranslationsLoaderLanguagesXML.h"

#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// A translations table of a few thousand texts is well below a megabyte. Anything far larger is
// not ours: the whole file becomes a DOM and then an image in memory, so refuse it up front.
const size_t MaxFileSize = 4 * 1024 * 1024;

const char* const HeaderValue = "Content-Type: text/plain; charset=utf-8\n";

// Every pair of the catalogue, for whoever checks a translations table: start the program with
// WXTRACE=translations. Off otherwise: a hundred lines at every start are noise on standard error.
const char* const TraceMask = "translations";

wxString TargetName(int language)
{
    switch (language) {
    case wxLANGUAGE_GERMAN:
        return "German";
    case wxLANGUAGE_JAPANESE:
        return "Japanese";
    default:
        return wxString(); // English needs no catalogue: the program's texts are the keys
    }
}

bool WhiteOnly(const wxXmlNode* node)
{
    return node->GetType() == wxXML_TEXT_NODE && node->GetContent().find_first_not_of(" \t\r\n") == wxString::npos;
}

// An element counts only when its first child is a text node (CDATA or markup does not); text
// nodes of white space alone are no children at all.
bool UsableText(const wxXmlNode* element, wxString& text)
{
    const wxXmlNode* first = element->GetChildren();
    while (first && WhiteOnly(first))
        first = first->GetNext();
    if (!first || first->GetType() != wxXML_TEXT_NODE)
        return false;
    text = first->GetContent();
    return true;
}

void PutWord(unsigned char* at, uint32_t value)
{
    at[0] = static_cast<unsigned char>(value & 0xff);
    at[1] = static_cast<unsigned char>((value >> 8) & 0xff);
    at[2] = static_cast<unsigned char>((value >> 16) & 0xff);
    at[3] = static_cast<unsigned char>((value >> 24) & 0xff);
}

} // namespace

wxMsgCatalog* wxTranslationsLoaderLanguagesXML::LoadCatalog(const wxString& domain, const wxString&)
{
    // The toolkit asks with the language it settled on; this loader only ever serves its own.
    const wxString target = TargetName(targetLanguage);
    if (target.empty())
        return nullptr;

    wxFileName file(wxFileName::GetCwd(), "languages.xml");
    file.AppendDir("Runtime");
    file.AppendDir("ui");
    if (!file.FileExists())
        return nullptr;

    wxArrayString keys;
    wxArrayString values;
    CollectPairs(file.GetFullPath(), target, keys, values);
    if (!keys.empty()) {
        keys.Insert(wxString(), 0);
        values.Insert(HeaderValue, 0);
    }
    return MakeMOData(domain, keys, values);
}

wxArrayString wxTranslationsLoaderLanguagesXML::GetAvailableTranslations(const wxString&) const
{
    wxArrayString a;
    a.Add("English");
    a.Add("German");
    a.Add("Japanese");
    return a;
}

wxMsgCatalog* wxTranslationsLoaderLanguagesXML::MakeMOData(const wxString& domain, const wxArrayString& keys,
                                                          const wxArrayString& values)
{
    if (keys.empty() || keys.size() != values.size())
        return nullptr;
    const wxMemoryBuffer image = BuildImage(keys, values);
    if (image.IsEmpty())
        return nullptr;

    if (wxLog::IsAllowedTraceMask(TraceMask)) {
        wxLog::SetComponentLevel(wxLOG_COMPONENT, wxLOG_Trace);
        for (size_t i = 0; i < keys.size(); ++i)
            wxLogTrace(TraceMask, "Key %3.3ld: %s\n\tValue: %s", static_cast<long>(i), keys[i], values[i]);
    }

    // The toolkit copies what it keeps, so the image only has to live for this call.
    const wxScopedCharBuffer data =
        wxScopedCharBuffer::CreateNonOwned(static_cast<const char*>(image.GetData()), image.GetDataLen());
    return wxMsgCatalog::CreateFromData(data, domain);
}

wxMemoryBuffer wxTranslationsLoaderLanguagesXML::BuildImage(const wxArrayString& keys, const wxArrayString& values)
{
    if (keys.empty() || keys.size() != values.size())
        return wxMemoryBuffer();

    const size_t n = keys.size();
    std::vector<wxScopedCharBuffer> encoded;
    encoded.reserve(2 * n);
    for (const wxString& k : keys)
        encoded.push_back(k.utf8_str());
    for (const wxString& v : values)
        encoded.push_back(v.utf8_str());

    // Every offset and length is a 32-bit word; an image that does not fit would make the
    // toolkit's parser read past the buffer, so it is not built at all.
    const uint64_t limit = std::numeric_limits<uint32_t>::max();
    uint64_t total = 28 + 16 * static_cast<uint64_t>(n);
    for (const wxScopedCharBuffer& s : encoded)
        total += s.length() + 1;
    if (total > limit)
        return wxMemoryBuffer();

    wxMemoryBuffer image(static_cast<size_t>(total));
    unsigned char* out = static_cast<unsigned char*>(image.GetWriteBuf(static_cast<size_t>(total)));
    const uint32_t keyTable = 28;
    const uint32_t valueTable = static_cast<uint32_t>(28 + 8 * n);
    PutWord(out + 0, 0x950412de);
    PutWord(out + 4, 0);
    PutWord(out + 8, static_cast<uint32_t>(n));
    PutWord(out + 12, keyTable);
    PutWord(out + 16, valueTable);
    PutWord(out + 20, 0);
    PutWord(out + 24, 0);

    // Keys first, then values, each in pair order; the descriptor tables are laid out the same
    // way, so string i's descriptor is at keyTable + 8i for both halves.
    uint32_t offset = static_cast<uint32_t>(28 + 16 * n);
    for (size_t i = 0; i < encoded.size(); ++i) {
        const wxScopedCharBuffer& s = encoded[i];
        const uint32_t length = static_cast<uint32_t>(s.length());
        unsigned char* descriptor = out + keyTable + 8 * i;
        PutWord(descriptor, length);
        PutWord(descriptor + 4, offset);
        if (length > 0)
            memcpy(out + offset, s.data(), length);
        out[offset + length] = 0;
        offset += length + 1;
    }
    image.UngetWriteBuf(static_cast<size_t>(total));
    return image;
}

void wxTranslationsLoaderLanguagesXML::CollectPairs(const wxString& file, const wxString& targetName,
                                                    wxArrayString& keys, wxArrayString& values)
{
    if (targetName.empty())
        return;

    wxXmlDocument doc;
    {
        // A missing or broken file means English; the complaints are for nobody's screen.
        wxLogNull quiet;
        wxFFile in(file, "rb");
        if (!in.IsOpened())
            return;
        // Read with a bound rather than trusting the size the file reports (a device reports none).
        std::vector<char> bytes(MaxFileSize + 1);
        const size_t got = in.Read(bytes.data(), bytes.size());
        if (got == 0 || got > MaxFileSize || in.Error())
            return;
        wxMemoryInputStream stream(bytes.data(), got);
        // White space is kept by the parser and dropped above instead: with the default flags the
        // toolkit discards each white-only piece the XML parser hands over, which loses the line
        // feed a text begins with ("\nAre you sure?") although the text as a whole is not white.
        if (!doc.Load(stream, "UTF-8", wxXMLDOC_KEEP_WHITESPACE_NODES))
            return;
    }
    const wxXmlNode* root = doc.GetRoot();
    if (!root)
        return;

    for (const wxXmlNode* row = root->GetChildren(); row; row = row->GetNext()) {
        if (row->GetType() != wxXML_ELEMENT_NODE || row->GetName() != "row")
            continue;
        wxString key;
        wxString value;
        for (const wxXmlNode* item = row->GetChildren(); item; item = item->GetNext()) {
            if (item->GetType() != wxXML_ELEMENT_NODE || item->GetName() != "item")
                continue;
            wxString language;
            wxString content;
            for (const wxXmlNode* field = item->GetChildren(); field; field = field->GetNext()) {
                if (field->GetType() != wxXML_ELEMENT_NODE)
                    continue;
                wxString text;
                if (field->GetName() == "language" && UsableText(field, text))
                    language = text;
                else if (field->GetName() == "content" && UsableText(field, text))
                    content = text;
            }
            if (language == "English")
                key = content;
            else if (language == targetName)
                value = content;
        }
        if (!key.empty() && !value.empty()) {
            keys.Add(key);
            values.Add(value);
        }
    }
}
