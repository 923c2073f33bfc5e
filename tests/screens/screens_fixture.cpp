#include "tests/screens/screens_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/app_local.h"
#include "screens/race/race_local.h"
#include "tests/ui/ui_test_raster.h"
#include "world3d/world3d.h"

namespace fs = std::filesystem;

std::string ScreensTest::s_home;

namespace {

ScreensTest* s_current = nullptr;

int32_t answer(const char* text) {
    if (!s_current) return DLG_CANCEL;
    s_current->asked.push_back(text ? text : "");
    if (s_current->answers.empty()) return DLG_CANCEL;
    const int32_t a = s_current->answers.front();
    s_current->answers.pop_front();
    return a;
}
void error(const char* text) {
    if (s_current) s_current->asked.push_back(text ? text : "");
}

bool readInfo(void* ctx, uint32_t, uint32_t, int32_t size, file_tag* f) {
    return viffReadChunkHeader(nullptr, nullptr, nullptr, f) &&
           static_cast<CDriver*>(ctx)->ReadInfoChunk(f, size);
}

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
        // The movies and sounds are not needed.
        if (name.find(".bik") != std::string::npos || name.rfind("SOUND", 0) == 0) continue;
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
    s_current = this;
    std::snprintf(homedir, sizeof homedir, "%s", s_home.c_str());
    std::error_code ec;
    for (const char* f : {"race.cfg", "options.cfg", "offline.cfg"})
        fs::remove(fs::path(s_home) / f, ec);
    g_gameOptions = g_gameOptionsDefaults;
    g_raceOptions = g_raceOptionsDefaults;
    randomSeed(4242);
    testRasterBind(800, 600, 2);
    // A race nobody sees: the track loads without its scenery.
    g_rasterProcs.rasterBegin = nullptr;
    dialogsSetOptional(true);
    ASSERT_TRUE(WinUtilsBegin(800, 600, 2));
    g_screenBoxes = ScreenBoxes{answer, answer, answer, error};
    ASSERT_TRUE(trackListBuild());
    seriesInit();
    ASSERT_TRUE(calendarLoad("all.cal"));
    screenSetCurrent(nullptr, SCREEN_PUSH);
}

void ScreensTest::TearDown() {
    while (!opened.empty()) Close(opened.back().screen);
    g_screenBoxes = screenBoxesStandard();
    screenSetCurrent(nullptr, SCREEN_PUSH);
    g_pSimWindow = nullptr;
    WinUtilsEnd();
    trackUnload();
    raceCarsEnd();
    trackListFree();
    testRasterUnbind();
    s_current = nullptr;
}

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

void ScreensTest::Close(CSimWindow* screen, ScreenTransition how) {
    for (size_t i = 0; i < opened.size(); ++i) {
        if (opened[i].screen != screen) continue;
        screenSetCurrent(screenCurrent(), how);
        gameLockEnter();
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

bool ScreensTest::Enabled(CSimWindow* screen, const char* name) {
    Widget* w = Find(screen, name);
    return w && w->enabled;
}

int32_t ScreensTest::Key(CSimWindow* screen, int32_t key, int32_t flags) {
    UiEvent e = uiMakeKeyEvent(key, flags);
    gameLockEnter();
    const int32_t r = screen->HandleEvent(&e);
    gameLockLeave();
    return r;
}

void ScreensTest::ReadDriverInfos() {
    for (int slot = 1; slot < rosterCarCount() && slot < ROSTER_SLOTS; ++slot) {
        CDriver* d = rosterDriver(slot);
        file_tag* f = nullptr;
        if (!d || !d->OpenReadViff(&f)) continue;
        const viffParseEntry list[] = {{CHUNK_INFO, readInfo}};
        viffParseContainer(d, list, 1, f);
        libfileClose(f);
    }
}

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
