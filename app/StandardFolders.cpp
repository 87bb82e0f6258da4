/*
 * Finds the user's documents folder. On Unix systems other than macOS it reads the XDG user-dirs
 * file under XDG_CONFIG_HOME (or ~/.config), takes the XDG_DOCUMENTS_DIR entry with its quotes
 * stripped and $HOME expanded, and falls back to $HOME/Documents when there is no usable entry;
 * elsewhere the toolkit's standard paths answer.
 */
#include "app/StandardFolders.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/textfile.h>
#include <wx/utils.h>

namespace StandardFolders {

#if defined(__UNIX__) && !defined(__APPLE__)
// Platform helper (XDG): reads XDG_DOCUMENTS_DIR from user-dirs.dirs.
static wxString XdgDocuments()
{
    wxString home = wxGetHomeDir();
    wxString configHome;
    if (!wxGetEnv("XDG_CONFIG_HOME", &configHome) || configHome.empty())
        configHome = home + "/.config";
    const wxString file = configHome + "/user-dirs.dirs";
    if (!wxFileExists(file))
        return wxString();
    wxTextFile text;
    if (!text.Open(file))
        return wxString();
    for (wxString line = text.GetFirstLine(); !text.Eof(); line = text.GetNextLine()) {
        line.Trim(false);
        if (!line.StartsWith("XDG_DOCUMENTS_DIR="))
            continue;
        wxString value = line.AfterFirst('=').Trim();
        // Quotes go only when both ends carry one, so "\"$HOME/Docs\"" becomes $HOME/Docs.
        if (value.StartsWith("\"") && value.EndsWith("\""))
            value = value.Mid(1, value.length() - 2);
        // With home /home/u, $HOME/Docs becomes /home/u/Docs.
        value.Replace("$HOME", home);
        // The user-dirs convention: a folder equal to $HOME means "not set".
        if (value.empty() || wxFileName::DirName(value).SameAs(wxFileName::DirName(home)))
            return wxString();
        return value;
    }
    return wxString();
}
#endif

wxString Documents()
{
#if defined(__UNIX__) && !defined(__APPLE__)
    const wxString xdg = XdgDocuments();
    if (!xdg.empty())
        return xdg;
    // Reached both when no file or entry exists and when the entry names the home folder itself.
    return wxGetHomeDir() + "/Documents";
#else
    return wxStandardPaths::Get().GetDocumentsDir();
#endif
}

} // namespace StandardFolders
