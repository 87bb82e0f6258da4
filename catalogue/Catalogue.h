#pragma once
// Reading and selection of the download list (the "downloads" element of the server's answer).
#include <wx/string.h>
#include <vector>

#include "catalogue/FieldMap.h"

class wxXmlNode;

struct CatalogueInputs
{
    wxString channelName;  // "Nightly", "Beta", "Release", "Update" or "All"
    int channel = 0;       // channel id, 1 = nightly
    wxString platformName; // "Windows", "Mac OSX" or "Unknown"
    int language = 0;      // wxLanguage of the user interface
};

struct CatalogueEntry
{
    wxString channel;
    FieldMap fields;
};

// The selected files of one "downloads" element, in document order.
std::vector<CatalogueEntry> ReadCatalogue(const wxXmlNode* downloads, const CatalogueInputs& inputs);

// The inputs as the running application holds them.
CatalogueInputs CurrentCatalogueInputs();
