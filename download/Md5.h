#pragma once
// Running MD5 over OpenSSL's EVP digest interface.
#include <wx/string.h>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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

// Feeds a running Md5 on a thread of its own, so that whoever produces the bytes (a transfer
// receiving and writing them) does not wait for the digest. The bytes are copied into a fixed
// ring of blocks and reach the digest in the order given; when every block waits to be hashed,
// the producer waits for one to be free, so at most blockCount x blockSize bytes are held.
// The thread and the blocks exist only between the first Update and Finish: an idle feeder costs
// nothing. One producer thread calls Update and Finish; the digest must not be used meanwhile.
class Md5Feeder
{
public:
    static const size_t DefaultBlockSize;
    static const size_t DefaultBlockCount;

    explicit Md5Feeder(Md5& target, size_t blockSize = DefaultBlockSize, size_t blockCount = DefaultBlockCount);
    ~Md5Feeder();
    Md5Feeder(const Md5Feeder&) = delete;
    Md5Feeder& operator=(const Md5Feeder&) = delete;

    void Update(const void* data, size_t length);
    // Waits until every byte given so far is in the digest, then ends the thread and frees the
    // blocks. False when the digest refused a block since the previous Finish.
    bool Finish();

private:
    bool Start();
    void Hash();      // the hashing thread
    void Hand();      // passes the block being filled to the hashing thread (producer)

    Md5& md5;
    const size_t blockSize;
    const size_t blockCount;
    std::unique_ptr<char[]> blocks;     // blockCount blocks of blockSize bytes, one after the other
    std::vector<size_t> used;           // bytes in each block
    size_t filling = 0;                 // bytes in the block the producer fills (producer only)
    std::mutex lock;
    std::condition_variable handed;     // a block waits, or the end was asked for
    std::condition_variable freed;      // a block was hashed
    size_t first = 0;                   // oldest block waiting to be hashed (under lock)
    size_t waiting = 0;                 // blocks handed and not yet hashed (under lock)
    bool ending = false;                // under lock
    bool failed = false;                // under lock
    std::thread hasher;
};

// Digest of a whole file read in blocks of blockSize bytes; empty text when it cannot be read.
// onBlock, when given, hears the count of bytes read after each block; false abandons the read
// (empty text).
wxString Md5OfFile(const wxString& path, size_t blockSize = 1048576,
                   const std::function<bool(int64_t)>& onBlock = nullptr);
