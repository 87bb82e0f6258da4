#pragma once
// Typed access to the settings store. Outside a Batch every call opens its own configuration
// object and closes it straight away, so each write is stored when it returns. Values are read
// exactly as stored: no environment variable in them is expanded.
#include <wx/string.h>
#include <memory>

class wxConfigBase;

namespace Settings {

// The native store under the application name: per-user values, machine-wide read fall-back.
std::unique_ptr<wxConfigBase> Open();

wxString ReadString(const wxString& key, const wxString& def);
long ReadLong(const wxString& key, long def);
bool ReadBool(const wxString& key, bool def);
bool HasKey(const wxString& key);
void WriteString(const wxString& key, const wxString& value);
void WriteLong(const wxString& key, long value);
void WriteBool(const wxString& key, bool value);

// While a Batch lives, every call on the UI thread uses its one configuration object: the store is
// parsed once for a whole start-up or save, and the batch's writes are stored when it ends.
class Batch
{
public:
    Batch();
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
};

// Called once before the first use: puts the per-user file where the platform's users expect it.
void UseStandardLayout();

} // namespace Settings
