#pragma once
// Log target writing every record to the log file in the download folder.
#include <wx/log.h>

class AppLogger : public wxLog
{
public:
    explicit AppLogger(const wxString& file) : logFile(file) {}
    ~AppLogger() override = default;

protected:
    void DoLogText(const wxString& text) override;

private:
    wxString logFile;
};
