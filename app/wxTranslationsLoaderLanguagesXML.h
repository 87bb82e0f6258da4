#pragma once
// Translations loader that builds the message catalogue in memory from Runtime/ui/languages.xml
// instead of searching for compiled catalogue files: the texts ship as one XML table, edited by
// translators without gettext tools, and turned into a catalogue image at start-up.
#include <wx/arrstr.h>
#include <wx/buffer.h>
#include <wx/translation.h>

class wxTranslationsLoaderLanguagesXML : public wxTranslationsLoader
{
public:
    explicit wxTranslationsLoaderLanguagesXML(int language) : targetLanguage(language) {}
    ~wxTranslationsLoaderLanguagesXML() override = default;

    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString& lang) override;
    wxArrayString GetAvailableTranslations(const wxString& domain) const override;
    virtual wxMsgCatalog* MakeMOData(const wxString& domain, const wxArrayString& keys, const wxArrayString& values);

    // The catalogue image for the pairs (header pair included by the caller); empty when the
    // arguments are unusable. Exposed for tests of the byte layout.
    static wxMemoryBuffer BuildImage(const wxArrayString& keys, const wxArrayString& values);
    // The (key, value) pairs of a languages.xml file for one target language name, in file order.
    static void CollectPairs(const wxString& file, const wxString& targetName, wxArrayString& keys,
                             wxArrayString& values);

private:
    int targetLanguage;
};
