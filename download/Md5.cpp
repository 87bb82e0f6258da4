#include "download/Md5.h"

#include <openssl/evp.h>
#include <wx/filefn.h>
#include <wx/wxcrtvararg.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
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

// 2 MiB held at most. Blocks of 256 KiB stay in the processor's cache between the copy and the
// digest; on two cores, larger or more blocks were not faster.
const size_t Md5Feeder::DefaultBlockSize = 262144;
const size_t Md5Feeder::DefaultBlockCount = 8;

Md5Feeder::Md5Feeder(Md5& target, size_t blockSize, size_t blockCount)
    : md5(target), blockSize(blockSize), blockCount(blockCount)
{
}

Md5Feeder::~Md5Feeder() { Finish(); }

// Producer thread.
void Md5Feeder::Update(const void* data, size_t length)
{
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        if (!hasher.joinable() && !Start()) {
            // No memory or no thread to spare: hash on this thread, as slowly as that is.
            failed = !md5.Update(bytes, length) || failed;
            return;
        }
        // The block after the last one handed over is filled next; it is free once fewer than all
        // blocks wait. Hashing moves first and waiting together, so their sum stays put.
        size_t next;
        {
            std::unique_lock<std::mutex> guard(lock);
            if (filling == 0)
                freed.wait(guard, [this]() { return waiting < blockCount; });
            next = (first + waiting) % blockCount;
        }
        const size_t part = std::min(length, blockSize - filling);
        memcpy(blocks.get() + next * blockSize + filling, bytes, part);
        filling += part;
        bytes += part;
        length -= part;
        if (filling == blockSize)
            Hand();
    }
}

// Producer thread: allocates the blocks and starts the hashing thread; false when it cannot.
bool Md5Feeder::Start()
{
    blocks.reset(new (std::nothrow) char[blockSize * blockCount]);
    if (!blocks)
        return false;
    first = waiting = filling = 0;
    ending = false;
    try {
        used.assign(blockCount, 0);
        hasher = std::thread(&Md5Feeder::Hash, this);
    } catch (const std::exception&) {
        blocks.reset();
        return false;
    }
    return true;
}

// Producer thread.
void Md5Feeder::Hand()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        used[(first + waiting) % blockCount] = filling;
        ++waiting;
    }
    filling = 0;
    handed.notify_one();
}

// The hashing thread: digests the waiting blocks oldest first until asked to end with none left.
void Md5Feeder::Hash()
{
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        handed.wait(guard, [this]() { return waiting > 0 || ending; });
        if (waiting == 0)
            return;
        const char* block = blocks.get() + first * blockSize;
        const size_t size = used[first];
        guard.unlock();
        const bool ok = md5.Update(block, size);
        guard.lock();
        failed = failed || !ok;
        first = (first + 1) % blockCount;
        --waiting;
        freed.notify_one();
    }
}

// Producer thread.
bool Md5Feeder::Finish()
{
    if (!hasher.joinable()) {
        const bool ok = !failed;
        failed = false;
        return ok;
    }
    if (filling > 0)
        Hand();
    {
        std::lock_guard<std::mutex> guard(lock);
        ending = true;
    }
    handed.notify_one();
    hasher.join();
    blocks.reset();
    used.clear();
    const bool ok = !failed;
    failed = false;
    return ok;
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
        if (onBlock && !onBlock(got)) {
            fclose(f);
            return wxString();
        }
    }
    fclose(f);
    return md5.Finish();
}
