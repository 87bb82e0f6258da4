// Channel and platform model of the application object.
#include "app/QORVA_App.h"
#include "ui/main/QORVA_Main.h"

namespace {
// Maps each channel id to the name used on the command line and in requests, and to the name shown
// to the user.
struct ChannelInfo { int id; const char* name; const char* display; };
const ChannelInfo channels[] = {
    {ChannelRelease, "release", "Release"},
    {ChannelBeta, "beta", "Beta"},
    {ChannelNightly, "nightly", "Nightly"},
    {ChannelUpdate, "update", "Update"},
};
} // namespace

int QORVA_App::GetChannel() { return channel; }

wxString QORVA_App::GetChannelName()
{
    // Answers the display name; any channel id not in the table answers "All".
    for (const auto& c : channels)
        if (c.id == channel)
            return c.display;
    return "All";
}

wxString QORVA_App::GetChannelParam(bool withDefault)
{
    for (const auto& c : channels)
        if (c.id == channel)
            return wxString("channel=") + c.name;
    // Outside the table the parameter is "channel=default", or empty when withDefault is false.
    return withDefault ? wxString("channel=default") : wxString();
}

void QORVA_App::SetChannel(const wxString& name)
{
    // A name that matches no table entry, compared without case, leaves ChannelAll.
    channel = ChannelAll;
    for (const auto& c : channels)
        if (name.IsSameAs(c.name, false)) {
            channel = c.id;
            break;
        }
    if (!mainWindow)
        return;
    wxString title = mainWindow->GetTitle();
    if (title.empty())
        title = GetAppName();
    // Release and All keep the plain title; for the others, a title T and the name beta give "T:
    // Channel(beta)", with the name as it was given.
    if (channel == ChannelNightly || channel == ChannelBeta || channel == ChannelUpdate)
        mainWindow->SetTitle(wxString::Format(_("%s: Channel(%s)"), title, name));
    else
        mainWindow->SetTitle(title);
}

wxString QORVA_App::PlatformName(int id)
{
    switch (id) {
    case PlatformMac:
        return "Mac OSX";
    case PlatformWindows:
        return "Windows";
    default:
        return "Unknown";
    }
}

wxString QORVA_App::GetPlatformName() { return PlatformName(platform); }
wxString QORVA_App::GetHostPlatformName() { return PlatformName(hostPlatform); }

void QORVA_App::SetPlatform(const wxString& name)
{
    // Any other name, compared without case, leaves the platform as it was.
    if (name.IsSameAs("mac osx", false))
        platform = PlatformMac;
    else if (name.IsSameAs("windows", false))
        platform = PlatformWindows;
}
