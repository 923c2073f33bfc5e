// The widget tests' bench: a scratch home with small fonts and pictures, a memory screen,
// the UI library begun, and screens built from records in code whose widgets' actions are
// logged as "<widget> <action> <value>".
#ifndef TESTS_UI_WIDGETS_W_HARNESS_H
#define TESTS_UI_WIDGETS_W_HARNESS_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/os.h"
#include "tests/fixtures/ui_fixtures.h"
#include "tests/ui/ui_test_raster.h"
#include "ui/ui.h"

namespace wt {

using Bytes = std::vector<uint8_t>;

// A layout record built field by field.
struct Rec {
    Rec(const std::string& name, uint8_t type, int32_t x = 0, int32_t y = 0, int32_t w = 0,
        int32_t h = 0);
    Rec& Text(int32_t offset, const std::string& s);
    Rec& I32(int32_t offset, int32_t v);
    Rec& Member(int16_t n);
    Rec& Group(int16_t n);
    Rec& Font(const std::string& f) { return Text(LR_FONT, f); }
    Bytes b;
};

// The actions fired so far, one line each: "<widget> <action> <value>"; actions are named
// act, focus, unfocus, passive, changed, pressed, set, released, right, scroll, radio,
// chosen, listset, edfocus, edunfocus, edchanged.
std::vector<std::string>& actions();
std::string actionName(int32_t code);

// A dialog at (0, 0) with a plain frame built from the records; every widget's every action
// is bound to the log.
class Screen {
public:
    explicit Screen(const std::vector<Rec>& records, int32_t w = 400, int32_t h = 300);
    ~Screen();
    Widget* W(const std::string& name) const;
    template <class T> T* As(const std::string& name) const { return dynamic_cast<T*>(W(name)); }
    LayoutRecord* R(const std::string& name);

    Dialog* d = nullptr;
    FrameStyle style;
    WindowDescription desc{};
    std::vector<LayoutRecord> records;
    std::vector<ActionEntry> entries;
    std::vector<std::string> names;
    ScreenDescriptor sd{};
};

class WidgetTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void Key(int32_t vk, int32_t flags = 0);
    void Mouse(int32_t x, int32_t y, int32_t flags, int32_t button = UI_BUTTON_LEFT);
    void Click(int32_t x, int32_t y);
    void Ticks(int32_t n);
    // Draws a frame into the memory screen.
    void Frame();
    void ClearActions() { actions().clear(); }
    // A picture of w x h pixels of one palette value in LAYOUT.
    void Picture(const std::string& name, int32_t w, int32_t h, uint8_t value = 5);

    std::filesystem::path home;
};

// Fonts of the bench: "F3" (line height 6, every glyph 2 wide, advance 3), "F10" (line
// height 10, advance 10) and "FSTAR" (line height 6, '*' 1 pixel wide, every other glyph 3,
// advance 4).
bool writeBenchFonts(const std::filesystem::path& home);

} // namespace wt

#endif
