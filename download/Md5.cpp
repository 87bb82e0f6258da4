/*
 * Wraps an OpenSSL EVP context fixed to MD5 and hashes whole files with it. The context is reset
 * on construction, fed by Update and turned into hex by Finish.
 */
#include "download/Md5.h"

#include <openssl/evp.h>
#include <wx/filefn.h>
#include <wx/wxcrtvararg.h>
#include <cstdio>
#include <vector>

Md5::Md5() : ctx(EVP_MD_CTX_new()) { Reset(); }

Md5::~Md5() { EVP_MD_CTX_free(ctx); }

bool Md5::Reset() { return ctx && EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) == 1; }

bool Md5::Update(const void* data, size_t length)
{
    return ctx && EVP_DigestUpdate(ctx, data, length) == 1;
}

wxString Md5::Finish()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    wxString out;
    if (!ctx || EVP_DigestFinal_ex(ctx, digest, &len) != 1)
        return out;
    for (unsigned int i = 0; i < len; ++i)
        out += wxString::Format("%2.2lx", static_cast<unsigned long>(digest[i]));
    return out;
}

wxString Md5OfFile(const wxString& path, size_t blockSize, const std::function<bool(int64_t)>& onBlock)
{
    FILE* f = wxFopen(path, "rb");
    if (!f)
        return wxString();
    Md5 md5;
    std::vector<char> buffer(blockSize);
    size_t n;
    int64_t got = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), f)) > 0) {
        md5.Update(buffer.data(), n);
        got += static_cast<int64_t>(n);
        // A false from onBlock closes the file and gives empty text, the same result as an
        // unreadable file.
        if (onBlock && !onBlock(got)) {
            fclose(f);
            return wxString();
        }
    }
    fclose(f);
    return md5.Finish();
}
