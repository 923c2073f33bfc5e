// The credits screen over the data kit's layout: "credits.txt" rolls up the editor with the
// decorations hidden and the screen goes back once the roll has ended; without the file the
// page stays empty with its decorations and any key goes back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include <unistd.h>

#include "app/app_local.h"
#include "tests/ui/ui_test_raster.h"
#include "ui/ui.h"

namespace {

namespace fs = std::filesystem;

// The screen that lies under the credits. Its Show returns at once, and the tests only compare its
// address to see where the credits screen went back to.
class Behind : public CSimWindow {
public:
    bool Show() override { return true; }
};

// Show does not return until the screen is left, so a test looks at the open screen through this
// hook, called once per pass with the pass number.
std::function<void(int)> g_pass;
int g_passes = 0;
void onPass() {
    // No tick thread here: the passes run without waiting for ticks.
    wmSkipTickWaits = 2;
    if (g_pass) g_pass(g_passes);
    // Raised after the hook has run, so the first pass is number 0 and the final value is the
    // number of passes made.
    ++g_passes;
}

// Runs the real credits screen in a home folder of its own. Only LAYOUT and FONT are copied there,
// so credits.txt is absent unless a test writes it before calling Show.
class Credits : public ::testing::Test {
protected:
    void SetUp() override {
        const char* kit = std::getenv("SORVIK_TEST_HOME");
        ASSERT_NE(kit, nullptr);
        // The process id keeps test runs that go on at the same time out of each other's folder.
        home = fs::temp_directory_path() / ("sorvik_screen_credits_" + std::to_string(getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
        for (const char* folder : {"LAYOUT", "FONT"})
            fs::copy(fs::path(kit) / folder, home / folder, fs::copy_options::recursive);
        std::snprintf(homedir, sizeof homedir, "%s", home.c_str());
        testRasterBind(800, 600, 2);
        ASSERT_TRUE(windowSystemBegin(800, 600));
        // What the screen loop installs.
        wmSetIdleCallback(onPass);
        wmSetKeyCallback(screenUnhandledEvent);
        g_passes = 0;
        g_pass = nullptr;
        credits = getCreditsWindow();
        // The order matters: Behind becomes current first and the credits go on top, so going back
        // has a screen to land on.
        screenSetCurrent(&behind, SCREEN_PUSH);
        screenPush(credits);
    }
    void TearDown() override {
        wmSetIdleCallback(nullptr);
        wmSetKeyCallback(nullptr);
        windowSystemEnd();
        testRasterUnbind();
        // The fixture owns Behind, so the screen code must let go of it before the fixture is
        // destroyed.
        screenSetCurrent(nullptr, SCREEN_PUSH);
        fs::remove_all(home);
    }
    Widget* find(const char* name) {
        Workspace* ws = getActiveWS();
        return ws ? ws->FindWidget(name) : nullptr;
    }
    // Also false when the widget does not exist. The test without credits.txt finds these same
    // decorations shown, which proves that the layout has them.
    bool shown(const char* name) {
        Widget* w = find(name);
        return w && w->sprite && w->sprite->IsVisible();
    }
    // Only queues the key. The loop inside Show picks it up later, so a hook can press a key and
    // carry on.
    void press(int32_t key) {
        UiEvent e = uiMakeKeyEvent(key, KEY_DOWN | KEY_PRESSED);
        uiEventEnqueue(&e);
    }
    fs::path home;
    Behind behind;
    CSimWindow* credits = nullptr;
};

const char* const kDecorations[] = {"tileReadme",   "ReadmeDwn",    "ReadmeUp",
                                    "scrtopReadme", "scrbotReadme", "menubar"};

TEST_F(Credits, WithoutTheFileThePageStaysEmptyAndAnyKeyGoesBack) {
    // Shows that the hook ran; without it, a Show that returned at once would skip the checks
    // inside unnoticed.
    bool looked = false;
    g_pass = [&](int pass) {
        if (pass != 0) return;
        looked = true;
        EXPECT_EQ(g_pSimWindow, credits);
        auto* editor = static_cast<TextEditor*>(find("readme"));
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->Editor()->buffer.length, 0);
        for (const char* d : kDecorations) EXPECT_TRUE(shown(d)) << d;
        press('A');
    };
    ASSERT_TRUE(credits->Show());
    EXPECT_TRUE(looked);
    EXPECT_EQ(screenCurrent(), &behind);
    EXPECT_EQ(screenTransition(), SCREEN_BACK);
    EXPECT_EQ(g_pSimWindow, nullptr);
}

TEST_F(Credits, TheTextRollsOverOneBackground) {
    // Gathers the distinct colours of 440 rows by 556 columns, 244,640 pixels. One differing pixel
    // makes the set larger than one, and a hook that never ran leaves it empty, so both fail.
    std::set<uint32_t> colours;
    g_pass = [&](int pass) {
        if (pass != 0) return;
        WindowDescription* d = credits->Descriptor()->description;
        ASSERT_TRUE(d && d->backgroundBitmap);
        // The text panel inside its rim (the layout's editor lies in it).
        for (int y = 86; y < 526; ++y)
            for (int x = 142; x < 698; ++x) colours.insert(testPixel(d->backgroundBitmap, x, y));
        press('A');
    };
    ASSERT_TRUE(credits->Show());
    EXPECT_EQ(colours.size(), 1u) << "no seam where two colours of the panel meet";
}

TEST_F(Credits, TheTextRollsToItsEndAndTheScreenGoesBack) {
    std::string text;
    for (int i = 1; i <= 60; ++i) text += "Credits line " + std::to_string(i) + "\n";
    // Written and closed before Show, which is when the text has to be there.
    std::ofstream(home / "credits.txt") << text;
    // Values that no check accepts, so a roll that ends before pass 200 fails the comparison of
    // the two positions.
    int32_t firstTop = -1, laterTop = -1;
    g_pass = [&](int pass) {
        auto* editor = static_cast<TextEditor*>(find("readme"));
        ASSERT_NE(editor, nullptr);
        if (pass == 0) {
            // Large enough: nine lines of 15 characters and 51 of 16 make 951, plus the closing
            // zero.
            char got[2048] = {};
            editor->Editor()->buffer.GetText(got);
            EXPECT_EQ(std::string(got), text);
            auto* title = static_cast<Label*>(find("titleScreen"));
            EXPECT_STREQ(title->Text()->GetText(), msgText(572));
            auto* exit = static_cast<TextButton*>(find("btnExit"));
            EXPECT_STREQ(exit->Text()->GetText(), " ");
            for (const char* d : kDecorations) EXPECT_FALSE(shown(d)) << d;
            firstTop = editor->GetPosition();
        }
        if (pass == 200) laterTop = editor->GetPosition();
    };
    // No key is pressed in this test, so Show can return only because the roll came to its end.
    ASSERT_TRUE(credits->Show());
    EXPECT_EQ(firstTop, 0);
    EXPECT_GT(laterTop, firstTop) << "the text rolls up";
    EXPECT_GT(g_passes, 90) << "the last line stays for 90 passes";
    EXPECT_EQ(screenCurrent(), &behind);
    EXPECT_EQ(screenTransition(), SCREEN_BACK);
}

} // namespace
