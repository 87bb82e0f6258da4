#pragma once
// The application object of the in-process tests: the real one, started without the single-
// instance lock, the command line, the main window and the list request.
#include <wx/string.h>

#include "app/QORVA_App.h"

struct TestEnvironment
{
    wxString home; // the temporary HOME of this test process
};
TestEnvironment& TestEnv();

class TestApp : public QORVA_App
{
public:
    bool OnInit() override;
    // Back to the state after start-up (status table, tally, batch mode, channel, platform).
    void ResetForTest();
    // Marks every entry of the status table as settled, as if those items had all reported.
    void SettleStateTable()
    {
        for (int& s : stateTable)
            s = 13; // Unavailable: neither checking nor active
        RecountStates();
    }

    using QORVA_App::batchMode;
    using QORVA_App::hostPlatform;
    using QORVA_App::platform;
    using QORVA_App::tally;
};

inline TestApp& GetTestApp() { return static_cast<TestApp&>(wxGetApp()); }
