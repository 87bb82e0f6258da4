#include "app/AppLogger.h"

#include <cstdio>

void AppLogger::DoLogText(const wxString& text)
{
    if (logFile.empty())
        return;
    // A failure while writing the log must not be logged again. On a worker this switch only
    // affects the calling thread; on the main thread it is global.
    const bool wasEnabled = wxLog::EnableLogging(false);
    // Opened per record so that nothing stays open and a lost folder only loses this record.
    if (FILE* f = wxFopen(logFile, "a")) {
        // Our own messages end in a line feed; the toolkit's do not (its write-error record), and
        // the next record would run on into them.
        const wxString record = text.EndsWith("\n") ? text : text + "\n";
        const wxScopedCharBuffer utf8 = record.utf8_str(); // refers into record
        fwrite(utf8.data(), 1, utf8.length(), f);
        fclose(f);
    }
    wxLog::EnableLogging(wasEnabled);
}
