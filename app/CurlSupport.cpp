#include "app/CurlSupport.h"

#include <wx/buffer.h>
#include <algorithm>

#include "app/QORVA_App.h"

size_t AppendToBuffer(char* data, size_t size, size_t count, void* buffer)
{
    wxMemoryBuffer* b = static_cast<wxMemoryBuffer*>(buffer);
    const size_t needed = b->GetDataLen() + size * count;
    // Grow geometrically: the buffer's own growth is linear, which makes a large answer quadratic.
    if (needed > b->GetBufSize())
        b->SetBufSize(std::max(needed, 2 * b->GetBufSize()));
    b->AppendData(data, size * count);
    return size * count;
}

CURLcode RestrictToWebSchemes(CURL* curl)
{
    CURLcode r = curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    if (r == CURLE_OK)
        r = curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    return r;
}

CURLcode ApplyCertificateAuthority(CURL* curl)
{
    if (!wxTheApp)
        return CURLE_OK;
    const wxString ca = wxGetApp().GetCACertificateFile();
    if (ca.empty())
        return CURLE_OK;
    return curl_easy_setopt(curl, CURLOPT_CAINFO, static_cast<const char*>(ca.fn_str()));
}
