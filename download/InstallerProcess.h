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

    // The item goes away while its installer still runs: the toolkit deletes the listener when
    // the child ends, as it does for any detached process.
    void Release()
    {
        item = nullptr;
        Detach();
    }

private:
    QORVA_Download* item;
};
