// The message text table: every entry present, the texts with awkward blanks and escapes,
// and every format directive well formed and matching what its callers pass.
#include "core/core_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The argument kinds a printf format takes, one letter each: d (int), c (char), s (text),
// f (double); "?" when a directive is malformed.
std::string formatKinds(const char* f) {
    std::string kinds;
    for (const char* p = f; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        while (*p && strchr("-+ #0", *p)) ++p;
        if (*p == '*') {
            kinds += 'd';
            ++p;
        }
        while (*p >= '0' && *p <= '9') ++p;
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9') ++p;
        }
        while (*p && strchr("hl", *p)) ++p;
        if (!*p) return "?";
        if (strchr("diouxX", *p))
            kinds += 'd';
        else if (*p == 'c')
            kinds += 'c';
        else if (*p == 's')
            kinds += 's';
        else if (strchr("feEgG", *p))
            kinds += 'f';
        else
            return "?";
    }
    return kinds;
}

} // namespace

TEST(MsgText, EveryEntryPresentAndWellFormed) {
    for (int n = 0; n < MSG_TEXT_COUNT; ++n) {
        ASSERT_NE(msgText(n), nullptr) << n;
        EXPECT_NE(formatKinds(msgText(n)), "?") << n << ": " << msgText(n);
    }
    // Outside the table: an empty text, harmless as a format too.
    EXPECT_STREQ(msgText(-1), "");
    EXPECT_STREQ(msgText(MSG_TEXT_COUNT), "");
}

TEST(MsgText, BlanksAndEscapesAreKept) {
    EXPECT_STREQ(msgText(756), "Qual  ");
    EXPECT_STREQ(msgText(0), "You finished XXth in a field of XX!  ");
    EXPECT_EQ(msgText(359)[0], ' ');
    EXPECT_EQ(msgText(360)[0], ' ');
    for (int k = 0; k <= 20; ++k) EXPECT_EQ(msgText(145 + k), std::to_string(k));
    for (int k = 3; k <= 9; ++k) EXPECT_EQ(msgText(163 + k), std::to_string(10 * k));
    EXPECT_STREQ(msgText(509), "\t\t\t\tLF\tLR\tRR\tRF\r\n\r\n");
    EXPECT_STREQ(msgText(689),
                 "File \"%s\" is an illegal filename, please choose a different name.");
    EXPECT_STREQ(msgText(750), "Save Season Race on exit?\nPress Cancel to resume race");
    EXPECT_STREQ(msgText(28), "1st");
    EXPECT_STREQ(msgText(31), "%dth");
}

TEST(MsgText, OwnTextsForTheProductSpecificEntries) {
    std::string heading = msgText(507);
    ASSERT_GT(heading.size(), 2u);
    EXPECT_EQ(heading[0], '\t');
    EXPECT_EQ(heading.substr(heading.size() - 16), " Setup Sheet\r\n\r\n");
    EXPECT_EQ(formatKinds(msgText(453)), "s"); // the folder
    for (int n : {447, 473, 479, 583}) {
        EXPECT_GT(strlen(msgText(n)), 0u) << n;
        EXPECT_EQ(formatKinds(msgText(n)), "") << n;
    }
}

TEST(MsgText, FormatsMatchTheirCallersArguments) {
    struct Use {
        int number;
        const char* kinds;
    };
    // What each caller passes, in order.
    const Use uses[] = {
        {31, "d"},         {32, "sd"}, {40, "dd"}, {44, "d"},     {50, "sd"},      {51, "sd"},
        {52, "dd"},        {53, "dd"}, {54, "d"},  {369, "dd"},   {370, "sdcsd"},  {384, "d"},
        {404, "d"},        {489, "s"}, {508, "s"}, {510, "dddd"}, {511, "cddcdd"}, {512, "dddd"},
        {514, "dddddddd"}, {515, "d"}, {516, "d"}, {518, "ddd"},  {519, "ddd"},    {520, "ddd"},
        {522, "ss"},       {523, "d"}, {541, "s"}, {543, "dd"},   {544, "d"},      {547, "cd"},
        {552, "d"},        {559, "s"}, {563, "s"}, {586, "d"},    {589, "dd"},     {610, "d"},
        {611, "s"},        {617, "d"}, {618, "d"}, {619, "d"},    {620, "d"},      {625, "s"},
        {641, "d"},        {655, "s"}, {689, "s"}, {690, "s"},    {691, "s"},      {752, "ss"},
        {753, "ss"},
    };
    for (const Use& u : uses) EXPECT_EQ(formatKinds(msgText(u.number)), u.kinds) << u.number;
}
