// Text fields: editing sequences, filters, limits, the numeric form, passive and password
// fields, and what Enter does to the focus.
#include "tests/ui/widgets/w_harness.h"

#include <cstring>

namespace wt {
namespace {

// Builds small screens of text fields, drives them with simulated keys and clicks or with direct
// calls, and compares the outcome. Two texts matter throughout: EditedText is what the user is
// typing, GetTextPointer what has been committed by Enter or by SetText. Records from Field go
// into a Screen, which builds the widgets, and the harness records the actions they fire.
// ClearActions has to come after the setup and before the step under test, or the setup's own
// actions would spoil the comparison.
class Fields : public WidgetTest {
protected:
    // The record is returned by value, so a test can chain more settings onto it, such as the
    // filter or the Enter style. maxLength is stored as it is; cutting a value that is too large
    // is left to the widget.
    Rec Field(const std::string& name, const std::string& text, int32_t maxLength,
              uint8_t type = WT_INPUT_FIELD) {
        return Rec(name, type, 20, 20, 0, 0)
            .Font("F3")
            .Text(LR_TEXT224, text)
            .I32(LR_VALUE334, maxLength)
            .Text(LR_TEXT0, "Normal")
            .Text(LR_TEXT0 + 17, "Red");
    }
    // Key takes virtual key codes, in which a letter has the code of its capital. A small 'a' sent
    // unchanged would be numeric pad 1, so 'h' is sent as 'H', while digits go through as they
    // are.
    void Type(const std::string& keys) {
        for (char c : keys) Key(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
};

TEST_F(Fields, EditingSequences) {
    struct Case {
        const char* start;
        std::vector<int32_t> keys;
        const char* edited;
    };
    const int32_t L = OS_VK_LEFT, B = OS_VK_BACK, D = OS_VK_DELETE, H = OS_VK_HOME;
    // The cursor starts at the end of the text. In the last row pad 4 moves it from behind "ab" to
    // between the two letters, and Q then gives "aqb". In the Home row the two Deletes take "D"
    // and "r" in turn.
    const Case cases[] = {
        {"Driver", {'X'}, "x"},          // the first key replaces the text
        {"Driver", {L, 'X'}, "drivexr"}, // a navigation key first keeps it
        {"Driver", {B, B}, "Driv"},      // Backspace deletes before the cursor
        {"Driver", {H, D, D}, "iver"},   // Delete takes the one at the cursor
        {"Driver", {OS_VK_ESCAPE}, ""},  // Escape first empties it
        {"ab", {H, OS_VK_RIGHT, 'Z'}, "azb"},
        {"ab", {OS_VK_NUMPAD0 + 4, 'Q'}, "aqb"}, // numeric pad 4 is Left without NumLock
    };
    for (const Case& c : cases) {
        // A new screen for each case gives the field a fresh focus, which the "first key replaces"
        // rule depends on.
        Screen s({Field("f", c.start, 16)});
        InputField* f = s.As<InputField>("f");
        ASSERT_TRUE(f && f->sprite);
        for (int32_t k : c.keys) Key(k);
        std::string got = f->EditedText();
        // Both sides are lowered, so the case in which a key arrives does not matter. The cast
        // keeps a negative char away from tolower, which is undefined for it.
        for (char& ch : got) ch = (char)std::tolower((unsigned char)ch);
        std::string want = c.edited;
        for (char& ch : want) ch = (char)std::tolower((unsigned char)ch);
        EXPECT_EQ(got, want) << "from " << c.start;
    }
}

TEST_F(Fields, EnterCommitsAndTheStyleDecidesTheFocus) {
    // LR_VALUE342 holds the Enter style. With b also on the screen, an empty focus afterwards
    // shows that it was dropped and not handed to the next field.
    Screen s({Field("a", "", 8).I32(LR_VALUE342, 1), Field("b", "", 8)});
    InputField* a = s.As<InputField>("a");
    ASSERT_EQ(s.d->focus, a);
    ClearActions();
    Type("hi");
    EXPECT_STREQ(a->GetTextPointer(), "") << "not committed before Enter";
    Key(OS_VK_RETURN);
    EXPECT_STREQ(a->GetTextPointer(), "hi");
    EXPECT_EQ(s.d->focus, nullptr) << "Enter style 1 drops the focus";
    // One "changed" for each typed letter, then the commit, then the loss of focus: a listener can
    // read the committed text before the field is left.
    EXPECT_EQ(actions(),
              (std::vector<std::string>{"a changed 0", "a changed 0", "a act 0", "a unfocus 0"}));
}

TEST_F(Fields, FiltersAndTheMaximumLength) {
    Screen s({Field("n", "", 8).I32(LR_VALUE358, INPUT_FILTER_NUMBER),
              Field("l", "", 8).I32(LR_VALUE358, INPUT_FILTER_ALPHA)});
    InputField* n = s.As<InputField>("n");
    InputField* l = s.As<InputField>("l");
    // InsertKey is called directly and returns 1 for a key taken and 0 for one refused, so each
    // filter decision is seen by itself.
    EXPECT_EQ(n->InsertKey(OS_VK_SUBTRACT, 0), 1) << "'-' at the start";
    EXPECT_EQ(n->InsertKey('5', 0), 1);
    EXPECT_EQ(n->InsertKey(OS_VK_SUBTRACT, 0), 0) << "'-' elsewhere";
    EXPECT_EQ(n->InsertKey(OS_VK_DECIMAL, KEY_NUMLOCK), 1);
    EXPECT_EQ(n->InsertKey('E', 0), 0);
    EXPECT_STREQ(n->EditedText(), "-5.");
    EXPECT_EQ(l->InsertKey('7', 0), 0);
    EXPECT_EQ(l->InsertKey('Q', 0), 1);
    ClearActions();
    // The Q is already in the field, so seven of the nine letters fit (1 + 7 = 8) and the last two
    // are refused. Only the seven fire.
    for (int i = 0; i < 9; ++i) l->InsertKey('A', 0);
    EXPECT_EQ(std::strlen(l->EditedText()), 8u);
    EXPECT_EQ(actions().size(), 7u) << "the refused ninth character fires nothing";
}

TEST_F(Fields, DeletingOutsideTheTextDoesNothing) {
    Screen s({Field("f", "abc", 8)});
    InputField* f = s.As<InputField>("f");
    ClearActions();
    // Valid positions in "abc" are 0 to 2, so -1 and 3 are the nearest ones outside on either
    // side.
    EXPECT_EQ(f->DeleteChar(-1), 0);
    EXPECT_EQ(f->DeleteChar(3), 0);
    EXPECT_STREQ(f->EditedText(), "abc");
    EXPECT_TRUE(actions().empty());
    EXPECT_EQ(f->DeleteChar(2), 1);
    EXPECT_STREQ(f->EditedText(), "ab");
}

TEST_F(Fields, TheEditBufferIsAsLongAsTheMaximumLength) {
    Screen s({Field("f", "", 150)});
    InputField* f = s.As<InputField>("f");
    const std::string text(140, 'q');
    f->SetText(text.c_str());
    EXPECT_EQ(std::string(f->EditedText()), text);
    EXPECT_EQ(std::string(f->GetTextPointer()), text);
    // The temporary string lives until the end of the statement, so its pointer holds for the
    // call. Of the 200 characters 150 are kept.
    f->SetText(std::string(200, 'w').c_str());
    EXPECT_EQ(std::strlen(f->GetTextPointer()), 150u);
}

TEST_F(Fields, ADamagedMaximumLengthIsCut) {
    Screen s({Field("f", "", INT32_MAX)});
    InputField* f = s.As<InputField>("f");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->maxLength, INPUT_MAX_LENGTH);
    // Ten characters over the limit show that the cut length really governs what SetText stores.
    f->SetText(std::string(INPUT_MAX_LENGTH + 10, 'w').c_str());
    EXPECT_EQ(std::strlen(f->GetTextPointer()), (size_t)INPUT_MAX_LENGTH);
}

TEST_F(Fields, NumericFieldsExchangeHundredths) {
    struct Case {
        const char* set;
        const char* shown;
        int32_t value;
    };
    // Text without a point counts as hundredths, so "5000" is shown as 50.00 and "5" as 0.05. Text
    // with a point is shown as it stands, and its value drops further decimals: 12.345 gives 1234.
    const Case cases[] = {
        {"5000", "50.00", 5000}, {"7.5", "7.5", 750}, {"12.345", "12.345", 1234},
        {"5", "0.05", 5},        {"", "0.00", 0},
    };
    for (const Case& c : cases) {
        Screen s({Field("n", "", 10, WT_NUMERIC_FIELD)});
        NumericField* n = s.As<NumericField>("n");
        ASSERT_NE(n, nullptr);
        n->SetText(c.set);
        EXPECT_STREQ(n->EditedText(), c.shown) << c.set;
        EXPECT_EQ(n->GetValue(nullptr), c.value) << c.set;
    }
    Screen s({Field("n", "", 10, WT_NUMERIC_FIELD)});
    NumericField* n = s.As<NumericField>("n");
    // Typing differs from SetText: a typed "12" means twelve whole units, so the committed text is
    // 1200 hundredths, not 12.
    Type("12");
    Key(OS_VK_RETURN);
    EXPECT_STREQ(n->GetTextPointer(), "1200") << "typed without a point";
}

TEST_F(Fields, ANumberFieldSelectsItsValueWhereATextFieldPlacesTheCursor) {
    // F3: every character three pixels on; the fields' texts start at their x.
    Screen s({Rec("t", WT_INPUT_FIELD, 20, 60)
                  .Font("F3")
                  .Text(LR_TEXT224, "Driver")
                  .I32(LR_VALUE334, 16),
              Rec("n", WT_INPUT_FIELD, 20, 20)
                  .Font("F3")
                  .Text(LR_TEXT224, "10")
                  .I32(LR_VALUE334, 8)
                  .I32(LR_VALUE358, INPUT_FILTER_NUMBER),
              Rec("h", WT_NUMERIC_FIELD, 20, 100).Font("F3").I32(LR_VALUE334, 8)});
    InputField* t = s.As<InputField>("t");
    InputField* n = s.As<InputField>("n");
    NumericField* h = s.As<NumericField>("h");
    ASSERT_TRUE(t && n && h);
    h->SetText("5000");
    struct Case {
        InputField* field;
        std::vector<int32_t> keys;
        const char* edited;
    };
    const int32_t B = OS_VK_BACK;
    // In the Backspace row the first one empties the selected "10" and the other two find nothing
    // left, so only the 3 remains. Left puts the cursor before the "1", End behind the "0".
    const Case cases[] = {
        {n, {'3'}, "3"},               // a character replaces the value
        {n, {B, B, B, '3'}, "3"},      // Backspace takes all of it, not the digit before
        {n, {OS_VK_LEFT, '7'}, "710"}, // an arrow ends the selection where it goes
        {n, {OS_VK_END, '5'}, "105"},
        {n, {OS_VK_RETURN}, "10"}, // Enter keeps it
        {h, {'7'}, "7"},           // the two-decimal field alike
    };
    for (const Case& c : cases) {
        c.field->SetText(c.field == h ? "5000" : "10");
        // Without this a field still focused from the case before would take the next press as a
        // cursor placement and select nothing.
        Click(200, 200); // nothing there: the focus goes
        ASSERT_EQ(s.d->focus, nullptr);
        Click(c.field->sprite->GetRect().x0 + 4, c.field->sprite->GetRect().y0 + 2);
        ASSERT_EQ(s.d->focus, c.field);
        EXPECT_TRUE(c.field->IsSelected()) << "the press that gave the focus selects";
        for (int32_t k : c.keys) Key(k);
        EXPECT_STREQ(c.field->EditedText(), c.edited);
        EXPECT_FALSE(c.field->IsSelected());
    }
    // A second press in a focused number field places the cursor: between "1" and "0".
    n->SetText("10");
    Click(200, 200);
    // The first press focuses and selects, the second places the cursor. x 23 is 3 pixels into the
    // text, one character, so the 4 lands behind the "1".
    Click(23, 22);
    Click(23, 22);
    EXPECT_FALSE(n->IsSelected());
    Key('4');
    EXPECT_STREQ(n->EditedText(), "140");
    // A text field keeps placing the cursor where it is pressed, also with the first press.
    Click(26, 62);
    EXPECT_EQ(s.d->focus, t);
    EXPECT_FALSE(t->IsSelected());
    // The press at x 26 was 6 pixels into the text, two characters of three, so X goes in behind
    // "Dr".
    Key('X');
    EXPECT_STREQ(t->EditedText(), "Drxiver");
}

TEST_F(Fields, KeysAfterAClickBesideABoxsFieldStillReachIt) {
    Picture("tn.pcx", 10, 10);
    // The button's hot key 13 is the Enter key, so both the field and the button have a use for
    // it; the focus decides which one gets it.
    Screen s({Field("name", "race", 16).I32(LR_VALUE342, 1),
              Rec("ok", WT_BITMAP_BUTTON, 200, 100).Text(LR_TEXT0, "tn.pcx").I32(LR_VALUE326, 13)});
    InputField* name = s.As<InputField>("name");
    // The key home is the field that typed keys go to while nothing has the focus. The first of
    // them also gives it the focus and, as with a fresh focus, replaces "race".
    s.d->SetKeyHome(name);
    Click(300, 250); // beside the field: nothing has the focus
    ASSERT_EQ(s.d->focus, nullptr);
    Type("mine");
    EXPECT_EQ(s.d->focus, name);
    EXPECT_STREQ(name->EditedText(), "mine");
    // Enter commits and drops the focus; the next Enter is the box's, not the field's.
    Key(OS_VK_RETURN);
    ASSERT_EQ(s.d->focus, nullptr);
    ClearActions();
    Key(OS_VK_RETURN);
    EXPECT_EQ(s.d->focus, nullptr);
    EXPECT_EQ(actions(), (std::vector<std::string>{"ok act 0"}));
    EXPECT_STREQ(name->GetTextPointer(), "mine");
}

TEST_F(Fields, PassiveFieldsTakeNoInput) {
    Screen s({Rec("b", WT_TEXT_BUTTON, 200, 200).Font("F3").Text(LR_TEXT224, "x"),
              Field("p", "name", 8).I32(LR_VALUE338, 1)});
    InputField* p = s.As<InputField>("p");
    ClearActions();
    s.d->SetFocus(p);
    EXPECT_EQ(actions(),
              (std::vector<std::string>{"p passive " + std::to_string(ACT_PASSIVE_CLICKED)}));
    EXPECT_EQ(p->Field()->cursorPixel, -1);
    // The event goes straight to the field, past the screen's focus handling, so the refusal is
    // the field's own.
    UiEvent e = uiMakeKeyEvent('X', KEY_DOWN);
    EXPECT_EQ(p->HandleEvent(&e), UI_NOT_HANDLED);
    EXPECT_STREQ(p->EditedText(), "name");
}

TEST_F(Fields, PasswordsAreNeverDrawn) {
    // In FSTAR a '*' is 1 pixel wide and every other glyph 3: the drawn pixels tell them apart.
    Screen s({Rec("pw", WT_INPUT_FIELD, 20, 20, 0, 0).Font("FSTAR").I32(LR_VALUE334, 8),
              Rec("other", WT_INPUT_FIELD, 20, 60, 0, 0).Font("FSTAR").I32(LR_VALUE334, 8)});
    InputField* pw = s.As<InputField>("pw");
    pw->SetText("abcd");
    pw->SetPasswordMode();
    // Redraws the whole screen and counts the pixels of colour 1 inside the field. The rectangle's
    // right and lower edges are exclusive.
    auto inked = [&] {
        sprMgrDirtyAllPages();
        Frame();
        Bitmap* shown = testRasterShown();
        const Rect r = pw->sprite->GetRect();
        int32_t n = 0;
        for (int32_t y = r.y0; y < r.y1; ++y)
            for (int32_t x = r.x0; x < r.x1; ++x) n += testPixel(shown, x, y) == 1;
        return n;
    };
    EXPECT_EQ(s.d->focus, pw);
    // Four stars of 1 by 6 pixels make 24; the plain letters, 3 pixels wide, would make 72.
    EXPECT_EQ(inked(), 4 * 1 * 6) << "focused: four stars";
    s.d->SetFocus(s.W("other"));
    EXPECT_EQ(inked(), 4 * 1 * 6) << "not focused: still four stars";
}

} // namespace
} // namespace wt
