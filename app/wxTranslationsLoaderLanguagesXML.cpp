#include "app/wxTranslationsLoaderLanguagesXML.h"

// Minimal stand-in until the loader lands: no catalogue, English everywhere.
wxMsgCatalog* wxTranslationsLoaderLanguagesXML::LoadCatalog(const wxString&, const wxString&) { return nullptr; }

wxArrayString wxTranslationsLoaderLanguagesXML::GetAvailableTranslations(const wxString&) const
{
    wxArrayString a;
    a.Add("English");
    a.Add("German");
    a.Add("Japanese");
    return a;
}

wxMsgCatalog* wxTranslationsLoaderLanguagesXML::MakeMOData(const wxString&, const wxArrayString&, const wxArrayString&)
{
    return nullptr;
}

wxMemoryBuffer wxTranslationsLoaderLanguagesXML::BuildImage(const wxArrayString&, const wxArrayString&)
{
    return wxMemoryBuffer();
}

void wxTranslationsLoaderLanguagesXML::CollectPairs(const wxString&, const wxString&, wxArrayString&, wxArrayString&) {}
