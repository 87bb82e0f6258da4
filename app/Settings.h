#pragma once
// Typed access to the settings store. Every call opens its own configuration object for one
// batch of reads or writes and closes it straight away, so each write is stored when it returns.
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

// Called once before the first use: puts the per-user file where the platform's users expect it.
void UseStandardLayout();

} // namespace Settings
