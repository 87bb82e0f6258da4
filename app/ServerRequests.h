#pragma once
// The two halves of a request to the maker's server: the transfer, which may run on any thread,
// and the reading of the answer, whose message box belongs to the user-interface thread.
#include <wx/string.h>
#include <string>

#include "app/CurlSupport.h"

class wxXmlDocument;

struct XmlAnswer
{
    bool failed = false;  // no answer: set-up refused, or the transfer failed
    wxString error;       // libcurl's text when the transfer failed ("" when set-up failed)
    bool tooLarge = false; // the body was cut off at NetworkLimits::MaxListBytes
    std::string body;
};

// Performs the GET with the options of the maker's endpoints; logs "CURL error" when the
// transfer fails. Any thread.
XmlAnswer FetchXML(const wxString& url, const Cancelled& cancelled = Cancelled());

// Decodes and logs the answer and parses it into doc. Returns true when doc now has a root;
// otherwise message holds what the message box says. Any thread (only that thread's log records
// are silenced while the parser runs).
bool ParseXML(const XmlAnswer& answer, wxXmlDocument& doc, wxString& message);

// The box of an answer that is not a usable document (user-interface thread).
void ShowUnexpectedResponse(const wxString& message);
