// Entry point: no toolkit assertions, informational log level, then the application.
#include <curl/curl.h>
#include <wx/app.h>
#include <wx/log.h>

#include "app/QORVA_App.h"

int main(int argc, char** argv)
{
    wxDISABLE_ASSERTS_IN_RELEASE_BUILD();
    wxSetAssertHandler(nullptr);
    wxLog::SetLogLevel(wxLOG_Info);
    curl_global_init(CURL_GLOBAL_ALL);
    wxApp::SetInstance(new QORVA_App);
    const int rc = wxEntry(argc, argv);
    curl_global_cleanup();
    return rc;
}
