// The gap buffer, the editor's word wrap and view, and editing by keys.
#include "tests/ui/widgets/w_harness.h"

#include <cstring>
#include <random>

namespace wt {
namespace {

// The string is sized first because GetText writes into memory the caller provides.
std::string textOf(const EditBuffer& b) {
    std::string s((size_t)b.length, '\0');
    b.GetText(s.data());
    return s;
}

TEST(EditBuffers, GrowableBuffersRoundUpToAPowerOfTwo) {
    EditBuffer a, b;
    // 1000 is raised to 1024, while a size that is already a power of two stays as it is.
    ASSERT_TRUE(a.Create(1000, true));
    EXPECT_EQ(a.capacity, 1024);
    ASSERT_TRUE(b.Create(1024, true));
    EXPECT_EQ(b.capacity, 1024);
    char out[4] = {'z', 'z', 'z', 'z'};
    EXPECT_EQ(a.GetText(out), 0);
    EXPECT_EQ(out[0], 'z') << "an empty buffer writes nothing";
}

TEST(EditBuffers, EditsMatchAPlainString) {
    EditBuffer b;
    // Starting at four characters makes the buffer grow several times during the run, so the moves
    // of text on growth are tested as well.
    ASSERT_TRUE(b.Create(4, true));
    std::string model;
    size_t cursor = 0;
    // The fixed seed repeats the same 3000 steps on every run, so a failure can be reproduced.
    std::mt19937 rng(7);
    for (int step = 0; step < 3000; ++step) {
        // Two of the five values insert and one each deletes before and after the cursor, so the
        // text tends to grow and there is usually something to delete.
        switch (rng() % 5) {
        case 0:
        case 1: {
            const char c = (char)('a' + rng() % 26);
            ASSERT_TRUE(b.Insert(c));
            model.insert(model.begin() + (long)cursor++, c);
            break;
        }
        case 2:
            // Delete(0) removes the character before the cursor and Delete(1) the one after it.
            // The model follows only when the buffer reports a removal; at cursor 0 the first must
            // answer false, or the model's cursor would wrap below zero.
            if (b.Delete(0)) model.erase(--cursor, 1);
            break;
        case 3:
            if (b.Delete(1)) model.erase(cursor, 1);
            break;
        default: {
            // The size plus one makes the place after the last character a possible target too,
            // and keeps the modulus above zero for an empty text.
            const int32_t to = (int32_t)(rng() % (model.size() + 1));
            b.SetCursor(to);
            cursor = (size_t)to;
        }
        }
        ASSERT_EQ(b.cursor, (int32_t)cursor);
    }
    EXPECT_EQ(textOf(b), model);
    EXPECT_GE(b.capacity, b.length);
}

TEST(EditBuffers, FixedBuffersRefuseWhenFull) {
    EditBuffer b;
    ASSERT_TRUE(b.Create(3, false));
    EXPECT_TRUE(b.Insert('a') && b.Insert('b') && b.Insert('c'));
    EXPECT_FALSE(b.Insert('d'));
    // A fixed buffer refuses to grow even when asked directly, and the refused insert must leave
    // the text as it was.
    EXPECT_FALSE(b.Grow(0));
    EXPECT_EQ(textOf(b), "abc");
}

class Editors : public WidgetTest {
protected:
    // F10: every character 10 pixels; a 101-pixel sprite wraps at 100.
    Rec Editor(const std::string& name, int32_t capacity, bool editable = true, int32_t h = 60) {
        return Rec(name, WT_TEXT_EDITOR, 10, 10, 101, h)
            .Font("F10")
            .I32(LR_VALUE326, capacity)
            .I32(LR_VALUE338, editable ? 0 : 1)
            .I32(LR_VALUE174, 5)
            .I32(LR_VALUE178, -1);
    }
    // Cuts the text at the line starts the sprite has computed. A line runs up to the start of the
    // next and the last one to the end of the text, so spaces and line breaks stay at the end of
    // the line they close.
    static std::vector<std::string> Lines(EditorSprite* s) {
        std::vector<std::string> out;
        char text[2048];
        const int32_t n = s->buffer.GetText(text);
        for (int32_t i = 0; i < s->lineCount; ++i) {
            const int32_t from = s->LineStart(i);
            const int32_t to = i + 1 < s->lineCount ? s->LineStart(i + 1) : n;
            out.emplace_back(text + from, text + to);
        }
        return out;
    }
};

TEST_F(Editors, WordWrap) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // Ten characters fit a line, and a space counts like any other. "aaaa bbbb " is exactly ten
    // and stays whole; in "aaaa bbbbb ccc" the space after the b's would be the eleventh, so the
    // line ends after the first space. A word with no break in it is cut at ten, and a final
    // newline opens an empty line.
    const Case cases[] = {
        {"aaaa bbbb cccc", {"aaaa bbbb ", "cccc"}},
        {"aaaa bbbbb ccc", {"aaaa ", "bbbbb ccc"}},
        {"abcdefghijklmno", {"abcdefghij", "klmno"}},
        {"aaaaaa-bbbbbb", {"aaaaaa-", "bbbbbb"}},
        {"ab\ncd\ref", {"ab\n", "cd\r", "ef"}},
        {"end\n", {"end\n", ""}},
        {"", {""}},
    };
    Screen s({Editor("e", 256)});
    EditorSprite* v = s.As<TextEditor>("e")->Editor();
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->wrapWidth, 100);
    for (const Case& c : cases) {
        v->copyDataIn(c.text, (int32_t)std::strlen(c.text));
        EXPECT_EQ(Lines(v), c.lines) << c.text;
    }
}

TEST_F(Editors, CapacityLimitsTypingAndCopying) {
    Screen s({Editor("e", 16)});
    TextEditor* e = s.As<TextEditor>("e");
    EditorSprite* v = e->Editor();
    // The only editor has the focus once the screen is open, which is why Key reaches it without a
    // click.
    ASSERT_EQ(s.d->focus, e);
    ClearActions();
    // The 17th key finds the buffer full: it adds no character and must fire no change action
    // either.
    for (int i = 0; i < 17; ++i) Key('A' + i % 26);
    EXPECT_EQ(v->buffer.length, 16);
    EXPECT_EQ(actions().size(), 16u) << "a change for each character taken";
    v->copyDataIn("01234567890123456789", 20);
    EXPECT_EQ(v->buffer.length, 16);
}

TEST_F(Editors, KeysEditAndMoveTheCursor) {
    Screen s({Editor("e", 256)});
    EditorSprite* v = s.As<TextEditor>("e")->Editor();
    // Copying text in leaves the cursor at 0. The wrap gives "aaaa bbbb " and "cccc", so the
    // second line starts at 10.
    v->copyDataIn("aaaa bbbb cccc", 14);
    Key(OS_VK_DOWN);
    EXPECT_EQ(v->buffer.cursor, 10) << "down to the next line at the same x";
    Key(OS_VK_END);
    EXPECT_EQ(v->buffer.cursor, 14);
    Key(OS_VK_BACK);
    EXPECT_EQ(v->buffer.length, 13);
    Key(OS_VK_HOME);
    EXPECT_EQ(v->buffer.cursor, 10);
    // Left moves from 10 to 9, before the space, so the X lands right after the b's and the text
    // is 14 characters again.
    Key(OS_VK_LEFT);
    Key('X', KEY_SHIFT);
    // "aaaa bbbbX" fills the line; the space after it overflows, so the line ends at the
    // break before.
    EXPECT_EQ(Lines(v), (std::vector<std::string>{"aaaa ", "bbbbX ccc"}))
        << "the wrap follows the edit";
    // Removes the space after the X, which brings the length to 13; the second delete, at the end,
    // must not change that.
    Key(OS_VK_DELETE);
    Key(OS_VK_END);
    Key(OS_VK_DELETE); // nothing at the end of the text
    EXPECT_EQ(v->buffer.length, 13);
}

TEST_F(Editors, ReadOnlyEditorsTakeNoKeys) {
    Screen s({Editor("e", 256, false)});
    TextEditor* e = s.As<TextEditor>("e");
    UiEvent k = uiMakeKeyEvent('A', KEY_DOWN);
    // The focus is set by hand so that the refusal can only come from the editor being read-only.
    e->hasFocus = 1;
    EXPECT_EQ(e->HandleEvent(&k), UI_NOT_HANDLED);
}

TEST_F(Editors, PixelScrollingAdvancesALineAtATime) {
    // Lines of 10 pixels, four shown: twelve lines to scroll through.
    Screen s({Editor("e", 256, false, 40)});
    TextEditor* e = s.As<TextEditor>("e");
    EditorSprite* v = e->Editor();
    std::string text;
    for (int i = 0; i < 12; ++i) text += "line\n";
    v->copyDataIn(text.c_str(), (int32_t)text.size());
    ASSERT_EQ(v->maxVisible, 4);
    e->ScrollPixels(1);
    // The offset says how far the top line has been pushed up, from 0 down to -9. At the tenth
    // pixel it returns to 0 and top moves on by one.
    EXPECT_EQ(v->pixelOffset, -1);
    EXPECT_EQ(v->top, 0);
    for (int i = 0; i < 9; ++i) e->ScrollPixels(1);
    EXPECT_EQ(v->top, 1);
    EXPECT_EQ(v->pixelOffset, 0);
    // Going back over a line boundary takes top down first and starts at the far end of that line,
    // hence -9.
    e->ScrollPixels(-1);
    EXPECT_EQ(v->top, 0);
    EXPECT_EQ(v->pixelOffset, -9);
    // Far more than the text is high, so the scroll must stop by itself, with the last line at the
    // bottom and no partial offset left.
    for (int i = 0; i < 500; ++i) e->ScrollPixels(1);
    EXPECT_EQ(v->bottom, v->lineCount - 1) << "it stops at the end";
    EXPECT_EQ(v->pixelOffset, 0);
    Frame();
}

} // namespace
} // namespace wt
