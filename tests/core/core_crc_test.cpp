// CRC-32 without inversions: the caller's running value goes in and comes out unchanged.
#include "core/core_math.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#ifdef HAVE_ZLIB
#include <zlib.h>
#endif

// The bare routine neither inverts its start value nor its result, so the published check value
// for these nine digits appears only when the caller does both.
TEST(Crc32, CheckValues) {
    const char* text = "123456789";
    EXPECT_EQ(crc32Update(text, 9, 0), 0x2DFD2D88u);
    EXPECT_EQ(~crc32Update(text, 9, 0xFFFFFFFFu), 0xCBF43926u); // with the usual inversions
    EXPECT_EQ(crc32Update(text, 0, 0x12345678u), 0x12345678u);
}

TEST(Crc32, RunningValueCarriesAcrossPieces) {
    std::mt19937 gen(7);
    std::vector<uint8_t> data(4096);
    for (uint8_t& b : data) b = (uint8_t)gen();
    // Cuts at 0 and 4096 leave one piece empty, which must pass the running value through
    // untouched.
    for (uint32_t cut : {0u, 1u, 777u, 4095u, 4096u}) {
        uint32_t whole = crc32Update(data.data(), 4096, 0xFFFFFFFFu);
        uint32_t part = crc32Update(data.data(), cut, 0xFFFFFFFFu);
        EXPECT_EQ(crc32Update(data.data() + cut, 4096 - cut, part), whole) << cut;
#ifdef HAVE_ZLIB
        // zlib inverts on entry and exit, so its start of 0 is 0xFFFFFFFF here and its result is
        // the complement of ours.
        EXPECT_EQ(~whole, (uint32_t)crc32(0, data.data(), 4096));
        EXPECT_EQ(~part, (uint32_t)crc32(0, data.data(), cut)) << cut;
#endif
    }
}
