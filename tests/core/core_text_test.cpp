// Random numbers, the integer parser, the line reader and the string containers.
#include "core/core_text.h"

#include "platform/vexcore/vexcore_fixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

TEST(Random, SequenceFromSeed) {
    randomSeed(0); // taken as 1
    EXPECT_EQ(randomNext(), 1664525u);
    EXPECT_EQ(randomNext(), 389569705u);
    randomSeed(12345);
    EXPECT_EQ(randomNext(), 12345u * 1664525u);
    EXPECT_EQ(randomNext(), 12345u * 1664525u * 1664525u);
}

TEST(Random, EvenSeedsDoNotDegenerate) {
    // Without the odd seed, 0x80000000 returns itself for ever and 2^k keeps k zero bits.
    for (uint32_t seed : {0x80000000u, 0x10000u, 2u}) {
        randomSeed(seed);
        std::set<uint32_t> seen;
        for (int i = 0; i < 1000; ++i) {
            uint32_t v = randomNext();
            ASSERT_EQ(v & 1, 1u);
            seen.insert(v);
        }
        EXPECT_EQ(seen.size(), 1000u) << seed;
    }
    // Neighbouring seeds give different runs, an odd one (a saved state) its own.
    for (uint32_t seed : {2u, 26u, 0x80000000u}) {
        randomSeed(seed);
        const uint32_t even = randomNext();
        randomSeed(seed + 1);
        EXPECT_EQ(randomNext(), (seed + 1) * 1664525u);
        EXPECT_NE(even, (seed + 1) * 1664525u) << seed;
    }
}

TEST(ParseInts, Quirks) {
    struct Case {
        const char* text;
        int count;
        int result;
        std::vector<int32_t> values;
    };
    const Case cases[] = {
        {"12 -7 x9", 3, 3, {12, -7, 9}},
        {"5-3", 1, 1, {-53}},     // a '-' anywhere negates
        {"1\t2 3", 3, 2, {1, 3}}, // only a blank moves on
        {"", 3, 0, {}},
        {"4   5", 3, 2, {4, 5}},                   // runs of blanks
        {"7 8 9", 2, 2, {7, 8}},                   // at most count values
        {"abc 6", 2, 2, {0, 6}},                   // a token without digits is 0
        {"\t\r\n 3 4", 2, 2, {3, 4}},              // leading white space of any kind
        {"9 ", 3, 1, {9}},                         // the text ends after the blanks
        {"4294967297 -4294967297", 2, 2, {1, -1}}, // low 32 bits
    };
    for (const Case& c : cases) {
        int32_t v[3] = {111, 111, 111};
        EXPECT_EQ(parseInts(c.text, c.count, &v[0], &v[1], &v[2]), c.result) << c.text;
        for (size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(v[i], c.values[i]) << c.text;
        for (size_t i = c.values.size(); i < 3; ++i) EXPECT_EQ(v[i], 111) << c.text;
    }
}

using TextFiles = HomeFolder;

TEST_F(TextFiles, LineReader) {
    std::string longLine(255, 'x');
    put("lines.txt", "first\r\n\nsecond\n" + longLine + "\n" + std::string(300, 'y') + "\nlast");
    ASSERT_TRUE(libfileChDir(homedir));
    file_tag* f = nullptr;
    ASSERT_TRUE(libfileOpenRead(&f, "lines.txt"));
    struct Step {
        int count;
        std::string text;
        bool atEnd;
    };
    const Step steps[] = {
        {6, "first", false}, // the carriage return counts but is cut
        {0, "", false},      // an empty line is not the end
        {6, "second", false},
        {255, longLine, false},
        {0, "", false}, // the line feed after exactly 255 characters
        {255, std::string(255, 'y'), false},
        {45, std::string(45, 'y'), false}, // the rest of a longer line
        {4, "last", false},                // no line feed at the end
        {0, "", true},
        {0, "", true},
    };
    for (const Step& s : steps) {
        bool atEnd = !s.atEnd;
        EXPECT_EQ(readTextLine(f, &atEnd), s.count);
        EXPECT_EQ(readTextLineBuffer(), s.text);
        EXPECT_EQ(atEnd, s.atEnd);
    }
    libfileClose(f);
    bool atEnd = false;
    EXPECT_EQ(readTextLine(nullptr, &atEnd), 0);
    EXPECT_TRUE(atEnd);
}

namespace {

std::vector<std::string> items(const StringList& list) {
    std::vector<std::string> out;
    for (const StringListItem* i = list.first; i; i = i->next) out.push_back(stringlistItemText(i));
    return out;
}

} // namespace

TEST(StringListOrder, ByteOrderAndInsertionOrderForEqualTexts) {
    StringList list;
    stringlistInit(&list);
    EXPECT_EQ(stringlistAddItem(&list, "beta"), 1);
    EXPECT_EQ(stringlistAddItem(&list, "ALPHA"), 2);
    EXPECT_EQ(stringlistFind(&list, "beta"), 1); // upper case sorts before lower case
    EXPECT_EQ(stringlistFind(&list, "Beta"), -1);
    EXPECT_EQ(stringlistFind(&list, "ALPHA"), 0);
    EXPECT_EQ(stringlistFind(&list, "zz"), -1);

    stringlistAddItem(&list, "\xE9t\xE9"); // bytes above 127 sort last
    stringlistAddItem(&list, "");
    stringlistAddItem(&list, "beta");
    EXPECT_EQ(list.count, 5);
    EXPECT_EQ(items(list), (std::vector<std::string>{"", "ALPHA", "beta", "beta", "\xE9t\xE9"}));
    // The second "beta" went after the first: it was added later.
    EXPECT_LT(list.first->next->next, list.first->next->next->next);

    // Many items span several blocks and stay in order.
    std::vector<std::string> want = items(list);
    for (int i = 0; i < 200; ++i) {
        std::string t = "item" + std::to_string((i * 37) % 200);
        stringlistAddItem(&list, t.c_str());
        want.push_back(t);
    }
    std::stable_sort(want.begin(), want.end());
    EXPECT_EQ(items(list), want);
    EXPECT_EQ(stringlistFind(&list, "item199"),
              (int)(std::find(want.begin(), want.end(), "item199") - want.begin()));

    EXPECT_EQ(stringlistAddItem(&list, std::string(300, 'q').c_str()), 0); // too long for a block
    stringlistFree(&list);
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.blocks, nullptr);
}

TEST_F(TextFiles, StringListFromFilesCutsAtTheFirstDot) {
    for (const char* n : {"zeta.rpl", "Alpha.RPL", "beta.v2.rpl", "other.txt"}) put(n, "");
    ASSERT_TRUE(libfileChDir(homedir));
    StringList list;
    EXPECT_EQ(stringlistFromFiles(&list, "*.rpl"), 3);
    EXPECT_EQ(items(list), (std::vector<std::string>{"Alpha", "beta", "zeta"}));
    stringlistFree(&list);
    EXPECT_EQ(stringlistFromFiles(&list, "*.none"), 0);
    EXPECT_EQ(list.first, nullptr);
}

TEST(MemListPool, TextsBackToBackNewestBlockFirst) {
    MemList pool;
    nodeListInit(&pool);
    // 25 texts of 10 bytes fill one 250-byte block exactly.
    std::vector<char*> copies;
    for (int i = 0; i < 25; ++i) copies.push_back(memlistAlloc("123456789", &pool));
    for (int i = 1; i < 25; ++i) EXPECT_EQ(copies[i], copies[i - 1] + 10);
    ASSERT_NE(pool.first, nullptr);
    EXPECT_EQ(pool.first->next, nullptr);
    MemBlock* full = pool.first;
    char* next = memlistAlloc("x", &pool);
    EXPECT_NE(pool.first, full);
    EXPECT_EQ(pool.first->next, full);
    EXPECT_EQ(next, pool.first->data);
    EXPECT_STREQ(copies[24], "123456789");

    EXPECT_NE(memlistAlloc(std::string(249, 'a').c_str(), &pool), nullptr);
    EXPECT_EQ(memlistAlloc(std::string(250, 'a').c_str(), &pool), nullptr);
    nodeListFree(&pool);
    EXPECT_EQ(pool.first, nullptr);
}
