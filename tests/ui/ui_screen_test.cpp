// A screen built from the data kit's layout: a picture window with two labels and a button,
// drawn through the run loop, once into the memory screen and once by each rasteriser library
// into a window, and compared pixel by pixel with the picture composed from its parts; then a
// key and a click reach the button.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/app.h"
#include "platform/os/os.h"
#include "tests/ui/ui_test_raster.h"
#include "tests/ui/ui_test_widgets.h"

namespace {

// The label and picture-button kinds as the layout describes them: a text sprite from the
// caption (224), font (190), colour (38) and justification (322); a picture from 38 with the
// pressed picture from 72 and the hot key at 326.
class ScreenLabel : public Widget {
public:
    explicit ScreenLabel(LayoutRecord* r) : Widget(r) {
        sprite = new TextSprite(r->X(), r->Y(), r->Width(), r->Height(), r->Justification(),
                                r->Text(LR_TEXT224), r->FontName(), 1);
    }
    int32_t HandleEvent(UiEvent*) override { return UI_NOT_HANDLED; }
    void Attach() override {
        Widget::Attach();
        if (record->Text8(0)[0]) static_cast<TextSprite*>(sprite)->SetColor(record->Text8(0));
    }
};

class ScreenButton : public Widget {
public:
    explicit ScreenButton(LayoutRecord* r) : Widget(r) {
        enabled = 1;
        layoutLoadBitmap(&normal, r->Text8(0));
        layoutLoadBitmap(&pressed, r->Text8(2));
        sprite = new BitmapSprite(r->X(), r->Y(), 0, 0, normal);
    }
    ~ScreenButton() override {
        delete sprite;
        sprite = nullptr;
        if (normal) bitmapUnload(normal);
        if (pressed) bitmapUnload(pressed);
    }
    int32_t HandleEvent(UiEvent* e) override {
        if (e->Type() == UI_EVENT_KEY) {
            if (e->KeyCode() != record->I32(LR_VALUE326)) return UI_NOT_HANDLED;
            testLog().Add("key");
            FireAction(ACT_ACTIVATE, 0);
            return UI_HANDLED;
        }
        if (e->Type() != UI_EVENT_MOUSE) return UI_NOT_HANDLED;
        if (e->Flags() & UI_MOUSE_LEFT_DOWN) {
            static_cast<BitmapSprite*>(sprite)->SetBitmap(pressed);
            testLog().Add("down " + std::to_string(e->X()) + "," + std::to_string(e->Y()));
        }
        if (e->Flags() & UI_MOUSE_LEFT_UP) {
            testLog().Add("up");
            FireAction(ACT_ACTIVATE, 1);
        }
        return UI_HANDLED;
    }
    Bitmap* normal = nullptr;
    Bitmap* pressed = nullptr;
};

Widget* makeLabel(LayoutCursor* c) {
    return new ScreenLabel(c->Current());
}
Widget* makeButton(LayoutCursor* c) {
    return new ScreenButton(c->Current());
}

void onOk(Workspace*, Widget* w, intptr_t, int32_t value) {
    testLog().Add(std::string("activate ") + w->Name() + " " + std::to_string(value));
}

int g_passes = 0;
int g_quitAt = 0;
void countPasses() {
    if (++g_passes >= g_quitAt) wmQuit();
}

// Runs the loop for n passes; each pass draws a frame.
void runPasses(int n) {
    g_passes = 0;
    g_quitAt = n;
    wmSetIdleCallback(countPasses);
    wmRun();
    wmSetIdleCallback(nullptr);
}

// Pixels of bitmaps the bound library made are read through it: its records are its own.
bool g_libraryBound = false;
uint32_t pixelOf(Bitmap* b, int32_t x, int32_t y) {
    return g_libraryBound ? readPixel(b, x, y) : testPixel(b, x, y);
}

Bitmap* loadLayoutPicture(const char* name, bool transparent) {
    libfileChDir(homedir);
    libfileChDir("LAYOUT");
    file_tag* f = nullptr;
    Bitmap* b = nullptr;
    if (libfileOpenRead(&f, name)) {
        bitmapLoad(&b, f, transparent);
        libfileClose(f);
    }
    return b;
}

// Text as the glyph pictures and the colormap say it looks, without the drawing code.
void composeText(Bitmap* out, int32_t x, int32_t y, const char* text, const char* fontName,
                 const char* colour) {
    Font* f = fontFind(fontName);
    ASSERT_NE(f, nullptr);
    Colormap* map = nullptr;
    for (const FontColormap& c : f->colormaps)
        if (uiNameEquals(c.name, colour)) map = c.colormap;
    ASSERT_NE(map, nullptr) << colour;
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p) {
        const FontGlyph& g = f->glyphs[*p - FONT_FIRST_CHAR];
        ASSERT_NE(g.bitmap, nullptr) << (int)*p;
        for (int32_t gy = 0; gy < bitmapHeight(g.bitmap); ++gy)
            for (int32_t gx = 0; gx < g.width; ++gx)
                if (uint32_t v = pixelOf(g.bitmap, gx, gy))
                    drawPixel(out, colormapGetEntry(map, (int32_t)v), x + gx, y + gy);
        x += g.advance;
    }
}

// A colour as a 5-6-5 screen shows it.
uint32_t as565(uint32_t argb) {
    return ((argb >> 19) & 0x1F) << 11 | ((argb >> 10) & 0x3F) << 5 | ((argb >> 3) & 0x1F);
}

OsLResult windowProc(OsWindow* w, uint32_t message, OsWParam wp, OsLParam lp) {
    return osDefWindowProc(w, message, wp, lp);
}

enum class Backend { MemoryScreen, Vexsoft, Vexd3d, Vexglide };

const char* libraryOf(Backend b) {
    return b == Backend::Vexsoft  ? "libvexsoft.so"
           : b == Backend::Vexd3d ? "libvexd3d.so"
                                  : "libvexglide.so";
}

class Screen : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        const char* home = std::getenv("SORVIK_TEST_HOME");
        ASSERT_NE(home, nullptr);
        std::snprintf(homedir, sizeof homedir, "%s", home);
        file_tag* f = nullptr;
        bool loaded = false;
        int32_t pages = 3;
        g_libraryBound = GetParam() != Backend::MemoryScreen;
        if (GetParam() == Backend::MemoryScreen) {
            testRasterBind(640, 480, 2);
        } else {
            // Bound by name as the program binds it, in 640x480x16 in a window of its own.
            ASSERT_TRUE(rasterLoadDll(libraryOf(GetParam())));
            osShutdown();
            ASSERT_TRUE(osRegisterClass("ScreenTest", windowProc));
            window = osCreateWindow("ScreenTest", "screen", OS_WS_POPUP, 0, 0, 640, 480);
            ASSERT_NE(window, nullptr);
            osShowWindow(window, OS_SW_NORMAL);
            RasterStartBlock start{window, {0, 0, 0, 0}, windowProc};
            ASSERT_TRUE(ScreenBegin(window, 1));
            ASSERT_TRUE(rasterBegin(0, 1, &start));
            ScreenMode m;
            ASSERT_TRUE(screenGetFirstMode(&m));
            // The 16-bit row; a Glide board lists 640 x 480 at 8 bits only, over its 16-bit
            // frame buffer.
            const int32_t bits = GetParam() == Backend::Vexglide ? 8 : 16;
            while (m.width != 640 || m.bitsPerPixel != bits) ASSERT_TRUE(screenGetNextMode(&m));
            ASSERT_TRUE(screenBegin(&m));
            pages = m.bufferCount + 1;
            dialogsSetOptional(true);
        }
        // The game palette, as the screens set it.
        libfileChDir(homedir);
        libfileChDir("LAYOUT");
        ASSERT_TRUE(libfileOpenRead(&f, "uitest.pcx"));
        loaded = paletteLoad(&palette, f);
        libfileClose(f);
        ASSERT_TRUE(loaded);
        if (GetParam() != Backend::MemoryScreen) paletteSetCurrent(palette, 0, 256);
        ASSERT_TRUE(WinUtilsBegin(640, 480, pages));
        savedLabel = widgetSetMaker(WT_LABEL, makeLabel);
        savedButton = widgetSetMaker(WT_BITMAP_BUTTON, makeButton);
        testLog().Clear();
    }
    void TearDown() override {
        widgetSetMaker(WT_LABEL, savedLabel);
        widgetSetMaker(WT_BITMAP_BUTTON, savedButton);
        winFreeDescription(&sd);
        WinUtilsEnd();
        if (palette) paletteUnload(palette);
        if (GetParam() == Backend::MemoryScreen) {
            testRasterUnbind();
        } else {
            if (g_rasterProcs.rasterEnd) rasterEnd();
            osShutdown();
        }
    }

    // The colour the screen shows at (x, y), as 5-6-5.
    uint32_t Shown(int32_t x, int32_t y) {
        if (GetParam() == Backend::MemoryScreen)
            return as565(paletteGetEntry(palette, (int32_t)testPixel(testRasterShown(), x, y)));
        if (frame.empty()) {
            frame.resize(640 * 480);
            if (!osLastPresented(window, frame.data(), 640, 480)) return 0xFFFFFFFFu;
        }
        return as565(frame[(size_t)y * 640 + x]);
    }
    void NewFrame() { frame.clear(); }

    int32_t Mismatches(Bitmap* expected, int32_t* firstX, int32_t* firstY) {
        int32_t n = 0;
        NewFrame();
        for (int32_t y = 0; y < bitmapHeight(expected); ++y)
            for (int32_t x = 0; x < bitmapWidth(expected); ++x) {
                uint32_t want = as565(paletteGetEntry(palette, (int32_t)pixelOf(expected, x, y)));
                if (Shown(x, y) != want && n++ == 0) *firstX = x, *firstY = y;
            }
        return n;
    }

    Palette* palette = nullptr;
    OsWindow* window = nullptr;
    std::vector<uint32_t> frame;
    const ActionEntry actions[2] = {{"btnOK", ACT_ACTIVATE, onOk, 0}, {nullptr, 0, nullptr, 0}};
    ScreenDescriptor sd{"uitest.win", nullptr, actions, "uitest.lyt", nullptr, nullptr, nullptr};
    WidgetMaker savedLabel = nullptr, savedButton = nullptr;
};

TEST_P(Screen, ALayoutScreenDrawsAndAnswers) {
    ASSERT_TRUE(WinLoadLayout(&sd));
    Dialog* d = dialogCreate(&sd);
    ASSERT_NE(d, nullptr);
    runPasses(3); // both display pages drawn, then a frame with nothing to draw

    Bitmap* expected = nullptr;
    ASSERT_TRUE(bitmapAlloc(&expected, PIXEL_PAL8, 640, 480, false));
    bitmapFill(expected, 0);
    Bitmap* bg = loadLayoutPicture("uitest.pcx", false);
    Bitmap* ok = loadLayoutPicture("uiokn.pcx", true);
    ASSERT_TRUE(bg && ok);
    bitmapCopy(expected, 120, 100, bg);
    bitmapCopy(expected, 120 + 320 - 112, 100 + 200 - 44, ok);
    composeText(expected, 120 + 24, 100 + 60, "Ready to race", "HELV14S", "White");
    composeText(expected, 120 + 208, 100 + 122, "Press Enter", "ARIAL9", "Silver");
    int32_t fx = -1, fy = -1;
    EXPECT_EQ(Mismatches(expected, &fx, &fy), 0) << "first at " << fx << "," << fy;
    if (const char* dump = std::getenv("SORVIK_UI_DUMP");
        dump && GetParam() == Backend::MemoryScreen) {
        Bitmap* shown = testRasterShown();
        file_tag* f = nullptr;
        if (fileCreate(&f, dump)) {
            Palette* p = nullptr;
            libfileChDir(homedir);
            libfileChDir("LAYOUT");
            file_tag* pf = nullptr;
            if (libfileOpenRead(&pf, "uitest.pcx") && paletteLoad(&p, pf))
                bitmapWritePcx(f, shown, p);
            if (pf) libfileClose(pf);
            if (p) paletteUnload(p);
            fileClose(f);
        }
    }

    // A key reaches the focused button, which fires its action.
    EXPECT_EQ(d->focus, d->FindWidget("btnOK"));
    EXPECT_TRUE(WinProcUI(OS_WM_KEYDOWN, 0x0D, 1));
    runPasses(1);
    EXPECT_EQ(testLog().lines, (std::vector<std::string>{"key", "activate btnOK 0"}));

    // A click on the button: pressed on the way down, activated on the way up.
    testLog().Clear();
    const int32_t bx = 120 + 208 + 48, by = 100 + 156 + 13;
    EXPECT_TRUE(WinProcUI(OS_WM_LBUTTONDOWN, 1, (by << 16) | bx));
    runPasses(1);
    EXPECT_EQ(testLog().lines, (std::vector<std::string>{"down 256,169"}));
    Bitmap* pressed = loadLayoutPicture("uioks.pcx", true);
    ASSERT_NE(pressed, nullptr);
    NewFrame();
    EXPECT_EQ(Shown(bx, by - 8), as565(paletteGetEntry(palette, (int32_t)pixelOf(pressed, 48, 5))))
        << "the pressed picture is shown";
    EXPECT_TRUE(WinProcUI(OS_WM_LBUTTONUP, 0, (by << 16) | bx));
    runPasses(1);
    EXPECT_EQ(testLog().lines,
              (std::vector<std::string>{"down 256,169", "up", "activate btnOK 1"}));
    // A click beside the button reaches no widget.
    testLog().Clear();
    EXPECT_TRUE(WinProcUI(OS_WM_LBUTTONDOWN, 1, (by << 16) | (bx - 100)));
    runPasses(1);
    EXPECT_TRUE(testLog().lines.empty());
    EXPECT_EQ(d->focus, nullptr);

    wmCloseWindow(d);
    bitmapUnload(bg);
    bitmapUnload(ok);
    bitmapUnload(pressed);
    bitmapFree(expected);
}

INSTANTIATE_TEST_SUITE_P(Backends, Screen,
                         ::testing::Values(Backend::MemoryScreen, Backend::Vexsoft, Backend::Vexd3d,
                                           Backend::Vexglide),
                         [](const ::testing::TestParamInfo<Backend>& i) {
                             return i.param == Backend::MemoryScreen ? "MemoryScreen"
                                    : i.param == Backend::Vexsoft    ? "Vexsoft"
                                    : i.param == Backend::Vexd3d     ? "Vexd3d"
                                                                     : "Vexglide";
                         });

} // namespace
