// The chat ring and the chat box's view.
#include "tests/ui/widgets/w_harness.h"

#include <cstring>

namespace wt {
namespace {

class Chat : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // The message ring outlives a single test, so it is emptied before and after each one; a
        // leftover message would shift every index and count checked below.
        chatBuffer().Clear();
    }
    void TearDown() override {
        chatBuffer().Clear();
        WidgetTest::TearDown();
    }
    // Lines of 6 pixels: visible lines = height / 6.
    Rec Box(const std::string& name, int32_t lines, int32_t fade = 0) {
        // Font F3 has a line height of 6, so a box of 5 lines is 30 pixels high.
        return Rec(name, WT_CHAT, 10, 10, 200, lines * 6).Font("F3").I32(LR_VALUE326, fade);
    }
    static std::string Msg(int i) { return "message " + std::to_string(i); }
};

TEST_F(Chat, TheRingKeepsTheNewestFifty) {
    ChatBuffer& b = chatBuffer();
    // Add returns how many messages the ring now holds. The 51st call still answers 50, because it
    // pushes out message 1 and leaves 2 to 51.
    for (int i = 1; i <= 51; ++i) EXPECT_EQ(b.Add("who", Msg(i).c_str(), 0), i < 50 ? i : 50);
    ChatEntry e;
    ASSERT_TRUE(b.Get(0, &e));
    EXPECT_EQ(std::string(e.text), Msg(2));
    // Index 0 is the oldest message kept and -1 stands for the newest, here the same entry as
    // index 49. Anything else outside 0 to 49 is refused.
    ASSERT_TRUE(b.Get(-1, &e));
    EXPECT_EQ(std::string(e.text), Msg(51));
    ASSERT_TRUE(b.Get(49, &e));
    EXPECT_EQ(std::string(e.text), Msg(51));
    EXPECT_FALSE(b.Get(50, &e));
    EXPECT_FALSE(b.Get(-2, &e));
}

TEST_F(Chat, LinesAreCutAndCleaned) {
    ChatBuffer& b = chatBuffer();
    EXPECT_FALSE(b.Get(0, nullptr)) << "an empty ring has no oldest message";
    // The name has 19 characters and is kept to its first 16; the text of 100 is kept to 80.
    b.Add("a_name_of_twenty_ch", std::string(100, 'x').c_str(), 2);
    b.Add("bob", "two\nlines\r\tand a bell\a", 1);
    ChatEntry e;
    ASSERT_TRUE(b.Get(0, &e));
    EXPECT_STREQ(e.name, "a_name_of_twenty");
    EXPECT_EQ(std::strlen(e.text), 80u);
    // EXPECT_EQ takes its arguments by reference, and a reference must not be bound to a field of
    // a packed struct, hence the copy.
    const int32_t value = e.value; // the entry is packed
    EXPECT_EQ(value, 2);
    ASSERT_TRUE(b.Get(1, &e));
    EXPECT_STREQ(e.text, "twolinesand a bell") << "control characters are dropped";
    EXPECT_FALSE(b.Get(2, &e)) << "past the messages kept";
}

TEST_F(Chat, AFollowingBoxScrollsWithEveryNewLine) {
    Screen s({Box("c", 5)});
    ChatWidget* c = s.As<ChatWidget>("c");
    ASSERT_TRUE(c && c->sprite);
    ASSERT_EQ(c->Chat()->visibleLines, 5);
    for (int i = 0; i < 8; ++i) {
        c->AddMessage("n", Msg(i).c_str(), 0);
        // The view grows with the ring until its five lines are full, then slides: after the
        // eighth message it runs from 3 to 8.
        const int shown = i + 1 < 5 ? i + 1 : 5;
        EXPECT_EQ(c->Chat()->end - c->Chat()->first, shown);
        EXPECT_EQ(c->Chat()->end, i + 1);
    }
    // Scrolled back, the view keeps its lines while new ones arrive.
    c->ScrollBy(-2);
    // The view started at 3, so two lines back puts it at 1 and its end at 6.
    EXPECT_EQ(c->GetPosition(), 1);
    c->AddMessage("n", "later", 0);
    EXPECT_EQ(c->GetPosition(), 1);
    EXPECT_EQ(c->Chat()->end, 6);
    int32_t mn, mx;
    c->GetRange(&mn, &mx);
    // The highest position is the one that shows the last line at the bottom: nine messages less
    // five visible lines.
    EXPECT_EQ(mx, 4);
}

TEST_F(Chat, AFullRingKeepsAScrolledViewOnItsMessages) {
    for (int i = 0; i < 50; ++i) chatBuffer().Add("n", Msg(i).c_str(), 0);
    Screen s({Box("c", 5)});
    ChatWidget* c = s.As<ChatWidget>("c");
    // Position 10 shows Msg(10) on top. The next Add drops Msg(0) from the full ring, every index
    // falls by one, and the view must fall with them to 9.
    c->SetPosition(10);
    c->AddMessage("n", "new", 0);
    EXPECT_EQ(c->GetPosition(), 9) << "the same messages moved one place towards the oldest";
    ChatEntry e;
    chatBuffer().Get(c->GetPosition(), &e);
    EXPECT_EQ(std::string(e.text), Msg(10));
}

TEST_F(Chat, ANewBoxShowsTheNewestLines) {
    for (int i = 0; i < 12; ++i) chatBuffer().Add("n", Msg(i).c_str(), 0);
    Screen s({Box("c", 20), Box("small", 5)});
    ChatWidget* c = s.As<ChatWidget>("c");
    EXPECT_EQ(c->Chat()->first, 0);
    EXPECT_EQ(c->Chat()->end, 12);
    ChatWidget* small = s.As<ChatWidget>("small");
    // Twelve messages less five visible lines; the taller box above has room for all of them and
    // starts at 0.
    EXPECT_EQ(small->Chat()->first, 7);
    EXPECT_EQ(small->Chat()->end, 12);
}

TEST_F(Chat, AFadingBoxScrollsAwayAndHides) {
    Screen s({Box("c", 5, 90)});
    ChatWidget* c = s.As<ChatWidget>("c");
    ChatWidgetSprite* v = c->Chat();
    // With fading on and no messages, the box starts hidden.
    EXPECT_FALSE(v->shown);
    c->AddMessage("n", "one", 0);
    c->RestartFade();
    EXPECT_TRUE(v->shown);
    c->AddMessage("n", "two", 0);
    c->RestartFade();
    EXPECT_EQ(v->end - v->first, 2);
    // The period is the 90 ticks given to Box, counted from the last RestartFade, so tick 89 must
    // change nothing and tick 90 takes the older line.
    Ticks(89);
    EXPECT_EQ(v->end - v->first, 2);
    Ticks(1);
    EXPECT_EQ(v->end - v->first, 1) << "one line scrolled away after a period";
    EXPECT_TRUE(v->shown);
    Ticks(90);
    EXPECT_FALSE(v->shown) << "hidden after the last line's period";
}

TEST_F(Chat, ABoxWithoutItsFontDrawsNothing) {
    Screen s({Rec("c", WT_CHAT, 10, 10, 200, 30).Font("NOFONT")});
    ChatWidget* c = s.As<ChatWidget>("c");
    ASSERT_TRUE(c && c->sprite);
    EXPECT_EQ(c->Chat()->visibleLines, 0);
    c->AddMessage("n", "text", 0);
    // Nothing is asserted after this point: the key and the frame only have to get through with
    // zero visible lines.
    Key(OS_VK_PRIOR);
    Frame();
}

} // namespace
} // namespace wt
