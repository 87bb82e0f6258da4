#pragma once
// Status of a download item. The numbers are shared by the item, the page's counters and the
// application's status table.
enum DownloadStatus {
    Initializing = 0,
    Starting = 1,
    Downloading = 2,
    Available = 3,
    Paused = 4,
    Downloaded = 5,
    WaitingForDependency = 6,
    Canceled = 7,
    Interrupted = 8,
    DownloadError = 9,
    Installing = 10,
    InstallerError = 11,
    Installed = 12,
    Unavailable = 13,
    NotShown = 14,
};
