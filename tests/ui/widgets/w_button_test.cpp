// Buttons: the shared state machine by event, hot keys, the kinds' looks and sizes.
#include "tests/ui/widgets/w_harness.h"

namespace wt {
namespace {

class Buttons : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // At 20 by 10 pixels a button at (100, 100) reaches to (120, 110): the tests press at
        // (105, 105) on it and use (300, 250) as a point off it.
        for (const char* p : {"bn.pcx", "bh.pcx", "bs.pcx", "bg.pcx"}) Picture(p, 20, 10);
    }
    // Builds a record with the four pictures in text slots 17 apart: normal, highlighted, selected
    // and grayed. The behaviour is 0 for push, 1 for radio and 2 for toggle.
    Rec Bitmap(const std::string& name, int32_t behaviour, int32_t x = 100, int32_t y = 100) {
        return Rec(name, WT_BITMAP_BUTTON, x, y)
            .Text(LR_TEXT0, "bn.pcx")
            .Text(LR_TEXT0 + 17, "bh.pcx")
            .Text(LR_TEXT0 + 34, "bs.pcx")
            .Text(LR_TEXT0 + 51, "bg.pcx")
            .I32(LR_VALUE338, behaviour);
    }
};

enum Step { PRESS, RELEASE, RELEASE_OUT, OUT, IN, RIGHT, ENTER };

struct Case {
    const char* what;
    int32_t behaviour;
    std::vector<Step> steps;
    // The actions in the exact order expected; one too many fails the case just as a missing one
    // does.
    std::vector<std::string> fired;
};

TEST_F(Buttons, EveryBehaviourFiresItsExactSequence) {
    // A push button acts on release over itself, between pressed and released, and dragging off
    // drops the act. A radio button stays down, so its second click fires nothing. A toggle acts
    // on both clicks, and its second one releases it first. Enter makes a push button act without
    // pressing it.
    const std::vector<Case> cases = {
        {"push click", 0, {PRESS, RELEASE}, {"b set 0", "b pressed 0", "b act 0", "b released 0"}},
        {"push dragged off",
         0,
         {PRESS, OUT, RELEASE_OUT},
         {"b set 0", "b pressed 0", "b released 0"}},
        {"push dragged back on",
         0,
         {PRESS, OUT, IN, RELEASE},
         {"b set 0", "b pressed 0", "b act 0", "b released 0"}},
        {"radio checks once",
         1,
         {PRESS, RELEASE, PRESS, RELEASE},
         {"b set 0", "b pressed 0", "b act 0"}},
        {"toggle flips",
         2,
         {PRESS, RELEASE, PRESS, RELEASE},
         {"b set 0", "b pressed 0", "b act 0", "b released 0", "b act 0"}},
        {"right press", 0, {RIGHT}, {"b right 1"}},
        {"push Enter", 0, {ENTER, ENTER}, {"b act 0", "b act 0"}},
        {"radio Enter", 1, {ENTER, ENTER}, {"b set 0", "b pressed 0", "b act 0"}},
        {"toggle Enter",
         2,
         {ENTER, ENTER},
         {"b set 0", "b pressed 0", "b act 0", "b released 0", "b act 0"}},
    };
    for (const Case& c : cases) {
        // A new screen for each case, since radio and toggle buttons keep their state. The hot key
        // 13 lets the button answer Enter.
        Screen s({Bitmap("b", c.behaviour).I32(LR_VALUE326, 13)});
        ASSERT_NE(s.W("b"), nullptr) << c.what;
        // Drops what building the screen may have fired, so the comparison holds just the steps'
        // actions.
        ClearActions();
        for (Step st : c.steps) {
            switch (st) {
            case PRESS: Mouse(105, 105, UI_MOUSE_LEFT_DOWN); break;
            case RELEASE: Mouse(105, 105, UI_MOUSE_LEFT_UP); break;
            case RELEASE_OUT: Mouse(300, 250, UI_MOUSE_LEFT_UP); break;
            case OUT: Mouse(300, 250, UI_MOUSE_MOVE); break;
            case IN: Mouse(106, 105, UI_MOUSE_MOVE); break;
            case RIGHT: Mouse(105, 105, UI_MOUSE_RIGHT_DOWN, UI_BUTTON_RIGHT); break;
            case ENTER: Key(OS_VK_RETURN); break;
            }
        }
        EXPECT_EQ(actions(), c.fired) << c.what;
    }
}

TEST_F(Buttons, HotKeysFromTheRecord) {
    struct HotCase {
        int32_t value, key;
        bool fires;
    };
    // Values match key codes without folding case: 65 answers the A key but 97, a small a, does
    // not. Tab (9) and 20 are refused even when their own key comes, and 0 means no hot key.
    const HotCase cases[] = {
        {9, OS_VK_TAB, false},    {20, 20, false},        {13, OS_VK_RETURN, true},
        {27, OS_VK_ESCAPE, true}, {65, 'A', true},        {97, 'A', false},
        {'P', 'P', true},         {'P', OS_VK_F1, false}, {OS_VK_F1, OS_VK_F1, true},
        {OS_VK_F1, 'P', false},   {0, 0, false},
    };
    for (const HotCase& c : cases) {
        Screen s({Bitmap("b", 0).I32(LR_VALUE326, c.value)});
        s.d->SetFocus(nullptr); // a focused button takes Enter whatever its hot key
        ClearActions();
        Key(c.key);
        // The empty test must come first, as there is no first action to read when the key did
        // nothing.
        const bool fired = !actions().empty() && actions()[0] == "b act 0";
        EXPECT_EQ(fired, c.fires) << "hot key " << c.value << ", key " << c.key;
    }
}

TEST_F(Buttons, SetPressedAndReleaseFireOnlyOnChange) {
    Screen s({Bitmap("b", 1)});
    Button* b = s.As<Button>("b");
    ClearActions();
    EXPECT_EQ(b->SetPressed(), 1);
    EXPECT_EQ(b->SetPressed(), 0);
    b->Release();
    b->Release();
    EXPECT_EQ(b->Press(), 1);
    // The repeated SetPressed and Release leave no trace. Press fires the same "set" as SetPressed
    // and then "pressed", which SetPressed alone does not.
    EXPECT_EQ(actions(),
              (std::vector<std::string>{"b set 0", "b released 0", "b set 0", "b pressed 0"}));
}

TEST_F(Buttons, BitmapLooksFallBackToNormal) {
    Screen s({Rec("b", WT_BITMAP_BUTTON, 100, 100)
                  .Text(LR_TEXT0, "bn.pcx")
                  .Text(LR_TEXT0 + 34, "bs.pcx")});
    BitmapButton* b = s.As<BitmapButton>("b");
    ASSERT_TRUE(b && b->sprite);
    // Reads the sprite afresh at each call, because a change of state changes the bitmap it shows.
    auto shown = [&] { return static_cast<BitmapSprite*>(b->sprite)->bitmap; };
    Mouse(105, 105, UI_MOUSE_MOVE); // the pointer enters: highlighted
    EXPECT_EQ(b->state & BUTTON_HIGHLIGHT, BUTTON_HIGHLIGHT);
    EXPECT_EQ(shown(), b->normal) << "no highlighted picture: the normal one";
    b->SetPressed();
    EXPECT_EQ(shown(), b->selected);
    // The button is still pressed here, but being disabled goes first, so the selected picture
    // gives way.
    b->Disable();
    EXPECT_EQ(shown(), b->normal) << "no grayed picture: the normal one";
}

TEST_F(Buttons, AMissingPictureLeavesAButtonWithoutSprite) {
    // A slot that names a file which cannot be found differs from an empty slot: there is no
    // falling back to the normal picture, and the button gets no sprite at all.
    Screen s({Rec("b", WT_BITMAP_BUTTON, 10, 10)
                  .Text(LR_TEXT0, "bn.pcx")
                  .Text(LR_TEXT0 + 17, "nope.pcx")});
    Button* b = s.As<Button>("b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->sprite, nullptr);
    ClearActions();
    UiEvent e = uiMakeKeyEvent(OS_VK_RETURN, 0);
    // Set by hand because the event goes straight to the button, past the dialog that would give
    // it the focus.
    b->hasFocus = 1;
    EXPECT_EQ(b->HandleEvent(&e), UI_HANDLED) << "it still handles what reaches it";
}

TEST_F(Buttons, ExpandableButtonsAreTheirCaptionPlusFifteenWide) {
    for (const char* p : {"xn16.pcx", "xh16.pcx", "xs16.pcx", "xg16.pcx"}) Picture(p, 7, 12);
    // 10 characters of advance 10: a 100-pixel caption.
    char caption[] = "0123456789";
    // The record holds just the stems: "xn" finds "xn16.pcx". Behaviour 2 makes it a toggle, so it
    // is still pressed when its width is read after the click.
    Screen s({Rec("x", WT_EXPANDABLE_BUTTON, 50, 50)
                  .Font("F10")
                  .Text(LR_TEXT224, caption)
                  .Text(LR_TEXT0 + 68, "xn")
                  .Text(LR_TEXT0 + 85, "xh")
                  .Text(LR_TEXT0 + 102, "xs")
                  .Text(LR_TEXT0 + 119, "xg")
                  .I32(LR_VALUE338, 2)});
    ExpandableButton* x = s.As<ExpandableButton>("x");
    ASSERT_TRUE(x && x->sprite);
    auto width = [&] { return x->sprite->GetRect().Width(); };
    // 100 pixels of caption plus 15. The same width must come back highlighted, pressed and
    // disabled, or the button would jump as its look changes.
    EXPECT_EQ(width(), 115);
    Mouse(60, 55, UI_MOUSE_MOVE);
    EXPECT_EQ(width(), 115);
    Click(60, 55);
    EXPECT_TRUE(x->IsPressed());
    EXPECT_EQ(width(), 115);
    EXPECT_EQ(x->Expandable()->dx, 2) << "a pressed caption moves right and down";
    x->Disable();
    EXPECT_EQ(width(), 115);
    // The caption is the button's own copy.
    char text[] = "Go";
    x->SetText(text);
    // Changes the caller's array after the call; a button that kept the pointer would now show
    // "Xo".
    text[0] = 'X';
    EXPECT_STREQ(x->Expandable()->caption, "Go");
}

TEST_F(Buttons, RightJustifiedMixedButtonsGrowLeftOfTheirPicture) {
    Picture("mn.pcx", 20, 10);
    // A caption of 10 characters (30 pixels) with the caption offset 4.
    Screen s({Rec("m", WT_MIXED_BUTTON, 200, 100)
                  .Font("F3")
                  .Text(LR_TEXT224, "abcdefghij")
                  .Text(LR_TEXT0 + 68, "mn.pcx")
                  .I32(LR_VALUE326, 4)
                  .I32(LR_JUSTIFY, JUSTIFY_RIGHT)});
    MixedButton* m = s.As<MixedButton>("m");
    ASSERT_TRUE(m && m->sprite);
    const Rect& r = m->sprite->GetRect();
    // Caption 30, offset 4 and picture 20 make 54. The picture stays at 200 to 220, so the button
    // starts at 220 - 54 = 166.
    EXPECT_EQ(r.Width(), 54);
    EXPECT_EQ(r.x0, 166);
    EXPECT_EQ(r.x1, 220) << "it ends where the picture ends";
    m->SetValue(1);
    int32_t v = -1;
    EXPECT_EQ(m->GetValue(&v), BUTTON_PRESSED);
    EXPECT_TRUE(actions().empty()) << "set value fires nothing";
}

TEST_F(Buttons, TextButtonsShiftOnlyWhenPressedHighlightedAndEnabled) {
    Screen s({Rec("t", WT_TEXT_BUTTON, 20, 20)
                  .Font("F3")
                  .Text(LR_TEXT224, "Go")
                  .Text(LR_TEXT0, "Normal")
                  .Text(LR_TEXT0 + 34, "Red")
                  .I32(LR_VALUE338, 2)});
    TextButton* t = s.As<TextButton>("t");
    ASSERT_TRUE(t && t->sprite);
    // The move comes before the press to make the button highlighted; pressed alone would not
    // shift the caption.
    Mouse(21, 21, UI_MOUSE_MOVE);
    Mouse(21, 21, UI_MOUSE_LEFT_DOWN);
    EXPECT_TRUE(t->Text()->shifted);
    EXPECT_STREQ(t->Text()->colour, "Red");
    t->Disable();
    // It is still pressed, so losing the shift here comes from being disabled.
    EXPECT_FALSE(t->Text()->shifted);
}

} // namespace
} // namespace wt
