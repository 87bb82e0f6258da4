/*
 * Turns list paths into local path parts and names the versioned copies kept in an installed
 * folder. InstalledEntryName builds "N (V).E" entries. IsOwnInstalledEntry recognises them, and
 * CompareInstalledVersions orders them by the numbers in their last parentheses.
 */
#include "download/Naming.h"

#include <wx/filename.h>
#include <wx/tokenzr.h>

namespace {
bool IsDotComponent(const wxString& c) { return c.empty() || c == "." || c == ".."; }
} // namespace

CataloguePath SplitCataloguePath(const wxString& path, wxUniChar sep)
{
    CataloguePath out;
    // Empty fields are kept, so a trailing separator leaves an empty last component: "a/b/" gives
    // dirs {a, b} and an empty name.
    wxArrayString parts = wxStringTokenize(path, wxString(sep), wxTOKEN_RET_EMPTY_ALL);
    wxString last;
    if (!parts.empty()) {
        last = parts.Last();
        parts.RemoveAt(parts.size() - 1);
    }
    for (const wxString& p : parts)
        if (!IsDotComponent(p))
            out.dirs.Add(p);
    // Name and extension split as wxFileName does: the extension follows the last dot, and a
    // leading dot belongs to the name.
    const int dot = last.Find('.', true);
    // With dot > 0, ".profile" stays whole as the name with no extension. "x." gives name "x", an
    // empty ext and hasExt true.
    if (dot > 0) {
        out.name = last.Left(dot);
        out.ext = last.Mid(dot + 1);
        out.hasExt = true;
    } else {
        out.name = last;
    }
    return out;
}

wxString LocalFileKey(const wxString& path)
{
    const CataloguePath p = SplitCataloguePath(path);
    wxString key;
    for (const wxString& d : p.dirs)
        key += d + "/";
    key += p.name;
    if (p.hasExt)
        key += "." + p.ext;
    return wxFileName::IsCaseSensitive() ? key : key.Lower();
}

bool LastComponentNamesNoFile(const wxString& path)
{
    const wxString last = path.AfterLast('/');
    return IsDotComponent(last);
}

wxString SafeVersionText(const wxString& version)
{
    wxString v = version;
    v.Replace("/", "_");
    v.Replace("\\", "_");
    return v;
}

wxString InstalledEntryName(const wxString& name, const wxString& version, const wxString& ext, bool hasExt)
{
    wxString n = name + " (" + SafeVersionText(version) + ")";
    if (hasExt)
        n += "." + ext;
    return n;
}

bool IsOwnInstalledEntry(const wxString& entry, const wxString& name, const wxString& ext, bool hasExt)
{
    const wxString e = entry.Lower();
    const wxString prefix = (name + " (").Lower();
    const wxString suffix = hasExt ? (")." + ext).Lower() : wxString(")");
    // Both sides are lower-cased, so "Tool (2).EXE" matches name "tool" and ext "exe". Without an
    // extension the suffix is ")" alone.
    return e.length() >= prefix.length() + suffix.length() && e.StartsWith(prefix) && e.EndsWith(suffix);
}

namespace {
wxString VersionPart(const wxString& entry)
{
    const int open = entry.Find('(', true);
    if (open == wxNOT_FOUND)
        return entry;
    wxString rest = entry.Mid(open + 1);
    const int close = rest.Find(')');
    return close == wxNOT_FOUND ? rest : rest.Left(close);
}

unsigned long long LeadingNumber(const wxString& part)
{
    unsigned long long v = 0;
    for (wxUniChar c : part) {
        if (c < '0' || c > '9')
            break;
        // Digits are read only up to the first non-digit, so "10rc1" counts as 10 and a part with
        // no leading digit counts as 0.
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    return v;
}
} // namespace

int CompareInstalledVersions(const wxString& a, const wxString& b)
{
    const wxArrayString pa = wxStringTokenize(VersionPart(a), ".", wxTOKEN_RET_EMPTY_ALL);
    const wxArrayString pb = wxStringTokenize(VersionPart(b), ".", wxTOKEN_RET_EMPTY_ALL);
    const size_t common = std::min(pa.size(), pb.size());
    for (size_t i = 0; i < common; ++i) {
        const auto x = LeadingNumber(pa[i]), y = LeadingNumber(pb[i]);
        // Parts compare as numbers, so "1.10" sorts after "1.9". When every shared part ties, the
        // version with more parts is greater, so "1.2" < "1.2.0".
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (pa.size() != pb.size())
        return pa.size() < pb.size() ? -1 : 1;
    return 0;
}
