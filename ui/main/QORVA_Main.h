#pragma once
// The application's only frame: channel notebook, status line, File/Edit/Help menus.
#include <wx/aboutdlg.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/progdlg.h>
#include <wx/statusbr.h>

#include <vector>

class QORVA_Notebook;
class QORVA_Download;

class QORVA_Main : public wxFrame
{
public:
    explicit QORVA_Main(const wxString& downloadFolder);
    ~QORVA_Main() override;

    virtual void ShowPreferences(wxCommandEvent& event);
    virtual void CloseMainWindow(wxCommandEvent& event);
    virtual void ShowAbout(wxCommandEvent& event);
    virtual void OnStatusText(wxCommandEvent& event);
    virtual void Reload(wxCommandEvent& event);
    virtual void UpdateButtons(int checkingCount, int readyCount, int activeCount);
    virtual void InitialLoad();
    virtual bool RequestDownloadList();
    virtual bool ChangeDownloadFolder(const wxString& folder, bool ask);
    virtual void CollectFiles(wxArrayString& files);
    virtual QORVA_Download* FindItemById(int id);
    virtual void OnSaveFailure(wxCommandEvent& event);
    virtual void ShowDownloadsPanel(wxPanel* panel);
    virtual void SaveGeometry();

    QORVA_Notebook* GetNotebook() { return notebook; }
    wxWindow* GetAboutWindow() { return aboutWindow; }
    wxProgressDialog* GetReloadDialog() { return reloadDialog; }
    // The list URL of the list request, before normalisation.
    static wxString DownloadListURL();
    // What the About box shows; built apart so that it can be checked without the native box.
    virtual wxAboutDialogInfo MakeAboutInfo();

protected:
    // The duplicate check of ShowAbout in its two halves, around the toolkit's box: raise the box
    // still open (true), and after the box came up, remember the child that appeared.
    bool RaiseOpenAbout();
    void NoteAboutWindow(const std::vector<wxWindow*>& childrenBefore);

    wxWindow* aboutWindow = nullptr;
    wxMenuBar* menuBar = nullptr;
    wxMenu* fileMenu = nullptr;
    wxMenu* editMenu = nullptr;
    wxMenu* helpMenu = nullptr;
    wxPanel* currentPanel = nullptr;
    bool saveFailureReported = false;
    QORVA_Notebook* notebook = nullptr;
    wxStatusBar* statusBar = nullptr;
    wxProgressDialog* reloadDialog = nullptr;

    wxDECLARE_EVENT_TABLE();
};
