// Lists and scroll lists: selection, navigation by key, the scroll group, and layout.
#include "tests/ui/widgets/w_harness.h"

namespace wt {
namespace {

// Fills list boxes with numbered lines and moves their selection by call, key and click, checking
// the resulting selection and the recorded actions. A scroll list is a group that ties a list to a
// scroll bar: the list's range goes to the bar, the bar's value comes back as the list's position,
// and the list's actions are repeated under the group's name. The pictures have to be registered
// before a Screen with a bar is built.
class Lists : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        Picture("th.pcx", 8, 10);
        Picture("bk.pcx", 8, 8);
    }
    // Room for ten lines of the 6-pixel font.
    Rec List(const std::string& name, int16_t member = 0) {
        // The height of 62 is ten lines of 6 pixels plus 2. Member 0 leaves the list outside a
        // group.
        return Rec(name, WT_LISTBOX, 20, 20, 100, 62).Font("F3").Member(member);
    }
    static void Fill(Listbox* l, int n) {
        for (int i = 0; i < n; ++i) l->AddString(("line " + std::to_string(i)).c_str());
    }
};

TEST_F(Lists, SetSelectionFiresWithMinusSelectionMinusTwo) {
    Screen s({List("l")});
    Listbox* l = s.As<Listbox>("l");
    Fill(l, 5);
    l->SetSelection(2);
    ClearActions();
    l->SetSelection(5); // out of bounds: logged, unchanged
    EXPECT_EQ(l->GetSelection(), 2);
    l->SetSelection(-1);
    EXPECT_EQ(l->GetSelection(), -1);
    l->SetSelection(3);
    // The refused call fires too, with the unchanged selection: 2 gives -2 - 2 = -4. No selection
    // gives 1 - 2 = -1, and 3 gives -5.
    EXPECT_EQ(actions(),
              (std::vector<std::string>{"l listset -4", "l listset -1", "l listset -5"}));
}

TEST_F(Lists, NavigationKeys) {
    struct Case {
        int32_t from, key, flags, to;
        bool handled;
    };
    const int32_t N8 = OS_VK_NUMPAD0 + 8, N3 = OS_VK_NUMPAD0 + 3;
    // A page key moves by nine, one less than the ten visible lines, and stops at the ends: 2 goes
    // to 11, 15 goes to 6, and 15 down stops at 19. A key that cannot move further is still
    // handled. With NumLock on, pad 8 is a digit and the list leaves it to others.
    const Case cases[] = {
        {2, OS_VK_PRIOR, 0, 0, true}, {15, OS_VK_PRIOR, 0, 6, true},
        {2, OS_VK_NEXT, 0, 11, true}, {15, OS_VK_NEXT, 0, 19, true},
        {7, OS_VK_HOME, 0, 0, true},  {7, OS_VK_END, 0, 19, true},
        {7, OS_VK_UP, 0, 6, true},    {0, OS_VK_UP, 0, 0, true},
        {7, OS_VK_DOWN, 0, 8, true},  {19, OS_VK_DOWN, 0, 19, true},
        {7, N8, 0, 6, true},          {7, N8, KEY_NUMLOCK, 7, false},
        {2, N3, 0, 11, true},         {7, OS_VK_LEFT, 0, 7, false},
    };
    for (const Case& c : cases) {
        Screen s({List("l")});
        Listbox* l = s.As<Listbox>("l");
        Fill(l, 20);
        l->SetSelection(c.from);
        UiEvent e = uiMakeKeyEvent(c.key, KEY_DOWN | c.flags);
        ASSERT_EQ(s.d->focus, l);
        EXPECT_EQ(l->HandleEvent(&e) == UI_HANDLED, c.handled) << c.from << " key " << c.key;
        EXPECT_EQ(l->GetSelection(), c.to) << c.from << " key " << c.key;
    }
}

TEST_F(Lists, ChoosingByClickAndByEnter) {
    Screen s({List("l")});
    Listbox* l = s.As<Listbox>("l");
    Fill(l, 5);
    ClearActions();
    // Line 2 lies 1 + 2 * 6 pixels below the top.
    Click(30, 20 + 1 + 2 * 6 + 2);
    EXPECT_EQ(l->GetSelection(), 2);
    Key(OS_VK_SPACE);
    EXPECT_EQ(actions(), (std::vector<std::string>{"l chosen 2", "l chosen 2"}));
}

TEST_F(Lists, AClearedListHandsOnNoStaleLine) {
    Screen s({List("l")});
    Listbox* l = s.As<Listbox>("l");
    Fill(l, 6);
    l->SetSelection(4);
    l->Clear();
    Fill(l, 6);
    ClearActions();
    Key(OS_VK_RETURN);
    EXPECT_EQ(actions(), (std::vector<std::string>{"l chosen -1"}));
    EXPECT_EQ(l->GetString(6), nullptr);
    EXPECT_STREQ(l->GetString(5), "line 5");
}

TEST_F(Lists, ScrollListsShowTheirBarOnlyWhenLinesDoNotFit) {
    Screen s({Rec("sl", WT_SCROLL_LIST).Group(1), List("l", 1),
              Rec("bar", WT_SCROLL_BAR, 130, 20, 8, 60)
                  .Member(1)
                  .Text(LR_TEXT0, "th.pcx")
                  .Text(LR_TEXT0 + 34, "bk.pcx")
                  .Text(LR_TEXT0 + 68, "th.pcx")});
    ScrollList* sl = s.As<ScrollList>("sl");
    Listbox* l = s.As<Listbox>("l");
    ScrollBar* bar = s.As<ScrollBar>("bar");
    ASSERT_TRUE(sl && l && bar && bar->sprite);
    EXPECT_EQ(sl->list, l);
    // Three lines fit into ten, so there is nothing to scroll and the bar hides. Eight more make
    // 11, which leaves 11 - 10 = 1 as the last position.
    Fill(l, 3);
    int32_t mn = -1, mx = -1;
    l->GetRange(&mn, &mx);
    EXPECT_EQ(mx, 0);
    EXPECT_FALSE(bar->sprite->IsVisible());
    Fill(l, 8);
    l->GetRange(&mn, &mx);
    EXPECT_EQ(mx, 1);
    EXPECT_TRUE(bar->sprite->IsVisible());
    EXPECT_EQ(bar->max, 1) << "the group passes the range on";
    // The list relays its actions under the group's name.
    ClearActions();
    sl->SetSelection(4);
    l->hasFocus = 1;
    Key(OS_VK_RETURN);
    std::vector<std::string> lists;
    // Scroll actions are left out because only the order of relaying counts here: each list action
    // comes first and the group's copy follows it.
    for (const std::string& a : actions())
        if (a.find(" scroll ") == std::string::npos) lists.push_back(a);
    EXPECT_EQ(lists, (std::vector<std::string>{"l listset -6", "sl listset -6", "l chosen 4",
                                               "sl chosen 4"}));
    // The scroll bar moves the list.
    sl->ScrollBoss::SetValue(nullptr, 1);
    EXPECT_EQ(l->GetPosition(), 1);
}

TEST_F(Lists, SizedListsAreCutToTheirLimit) {
    Screen s({List("l").I32(LR_VALUE338, 1)});
    Listbox* l = s.As<Listbox>("l");
    l->AddString("ab");
    // Two characters of 3 pixels plus 8 give a width of 14; the height is one line of 6 plus 2.
    EXPECT_EQ(l->sprite->GetRect().Width(), 2 * 3 + 8);
    EXPECT_EQ(l->sprite->GetRect().Height(), 6 + 2) << "sized to its one line";
    l->AddString(std::string(40, 'x').c_str()); // 120 + 8 pixels against a limit of 104
    EXPECT_EQ(l->sprite->GetRect().Width(), 104);
}

TEST_F(Lists, AListWithoutItsFontHasNoLines) {
    Screen s({Rec("l", WT_LISTBOX, 20, 20, 100, 62).Font("NOFONT")});
    Listbox* l = s.As<Listbox>("l");
    ASSERT_TRUE(l && l->sprite);
    Fill(l, 3);
    EXPECT_EQ(l->List()->visibleLines, 0);
    // No result is checked from here on: a click, some ticks and a drawn frame only have to come
    // through with no visible line.
    Click(30, 30);
    Ticks(3);
    Frame();
}

} // namespace
} // namespace wt
