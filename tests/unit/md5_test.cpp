// The hashing thread gives the digest of exactly the bytes handed to it, in order, whatever the
// pieces look like against its blocks, and can be used again after it finished.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "download/Md5.h"

namespace {
std::string Bytes(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    return s;
}

wxString Direct(const std::string& s)
{
    Md5 md5;
    md5.Update(s.data(), s.size());
    return md5.Finish();
}
} // namespace

TEST(Md5Feeder, DigestEqualsTheDirectOneForPiecesOfAnySize)
{
    struct Case
    {
        size_t blockSize, blockCount;
        std::vector<size_t> pieces;
    };
    // Small blocks and few of them, so the pieces cross block ends and the ring wraps many times
    // with the producer waiting for free blocks.
    const std::vector<Case> cases = {
        {7, 2, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {7, 3, {7, 7, 14, 21, 0, 7}},
        {7, 3, {3, 100, 5, 6, 1000, 2}},
        {4096, 2, {100000, 1, 4095, 4097, 65536}},
        {Md5Feeder::DefaultBlockSize, Md5Feeder::DefaultBlockCount, {102400, 102400, 102400, 5, 3000000}},
    };
    for (const Case& c : cases) {
        size_t total = 0;
        for (size_t n : c.pieces)
            total += n;
        const std::string data = Bytes(total);
        SCOPED_TRACE(testing::Message() << "block " << c.blockSize << " x " << c.blockCount << ", " << total << " bytes");

        Md5 md5;
        Md5Feeder feed(md5, c.blockSize, c.blockCount);
        // Twice: the second round starts a new thread after the first one ended.
        for (int round = 0; round < 2; ++round) {
            size_t at = 0;
            for (size_t n : c.pieces) {
                feed.Update(data.data() + at, n);
                at += n;
            }
            EXPECT_TRUE(feed.Finish());
            EXPECT_TRUE(feed.Finish()); // nothing left: returns at once
            EXPECT_EQ(md5.Finish(), Direct(data));
            md5.Reset();
        }
    }
}

TEST(Md5Feeder, FinishWithoutDataLeavesTheDigestAlone)
{
    Md5 md5;
    Md5Feeder feed(md5);
    EXPECT_TRUE(feed.Finish());
    EXPECT_EQ(md5.Finish(), Direct(""));
}
