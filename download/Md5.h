#pragma once
// Running MD5 over OpenSSL's EVP digest interface.
#include <wx/string.h>
#include <cstddef>
#include <cstdint>
#include <functional>

struct evp_md_ctx_st;

class Md5
{
public:
    Md5();
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;

    bool Reset();
    bool Update(const void* data, size_t length);
    // 32 lowercase hex digits; the context must be reset before further use.
    wxString Finish();

private:
    evp_md_ctx_st* ctx;
};

// Digest of a whole file read in blocks of blockSize bytes; empty text when it cannot be read.
// onBlock, when given, hears the count of bytes read after each block; false abandons the read
// (empty text).
wxString Md5OfFile(const wxString& path, size_t blockSize = 1048576,
                   const std::function<bool(int64_t)>& onBlock = nullptr);
