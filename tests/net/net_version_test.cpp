/*
 * Checks that version texts parse to revision numbers and that revisions turn back into text.
 */
#include "net/net_local.h"

#include <gtest/gtest.h>

namespace {

TEST(Version, ParseTable) {
    struct Case {
        const char* text;
        // No suffix is 0, r is 1, f is 2; -1 means refused.
        int32_t revision;
    } cases[] = {
        {"ELDRON V3.01B", 0},  {"ELDRON V3.01Br", 1}, {"ELDRON V3.01Bf", 2}, {"ELDRON V3.01Bx", -1},
        {"ELDRON V3.02B", -1}, {"ELDRON V3.01", -1},  {"VELDRON 3.01B", -1}, {"", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(versionParse(c.text), c.revision) << c.text;
    EXPECT_FALSE(versionHasProductTag("3.01B"));
}

TEST(Version, TextOfARevision) {
    char out[20];
    // Asserted, because out holds nothing readable unless the call succeeds.
    ASSERT_TRUE(versionText(1, out));
    EXPECT_STREQ(out, "ELDRON V3.01Br");
    ASSERT_TRUE(versionText(0, out));
    EXPECT_EQ(versionParse(out), 0);
    // -1, versionParse's own refusal value, has no text.
    EXPECT_FALSE(versionText(-1, out));
    EXPECT_FALSE(versionText(16, out));
}

} // namespace
