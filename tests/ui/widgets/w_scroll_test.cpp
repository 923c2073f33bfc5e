// Scroll bars, spin buttons and spin controls.
#include "tests/ui/widgets/w_harness.h"

namespace wt {
namespace {

// Checks how scroll bars, spin buttons and spin controls turn mouse positions, held buttons and
// typed numbers into values. A bar keeps a drag value apart from its committed value until the
// mouse button is released. A spin control is a group: it finds its field and buttons by their
// member number, gives the buttons its step, holds typed numbers to its range and step, and writes
// the accepted value back into the field.
class Scrolling : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        Picture("th.pcx", 8, 20);
        Picture("bk.pcx", 8, 16);
        Picture("up.pcx", 10, 8);
        Picture("dn.pcx", 10, 8);
    }
    // A vertical bar whose track is its height less the 20-pixel thumb.
    Rec Bar(const std::string& name, int32_t height, int32_t mn = 0, int32_t mx = 10) {
        return Rec(name, WT_SCROLL_BAR, 20, 20, 8, height)
            .Text(LR_TEXT0, "th.pcx")
            .Text(LR_TEXT0 + 34, "bk.pcx")
            .Text(LR_TEXT0 + 68, "th.pcx")
            .I32(LR_VALUE326, mn)
            .I32(LR_VALUE330, mx);
    }
    Rec Spin(const std::string& name, int32_t x, int32_t step, int32_t direction) {
        return Rec(name, WT_SPIN_BUTTON, x, 200)
            .Text(LR_TEXT0, "up.pcx")
            .Text(LR_TEXT0 + 34, "dn.pcx")
            .I32(LR_VALUE334, step)
            .I32(LR_VALUE338, direction)
            .I32(LR_VALUE330, 100);
    }
};

TEST_F(Scrolling, DragValuesAlongTheTrack) {
    Screen s({Bar("bar", 120)});
    ScrollBar* bar = s.As<ScrollBar>("bar");
    ASSERT_TRUE(bar && bar->sprite);
    ASSERT_EQ(bar->Bar()->trackLength, 100);
    // Ten values on 100 pixels make 10 pixels a value, and halves round up: 54 gives 5, 55 gives
    // 6. Positions before or beyond the track are held to 0 and 10.
    const int32_t cases[][2] = {{54, 5}, {55, 6}, {56, 6}, {0, 0}, {-20, 0}, {100, 10}, {140, 10}};
    for (const auto& c : cases) EXPECT_EQ(bar->DragValueAt(c[0]), c[1]) << "p " << c[0];
}

TEST_F(Scrolling, DraggingFollowsAndFarAwayFallsBack) {
    Screen s({Bar("bar", 120)});
    ScrollBar* bar = s.As<ScrollBar>("bar");
    ClearActions();
    // p = y - top - thumb / 2.
    Mouse(24, 20 + 10 + 54, UI_MOUSE_LEFT_DOWN);
    EXPECT_EQ(bar->dragValue, 5);
    EXPECT_EQ(bar->value, 0) << "committed on release";
    Mouse(24, 20 + 10 + 54, UI_MOUSE_LEFT_UP);
    EXPECT_EQ(bar->value, 5);
    Mouse(24, 20 + 10 + 80, UI_MOUSE_LEFT_DOWN);
    EXPECT_EQ(bar->dragValue, 8);
    Mouse(100, 20 + 10 + 80, UI_MOUSE_MOVE); // more than 30 pixels to the side
    // The committed 5 of 10 lies at half of the 100-pixel track.
    EXPECT_EQ(bar->Bar()->thumbPos, 50) << "the thumb shows the committed value again";
    Mouse(100, 20 + 10 + 80, UI_MOUSE_LEFT_UP);
    EXPECT_EQ(bar->value, 5);
    // The last 5 tells listeners that the drag to 8 was given up, so they end on the value the bar
    // kept.
    EXPECT_EQ(actions(),
              (std::vector<std::string>{"bar scroll 5", "bar scroll 8", "bar scroll 5"}));
    // Keys step by one inside the range.
    Key(OS_VK_DOWN);
    EXPECT_EQ(bar->value, 6);
    // Six of the ten steps bring 6 down to 0; the other four must leave it there.
    for (int i = 0; i < 10; ++i) Key(OS_VK_UP);
    EXPECT_EQ(bar->value, 0);
}

TEST_F(Scrolling, AThumbAsLongAsItsBarStaysPut) {
    Screen s({Bar("bar", 20)});
    ScrollBar* bar = s.As<ScrollBar>("bar");
    ASSERT_EQ(bar->Bar()->trackLength, 0);
    // Thumb and bar are both 20 pixels long, so the track has no length that a position could be
    // divided by.
    Click(24, 25);
    EXPECT_EQ(bar->value, 0);
}

TEST_F(Scrolling, SnapValueRoundsToTheStepFromTheMinimum) {
    Screen s({Rec("sc", WT_SPIN_CONTROL).Group(3).I32(LR_VALUE334, 10).I32(LR_VALUE330, 200)});
    SpinControl* sc = s.As<SpinControl>("sc");
    ASSERT_NE(sc, nullptr);
    // With a step of 10 halves go up, so 14 becomes 10 and 15 becomes 20. The result stays inside
    // 0 to 200.
    const int32_t cases[][2] = {{14, 10}, {15, 20}, {-3, 0}, {10, 10}, {199, 200}};
    for (const auto& c : cases) {
        // SnapValue changes its argument in place, so it gets a copy.
        int32_t v = c[0];
        sc->SnapValue(&v);
        EXPECT_EQ(v, c[1]) << c[0];
    }
}

TEST_F(Scrolling, SpinButtonsRepeatOnTheEleventhTickThenEveryThird) {
    Screen s({Spin("up", 100, 5, 1), Spin("down", 150, 5, 0)});
    SpinButton* up = s.As<SpinButton>("up");
    SpinButton* down = s.As<SpinButton>("down");
    ASSERT_TRUE(up && down && up->sprite);
    EXPECT_EQ(down->step, -5) << "direction 0 steps down";
    Mouse(102, 202, UI_MOUSE_LEFT_DOWN);
    // The press itself makes the first step; the repeats counted below come on top of it.
    EXPECT_EQ(up->value, 5);
    std::vector<int32_t> values;
    for (int i = 0; i < 20; ++i) {
        Ticks(1);
        values.push_back(up->value);
    }
    std::vector<int32_t> want(20, 5);
    // Index 10 is the eleventh tick. The value is 10 there, 15 at index 13, 20 at 16 and 25 at 19;
    // the ten ticks before it stay at 5.
    for (int i = 10; i < 20; ++i) want[i] = 10 + 5 * ((i - 10) / 3);
    EXPECT_EQ(values, want);
    Mouse(102, 202, UI_MOUSE_LEFT_UP);
    Ticks(5);
    EXPECT_EQ(up->value, want.back());
}

TEST_F(Scrolling, SpinControlsCheckTypedNumbers) {
    // The shared number 3 binds field and button to the control. The button's own step of 1 is
    // replaced by the control's 10.
    Screen s({Rec("sc", WT_SPIN_CONTROL).Group(3).I32(LR_VALUE334, 10).I32(LR_VALUE330, 200),
              Rec("num", WT_INPUT_FIELD, 20, 200).Font("F3").Member(3).I32(LR_VALUE334, 6),
              Spin("up", 100, 1, 1).Member(3)});
    SpinControl* sc = s.As<SpinControl>("sc");
    InputField* num = s.As<InputField>("num");
    ASSERT_TRUE(sc && num);
    EXPECT_EQ(sc->field, num);
    s.d->SetFocus(num);
    auto type = [&](const char* text) {
        for (const char* c = text; *c; ++c) Key(*c);
        Key(OS_VK_RETURN);
    };
    ClearActions();
    type("250");
    EXPECT_EQ(sc->value, 0);
    EXPECT_STREQ(num->EditedText(), "0") << "over the maximum: the value is shown again";
    // The focus is given again so that the next entry reaches the field whatever Enter did with
    // it, and its first key replaces the shown 0.
    s.d->SetFocus(num);
    type("14");
    // 14 lies inside the range but between two steps, so it is snapped to 10 before it is stored
    // and shown.
    EXPECT_EQ(sc->value, 10);
    EXPECT_STREQ(num->EditedText(), "10");
    EXPECT_EQ(s.As<SpinButton>("up")->step, 10) << "the group's step goes to its buttons";
    Click(102, 202);
    EXPECT_EQ(sc->value, 20);
    EXPECT_STREQ(num->EditedText(), "20");
    ClearActions();
    // The qualified name calls the base class version directly. 201 is one over the maximum: the
    // call returns 0, fires nothing and keeps the value.
    EXPECT_EQ(sc->ScrollBoss::SetValue(nullptr, 201), 0) << "bonehead move";
    EXPECT_TRUE(actions().empty());
    EXPECT_EQ(sc->value, 20);
}

TEST_F(Scrolling, AGroupWithoutARangeAdoptsItsScroller) {
    Screen s(
        {Rec("sc", WT_SPIN_CONTROL).Group(3), Rec("l", WT_LISTBOX, 20, 20, 100, 62).Font("F3")});
    SpinControl* sc = s.As<SpinControl>("sc");
    Listbox* l = s.As<Listbox>("l");
    for (int i = 0; i < 30; ++i) l->AddString("x");
    // The list has no member number, so it is handed over by a call. Its 30 lines less 10 visible
    // ones give the maximum of 20.
    ASSERT_TRUE(sc->HireScroller(l));
    EXPECT_EQ(sc->min, 0);
    EXPECT_EQ(sc->max, 20);
}

} // namespace
} // namespace wt
