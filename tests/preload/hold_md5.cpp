// Preloaded into the program by a test (LD_PRELOAD). Once the process's MD5 digests have taken
// VELMORA_HOLD_MD5_AFTER bytes, the next MD5 update never returns: the thread that hashes stops
// for good, and whatever is written after that waits to be hashed until the process is killed.
// When it stops it writes the number of bytes taken so far to the file VELMORA_HOLD_MD5_MARK.
// Other digests (those of TLS, for instance) pass through untouched.
#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
using UpdateFunction = int (*)(EVP_MD_CTX*, const void*, size_t);

std::atomic<unsigned long long> taken{0};

[[noreturn]] void Hold(unsigned long long bytes)
{
    if (const char* mark = getenv("VELMORA_HOLD_MD5_MARK")) {
        // Written under another name first, so the test never reads half a number.
        const std::string temporary = std::string(mark) + ".part";
        if (FILE* out = fopen(temporary.c_str(), "w")) {
            fprintf(out, "%llu\n", bytes);
            fclose(out);
            rename(temporary.c_str(), mark);
        }
    }
    for (;;)
        pause();
}
} // namespace

extern "C" int EVP_DigestUpdate(EVP_MD_CTX* ctx, const void* data, size_t count)
{
    static const UpdateFunction next = reinterpret_cast<UpdateFunction>(dlsym(RTLD_NEXT, "EVP_DigestUpdate"));
    static const char* after = getenv("VELMORA_HOLD_MD5_AFTER");
    const EVP_MD* md = ctx ? EVP_MD_CTX_get0_md(ctx) : nullptr;
    if (after && md && EVP_MD_get_type(md) == NID_md5) {
        const unsigned long long limit = strtoull(after, nullptr, 10);
        const unsigned long long before = taken.fetch_add(count);
        if (before >= limit)
            Hold(before);
    }
    return next(ctx, data, count);
}
