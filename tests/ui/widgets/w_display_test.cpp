// Display widgets and the tool window.
#include "tests/ui/widgets/w_harness.h"

namespace wt {
namespace {

class Display : public WidgetTest {};

TEST_F(Display, LabelColours) {
    // Colour names sit in slots of 17 bytes from LR_TEXT0. The first and second are filled here
    // and the third is left blank, so UseColour3 has nothing to switch to.
    Screen s({Rec("l", WT_LABEL, 10, 10)
                  .Font("F3")
                  .Text(LR_TEXT224, "Hi")
                  .Text(LR_TEXT0, "Normal")
                  .Text(LR_TEXT0 + 17, "Red")});
    Label* l = s.As<Label>("l");
    ASSERT_TRUE(l && l->sprite);
    EXPECT_STREQ(l->Text()->colour, "Normal");
    l->UseColour3(); // no name at 72
    EXPECT_STREQ(l->Text()->colour, "Normal");
    l->UseColour2();
    l->SetText("There");
    EXPECT_STREQ(l->Text()->colour, "Red") << "the text keeps the colour";
    // A null text is taken as an empty one.
    l->SetText(nullptr);
    EXPECT_STREQ(l->Text()->text, "");
    const uint8_t enabled = l->enabled;
    l->Enable();
    EXPECT_EQ(l->enabled, enabled) << "the flag is not changed";
}

TEST_F(Display, StampArtPicturesAndTheirTransparency) {
    Picture("pic.pcx", 12, 8);
    Picture("pic2.pcx", 12, 8); // pictures are cached by file: one each
    Screen s({Rec("plain", WT_STAMP_ART, 10, 10).Text(LR_TEXT224, "pic.pcx"),
              Rec("~solid", WT_STAMP_ART, 40, 10).Text(LR_TEXT224, "pic2.pcx"),
              Rec("empty", WT_STAMP_ART, 80, 10)});
    StampArt* plain = s.As<StampArt>("plain");
    StampArt* solid = s.As<StampArt>("~solid");
    ASSERT_TRUE(plain && plain->picture && solid && solid->picture);
    EXPECT_EQ(bitmapPixelType(plain->picture), PIXEL_PAL8_KEY);
    EXPECT_EQ(bitmapPixelType(solid->picture), PIXEL_PAL8) << "a name beginning with '~'";
    EXPECT_EQ(plain->sprite->GetRect().Width(), 12);
    StampArt* empty = s.As<StampArt>("empty");
    // Without a picture name the widget exists but has no sprite, so code that uses the sprite
    // must check for null first.
    EXPECT_EQ(empty->sprite, nullptr);
    Bitmap* b = nullptr;
    // The bitmap is 5 pixels wide, a width no other picture here has, so the check below shows
    // that the new sprite took its size from it.
    ASSERT_TRUE(bitmapAlloc(&b, PIXEL_PAL8, 5, 4, false));
    empty->SetPicture(b);
    ASSERT_NE(empty->sprite, nullptr) << "the first picture brings its sprite";
    EXPECT_EQ(empty->sprite->GetRect().Width(), 5);
    Frame();
}

TEST_F(Display, AnEmptyTextLogTakesItsKeys) {
    Screen s({Rec("log", WT_TEXT_LOG, 10, 10, 100, 60).Font("F3")});
    TextLog* log = s.As<TextLog>("log");
    ASSERT_TRUE(log && log->sprite);
    // The log holds no lines, so none of these keys can scroll anything, yet each must be reported
    // as handled.
    for (int32_t k : {OS_VK_PRIOR, OS_VK_NEXT, OS_VK_HOME, OS_VK_END, OS_VK_UP, OS_VK_DOWN}) {
        UiEvent e = uiMakeKeyEvent(k, KEY_DOWN);
        EXPECT_EQ(log->HandleEvent(&e), UI_HANDLED);
    }
    UiEvent other = uiMakeKeyEvent('A', KEY_DOWN);
    EXPECT_EQ(log->HandleEvent(&other), UI_NOT_HANDLED);
    // An empty view: first and end are equal, before and after the keys.
    EXPECT_EQ(log->Log()->first, log->Log()->end);
}

// A tool that logs its calls and answers true.
class LogTool : public ToolWindowTool {
public:
    Sprite* CursorSprite() override { return nullptr; }
    void Attached(ToolWindow*) override { calls.push_back("attached"); }
    void Detached(ToolWindow*) override { calls.push_back("detached"); }
    // Ticks and the cursor request are not logged, so the expected call list does not depend on
    // how often they happen.
    bool Tick(ToolWindow*) override { return false; }
    bool LeftPress(int32_t x, int32_t y, ToolWindow*) override { return log("press", x, y); }
    bool RightPress(int32_t x, int32_t y, ToolWindow*) override { return log("rpress", x, y); }
    bool LeftRelease(int32_t x, int32_t y, ToolWindow*) override { return log("release", x, y); }
    bool RightRelease(int32_t x, int32_t y, ToolWindow*) override { return log("rrelease", x, y); }
    bool Move(int32_t x, int32_t y, ToolWindow*) override { return log("move", x, y); }
    void PointerEntered(ToolWindow*) override { calls.push_back("entered"); }
    void PointerLeft(ToolWindow*) override { calls.push_back("left"); }
    // Shared by the press, release and move handlers: it records the cell they were given and
    // gives them their answer of true.
    bool log(const char* what, int32_t x, int32_t y) {
        calls.push_back(std::string(what) + " " + std::to_string(x) + "," + std::to_string(y));
        return true;
    }
    std::vector<std::string> calls;
};

TEST_F(Display, ToolWindowsHandOnCells) {
    Screen s({Rec("tw", WT_TOOL_WINDOW, 20, 20, 64, 48).I32(LR_VALUE326, 4)});
    ToolWindow* tw = s.As<ToolWindow>("tw");
    ASSERT_TRUE(tw && tw->sprite && tw->Picture());
    // Each cell of the 64 x 48 picture covers 4 x 4 screen pixels, which gives a sprite of 256 x
    // 192.
    EXPECT_EQ(tw->sprite->GetRect().Width(), 256);
    EXPECT_EQ(tw->sprite->GetRect().Height(), 192);
    // The tool is declared after the screen and so is destroyed before it. It has to be detached
    // with SetTool(nullptr) while it still exists.
    LogTool tool;
    tw->SetTool(&tool);
    Frame();
    // Cells are counted from the window's corner at 20,20 and divided by the granularity: (30 -
    // 20) / 4 is cell 2 on both axes.
    Mouse(30, 30, UI_MOUSE_LEFT_DOWN);
    Mouse(34, 30, UI_MOUSE_MOVE);
    Mouse(38, 30, UI_MOUSE_MOVE); // no frame drawn between the two moves
    Frame();
    // The pointer is now in cell (42 - 20) / 4 = 5. The earlier move to x 38, cell 4, is missing
    // from the list because no frame had been drawn since the move to cell 3; the Frame call lets
    // moves through again.
    Mouse(42, 30, UI_MOUSE_MOVE);
    tw->SetTool(nullptr);
    EXPECT_EQ(tool.calls, (std::vector<std::string>{"attached", "entered", "press 2,2", "move 3,2",
                                                    "move 5,2", "detached"}));
}

TEST_F(Display, ABadGranularityIsMendedToOneThatFitsTheScreen) {
    // A 30 x 20 picture: below 1 becomes 1; beyond the screen's extent (a damaged layout's
    // granularity that overflowed the sprite's size) the largest that fits.
    const struct {
        // The width of 30 is the side that decides: 136 gives 4080 pixels and is kept, while 137
        // would give 4110 and is brought back to 136.
        int32_t granularity, wanted;
    } cases[] = {{0, 1}, {-5, 1}, {136, 136}, {137, 136}, {16777213, 136}, {INT32_MAX, 136}};
    for (const auto& c : cases) {
        // Each case gets its own screen, closed at the end of the pass, so the records can share
        // one name.
        Screen s({Rec("tw", WT_TOOL_WINDOW, 20, 20, 30, 20).I32(LR_VALUE326, c.granularity)});
        ToolWindow* tw = s.As<ToolWindow>("tw");
        ASSERT_TRUE(tw && tw->sprite) << c.granularity;
        EXPECT_EQ(tw->granularity, c.wanted) << c.granularity;
        EXPECT_EQ(tw->sprite->GetRect().Width(), 30 * c.wanted) << c.granularity;
    }
}

} // namespace
} // namespace wt
