// The application core in one process: status tally and batch exit, settings, channel and
// platform model, log file, main window.
#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include "app/Events.h"
#include "app/Settings.h"
#include "download/QORVA_Download.h"
#include "tests/guimain/TestApp.h"
#include "tests/support/Harness.h"
#include "ui/main/QORVA_Main.h"
#include "ui/notebook/QORVA_Notebook.h"

TEST(Smoke, MainWindowComesUp)
{
    QORVA_Main* frame = GetTestApp().CreateMainWindow();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetTitle(), "Velmora Download Manager");
    frame->Destroy();
    RunUntil([] { return wxGetApp().GetMainWindow() == nullptr; });
    EXPECT_EQ(wxGetApp().GetMainWindow(), nullptr);
}
