/*
 * Builds real dialogs from layout records made in code and drives them with made-up events.
 * WidgetTest::SetUp writes a scratch home with fonts, binds a memory raster and begins the UI
 * library; a test then describes its widgets as Rec values and hands them to a Screen, which
 * creates the dialog and binds each widget's actions to one logging callback. Events go straight
 * to the window manager's dispatcher, so their actions are in the shared log when the call
 * returns. A Screen must be gone before TearDown ends the library, which holds when it is a local
 * of the test body.
 */
#include "tests/ui/widgets/w_harness.h"

#include <cstring>

namespace wt {

namespace fs = std::filesystem;

Rec::Rec(const std::string& name, uint8_t type, int32_t x, int32_t y, int32_t w, int32_t h)
    : b(uifix::layoutRecord(name, type, x, y, w, h)) {}

Rec& Rec::Text(int32_t offset, const std::string& s) {
    // The whole 17-byte slot is cleared first, so a shorter text put over a longer one leaves no
    // tail behind.
    std::memset(b.data() + offset, 0, 17);
    uifix::putText(b, offset, s);
    return *this;
}

Rec& Rec::I32(int32_t offset, int32_t v) {
    uifix::putI32(b, offset, v);
    return *this;
}

Rec& Rec::Member(int16_t n) {
    uifix::putI16(b, LR_MEMBER, n);
    return *this;
}

Rec& Rec::Group(int16_t n) {
    uifix::putI16(b, LR_GROUP, n);
    return *this;
}

// One log serves the whole process, so it carries over from test to test until ClearActions
// empties it; SetUp does that.
std::vector<std::string>& actions() {
    static std::vector<std::string> log;
    return log;
}

std::string actionName(int32_t code) {
    switch (code) {
    case ACT_ACTIVATE: return "act";
    case ACT_FOCUS_GAINED: return "focus";
    case ACT_FOCUS_LOST: return "unfocus";
    case ACT_PASSIVE_CLICKED: return "passive";
    case ACT_TEXT_CHANGED: return "changed";
    case ACT_BUTTON_PRESSED: return "pressed";
    case ACT_BUTTON_SET: return "set";
    case ACT_BUTTON_RELEASED: return "released";
    case ACT_BUTTON_RIGHT: return "right";
    case ACT_SCROLL_CHANGED: return "scroll";
    case ACT_RADIO_CHANGED: return "radio";
    case ACT_LIST_SELECTED: return "chosen";
    case ACT_LIST_SET: return "listset";
    case ACT_EDITOR_FOCUS_GAINED: return "edfocus";
    case ACT_EDITOR_FOCUS_LOST: return "edunfocus";
    case ACT_EDITOR_CHANGED: return "edchanged";
    default: return "?";
    }
}

namespace {

// A Screen binds only the codes listed here. A new action needs an entry both here and in
// actionName, or it is not logged or shows up as "?".
const int32_t kCodes[] = {
    ACT_ACTIVATE,     ACT_FOCUS_GAINED,        ACT_FOCUS_LOST,        ACT_PASSIVE_CLICKED,
    ACT_TEXT_CHANGED, ACT_BUTTON_PRESSED,      ACT_BUTTON_SET,        ACT_BUTTON_RELEASED,
    ACT_BUTTON_RIGHT, ACT_SCROLL_CHANGED,      ACT_RADIO_CHANGED,     ACT_LIST_SELECTED,
    ACT_LIST_SET,     ACT_EDITOR_FOCUS_GAINED, ACT_EDITOR_FOCUS_LOST, ACT_EDITOR_CHANGED};

void logAction(Workspace*, Widget* w, intptr_t code, int32_t value) {
    actions().push_back(std::string(w ? w->Name() : "?") + " " + actionName((int32_t)code) + " " +
                        std::to_string(value));
}

} // namespace

// The descriptor is made of raw pointers into this object's own vectors and structs, so these must
// be complete before dialogCreate and must not be resized, copied or moved while the dialog is
// open.
Screen::Screen(const std::vector<Rec>& rs, int32_t w, int32_t h) {
    std::snprintf(desc.name, sizeof desc.name, "bench");
    desc.width = w;
    desc.height = h;
    desc.spriteCount = 400;
    desc.styleObject = &style;
    // One record more than asked for: the zeroed last one ends the list, as the empty entry does
    // for the actions below.
    records.assign(rs.size() + 1, LayoutRecord{});
    for (size_t i = 0; i < rs.size(); ++i)
        std::memcpy(records[i].bytes, rs[i].b.data(), LAYOUT_FIELDS_SIZE);
    names.reserve(rs.size());
    for (size_t i = 0; i < rs.size(); ++i) names.push_back(records[i].Name());
    for (const std::string& n : names)
        for (int32_t code : kCodes) entries.push_back({n.c_str(), code, logAction, code});
    entries.push_back({});
    sd = ScreenDescriptor{"bench.win",    &desc,   entries.data(), nullptr,
                          records.data(), nullptr, nullptr};
    d = dialogCreate(&sd);
}

Screen::~Screen() {
    // A test may have closed the dialog already, or its creation may have failed. The close runs
    // before the members are destroyed, while the dialog's records and style still exist.
    if (d && wmIsOpen(d)) wmCloseWindow(d);
}

LayoutRecord* Screen::R(const std::string& name) {
    return layoutFindRecord(records.data(), name.c_str());
}

Widget* Screen::W(const std::string& name) const {
    LayoutRecord* r = layoutFindRecord(const_cast<LayoutRecord*>(records.data()), name.c_str());
    // Null means either that no record has this name or that its record was given no widget; a
    // test that expects null cannot tell the two apart.
    return r ? r->widget : nullptr;
}

bool writeBenchFonts(const fs::path& home) {
    uifix::FontSpec f3;
    f3.name = "F3";
    uifix::FontSpec f10;
    f10.name = "F10";
    f10.lineHeight = 10;
    f10.glyphWidth = 2;
    f10.advance = 10;
    if (!uifix::writeFont(home, f3) || !uifix::writeFont(home, f10)) return false;
    // Glyphs of different widths: '*' is 1 pixel, the others 3.
    FontRecord rec;
    std::memset(&rec, 0, sizeof rec);
    std::snprintf(rec.name, sizeof rec.name, "FSTAR");
    rec.lineHeight = 6;
    std::snprintf(rec.picture, sizeof rec.picture, "FSTAR.pcx");
    int32_t width = 0;
    for (int i = 0; i < FONT_GLYPHS; ++i) {
        rec.widths[i] = i + FONT_FIRST_CHAR == '*' ? 1 : 3;
        rec.advances[i] = 4;
        // Each glyph is followed by one blank column, so '*' takes 2 columns of the picture and
        // the others take 4.
        width += rec.widths[i] + 1;
    }
    std::snprintf(rec.colormapNames[0], 17, "Normal");
    std::snprintf(rec.colormapNames[1], 17, "Red");
    rec.colourTables[1][1] = 200;
    if (!uifix::writeBytes(home / "FONT" / "FSTAR.fnt", &rec, sizeof rec)) return false;
    std::vector<uint8_t> px((size_t)width * 6, 0);
    int32_t x = 0;
    for (int i = 0; i < FONT_GLYPHS; ++i) {
        // Fills each glyph as a solid block six rows high. x advances by the same width plus one
        // that was summed above, so the last glyph ends inside the picture.
        for (int32_t c = 0; c < rec.widths[i]; ++c)
            for (int32_t y = 0; y < 6; ++y) px[(size_t)y * width + x + c] = 1;
        x += rec.widths[i] + 1;
    }
    return uifix::writePcx(home / "FONT" / "FSTAR.pcx", width, 6, px);
}

void WidgetTest::SetUp() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    // The home is named after the suite and the test, so different tests do not share files.
    home = uifix::makeHome(std::string("w_") + info->test_suite_name() + "_" + info->name());
    ASSERT_TRUE(writeBenchFonts(home));
    testRasterBind(640, 480);
    ASSERT_TRUE(WinUtilsBegin(640, 480, 2));
    UiEvent e;
    // Events left in the queue would otherwise reach the first screen of this test.
    while (uiEventDequeue(&e)) {
    }
    uiEventTossStale();
    ClearActions();
}

void WidgetTest::TearDown() {
    WinUtilsEnd();
    testRasterUnbind();
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing out of TearDown.
    fs::remove_all(home, ec);
}

void WidgetTest::Key(int32_t vk, int32_t flags) {
    UiEvent e = uiMakeKeyEvent(vk, KEY_DOWN | KEY_PRESSED | flags);
    wmDispatchEvent(&e);
}

void WidgetTest::Mouse(int32_t x, int32_t y, int32_t flags, int32_t button) {
    UiEvent e = uiMakeMouseEvent(x, y, button, flags);
    wmDispatchEvent(&e);
}

void WidgetTest::Click(int32_t x, int32_t y) {
    Mouse(x, y, UI_MOUSE_LEFT_DOWN);
    Mouse(x, y, UI_MOUSE_LEFT_UP);
}

void WidgetTest::Ticks(int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        UiEvent e{{UI_EVENT_TICK, i, 0, 0, 0}};
        wmDispatchEvent(&e);
    }
}

void WidgetTest::Frame() {
    // Draws only if the lock is granted, and only then unlocks; otherwise the call does nothing
    // and reports nothing.
    if (lockBitmap() == 1) {
        sprMgrRedraw();
        unlockBitmap();
    }
}

void WidgetTest::Picture(const std::string& name, int32_t w, int32_t h, uint8_t value) {
    std::vector<uint8_t> px((size_t)w * h, value);
    // A failed assertion here leaves only this helper: the failure is recorded, but the calling
    // test runs on.
    ASSERT_TRUE(uifix::writePcx(home / "LAYOUT" / name, w, h, px));
}

} // namespace wt
