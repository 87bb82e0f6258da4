#pragma once
// The application's only frame: channel notebook, status line, File/Edit/Help menus.
#include <wx/aboutdlg.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/progdlg.h>
#include <wx/statusbr.h>

#include <functional>
#include <memory>
#include <vector>

class QORVA_Notebook;
class QORVA_Download;
struct ListAnswer;
struct PendingList;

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
    // After a list arrived: the window takes the size the list asks for, within the display.
    void FitToList();
    // Waits for the list with the event loop running (the window repaints, timers fire).
    virtual bool RequestDownloadList();
    // Starts the list request on the list thread and returns at once; then(result) runs on the UI
    // thread after the answer went to the notebook, unless the window has gone meanwhile.
    virtual void RequestDownloadList(std::function<void(bool)> then);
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
    std::shared_ptr<PendingList> StartListRequest(std::function<void(bool)> then);
    // UI thread: the list thread's answer arrived.
    static void ListArrived(const std::shared_ptr<PendingList>& state, const std::shared_ptr<ListAnswer>& answer);
    // Boxes of a failed request, or the lists handed to the notebook (UI thread).
    bool ApplyListAnswer(ListAnswer& answer);

    // The duplicate check of ShowAbout in its two halves, around the toolkit's box: raise the box
    // still open (true), and after the box came up, remember the child that appeared.
    bool RaiseOpenAbout();
    // Whether enough of the rectangle lies on a display's client area to reach the window.
    static bool OnSomeDisplay(const wxRect& rect);
    // Moves (and if need be shrinks) the frame into the client area of its display.
    void KeepOnDisplay();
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
    std::shared_ptr<PendingList> pendingList; // the list request under way, if any

    wxDECLARE_EVENT_TABLE();
};
