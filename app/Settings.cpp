#include "app/Settings.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/thread.h>

namespace Settings {

void UseStandardLayout()
{
#if defined(__UNIX__) && !defined(__APPLE__)
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
#endif
}

std::unique_ptr<wxConfigBase> Open()
{
    // A damaged or unreadable store reads as defaults and is not worth a message.
    wxLogNull quiet;
#ifdef __WINDOWS__
    std::unique_ptr<wxConfigBase> config(
        new wxConfig(wxEmptyString, wxEmptyString, wxEmptyString, wxEmptyString, wxCONFIG_USE_GLOBAL_FILE));
#else
    // wxFileConfig writes nowhere without a local file, so ask for both; the global one is the
    // machine-wide read fall-back just like the registry's machine branch.
    std::unique_ptr<wxConfigBase> config(new wxConfig(wxEmptyString, wxEmptyString, wxEmptyString, wxEmptyString,
                                                      wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE));
#endif
    // A stored folder such as "$HOME/x" is a name, not a template: expanding it on reading would
    // change what the user chose, and the expanded text would be written back.
    config->SetExpandEnvVars(false);
    return config;
}

namespace {
std::unique_ptr<wxConfigBase> batchStore; // UI thread only
int batchDepth = 0;

// The batch's object on the UI thread, else one of the call's own.
class Store
{
public:
    Store()
    {
        if (batchStore && wxThread::IsMain())
            config = batchStore.get();
        else {
            own = Open();
            config = own.get();
        }
    }
    wxConfigBase* operator->() const { return config; }

private:
    std::unique_ptr<wxConfigBase> own;
    wxConfigBase* config = nullptr;
};

// wxFileConfig::Flush does not create a missing folder.
void PrepareWrite()
{
    wxLogNull quiet;
#ifndef __WINDOWS__
    wxFileName file(wxFileConfig::GetLocalFileName(wxTheApp ? wxTheApp->GetAppName() : wxString("VelmoraZOZ")));
    if (!file.DirExists())
        wxFileName::Mkdir(file.GetPath(), 0700, wxPATH_MKDIR_FULL);
#endif
}
} // namespace

wxString ReadString(const wxString& key, const wxString& def)
{
    wxLogNull quiet;
    return Store()->Read(key, def);
}

long ReadLong(const wxString& key, long def)
{
    wxLogNull quiet;
    long v = def;
    if (!Store()->Read(key, &v))
        v = def;
    return v;
}

bool ReadBool(const wxString& key, bool def)
{
    wxLogNull quiet;
    bool v = def;
    if (!Store()->Read(key, &v))
        v = def;
    return v;
}

bool HasKey(const wxString& key)
{
    wxLogNull quiet;
    return Store()->HasEntry(key);
}

void WriteString(const wxString& key, const wxString& value)
{
    PrepareWrite();
    wxLogNull quiet; // write failures are not reported
    Store()->Write(key, value);
}

void WriteLong(const wxString& key, long value)
{
    PrepareWrite();
    wxLogNull quiet; // write failures are not reported
    Store()->Write(key, value);
}

void WriteBool(const wxString& key, bool value)
{
    PrepareWrite();
    wxLogNull quiet; // write failures are not reported
    Store()->Write(key, value);
}

Batch::Batch()
{
    if (wxThread::IsMain() && batchDepth++ == 0)
        batchStore = Open();
}

Batch::~Batch()
{
    if (!wxThread::IsMain() || --batchDepth > 0)
        return;
    PrepareWrite();
    wxLogNull quiet; // write failures are not reported
    batchStore.reset(); // stores the batch's writes
}

} // namespace Settings
