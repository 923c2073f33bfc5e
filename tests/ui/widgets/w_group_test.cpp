// Group controllers: building their runs of members, radio groups, and hiding and showing.
#include "tests/ui/widgets/w_harness.h"

namespace wt {
namespace {

class Groups : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // The button records name these files, so they must be written before a screen is built
        // from them.
        Picture("rn.pcx", 10, 10);
        Picture("rs.pcx", 10, 10);
    }
    // The value is what the group reports when this button is chosen, apart from its place in the
    // group. Member number 0 leaves the button outside any group.
    Rec Radio(const std::string& name, int32_t x, int16_t member, int32_t value) {
        return Rec(name, WT_MIXED_BUTTON, x, 50)
            .Font("F3")
            .Text(LR_TEXT224, name)
            .Text(LR_TEXT0 + 68, "rn.pcx")
            .Text(LR_TEXT0 + 102, "rs.pcx")
            .I32(LR_VALUE338, 1)
            .I32(LR_VALUE346, value)
            .Member(member);
    }
};

TEST_F(Groups, ARadioGroupIsTheRunOfItsMembers) {
    // A boss takes the records that follow it while their member number equals its group number.
    // The fourth button has member number 0, so the run ends at three.
    Screen s({Rec("rad", WT_RADIO_BOSS).Group(4), Radio("r0", 20, 4, 10), Radio("r1", 60, 4, 11),
              Radio("r2", 100, 4, 12), Radio("other", 140, 0, 13)});
    RadioBoss* rad = s.As<RadioBoss>("rad");
    ASSERT_NE(rad, nullptr);
    EXPECT_EQ(rad->memberCount, 3);
    ASSERT_NE(s.W("other"), nullptr) << "the next record is built as usual";
    EXPECT_EQ(s.W("other")->group, nullptr);
    ClearActions();
    // Buttons are 10 pixels square, so 62,52 falls on r1, which starts at 60,50.
    Click(62, 52);
    EXPECT_EQ(actions(),
              (std::vector<std::string>{"r1 set 0", "rad radio 11", "r1 pressed 0", "r1 act 0"}));
    ClearActions();
    Click(62, 52);
    EXPECT_TRUE(actions().empty()) << "a pressed radio button fires nothing";
    Click(102, 52);
    // Members are visited in order: r1 is released before r2's value is reported.
    EXPECT_EQ(actions(), (std::vector<std::string>{"r2 set 0", "r1 released 0", "rad radio 12",
                                                   "r2 pressed 0", "r2 act 0"}));
    // The field holds the index of the button in the group, not its value of 12.
    EXPECT_EQ(rad->pressed, 2);
}

TEST_F(Groups, SetSelectionPressesAgain) {
    Screen s({Rec("rad", WT_RADIO_BOSS).Group(4), Radio("r0", 20, 4, 10), Radio("r1", 60, 4, 11)});
    RadioBoss* rad = s.As<RadioBoss>("rad");
    EXPECT_EQ(rad->SetSelection(1), 1);
    ClearActions();
    // Unlike a click on a pressed button, selecting the same index again is carried out in full:
    // the button is released, set, and its value reported once more.
    EXPECT_EQ(rad->SetSelection(1), 1);
    EXPECT_EQ(actions(), (std::vector<std::string>{"r1 released 0", "r1 set 0", "rad radio 11"}));
    ClearActions();
    // Two members allow the indexes 0 and 1. Others answer 0 and leave the group untouched, so no
    // action fires.
    EXPECT_EQ(rad->SetSelection(2), 0);
    EXPECT_EQ(rad->SetSelection(-1), 0);
    EXPECT_TRUE(actions().empty());
}

TEST_F(Groups, AForeignKindEndsARadioGroup) {
    // All three records carry member number 4, but a text button cannot belong to a radio group.
    // The run stops there with one member, and the button behind it is not picked up again.
    Screen s({Rec("rad", WT_RADIO_BOSS).Group(4), Radio("r0", 20, 4, 10),
              Rec("txt", WT_TEXT_BUTTON, 60, 50).Font("F3").Text(LR_TEXT224, "t").Member(4),
              Radio("after", 100, 4, 12)});
    EXPECT_EQ(s.As<RadioBoss>("rad")->memberCount, 1);
    EXPECT_EQ(s.W("txt"), nullptr) << "that record gets no widget";
    ASSERT_NE(s.W("after"), nullptr);
    EXPECT_EQ(s.W("after")->group, nullptr) << "built after the group, outside it";
}

TEST_F(Groups, HidingAndShowingReachEveryMember) {
    Screen s({Rec("g", WT_SIMPLE_BOSS).Group(2),
              Rec("a", WT_RECT, 10, 10, 5, 5).Member(2).I32(LR_VALUE178, 7),
              Rec("b", WT_RECT, 20, 10, 5, 5).Member(2).I32(LR_VALUE178, 7)});
    Boss* g = s.As<Boss>("g");
    ASSERT_EQ(g->memberCount, 2);
    // Hiding b on its own is not remembered by the group, so the Show that follows brings it back
    // with the rest.
    s.W("b")->Hide();
    g->Show();
    EXPECT_TRUE(s.W("b")->sprite->IsVisible()) << "also a member hidden on its own";
    g->Hide();
    EXPECT_FALSE(s.W("a")->sprite->IsVisible());
    EXPECT_FALSE(s.W("b")->sprite->IsVisible());
}

// A spinner's field is not a member of the spinner's group, yet it shows what the spinner
// holds: hiding the group that holds the spinner hides the field too.
TEST_F(Groups, ASpinnersFieldGoesWithItsGroup) {
    // Two groups are nested here: the spinner is a member of group 2 and opens group 3 itself,
    // from which it takes the input field.
    Screen s({Rec("g", WT_SIMPLE_BOSS).Group(2),
              Rec("sc", WT_SPIN_CONTROL).Member(2).Group(3).I32(LR_VALUE330, 80),
              Rec("val", WT_INPUT_FIELD, 20, 20, 0, 0)
                  .Member(3)
                  .Font("F3")
                  .I32(LR_VALUE334, 8)
                  .Text(LR_TEXT0, "Normal")});
    SpinControl* sc = s.As<SpinControl>("sc");
    ASSERT_NE(sc, nullptr);
    ASSERT_EQ(sc->field, s.W("val"));
    s.As<Boss>("g")->Hide();
    // Setting a value writes the new text into the field, and that must not make its sprite
    // visible while the group is hidden.
    sc->SetValue(40);
    EXPECT_FALSE(s.W("val")->sprite->IsVisible()) << "a new value does not bring it back";
    s.As<Boss>("g")->Show();
    EXPECT_TRUE(s.W("val")->sprite->IsVisible());
}

TEST_F(Groups, MoreThanAHundredAndFiftyMembersAreRefused) {
    std::vector<Rec> rs = {Rec("g", WT_SIMPLE_BOSS).Group(9)};
    // 160 records ask for a place. The count must stop at BOSS_MAX_MEMBERS, and the last record
    // must still get a widget.
    for (int i = 0; i < 160; ++i)
        rs.push_back(
            Rec(std::string("m").append(std::to_string(i)), WT_RECT, i, 0, 1, 1).Member(9));
    Screen s(rs);
    Boss* g = s.As<Boss>("g");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->memberCount, BOSS_MAX_MEMBERS);
    EXPECT_NE(s.W("m159"), nullptr) << "the widget is still built";
}

TEST_F(Groups, GroupsNestOnlySoDeep) {
    // Each group is the only member of the one before it: a chain deeper than any layout.
    std::vector<Rec> rs;
    // Group i + 1 of one record is the member number of the next, so every boss is built from
    // within the one before it. The chain is cut after g15, the sixteenth level.
    for (int16_t i = 0; i < 40; ++i)
        rs.push_back(Rec(std::string("g").append(std::to_string(i)), WT_SIMPLE_BOSS)
                         .Member(i)
                         .Group(int16_t(i + 1)));
    Screen s(rs);
    EXPECT_NE(s.As<Boss>("g0"), nullptr);
    EXPECT_NE(s.As<Boss>("g15"), nullptr) << "sixteen levels are built";
    EXPECT_EQ(s.W("g16"), nullptr);
}

} // namespace
} // namespace wt
