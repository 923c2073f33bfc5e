// The full chat screen on the data kit's layout: its widgets, the player rows and the
// connection icon's rule.
#include "tests/screens/screens_fixture.h"

#include "net/net.h"

#include <cstdio>
#include <cstring>

namespace {

// Opens the full chat window and checks its widgets, its claim on g_pSimWindow and the rows
// fullChatFillPlayers makes. The fill takes a row limit and a test for each slot, so players can
// come and go here without a session.
class FullChat : public ScreensTest {};

TEST_F(FullChat, OpensWithItsWidgets) {
    CSimWindow* s = fullChatWindowGet();
    ASSERT_NE(Open(s), nullptr);
    for (const char* name : {"tblPlayers", "gfxConIcon", "lblChatInput", "chatWidget", "btnexit"})
        EXPECT_NE(Find(s, name), nullptr) << name;
    EXPECT_EQ(Text(s, "lblChatInput"), "");
    EXPECT_EQ(g_pSimWindow, s) << "chat lines go to this screen's box";
    EXPECT_FALSE(Shown(s, "gfxConIcon")) << "outside a session the icon is dark";
    Close(s);
}

TEST_F(FullChat, PlayerRowsAreCutAndShrink) {
    CSimWindow* s = fullChatWindowGet();
    ASSERT_NE(Open(s), nullptr);
    // 44 is above the limit of 32, so the limit decides the row count.
    raceWorldBegin(44);
    Table* table = static_cast<Table*>(Find(s, "tblPlayers"));
    ASSERT_NE(table, nullptr);
    rosterSetDriverName(2, "Bartholomew Featherstonehaugh-Smythe");
    rosterSetShortName(2, "Featherstonehaugh-Smythe");
    fullChatFillPlayers(table, 32, [](int32_t) { return true; });
    EXPECT_EQ(table->Grid()->usedRows, 32) << "at most 32 rows";
    EXPECT_LE(strlen(table->GetCellBuffer(0, 1)), 20u);
    EXPECT_EQ(table->GetCellBuffer(0, 1)[0], '#');
    // Filling the same table again with two slots must drop the other 30 rows, not just overwrite
    // the first two.
    fullChatFillPlayers(table, 32, [](int32_t slot) { return slot == 1 || slot == 5; });
    EXPECT_EQ(table->Grid()->usedRows, 2) << "drivers who left are gone";
    Close(s);
}

} // namespace
