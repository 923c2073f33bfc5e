// The player physics' static tables as one block: the curves and the bump table in their
// order and byte order, and a buffer too small for the block left untouched.
#include "sim/race/race.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

int32_t at16(const std::vector<uint8_t>& b, int32_t offset) {
    return b[offset] | b[offset + 1] << 8;
}

TEST(PhysicsTables, OneLittleEndianBlockInTheirOrder) {
    std::vector<uint8_t> block(PLAYER_PHYSICS_TABLE_BYTES + 4, 0xAA);
    ASSERT_EQ(playerPhysicsTables(block.data(), int32_t(block.size())), PLAYER_PHYSICS_TABLE_BYTES);
    struct Entry {
        int32_t offset;
        int32_t value;
    };
    const Entry entries[] = {
        {0, 0}, // the normal curve
        {2, 16196},
        {18, 65414},      // its peak
        {130, 48758},     // its last entry
        {132 + 2, 12000}, // the arcade rear curve
        {132 + 20, 48000},
        {132 + 130, 35000},
        {264 + 20, 48000}, // the arcade front curve
        {264 + 130, 30000},
        {396, 60}, // the bump table
        {396 + 6, uint16_t(-10)},
        {396 + 200, uint16_t(-850)},
        {396 + 400, 877},
    };
    for (const Entry& e : entries) EXPECT_EQ(at16(block, e.offset), e.value) << e.offset;
    EXPECT_EQ(block[PLAYER_PHYSICS_TABLE_BYTES], 0xAA);
}

TEST(PhysicsTables, ASmallBufferGetsNothing) {
    std::vector<uint8_t> block(PLAYER_PHYSICS_TABLE_BYTES - 1, 0xAA);
    EXPECT_EQ(playerPhysicsTables(block.data(), int32_t(block.size())), 0);
    EXPECT_EQ(playerPhysicsTables(nullptr, PLAYER_PHYSICS_TABLE_BYTES), 0);
    for (uint8_t b : block) ASSERT_EQ(b, 0xAA);
}

} // namespace
