// Checking a finished download against the list's digest.
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/window.h>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/Events.h"
#include "app/QORVA_App.h"
#include "download/QORVA_Download.h"

namespace {
bool SameDigest(const wxString& a, const wxString& b) { return a.Left(32).IsSameAs(b.Left(32), false); }
} // namespace

void QORVA_Download::ResetHash() { hash.Reset(); }

void QORVA_Download::FinishHash()
{
    computedMd5 = hash.Finish();
    hash.Reset();
}

// Runs on the thread that set Downloaded: the worker, or the UI thread for a released item.
bool QORVA_Download::OnFinished()
{
    wxLogMessage("Finished download (%s): MD5 = %s\n", path, computedMd5);

    if (!md5.empty() && !SameDigest(computedMd5, md5)) {
        const bool fromPartial = partialFile.FileExists() && static_cast<int64_t>(partialFile.GetSize().GetValue()) == total;
        const wxFileName source = fromPartial ? partialFile : localFile;
        bool good = false;

        std::vector<char> buffer;
        try {
            buffer.resize(1048576);
        } catch (const std::bad_alloc&) {
            buffer.clear();
        }
        if (!buffer.empty()) {
            const wxString firstMd5 = computedMd5;
            ResetHash();
            if (FILE* in = wxFopen(source.GetFullPath(), "rb")) {
                size_t n;
                while ((n = fread(buffer.data(), 1, buffer.size(), in)) > 0)
                    hash.Update(buffer.data(), n);
                fclose(in);
            }
            FinishHash();
            const wxString fileName = source.GetFullName();
            if (SameDigest(computedMd5, md5)) {
                wxLogMessage(_("%s: MD5 checksum needed re-calculation: orig - %32s, new - %32s\n"), fileName, md5,
                             computedMd5);
                good = true;
            } else if (computedMd5 != firstMd5) {
                wxLogMessage(_("%s: MD5 checksum different but still wrong: orig - %32s, calc - %32s, new - %32s\n"),
                             fileName, md5, firstMd5, computedMd5);
            } else {
                wxLogMessage(_("%s: MD5 checksum wrong: orig - %32s, new - %32s\n"), fileName, md5, computedMd5);
            }
        }
        if (!good) {
            SetAsideBadFile(source);
            SetStatus(DownloadError);
            return false;
        }
    }

    if (partialFile.FileExists()) {
        wxLogNull quiet;
        if (static_cast<int64_t>(partialFile.GetSize().GetValue()) != total) {
            if (localFile.FileExists())
                wxRemoveFile(localFile.GetFullPath());
            wxRemoveFile(partialFile.GetFullPath());
            SetStatus(DownloadError);
            return false;
        }
        if (localFile.FileExists())
            wxRemoveFile(localFile.GetFullPath());
        if (!wxRenameFile(partialFile.GetFullPath(), localFile.GetFullPath(), true)) {
            SetStatus(DownloadError);
            return false;
        }
    }

    if (CountUnmetPrerequisites() > 0 && IsInstallableHere()) {
        SetStatus(WaitingForDependency);
        return false;
    }
    return true;
}

// Any thread: a file that failed the digest is kept beside the others under the name N.bad.
void QORVA_Download::SetAsideBadFile(const wxFileName& source)
{
    wxFileName bad = source;
    bad.SetExt("bad");
    wxLogMessage(_("Saving bad file to %s\n"), bad.GetFullName());
    wxLogNull quiet;
    wxRenameFile(source.GetFullPath(), bad.GetFullPath(), true);
}

// Worker thread, status Installing: the installer is read once more right before it starts, as
// it may have changed on disk since it was downloaded. A file that no longer matches is set
// aside and never started; the item then offers to download it again.
void QORVA_Download::CheckInstaller()
{
    const wxString file = installCheckPath;
    int64_t size = 0;
    {
        wxLogNull quiet;
        const wxULongLong length = wxFileName::GetSize(file);
        if (length != wxInvalidSize)
            size = static_cast<int64_t>(length.GetValue());
    }
    bool abandoned = false;
    int shown = -1;
    const wxString digest = Md5OfFile(file, 1048576, [&](int64_t got) {
        // A pause from the destructor or a reload ends the check; the status change stands.
        if (status != Installing || TestDestroy()) {
            abandoned = true;
            return false;
        }
        const int percent = size > 0 ? static_cast<int>(std::min<int64_t>(got, size) * 100 / size) : 100;
        if (percent != shown) {
            shown = percent;
            PostUpdate(Text, percent);
        }
        return true;
    });
    if (abandoned)
        return;
    if (!SameDigest(digest, md5)) {
        wxLogMessage("Not starting %s: its MD5 checksum does not match the download list\n", file);
        SetAsideBadFile(wxFileName(file));
        done = 0;
        hashed = 0;
        installerExitCode = -1;
        SetStatus(InstallerError);
        return;
    }
    // Processes are started on the UI thread, after the progress texts posted above.
    const int itemId = id;
    auto launch = [itemId]() {
        QORVA_Download* item = wxGetApp().FindItemById(itemId);
        if (item && item->GetStatus() == Installing)
            item->LaunchInstaller();
    };
    if (parent)
        parent->CallAfter(launch);
    else
        wxTheApp->CallAfter(launch);
}
