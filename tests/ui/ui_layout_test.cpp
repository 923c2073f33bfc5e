// Layout files and records, building and taking down widgets, relative placement and
// action tables.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/fixtures/ui_fixtures.h"
#include "tests/ui/ui_test_raster.h"
#include "tests/ui/ui_test_widgets.h"

namespace {

using uifix::layoutImage;
using uifix::layoutRecord;
using Bytes = std::vector<uint8_t>;

// An all-zero record ends a layout. A record whose type is WT_NONE but which has a name does not:
// the build test below finds a widget for a record that follows one. Pass LAYOUT_OLD_RECORD_SIZE
// for images whose header gives the old record size.
Bytes endRecord(uint32_t size = LAYOUT_RECORD_SIZE) {
    return Bytes(size, 0);
}

// After a successful parse the caller owns out->records and releases it with std::free.
bool parse(const Bytes& image, LayoutRecords* out) {
    return layoutParseImage(image.data(), image.size(), out);
}

TEST(LayoutFile, HeaderVersionsAndRecordSizes) {
    struct Case {
        uint32_t version, size;
        bool ok;
    } cases[] = {{6, 370, true},  {6, 338, true}, {5, 370, false}, {7, 370, false},
                 {6, 369, false}, {6, 0, false},  {5, 338, false}};
    for (const Case& c : cases) {
        Bytes rec = layoutRecord("one", WT_RECT, 1, 2, 3, 4);
        // The row with record size 0 still gets one byte per record, so its image has a body and
        // the zero stands only in the header. The other rows cut or keep the record to the size
        // the header announces.
        rec.resize(c.size ? c.size : 1);
        LayoutRecords out{};
        Bytes end(c.size ? c.size : 1, 0);
        EXPECT_EQ(parse(layoutImage(c.version, c.size, {rec, end}), &out), c.ok)
            << c.version << "/" << c.size;
        if (c.ok) {
            // The count includes the end record: "one" and the terminator make 2.
            EXPECT_EQ(out.count, 2);
            EXPECT_STREQ(out.records[0].Name(), "one");
        }
        // This runs for refused images too. It relies on a refusal leaving the pointer null, as
        // out was initialised, since freeing null does nothing.
        std::free(out.records);
    }
}

TEST(LayoutFile, DamagedImagesAreRefused) {
    LayoutRecords out{};
    Bytes header = layoutImage(6, 370, {});
    EXPECT_FALSE(parse(header, &out)) << "inconceivably small";
    Bytes noEnd = layoutImage(6, 370, {layoutRecord("a", WT_RECT, 0, 0, 1, 1)});
    EXPECT_FALSE(parse(noEnd, &out)) << "no terminator record";
    Bytes shortImage = layoutImage(6, 370, {layoutRecord("a", WT_RECT, 0, 0, 1, 1), endRecord()});
    shortImage.pop_back();
    EXPECT_FALSE(parse(shortImage, &out)) << "wrong length";
    EXPECT_EQ(out.records, nullptr);
    // A rectangle no screen holds, whose sums would leave 32 bits, refuses the layout; the
    // end record's is not read.
    Bytes far = layoutRecord("far", WT_RECT, 200000000, 0, 2000000000, 1);
    // 200000000 + 2000000000 is 2200000000, past the largest signed 32-bit value, 2147483647.
    EXPECT_FALSE(parse(layoutImage(6, 370, {far, endRecord()}), &out));
    // The limits themselves are accepted: x is -UI_MAX_EXTENT and the right edge falls on 0.
    Bytes wide = layoutRecord("wide", WT_RECT, -UI_MAX_EXTENT, 0, UI_MAX_EXTENT, 1);
    Bytes end = endRecord();
    uifix::putI32(end, LR_X, INT32_MIN);
    ASSERT_TRUE(parse(layoutImage(6, 370, {wide, end}), &out));
    std::free(out.records);
    // Texts without terminators are cut at their last byte; records after the end ignored.
    Bytes longName(LAYOUT_RECORD_SIZE, 'n');
    // The type and rectangle must be made valid again, because the fill reaches them as well. Four
    // 'n' bytes read as 0x6E6E6E6E, or 1852730990, and x plus width would then leave 32 bits and
    // refuse the image before any text was cut.
    longName[LR_TYPE] = WT_RECT;
    for (int32_t field : {LR_X, LR_Y, LR_WIDTH, LR_HEIGHT}) uifix::putI32(longName, field, 0);
    Bytes image = layoutImage(6, 370, {longName, endRecord(), layoutRecord("x", 1, 0, 0, 0, 0)});
    ASSERT_TRUE(parse(image, &out));
    EXPECT_EQ(out.count, 2);
    // Sixteen characters are left of a 17-byte field, and 32 of the 33-byte long text, because the
    // last byte of each becomes the terminator.
    EXPECT_EQ(std::strlen(out.records[0].Name()), 16u);
    EXPECT_EQ(std::strlen(out.records[0].FontName()), 16u);
    EXPECT_EQ(std::strlen(out.records[0].Text(LR_LONGTEXT)), 32u);
    EXPECT_EQ(out.records[0].widget, nullptr);
    std::free(out.records);
}

TEST(LayoutFile, ATablesColumnSpecsAreNotCutAsACaption) {
    // Five columns: the fifth's length byte lies where another kind's caption ends.
    Bytes table = layoutRecord("table", WT_TABLE, 0, 0, 100, 100);
    Bytes label = layoutRecord("label", WT_LABEL, 0, 0, 100, 100);
    // Twenty nonzero bytes make five columns of four, so the fifth column starts at offset 16,
    // which is also the last byte of a 17-byte caption. It holds 5 + 16 = 21, so a cleared byte
    // cannot be mistaken for a kept one.
    for (Bytes* r : {&table, &label})
        for (int i = 0; i < 20; ++i) (*r)[LR_TEXT224 + i] = uint8_t(5 + i);
    LayoutRecords out{};
    ASSERT_TRUE(parse(layoutImage(6, 370, {table, label, endRecord()}), &out));
    EXPECT_EQ(out.records[0].bytes[LR_TEXT224 + 16], 5 + 16) << "the table's fifth column";
    EXPECT_EQ(out.records[1].bytes[LR_TEXT224 + 16], 0) << "a label's caption is terminated";
    std::free(out.records);
}

TEST(LayoutFile, OldRecordsAreConverted) {
    // Builds a record in the 338-byte form, with its 33-byte long text at 257 and the remaining
    // fields from 290. Each of those bytes holds the low byte of its own offset, 34 to 81, so a
    // shifted copy shows where it came from.
    auto oldRecord = [](const std::string& name, uint8_t type) {
        Bytes r(LAYOUT_OLD_RECORD_SIZE, 0);
        uifix::putText(r, 0, name);
        r[LR_TYPE] = type;
        uifix::putText(r, 257, "long text");
        for (int i = 290; i < 338; ++i) r[i] = (uint8_t)i;
        return r;
    };
    Bytes image = layoutImage(6, 338,
                              {oldRecord("table", WT_TABLE), oldRecord("other", WT_RECT),
                               endRecord(LAYOUT_OLD_RECORD_SIZE)});
    LayoutRecords out{};
    ASSERT_TRUE(parse(image, &out));
    ASSERT_EQ(out.count, 3);
    const LayoutRecord& t = out.records[0];
    const LayoutRecord& o = out.records[1];
    // A table keeps its long text at 257, while other kinds have it moved 16 bytes on, to 273.
    EXPECT_STREQ(t.Text(257), "long text");
    EXPECT_STREQ(o.Text(273), "long text");
    EXPECT_EQ(o.bytes[257], 0) << "bytes the old form lacks are zero";
    EXPECT_EQ(o.bytes[306], 0);
    // Two gaps of 16 zero bytes, at 257 and at 306, move the tail by 32 in all: old byte 290 lands
    // at 322 and old 337 at 369.
    for (int i = 322; i < LAYOUT_FIELDS_SIZE; ++i) EXPECT_EQ(o.bytes[i], (uint8_t)(i - 32));
    std::free(out.records);
}

TEST(LayoutRecordFields, ReadByOffset) {
    Bytes r = layoutRecord("Name", WT_RECT, -5, 7, 300, 40);
    uifix::putI32(r, LR_PRIORITY, 12);
    uifix::putI16(r, LR_GROUP, -3);
    LayoutRecord rec{};
    // Only the field bytes are copied. LayoutRecord also holds pointers to its widget and actions,
    // which must stay null here.
    std::memcpy(rec.bytes, r.data(), LAYOUT_FIELDS_SIZE);
    EXPECT_EQ(rec.X(), -5);
    EXPECT_EQ(rec.Y(), 7);
    EXPECT_EQ(rec.Width(), 300);
    EXPECT_EQ(rec.Priority(), 12);
    EXPECT_EQ(rec.Group(), -3);
    EXPECT_EQ(rec.RelOrigin(), REL_NONE);
    rec.SetI32(LR_VALUE358, -2);
    EXPECT_EQ(rec.I32(LR_VALUE358), -2);
}

// A workspace over built-in records, with test widgets for the kinds it names.
class Layouts : public ::testing::Test {
protected:
    void SetUp() override {
        // The raster must be bound before the window utilities begin, and TearDown undoes the two
        // in reverse order.
        testRasterBind(320, 200);
        ASSERT_TRUE(WinUtilsBegin(320, 200, 2));
        std::memset(&desc, 0, sizeof desc);
        // The window is narrower than the 320-pixel screen, so a placement against its right edge
        // shows which of the two was used.
        desc.width = 300;
        desc.height = 200;
        desc.spriteCount = 32;
        desc.styleObject = &style;
        sd = ScreenDescriptor{"test.win", &desc, nullptr, nullptr, nullptr, nullptr, nullptr};
        testLog().Clear();
    }
    void TearDown() override {
        WinUtilsEnd();
        testRasterUnbind();
    }
    // Records from byte images, terminated.
    void setRecords(const std::vector<Bytes>& rs) {
        // The extra value-initialised record is the terminator, and the others start with null
        // widget and action pointers. Assigning can move the storage, so builtIn is set
        // afterwards, and this must not be called while a workspace still uses the records.
        records.assign(rs.size() + 1, LayoutRecord{});
        for (size_t i = 0; i < rs.size(); ++i)
            std::memcpy(records[i].bytes, rs[i].data(), LAYOUT_FIELDS_SIZE);
        sd.builtIn = records.data();
    }
    FrameStyle style;
    WindowDescription desc;
    ScreenDescriptor sd;
    std::vector<LayoutRecord> records;
    TestKinds kinds{{WT_RECT, WT_LABEL}};
};

TEST_F(Layouts, BuildRefusesKindsThatAreNotAvailable) {
    setRecords({layoutRecord("box", WT_RECT, 0, 0, 10, 10),
                layoutRecord("none", WT_NONE, 0, 0, 1, 1),
                layoutRecord("later", WT_TABLE, 0, 0, 1, 1),
                layoutRecord("label", WT_LABEL, 5, 5, 10, 10)});
    MissingKind table(WT_TABLE);
    Workspace ws(&sd);
    // One unavailable kind makes the result false but does not stop the build: the label after it
    // still gets its widget. A failed build therefore needs layoutUnbuild as well.
    EXPECT_FALSE(layoutBuild(&ws, records.data(), nullptr));
    EXPECT_NE(records[0].widget, nullptr);
    EXPECT_EQ(records[1].widget, nullptr);
    EXPECT_EQ(records[2].widget, nullptr);
    ASSERT_NE(records[3].widget, nullptr);
    EXPECT_EQ(ws.widgets.Count(), 2);
    EXPECT_EQ(ws.widgets.Front(), records[3].widget) << "the last record's widget heads the list";
    Widget* w = nullptr;
    // Lookup by name ignores case.
    EXPECT_TRUE(ws.GetLabel(&w, "LABEL"));
    EXPECT_EQ(w, records[3].widget);
    EXPECT_FALSE(ws.GetButton(&w, "label")) << "right name, other kind";
    // The pointer still held the label from the lookup before, so null here shows that a failed
    // lookup clears it.
    EXPECT_EQ(w, nullptr);
    EXPECT_FALSE(ws.GetLabel(&w, "later"));
    layoutUnbuild(&ws, records.data());
    EXPECT_TRUE(ws.widgets.Empty());
    EXPECT_EQ(records[3].widget, nullptr);
}

TEST_F(Layouts, AttachGivesTheRecordsPriority) {
    Bytes r = layoutRecord("box", WT_RECT, 0, 0, 10, 10);
    uifix::putI32(r, LR_PRIORITY, 42);
    setRecords({r});
    Workspace ws(&sd);
    ASSERT_TRUE(layoutBuild(&ws, records.data(), nullptr));
    EXPECT_EQ(records[0].widget->sprite->GetPriority(), 42);
    EXPECT_EQ(records[0].widget->sprite->manager, &ws.sprite.child);
    layoutUnbuild(&ws, records.data());
}

TEST_F(Layouts, RelativePlacement) {
    // Reference -1 is the workspace itself. From its right bottom corner (300, 200) the offsets
    // -20 and -10 give (280, 190), and the 8 by 4 size ends at (288, 194).
    Bytes corner = layoutRecord("corner", WT_RECT, -20, -10, 8, 4);
    uifix::putI16(corner, LR_REL_ORIGIN, REL_RIGHT_BOTTOM);
    uifix::putI16(corner, LR_REL_REF, -1);
    Bytes anchor = layoutRecord("anchor", WT_RECT, 50, 60, 30, 20);
    // Reference 1 is the zero-based index of the anchor record. Its right edge is 50 + 30 = 80 and
    // its top 60, so the offsets 5 and 0 give (85, 60).
    Bytes beside = layoutRecord("beside", WT_RECT, 5, 0, 10, 10);
    uifix::putI16(beside, LR_REL_ORIGIN, REL_RIGHT_TOP);
    uifix::putI16(beside, LR_REL_REF, 1);
    Bytes missing = layoutRecord("missing", WT_RECT, 1, 1, 10, 10);
    uifix::putI16(missing, LR_REL_ORIGIN, REL_LEFT_BOTTOM);
    uifix::putI16(missing, LR_REL_REF, 4); // a record without a widget: empty reference
    Bytes beyond = layoutRecord("beyond", WT_RECT, 3, 3, 10, 10);
    uifix::putI16(beyond, LR_REL_ORIGIN, REL_LEFT_TOP);
    uifix::putI16(beyond, LR_REL_REF, 999); // no such record: left where it is
    Bytes odd = layoutRecord("odd", WT_NONE, 0, 0, 0, 0);
    // The references above are indexes into this list, so its order matters: the anchor must stay
    // at 1 and the record without a widget at 4.
    setRecords({corner, anchor, beside, beyond, odd, missing});
    Workspace ws(&sd);
    layoutBuild(&ws, records.data(), nullptr);
    auto at = [&](int i) { return records[i].widget->sprite->GetRect(); };
    EXPECT_EQ(at(0), Rect(280, 190, 288, 194));
    // The widget's own position is updated along with its sprite's, and no longer holds the offset
    // -20 from the record.
    EXPECT_EQ(records[0].widget->x, 280);
    EXPECT_EQ(at(2), Rect(85, 60, 95, 70));
    EXPECT_EQ(at(3), Rect(3, 3, 13, 13));
    EXPECT_EQ(at(5), Rect(1, 1, 11, 11));
    layoutUnbuild(&ws, records.data());
}

// Action handlers are plain function pointers and cannot capture, so calls are gathered in a
// global that each check clears first.
std::vector<std::string> g_calls;
void handler(Workspace*, Widget* w, intptr_t user, int32_t value) {
    g_calls.push_back(std::string(w ? w->Name() : "-") + ":" + std::to_string(user) + ":" +
                      std::to_string(value));
}

TEST_F(Layouts, ActionsBindByNameAndFireLatestFirst) {
    setRecords({layoutRecord("btnOK", WT_RECT, 0, 0, 10, 10),
                layoutRecord("other", WT_RECT, 0, 0, 10, 10)});
    // The user value is the row's position counted from 1, so a logged call names the row that
    // fired. The row with a null name ends the table.
    const ActionEntry table[] = {
        {"btnok", ACT_ACTIVATE, handler, 1},
        {"BTNOK", ACT_BUTTON_PRESSED, handler, 2},
        {"btnOK", ACT_ACTIVATE, handler, 3},
        {"btnOK", ACT_BUTTON_SET, handler, 4},
        {"nobody", ACT_ACTIVATE, handler, 5},
        {"btnOK", ACT_ACTIVATE, handler, 6},
        {nullptr, 0, nullptr, 0},
    };
    Workspace ws(&sd);
    layoutBuild(&ws, records.data(), table);
    g_calls.clear();
    actionFire(&ws, &records[0], ACT_ACTIVATE, 7);
    // Rows 1, 3 and 6 match by name and action and run in reverse table order. Row 6 also shows
    // that the unmatched "nobody" row does not stop the binding.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"btnOK:6:7", "btnOK:3:7", "btnOK:1:7"}));
    g_calls.clear();
    ws.FireAction(&records[0], ACT_BUTTON_SET, 0);
    ws.FireAction(&records[0], ACT_BUTTON_RELEASED, 0); // no binding
    ws.FireAction(&records[1], ACT_ACTIVATE, 0);
    // Firing from the widget reaches the same bindings as firing through the workspace with its
    // record.
    records[0].widget->FireAction(ACT_BUTTON_PRESSED, -1);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"btnOK:4:0", "btnOK:2:-1"}));
    // Binding a name that no record has reports false.
    EXPECT_FALSE(actionBind(records.data(), &table[4]));
    layoutUnbuild(&ws, records.data());
    EXPECT_EQ(records[0].actions, nullptr);
}

} // namespace
