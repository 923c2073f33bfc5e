// Tables and drop-downs.
#include "tests/ui/widgets/w_harness.h"

namespace wt {
namespace {

// Exercises tables through their cell buffers, row counts, selection and clicks, and drop-downs
// through opening, choosing and closing. Grid writes a table's column list byte by byte into the
// layout record, and the tests then read the built grid back. Used rows, capacity, selection and
// view position depend on each other: asking for a cell raises the used rows, shrinking can drop
// the selection, and selecting can move the view. The drop-down tests reuse the same pictures,
// which must exist before their Screen is built.
class Tables : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        for (const char* p : {"tn.pcx", "th.pcx", "ts.pcx", "tg.pcx", "bk.pcx"}) Picture(p, 10, 10);
    }
    // Rows of 6 + 2 pixels: 8 rows visible in 67 pixels; columns: 8 characters each.
    Rec Grid(const std::string& name, int32_t capacity, int columns, bool selectable = true) {
        Rec r(name, WT_TABLE, 10, 10, 200, 67);
        r.Font("F3").I32(LR_VALUE326, capacity).I32(LR_VALUE334, 2).I32(LR_VALUE342, selectable);
        for (int i = 0; i < columns; ++i) {
            // A column takes four bytes, of which three are set here: width in characters,
            // justification and x offset. The offset is a single byte, so 60 * i fits up to the
            // fifth column (240) and wraps from the sixth on, where 300 becomes 44.
            r.b[LR_TEXT224 + 4 * i] = 8;
            r.b[LR_TEXT224 + 4 * i + 1] = JUSTIFY_LEFT;
            r.b[LR_TEXT224 + 4 * i + 2] = (uint8_t)(60 * i);
        }
        // 0xFF ends the column list. With no columns it stands first, and the table has none.
        r.b[LR_TEXT224 + 4 * columns] = 0xFF;
        return r;
    }
};

TEST_F(Tables, CellBuffersRaiseTheUsedRows) {
    Screen s({Grid("t", 30, 3), Grid("none", 10, 0)});
    Table* t = s.As<Table>("t");
    ASSERT_TRUE(t && t->sprite);
    EXPECT_EQ(t->GetColumnCount(), 3);
    EXPECT_EQ(s.As<Table>("none")->GetColumnCount(), 0);
    // Asking for row 5 is enough to count it as used, which makes six used rows. The cell size of
    // 9 is eight characters and the closing zero.
    char* cell = t->GetCellBuffer(2, 5);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(t->Grid()->usedRows, 6);
    EXPECT_EQ(t->GetCellSize(2, 5), 9);
    // Columns run from 0 to 2 and rows from 0 to 29; one step outside gives a null pointer, not a
    // neighbouring cell.
    EXPECT_EQ(t->GetCellBuffer(3, 0), nullptr);
    EXPECT_EQ(t->GetCellBuffer(0, 30), nullptr);
    EXPECT_EQ(t->GetCellBuffer(-1, 0), nullptr);
    Frame();
}

TEST_F(Tables, ADamagedRowCapacityIsHeldToTheLayoutLimit) {
    // A capacity that a flipped byte makes of a layout would ask for gigabytes of cells.
    Screen s({Grid("t", 0x44000000, 15), Grid("most", TABLE_MAX_LAYOUT_ROWS, 1)});
    Table* t = s.As<Table>("t");
    ASSERT_TRUE(t && t->sprite);
    EXPECT_EQ(t->Grid()->capacity, TABLE_MAX_LAYOUT_ROWS);
    EXPECT_EQ(t->GetColumnCount(), 15);
    // The very last cell can be reached and the row after it cannot, so the cells really match the
    // reduced capacity.
    EXPECT_NE(t->GetCellBuffer(14, TABLE_MAX_LAYOUT_ROWS - 1), nullptr);
    EXPECT_EQ(t->GetCellBuffer(0, TABLE_MAX_LAYOUT_ROWS), nullptr);
    // A capacity equal to the limit is kept, so the limit itself is a permitted value.
    EXPECT_EQ(s.As<Table>("most")->Grid()->capacity, TABLE_MAX_LAYOUT_ROWS);
    Frame();
}

TEST_F(Tables, SelectionMovesTheViewAndTheRowColours) {
    Screen s({Grid("t", 30, 1)});
    Table* t = s.As<Table>("t");
    ASSERT_EQ(t->Grid()->visibleRows, 8);
    t->SetUsedRows(3);
    // Three used rows are 0 to 2. Row 3 is refused although the capacity is 30, since the used
    // rows are the bound.
    t->SetSelection(3);
    EXPECT_EQ(t->selection, -1) << "out of range";
    t->SetUsedRows(20);
    t->SetRowState(4, 1);
    t->SetSelection(4);
    // The selected row's state reads -2 while it is selected. Its own state of 1 has to come back
    // once the selection moves on.
    EXPECT_EQ(t->Grid()->states[4], -2);
    t->SetSelection(5);
    EXPECT_EQ(t->Grid()->states[4], 1);
    t->SetSelection(15);
    // 20 used rows less 8 visible ones leave 12 as the last top row, so the view stops there and
    // still shows row 15.
    EXPECT_EQ(t->GetPosition(), 12) << "rows 12 to 19";
    t->SetSelection(2);
    EXPECT_EQ(t->GetPosition(), 2) << "rows 2 to 9";
    // Unlike a list, where -1 clears the selection, a table keeps the row it has.
    t->SetSelection(-1);
    EXPECT_EQ(t->selection, 2) << "a negative row is refused";
    EXPECT_EQ(t->GetValue(nullptr), 2);
}

TEST_F(Tables, ShrinkingForgetsASelectionOutsideTheRows) {
    Screen s({Grid("t", 30, 2)});
    Table* t = s.As<Table>("t");
    t->SetUsedRows(20);
    t->SetSelection(12);
    // Lowering the capacity to 5 also cuts the 20 used rows to 5, and row 12 is gone, so the
    // selection goes back to -1 instead of pointing past the cells.
    t->SetRowCount(5);
    EXPECT_EQ(t->Grid()->capacity, 5);
    EXPECT_EQ(t->Grid()->usedRows, 5);
    EXPECT_EQ(t->selection, -1);
    t->SetSelection(2);
    EXPECT_EQ(t->selection, 2);
    ASSERT_NE(t->GetCellBuffer(1, 4), nullptr);
    EXPECT_EQ(t->GetCellBuffer(1, 5), nullptr);
}

TEST_F(Tables, UnselectableTablesRefuseSelections) {
    Screen s({Grid("t", 10, 1, false)});
    Table* t = s.As<Table>("t");
    t->SetUsedRows(5);
    t->SetSelection(1);
    EXPECT_EQ(t->selection, -1);
    // The press is handed straight to the table. It comes back unhandled, which leaves it free for
    // others.
    UiEvent e = uiMakeMouseEvent(20, 20, UI_BUTTON_LEFT, UI_MOUSE_LEFT_DOWN);
    EXPECT_EQ(t->HandleEvent(&e), UI_NOT_HANDLED);
}

TEST_F(Tables, ClickingARowChoosesIt) {
    Screen s({Grid("t", 10, 1)});
    Table* t = s.As<Table>("t");
    t->SetUsedRows(6);
    ClearActions();
    // The rows start 3 pixels below the table's top at 10, so y 46 is one pixel into row 4.
    Click(20, 10 + 3 + 8 * 4 + 1);
    EXPECT_EQ(t->selection, 4);
    EXPECT_EQ(actions(), (std::vector<std::string>{"t chosen 4"}));
}

TEST_F(Tables, ATableWithoutItsFontStillWorks) {
    Rec r = Grid("t", 10, 2);
    // With neither a font nor a gap between rows a row has no height, so the number of visible
    // rows cannot come from a division by it.
    r.Font("NOFONT").I32(LR_VALUE334, 0);
    Screen s({r});
    Table* t = s.As<Table>("t");
    ASSERT_TRUE(t && t->sprite);
    EXPECT_EQ(t->Grid()->visibleRows, 0);
    ASSERT_NE(t->GetCellBuffer(1, 3), nullptr);
    // Press, drag and release over rows of no height only have to come through, as do the ticks
    // and the frame.
    Mouse(20, 30, UI_MOUSE_LEFT_DOWN);
    Mouse(20, 60, UI_MOUSE_MOVE);
    Mouse(20, 60, UI_MOUSE_LEFT_UP);
    Ticks(2);
    Frame();
}

// Deriving from Tables brings in the pictures for the toggle button. Two groups are nested: group
// 5 is the drop-down with its passive field, its button and a scroll list, and that scroll list is
// itself group 6 and holds the lines.
class DropDowns : public Tables {
protected:
    std::vector<Rec> Layout() {
        return {Rec("dd", WT_DROP_DOWN).Group(5),
                Rec("ddtext", WT_INPUT_FIELD, 10, 10)
                    .Font("F3")
                    .I32(LR_VALUE334, 12)
                    .I32(LR_VALUE338, 1)
                    .Member(5),
                Rec("ddbutton", WT_BITMAP_BUTTON, 120, 10)
                    .Text(LR_TEXT0, "tn.pcx")
                    .Text(LR_TEXT0 + 17, "th.pcx")
                    .Text(LR_TEXT0 + 34, "ts.pcx")
                    .I32(LR_VALUE338, 2)
                    .Member(5),
                Rec("ddlist", WT_SCROLL_LIST).Group(6).Member(5),
                Rec("ddlines", WT_LISTBOX, 10, 22, 100, 38).Font("F3").Member(6)};
    }
};

TEST_F(DropDowns, AChoiceIsShownAndCloses) {
    Screen s(Layout());
    DropDown* dd = s.As<DropDown>("dd");
    ASSERT_TRUE(dd && dd->field && dd->toggle && dd->list);
    Listbox* lines = s.As<Listbox>("ddlines");
    for (const char* t : {"Alpha", "Bravo", "Charlie", "Delta"}) lines->AddString(t);
    EXPECT_FALSE(dd->open);
    EXPECT_FALSE(lines->sprite->IsVisible());
    Click(121, 11); // the toggle opens it
    EXPECT_TRUE(dd->open);
    EXPECT_TRUE(lines->sprite->IsVisible());
    // The opened list takes the focus, which is why the Enter further down reaches it and not the
    // field.
    EXPECT_EQ(s.d->focus, lines);
    ClearActions();
    lines->SetSelection(3);
    EXPECT_STREQ(dd->field->EditedText(), "Delta") << "a selection set by code is shown";
    Key(OS_VK_RETURN);
    EXPECT_FALSE(dd->open);
    EXPECT_FALSE(lines->sprite->IsVisible());
    bool chosen = false;
    // The inner list and the scroll list report the choice as well, so the drop-down's own action
    // is searched for and not compared by position.
    for (const std::string& a : actions()) chosen = chosen || a == "dd chosen 3";
    EXPECT_TRUE(chosen);
    lines->SetSelection(-1);
    EXPECT_STREQ(dd->field->EditedText(), "Delta") << "no line: the field keeps its text";
}

TEST_F(DropDowns, EscapeClosesAnOpenListAndGoesNoFurther) {
    std::vector<Rec> rs = Layout();
    // The screen's own Escape: a button with it as its hot key.
    rs.push_back(
        Rec("back", WT_BITMAP_BUTTON, 200, 100).Text(LR_TEXT0, "tn.pcx").I32(LR_VALUE326, 27));
    Screen s(rs);
    DropDown* dd = s.As<DropDown>("dd");
    ASSERT_TRUE(dd && dd->list);
    Click(121, 11);
    ASSERT_TRUE(dd->open);
    ClearActions();
    Key(OS_VK_ESCAPE);
    EXPECT_FALSE(dd->open);
    EXPECT_FALSE(s.As<Listbox>("ddlines")->sprite->IsVisible());
    // rfind with position 0 looks only at the start of the string, so this asks whether the action
    // comes from the "back" button.
    for (const std::string& a : actions()) EXPECT_NE(a.rfind("back", 0), 0u) << a;
    // Closed, the key is the screen's again.
    Key(OS_VK_ESCAPE);
    bool back = false;
    for (const std::string& a : actions()) back = back || a.rfind("back", 0) == 0;
    EXPECT_TRUE(back);
}

TEST_F(DropDowns, AWrongMemberKindStopsTheBuild) {
    std::vector<Rec> rs = Layout();
    // Entry 1 of the layout is the drop-down's field. A label with the same name and group number
    // takes its place.
    rs[1] = Rec("ddtext", WT_LABEL, 10, 10).Font("F3").Member(5);
    Screen s(rs);
    DropDown* dd = s.As<DropDown>("dd");
    ASSERT_NE(dd, nullptr);
    EXPECT_EQ(dd->field, nullptr);
    EXPECT_NE(s.W("ddtext"), nullptr) << "the layout goes on with the record";
    // Open is called while the field is still null; it only has to return.
    dd->Open();
}

} // namespace
} // namespace wt
