// Checking a finished download against the list's digest.
#include <wx/filename.h>
#include <wx/log.h>
#include <cstdio>
#include <vector>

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
            wxFileName bad = source;
            bad.SetExt("bad");
            wxLogMessage(_("Saving bad file to %s\n"), bad.GetFullName());
            SetFailure("checksum wrong");
            {
                wxLogNull quiet;
                wxRenameFile(source.GetFullPath(), bad.GetFullPath(), true);
            }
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
            SetFailure("wrong size");
            SetStatus(DownloadError);
            return false;
        }
        if (localFile.FileExists())
            wxRemoveFile(localFile.GetFullPath());
        if (!wxRenameFile(partialFile.GetFullPath(), localFile.GetFullPath(), true)) {
            SetFailure("cannot save file", true);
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
