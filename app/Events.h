#pragma once
// Event types shared between the application object, the main window, the channel pages and the
// download items.
#include <wx/event.h>

// Status line text, carried as the event's string (delivered to the main window).
wxDECLARE_EVENT(EVT_STATUS_TEXT, wxCommandEvent);
// The selected tab changed: the application recounts the item states.
wxDECLARE_EVENT(EVT_DOWNLOADS_CHANGED, wxCommandEvent);
// The list must be requested again (platform changed in the preferences).
wxDECLARE_EVENT(EVT_RELOAD_LIST, wxCommandEvent);
// News from a download item to its channel page; id = item id + DownloadUpdateKind.
wxDECLARE_EVENT(EVT_DOWNLOAD_UPDATE, wxCommandEvent);

enum DownloadUpdateKind {
    Progress = 2,
    Text = 3,
    StatusChanged = 4,
    SaveFailed = 5,
    DownloadReport = 6,
    InstallReport = 7,
};

// The product's four-part version, also sent with the list request.
extern const char* const ProductVersion;
