/*
 * Defines the shared event types and builds the product version string from three pieces.
 */
#include "app/Events.h"

wxDEFINE_EVENT(EVT_STATUS_TEXT, wxCommandEvent);
wxDEFINE_EVENT(EVT_DOWNLOADS_CHANGED, wxCommandEvent);
wxDEFINE_EVENT(EVT_RELOAD_LIST, wxCommandEvent);
wxDEFINE_EVENT(EVT_DOWNLOAD_UPDATE, wxCommandEvent);

#define PRODUCT_MAJOR "1.0"
#define PRODUCT_MINOR ".5"
#define PRODUCT_BUILD ".28903"
// Adjacent literals join into one string, "1.0.5.28903".
const char* const ProductVersion = PRODUCT_MAJOR PRODUCT_MINOR PRODUCT_BUILD;
