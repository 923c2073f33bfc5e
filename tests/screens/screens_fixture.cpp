/*
 * Gives each test a fresh race shell over one home directory shared by its suite. The suite copies
 * the home once; SetUp then wires the shell, resets options and opens the display, and TearDown
 * undoes this after closing the screens left open. Open records each screen with its dialog, and
 * the lookups by widget name go through that record. Dialog boxes and polygon drawing are replaced
 * by plain functions, which reach the test through file-level state.
 */
#include "tests/screens/screens_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/app_local.h"
#include "screens/race/race_local.h"
#include "tests/ui/ui_test_raster.h"
#include "world3d/world3d.h"

namespace fs = std::filesystem;

// Set once per suite; the process id in the path keeps test processes running side by side out of
// each other's files.
std::string ScreensTest::s_home;

namespace {

// The box hooks are plain functions without a context argument, so they find the running test
// here. Null outside SetUp to TearDown.
ScreensTest* s_current = nullptr;

// The text is recorded even when no answer is left. With answers {OK}, the first box returns OK
// and a second one Cancel, so a question that is repeated until refused still ends.
int32_t answer(const char* text) {
    if (!s_current) return DLG_CANCEL;
    s_current->asked.push_back(text ? text : "");
    if (s_current->answers.empty()) return DLG_CANCEL;
    const int32_t a = s_current->answers.front();
    s_current->answers.pop_front();
    return a;
}
// An error box takes no answer from the queue.
void error(const char* text) {
    if (s_current) s_current->asked.push_back(text ? text : "");
}

// The context is the CDriver that ReadDriverInfos hands to the parser. The chunk's header has to
// be read before its body, and a failed header skips the body.
bool readInfo(void* ctx, uint32_t, uint32_t, int32_t size, file_tag* f) {
    return viffReadChunkHeader(nullptr, nullptr, nullptr, f) &&
           static_cast<CDriver*>(ctx)->ReadInfoChunk(f, size);
}

// Polygons flat-filled into their target: enough of a rasteriser to see what a view covers.
struct PolyFill {
    static inline Bitmap* target = nullptr;
    static inline uint32_t colour = 0;
    static inline std::vector<PolyVertex> vertices;
    // One flag per target pixel, row by row. It adds up over all polygons of a drawing, so pixels
    // where polygons overlap count once.
    static inline std::vector<bool> covered;
    static void Begin(Bitmap* b, uint32_t) { target = b, vertices.clear(); }
    static void Colour(uint32_t c) { colour = c; }
    static void Vertex(const PolyVertex* v) { vertices.push_back(*v); }
    static void End() {
        if (!target || vertices.size() < 3) return;
        const int32_t w = bitmapWidth(target), h = bitmapHeight(target);
        if (covered.size() != size_t(w) * size_t(h)) covered.assign(size_t(w) * size_t(h), false);
        double top = 1e9, bottom = -1e9;
        for (const PolyVertex& v : vertices) {
            // Vertex coordinates are fixed point with 16 fraction bits: 98304 is 1.5 pixels.
            top = std::min(top, v.y / 65536.0);
            bottom = std::max(bottom, v.y / 65536.0);
        }
        for (int32_t y = std::max(0, int32_t(top)); y < std::min(h, int32_t(bottom) + 1); ++y) {
            const double cy = y + 0.5;
            double x0 = 1e9, x1 = -1e9;
            for (size_t i = 0; i < vertices.size(); ++i) {
                const PolyVertex& a = vertices[i];
                const PolyVertex& b = vertices[(i + 1) % vertices.size()];
                const double ay = a.y / 65536.0, by = b.y / 65536.0;
                // Skips edges with both ends on the same side of the row's centre. Horizontal
                // edges go too, so the division below never meets by equal to ay. An edge from y 2
                // to y 5 is crossed at cy 3.5, halfway along its x range.
                if ((cy < ay) == (cy < by)) continue;
                const double x = (a.x + (cy - ay) / (by - ay) * (b.x - a.x)) / 65536.0;
                // Only the outermost crossings are kept, so a concave polygon is filled across its
                // gap.
                x0 = std::min(x0, x), x1 = std::max(x1, x);
            }
            // Partly touched columns count: a span from 2.3 to 5.6 fills columns 2 to 5. A row
            // without crossings keeps the huge starting values, which makes r less than l.
            const int32_t l = std::max(0, int32_t(x0)), r = std::min(w, int32_t(x1) + 1);
            if (r <= l) continue;
            fillRect(target, colour, l, y, r - l, 1);
            for (int32_t x = l; x < r; ++x) covered[size_t(y) * size_t(w) + size_t(x)] = true;
        }
    }
};

} // namespace

std::string screensGoldenDir() {
    return SCREENS_GOLDEN_DIR;
}

void ScreensTest::SetUpTestSuite() {
    const char* source = std::getenv("SORVIK_TEST_HOME");
    ASSERT_NE(source, nullptr);
    s_home = (fs::temp_directory_path() / ("screens_test_" + std::to_string(getpid()))).string();
    std::error_code ec;
    fs::remove_all(s_home, ec);
    fs::create_directories(s_home);
    for (const auto& e : fs::directory_iterator(source)) {
        const std::string name = e.path().filename().string();
        // The movies and sounds are not needed; the log is another test's, rewritten as it
        // starts (a copy taken then fails).
        if (name.find(".bik") != std::string::npos || name.rfind("SOUND", 0) == 0 ||
            name == "sorvik.log")
            continue;
        fs::copy(e.path(), fs::path(s_home) / name,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        ASSERT_FALSE(ec) << name << ": " << ec.message();
    }
    // Without the standard dialogs' files a box the game shows itself answers at once.
    for (const auto& e : fs::directory_iterator(fs::path(s_home) / "LAYOUT")) {
        const std::string name = e.path().filename().string();
        if (name.rfind("wu", 0) == 0 || name.rfind("rwu", 0) == 0) fs::remove(e.path(), ec);
    }
}

void ScreensTest::SetUp() {
    // The shell's hooks, as the program installs them at start-up.
    appWireLayers();
    s_current = this;
    std::snprintf(homedir, sizeof homedir, "%s", s_home.c_str());
    std::error_code ec;
    // Tests of a suite share the home, so options saved by one must not reach the next.
    for (const char* f : {"race.cfg", "options.cfg", "offline.cfg"})
        fs::remove(fs::path(s_home) / f, ec);
    g_gameOptions = g_gameOptionsDefaults;
    g_raceOptions = g_raceOptionsDefaults;
    // A fixed seed makes each test's random draws repeatable.
    randomSeed(4242);
    testRasterBind(800, 600, 2);
    // A race nobody sees: the track loads without its scenery.
    g_rasterProcs.rasterBegin = nullptr;
    dialogsSetOptional(true);
    // The display's 3D window is begun before any screen, as the shell does.
    ASSERT_TRUE(windowInit());
    ASSERT_TRUE(WinUtilsBegin(800, 600, 2));
    // The three question boxes share one queue of answers.
    g_screenBoxes = ScreenBoxes{answer, answer, answer, error, nullptr};
    ASSERT_TRUE(trackListBuild());
    seriesInit();
    ASSERT_TRUE(calendarLoad("all.cal"));
    screenSetCurrent(nullptr, SCREEN_PUSH);
}

// Screens are closed first, while the windows, track and scripted boxes they may use still exist.
// Each Close removes one entry, which ends the loop.
void ScreensTest::TearDown() {
    while (!opened.empty()) Close(opened.back().screen);
    g_screenBoxes = screenBoxesStandard();
    screenSetCurrent(nullptr, SCREEN_PUSH);
    g_pSimWindow = nullptr;
    WinUtilsEnd();
    windowClose();
    windowEnd();
    trackUnload();
    raceCarsEnd();
    trackListFree();
    testRasterUnbind();
    s_current = nullptr;
}

ScreensTest::Coverage ScreensTest::ViewCoverage(CSimWindow* screen, const char* name) {
    Coverage c;
    TrackArt* art = dynamic_cast<TrackArt*>(Find(screen, name));
    TrackSprite* view = art && art->sprite ? art->View() : nullptr;
    if (!view) return c;
    // The whole table is kept and put back after the drawing, so later drawing uses the usual
    // procedures again.
    const RasterProcs kept = g_rasterProcs;
    g_rasterProcs.polyBegin = PolyFill::Begin;
    g_rasterProcs.polySetColor = PolyFill::Colour;
    g_rasterProcs.polyVertex = PolyFill::Vertex;
    g_rasterProcs.polyEnd = PolyFill::End;
    PolyFill::target = nullptr;
    PolyFill::covered.clear();
    gameLockEnter();
    view->Draw();
    gameLockLeave();
    g_rasterProcs = kept;
    const Rect& r = view->GetRect();
    // A null target means no polygon was begun; the result then stays all zero.
    if (!PolyFill::target || r.Width() <= 0 || r.Height() <= 0) return c;
    const int32_t w = bitmapWidth(PolyFill::target);
    int64_t filled = 0;
    // The bounds start inside out so that the first covered pixel sets all four.
    double x0 = 1, y0 = 1, x1 = 0, y1 = 0;
    for (size_t i = 0; i < PolyFill::covered.size(); ++i) {
        if (!PolyFill::covered[i]) continue;
        ++filled;
        // With a bitmap and view both 400 wide, index 500 is column 100 of row 1, giving x 0.25.
        const double x = double(int32_t(i) % w) / r.Width(),
                     y = double(int32_t(i) / w) / r.Height();
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    c.share = double(filled) / (double(r.Width()) * r.Height());
    if (filled) c.x0 = x0, c.y0 = y0, c.x1 = x1, c.y1 = y1;
    return c;
}

// The screen stays current even when opening fails, but only a successful one is recorded for
// Close. If the dialog cannot be made, the loaded layout is released here.
Workspace* ScreensTest::Open(CSimWindow* screen, ScreenTransition how) {
    screenSetCurrent(screen, how);
    if (!screen->LoadLayout()) return nullptr;
    Dialog* d = dialogCreate(screen->Descriptor());
    if (!d) {
        screen->UnloadLayout();
        return nullptr;
    }
    opened.push_back({screen, d});
    return d;
}

// Does nothing for a screen that is not open. The current screen is passed back in, so only the
// transition changes.
void ScreensTest::Close(CSimWindow* screen, ScreenTransition how) {
    for (size_t i = 0; i < opened.size(); ++i) {
        if (opened[i].screen != screen) continue;
        screenSetCurrent(screenCurrent(), how);
        gameLockEnter();
        // Another screen may have been opened since, so the closing one is made active before its
        // dialog goes. The lock is needed because the tick thread uses this pointer.
        g_pSimWindow = screen;
        gameLockLeave();
        wmCloseWindow(opened[i].dialog);
        screen->UnloadLayout();
        opened.erase(opened.begin() + (long)i);
        return;
    }
}

Widget* ScreensTest::Find(CSimWindow* screen, const char* name) {
    for (const Opened& o : opened)
        if (o.screen == screen) return o.dialog->FindWidget(name);
    return nullptr;
}

std::string ScreensTest::Text(CSimWindow* screen, const char* name) {
    Widget* w = Find(screen, name);
    if (!w) return "<none>";
    if (w->Type() == WT_LABEL) return static_cast<Label*>(w)->Text()->GetText();
    return w->GetText();
}

bool ScreensTest::Shown(CSimWindow* screen, const char* name) {
    Widget* w = Find(screen, name);
    return w && w->sprite && w->sprite->IsVisible();
}

// A name that is not found reads as disabled.
bool ScreensTest::Enabled(CSimWindow* screen, const char* name) {
    Widget* w = Find(screen, name);
    return w && w->enabled;
}

// Bypasses the event queue, so the handler has finished when this returns.
int32_t ScreensTest::Key(CSimWindow* screen, int32_t key, int32_t flags) {
    UiEvent e = uiMakeKeyEvent(key, flags);
    gameLockEnter();
    const int32_t r = screen->HandleEvent(&e);
    gameLockLeave();
    return r;
}

void ScreensTest::ReadDriverInfos() {
    // Slot 0 is skipped, and the count is also held below ROSTER_SLOTS. Drivers whose file does
    // not open are passed over.
    for (int slot = 1; slot < rosterCarCount() && slot < ROSTER_SLOTS; ++slot) {
        CDriver* d = rosterDriver(slot);
        file_tag* f = nullptr;
        if (!d || !d->OpenReadViff(&f)) continue;
        const viffParseEntry list[] = {{CHUNK_INFO, readInfo}};
        viffParseContainer(d, list, 1, f);
        libfileClose(f);
    }
}

// The quick race screen is closed whether or not the race started. Success needs both StartRace's
// result and the hub as current screen, which Close leaves in place.
bool ScreensTest::StartWeekend(int32_t sessionMode) {
    CQRaceSimWindow* qrace = qraceWindow();
    if (!Open(qrace)) return false;
    gameLockEnter();
    qrace->Action(QR_WEEKEND, nullptr, sessionMode == 5 ? 1 : 0);
    const bool started = qrace->StartRace();
    gameLockLeave();
    ReadDriverInfos();
    Close(qrace, SCREEN_PUSH);
    return started && screenCurrent() == weekendWindowGet();
}
