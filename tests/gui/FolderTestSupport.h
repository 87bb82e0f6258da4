#pragma once
// Helpers of the clean-up and folder-move tests: a main window whose status texts are recorded,
// real download items on its pages, and small file-tree helpers.
#include <wx/app.h>
#include <wx/dir.h>
#include <wx/filename.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/QORVA_App.h"
#include "catalogue/FieldMap.h"
#include "download/QORVA_Download.h"
#include "tests/support/Harness.h"
#include "ui/main/QORVA_Main.h"
#include "ui/notebook/QORVA_Notebook.h"
#include "ui/notebook/QORVA_NotebookPage.h"

namespace foldertest {

const wxString AppName = "VelmoraZOZ";

// The application keeps its main window in a protected member; tests install their own frame.
struct AppAccess : QORVA_App
{
    static void SetMainWindow(QORVA_App& app, QORVA_Main* window) { app.*(&AppAccess::mainWindow) = window; }
};

// The real main window, with every status text it is given recorded in arrival order.
class RecordingMain : public QORVA_Main
{
public:
    explicit RecordingMain(const wxString& folder) : QORVA_Main(folder) {}
    void OnStatusText(wxCommandEvent& event) override
    {
        texts.push_back(event.GetString());
        QORVA_Main::OnStatusText(event);
    }
    std::vector<wxString> texts;
};

inline RecordingMain* MakeMainWindow()
{
    RecordingMain* frame = new RecordingMain(wxGetApp().GetDownloadFolder());
    AppAccess::SetMainWindow(wxGetApp(), frame);
    frame->Show();
    return frame;
}

inline void DestroyMainWindow()
{
    if (QORVA_Main* frame = wxGetApp().GetMainWindow()) {
        frame->Destroy();
        RunUntil([] { return wxGetApp().GetMainWindow() == nullptr; }, 20000);
    }
}

inline FieldMap Entry(const wxString& name, const wxString& version, const wxString& link, const wxString& path,
                      const wxString& md5 = wxString())
{
    FieldMap f;
    f["name"] = name;
    f["descr"] = name + " description";
    f["version"] = version;
    f["link"] = link;
    f["path"] = path;
    f["platform"] = "win";
    if (!md5.empty())
        f["md5"] = md5;
    return f;
}

// Adds an entry to the frame's notebook (creating the channel's page) and returns its item.
inline QORVA_Download* AddItem(QORVA_Main* frame, const wxString& channel, const FieldMap& fields)
{
    QORVA_Notebook* notebook = frame->GetNotebook();
    if (!notebook->AddItem(channel, fields))
        return nullptr;
    for (QORVA_NotebookPage* page : notebook->Pages())
        if (page->GetChannel() == channel)
            return page->FindByName(fields.find("name")->second);
    return nullptr;
}

// Builds the panels of every item once (which starts their workers).
inline void ShowItems(QORVA_Main* frame)
{
    frame->GetNotebook()->ResolveDependencies();
    frame->GetNotebook()->SortItems();
    frame->GetNotebook()->FitPages();
}

inline bool WaitForStatus(QORVA_Download* item, int status, int timeoutMs = 30000)
{
    return RunUntil([item, status] { return item->GetStatus() == status; }, timeoutMs);
}

// Whether this process holds the file open (Linux: /proc/self/fd). Lets a test wait until a
// worker thread has really let go of a partial file after a pause.
inline bool OpenInThisProcess(const wxString& path)
{
    const std::string want(path.fn_str());
    DIR* fds = opendir("/proc/self/fd");
    if (!fds)
        return false;
    bool open = false;
    while (dirent* e = readdir(fds)) {
        char target[4096];
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == want)
            open = true;
    }
    closedir(fds);
    return open;
}

// Every file (links included, not followed) below root, relative to it, with '/' separators.
inline std::set<std::string> FilesBelow(const wxString& root)
{
    std::set<std::string> out;
    wxArrayString all;
    if (wxDir::Exists(root))
        wxDir::GetAllFiles(root, &all, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN | wxDIR_NO_FOLLOW);
    const wxString prefix = root + "/";
    for (const wxString& f : all) {
        wxString rel = f;
        rel.Replace(prefix, "", false);
        out.insert(std::string(rel.utf8_str()));
    }
    return out;
}

class DirCollector : public wxDirTraverser
{
public:
    explicit DirCollector(std::set<std::string>& d, const wxString& r) : dirs(d), prefix(r + "/") {}
    wxDirTraverseResult OnFile(const wxString&) override { return wxDIR_CONTINUE; }
    wxDirTraverseResult OnDir(const wxString& d) override
    {
        wxString rel = d;
        rel.Replace(prefix, "", false);
        dirs.insert(std::string(rel.utf8_str()));
        return wxDIR_CONTINUE;
    }

private:
    std::set<std::string>& dirs;
    wxString prefix;
};

// Every folder below root (links not followed), relative to it.
inline std::set<std::string> FoldersBelow(const wxString& root)
{
    std::set<std::string> out;
    wxDir dir(root);
    if (dir.IsOpened()) {
        DirCollector c(out, root);
        dir.Traverse(c, wxEmptyString, wxDIR_DIRS | wxDIR_HIDDEN | wxDIR_NO_FOLLOW);
    }
    return out;
}

} // namespace foldertest
