// Construction, file naming and disk reconciliation of a download item.
#include "download/QORVA_Download.h"

#include <curl/curl.h>
#include <wx/file.h>
#include <wx/log.h>
#include <wx/textfile.h>
#include <wx/tokenzr.h>
#include <wx/uri.h>

#include "app/QORVA_App.h"
#include "download/DownloadRow.h"
#include "download/Naming.h"
#include "download/NoFollow.h"

namespace {
std::atomic<int> itemCounter{0};

wxString Field(const FieldMap& fields, const char* key)
{
    auto it = fields.find(key);
    return it == fields.end() ? wxString() : it->second;
}

// Builds F/C/dirs.../N.E from a list path split with sep.
wxFileName BuildLocalName(const wxFileName& channelFolder, const wxString& listPath, wxUniChar sep)
{
    const CataloguePath p = SplitCataloguePath(listPath, sep);
    // The name is set on its own: a full name would be split at its last dot once more, and
    // "archive.tar" + "gz" would end up as "archive.gz".
    wxFileName f = wxFileName::DirName(channelFolder.GetPath());
    f.SetName(p.name);
    if (p.hasExt && p.ext.empty())
        f.SetEmptyExt(); // "x." keeps its dot
    else if (p.hasExt)
        f.SetExt(p.ext);
    for (const wxString& d : p.dirs)
        f.AppendDir(d);
    return f;
}

void MakeDirFor(const wxFileName& f)
{
    wxLogNull quiet;
    wxFileName::Mkdir(f.GetPath(), 0777, wxPATH_MKDIR_FULL);
}
} // namespace

// The worker thread of an item: joinable, owned by the item, and only a trampoline to Entry.
class QORVA_DownloadThread : public wxThread
{
public:
    explicit QORVA_DownloadThread(QORVA_Download* owner) : wxThread(wxTHREAD_JOINABLE), item(owner) {}

protected:
    ExitCode Entry() override { return item->Entry(); }

private:
    QORVA_Download* item;
};

QORVA_Download::QORVA_Download(const FieldMap& fields, wxWindow* parentWindow, const wxString& channel)
{
    Construct(fields, parentWindow, channel, nullptr);
}

QORVA_Download::QORVA_Download(const FieldMap& fields, wxWindow* parentWindow, const wxString& channel,
                               const ProbeResult* probed)
{
    Construct(fields, parentWindow, channel, probed);
}

void QORVA_Download::Construct(const FieldMap& fields, wxWindow* parentWindow, const wxString& channel,
                               const ProbeResult* probed)
{
    isZOZ = Field(fields, "isZOZ") == "1";
    name = Field(fields, "name");
    link = Field(fields, "link");
    version = Field(fields, "version");
    descr = Field(fields, "descr");
    path = Field(fields, "path");
    installPathText = Field(fields, "path");
    md5 = Field(fields, "md5");
    fileId = Field(fields, "fileid");
    parent = parentWindow;
    channelId = channel;

    id = itemCounter++ * 256;
    queued = wxGetApp().IsBatchMode() && wxGetApp().GetChannelName().IsSameAs(channel, false);

    SetPaths(wxGetApp().GetDownloadFolder(), channel);
    link = wxURI(link).BuildURI();
    ResetHash();
    if (probed)
        ApplyProbe(*probed);
    else
        ProbeAvailability();
    CheckLocalFiles();
    wxGetApp().UpdateDownloadState(this);

    const wxString dependencyText = Field(fields, "dependency");
    if (!dependencyText.empty())
        dependencies = wxStringTokenize(dependencyText, "\n", wxTOKEN_RET_EMPTY_ALL);
    if (!dependencies.empty() && dependencies.Last().empty() && dependencyText.EndsWith("\n"))
        dependencies.RemoveAt(dependencies.size() - 1);

    wxLogMessage("Download added:\n\tURL: %s\n\tName: %s\n\tLocal File: %s (%lld/%lld completed)\n",
                 link.AfterLast('/'), name, localFile.GetFullPath(), static_cast<long long>(done.load()),
                 static_cast<long long>(total.load()));
}

QORVA_Download::~QORVA_Download()
{
    AttachRow(nullptr);
    StopWorker();
    // The page can no longer hand on the news of that last change: record it directly, or the
    // status table would keep this item as still being checked for good.
    if (wxTheApp)
        wxGetApp().ItemGone(this);
    if (curl)
        curl_easy_cleanup(static_cast<CURL*>(curl));
}

void QORVA_Download::RequestStop()
{
    // Flags first, so the worker that wakes on the pause already sees why.
    stopRequested = true;
    queued = false;
    SetStatus(Paused);
    WakeWorker(); // also when the item was paused already
}

void QORVA_Download::StopWorker()
{
    RequestStop();
    if (thread) {
        if (thread->IsAlive())
            thread->Delete();
        else
            thread->Wait();
        thread.reset();
    }
    stopRequested = false;
}

// UI thread. A running worker is only woken; otherwise a new one is claimed under the item's
// lock (so an ending worker cannot miss the change) and started once the ended one is joined.
void QORVA_Download::StartThreadIfNeeded()
{
    {
        std::lock_guard<std::mutex> lock(wakeLock);
        if (workerRunning) {
            wake.notify_all();
            return;
        }
        workerRunning = true;
    }
    if (thread) {
        thread->Wait(); // an ended joinable thread must still be joined
        thread.reset();
    }
    std::unique_ptr<wxThread> t(new QORVA_DownloadThread(this));
    if (t->Create() != wxTHREAD_NO_ERROR || t->Run() != wxTHREAD_NO_ERROR) {
        std::lock_guard<std::mutex> lock(wakeLock);
        workerRunning = false;
        return;
    }
    thread = std::move(t);
}

void QORVA_Download::JoinEndedWorker()
{
    {
        std::lock_guard<std::mutex> lock(wakeLock);
        if (workerRunning)
            return; // a new worker runs already; the old one was joined when it started
    }
    if (thread) {
        thread->Wait();
        thread.reset();
    }
}

// Worker thread only. The running thread asks its own thread object, so it never reads the
// owner's pointer while the UI thread is still storing it.
bool QORVA_Download::TestDestroy()
{
    if (stopRequested)
        return true;
    wxThread* self = wxThread::This();
    return self && self->TestDestroy();
}

void QORVA_Download::SetPaths(const wxString& downloadFolder, const wxString& channel)
{
    channelFolder = wxFileName::DirName(downloadFolder);
    channelFolder.AppendDir(channel);

    const CataloguePath p = SplitCataloguePath(path);
    installedCopy = wxFileName(channelFolder.GetPath(), InstalledEntryName(p.name, version, p.ext, p.hasExt));
    installedCopy.AppendDir("installed");
    MakeDirFor(installedCopy);

    localFile = BuildLocalName(channelFolder, path, '/');
    MakeDirFor(localFile);
    partialFile = wxFileName(localFile.GetFullPath() + ".download");
    versionFile = wxFileName(localFile.GetFullPath() + ".version");

    if (!installPathText.empty()) {
        wxString text = installPathText;
        if (text.StartsWith("/"))
            text = text.Mid(1);
        installPath = BuildLocalName(channelFolder, text, wxFileName::GetPathSeparator());
    } else {
        installPath = localFile;
    }
    SetPathToolTips();
}

wxString QORVA_Download::LinkedOwnFile()
{
    for (const wxFileName* f : {&partialFile, &localFile, &versionFile})
        if (IsSymbolicLink(f->GetFullPath()))
            return f->GetFullPath();
    return wxString();
}

bool QORVA_Download::RefuseLinkedFiles()
{
    const wxString link = LinkedOwnFile();
    if (link.empty())
        return false;
    wxLogMessage("%s is a symbolic link: the download stops and the link is left as it is\n", link);
    StopKeepingFiles();
    return true;
}

void QORVA_Download::StopKeepingFiles()
{
    keepFilesOnError = true;
    SetStatus(DownloadError);
    keepFilesOnError = false;
}

wxString QORVA_Download::StoredVersion()
{
    if (!versionFile.FileExists())
        return wxString();
    wxLogNull quiet;
    wxTextFile text;
    if (!text.Open(versionFile.GetFullPath(), wxConvAuto()) || text.GetLineCount() == 0)
        return wxString();
    return text.GetFirstLine().Trim(true).Trim(false);
}

// Written under a temporary name and renamed: a crash never leaves an empty version file, which
// would make the next start throw the partial file away, and a link at the name is replaced
// rather than written through.
void QORVA_Download::WriteVersionFile()
{
    wxLogNull quiet;
    wxTempFile out;
    if (out.Open(versionFile.GetFullPath()) && out.Write(version + wxTextFile::GetEOL(), wxConvUTF8))
        out.Commit();
}

void QORVA_Download::CheckLocalFiles()
{
    // A link in place of one of the item's files is left alone; the worker refuses the item.
    if (!LinkedOwnFile().empty())
        return;
    const bool partialExists = partialFile.FileExists();
    const bool localExists = localFile.FileExists();
    if (partialExists || localExists) {
        const wxString stored = StoredVersion();
        if (stored != version) {
            // The data belong to an older version: keep the finished file as that version's copy.
            if (partialExists)
                wxRemoveFile(partialFile.GetFullPath());
            if (localExists) {
                wxFileName old(installedCopy.GetPath(),
                               InstalledEntryName(localFile.GetName(), stored, localFile.GetExt(), localFile.HasExt()));
                MakeDirFor(old);
                MoveNoFollow(localFile.GetFullPath(), old.GetFullPath());
            }
        } else if (partialExists) {
            done = static_cast<int64_t>(partialFile.GetSize().GetValue());
            if (total > 0 && done == total) {
                if (localExists)
                    wxRemoveFile(localFile.GetFullPath());
                MoveNoFollow(partialFile.GetFullPath(), localFile.GetFullPath());
            }
        } else {
            done = static_cast<int64_t>(localFile.GetSize().GetValue());
            // An unknown size (server unreachable, no length) says nothing about the file: a
            // finished download is only thrown away when the server names another size.
            if (total > 0 && done != total) {
                wxRemoveFile(localFile.GetFullPath());
                done = 0;
            }
        }
    }
    WriteVersionFile();
}

// UI thread. An item without a worker that acts on the flag gets one.
void QORVA_Download::Queue()
{
    queued = true;
    if (TakesQueue(status) && wxThread::IsMain())
        StartThreadIfNeeded();
}
void QORVA_Download::Reinitialize() { SetStatus(Initializing); }

wxButton* QORVA_Download::GetButton() { return row ? row->button : nullptr; }
wxGauge* QORVA_Download::GetGauge() { return row ? row->gauge : nullptr; }
wxStaticText* QORVA_Download::GetStatusText() { return row ? row->statusText : nullptr; }
const wxString& QORVA_Download::GetName() { return name; }
int QORVA_Download::GetId() { return id; }
const wxString& QORVA_Download::GetLink() { return link; }
const wxString& QORVA_Download::GetVersion() { return version; }
const wxString& QORVA_Download::GetFileId() { return fileId; }
int QORVA_Download::GetRate() { return rate; }
wxString QORVA_Download::GetLocalPath() { return localFile.GetFullPath(); }
bool QORVA_Download::IsDownloadError() { return status == DownloadError; }
int QORVA_Download::GetInstallerError() { return status == InstallerError ? installerExitCode.load() : 0; }
int QORVA_Download::GetStatus() { return status; }

void QORVA_Download::AddFilesTo(wxArrayString& files)
{
    files.Add(installedCopy.GetFullPath());
    files.Add(installPath.GetFullPath());
    files.Add(versionFile.GetFullPath());
    files.Add(partialFile.GetFullPath());
    files.Add(localFile.GetFullPath());
}

void QORVA_Download::AddDependent(QORVA_Download* item) { dependents.Add(item->GetId()); }
void QORVA_Download::AddPrerequisite(QORVA_Download* item)
{
    prerequisites.Add(item->GetId());
    unmetPrerequisites += item->GetStatus() == Installed ? 0 : 1;
}
int QORVA_Download::GetDependencyCount() { return static_cast<int>(dependencies.size()); }
wxString QORVA_Download::GetDependency(int index) { return dependencies[index]; }

bool QORVA_Download::IsInstallableHere()
{
    return wxGetApp().GetPlatformName() == wxGetApp().GetHostPlatformName();
}

int QORVA_Download::Percent() const
{
    const int64_t t = total;
    if (t <= 0)
        return 0;
    return static_cast<int>(std::floor(static_cast<double>(done) * 100.0 / static_cast<double>(t) + 0.5));
}

int CompareDownloads(QORVA_Download* a, QORVA_Download* b)
{
    if (a->GetPrerequisites().Index(b->GetId()) != wxNOT_FOUND)
        return 1;
    if (b->GetPrerequisites().Index(a->GetId()) != wxNOT_FOUND)
        return -1;
    return a->GetName().compare(b->GetName());
}
