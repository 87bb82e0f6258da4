#pragma once
// Listener for the end of an installer started by a download item.
#include <wx/process.h>

class QORVA_Download;

class QORVA_DownloadProcess : public wxProcess
{
public:
    explicit QORVA_DownloadProcess(QORVA_Download* owner) : wxProcess(nullptr, -1), item(owner) {}

    // Runs on the UI thread when the child ends (possibly inside wxExecute).
    void OnTerminate(int pid, int status) override;

    // The item goes away while its installer still runs. wx keeps a pointer to the listener until
    // the child ends, so it must outlive the item: unhooked from it, the listener falls back to
    // wxProcess's own end handling, which deletes it once nobody takes the end event.
    void Release()
    {
        item = nullptr;
        Detach();
    }

private:
    QORVA_Download* item;
};
