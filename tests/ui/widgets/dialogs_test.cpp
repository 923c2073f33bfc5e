// The standard dialogs, built from the data kit's sample home and drawn through
// libvexsoft.so into a window of the OS layer: each is opened, answered by keys and clicks
// through the run loop, and its answer checked; the file dialogs' loop, their name rules,
// and the game lock around the boxes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/os/os.h"
#include "raster/api/raster.h"
#include "ui/ui.h"

namespace {

namespace fs = std::filesystem;

// What the idle callback does, one step a pass, while boxes run.
struct Script {
    std::vector<std::function<void()>> steps;
    // Index of the step to run; it moves on before the step is called, so the count of steps
    // started equals it when the box ends.
    size_t next = 0;
    // Passes since the script was set, over the boxes it goes through; nothing but a new script
    // sets it back to zero.
    int32_t passes = 0;
    // Idle passes still to let go by before the next step; a step sets it to hold back the one
    // after it.
    int32_t wait = 0;
};
Script g_script;

// Called by the run loop while a box is open, so this is where a test acts during a blocking box
// call. A pass runs at most one step, which leaves the loop time to handle what that step queued.
// With the steps used up, passes do nothing and the box must end by the events already sent.
void runScript() {
    Script& s = g_script;
    // A box left without steps would never end: give up after many passes.
    if (++s.passes > 2000) {
        // The count stays above the limit, so a file dialog that comes back after this is ended on
        // its first pass too, and the test fails without hanging.
        ADD_FAILURE() << "the dialog did not end";
        wmQuit();
        return;
    }
    // A box that is ending runs this pass out: the next step is for what comes after it.
    if (wmGet()->quit) return;
    // The pass that takes the count to zero still returns, so a wait of 10 skips ten passes and
    // the eleventh runs the next step.
    if (s.wait > 0) {
        --s.wait;
        return;
    }
    if (s.next < s.steps.size()) s.steps[s.next++]();
}

void enqueue(const UiEvent& e) {
    uiEventEnqueue(&e);
}

// Looks in whichever box is active at the moment of the call. Steps must therefore call it when
// they run, not when the list is built, since no box is open then.
Widget* widgetOf(const char* name) {
    Workspace* ws = wmActive();
    return ws ? ws->FindWidget(name) : nullptr;
}

// Script steps, each a list of steps. One key goes in a pass: the key ring keeps only one
// waiting event per key.
using Fn = std::function<void()>;
using Steps_ = std::vector<Fn>;
// The key and flags are captured by value because the step runs long after this function has
// returned.
Steps_ key(int32_t vk, int32_t flags = 0) {
    return {[=] { enqueue(uiMakeKeyEvent(vk, KEY_DOWN | KEY_PRESSED | flags)); }};
}
// Turns a text into key steps, one for a character. Letters go as upper case key codes without
// Shift, so "con" and "CON" give the same events; "../up" becomes 0xBE, 0xBE, 0xBF, 'U', 'P'. A
// character without a rule here is sent as its own code, which suits digits but not other
// punctuation.
Steps_ typed(const std::string& text) {
    Steps_ out;
    for (char c : text) {
        int32_t vk = c, flags = 0;
        if (c >= 'a' && c <= 'z') vk = c - 'a' + 'A';
        if (c == '.') vk = 0xBE;
        if (c == '/') vk = 0xBF;
        // The dollar sign is the 4 key with Shift held; the comma makes both assignments belong to
        // the condition.
        if (c == '$') vk = '4', flags = KEY_SHIFT;
        out.push_back(key(vk, flags)[0]);
    }
    return out;
}
// Finds the widget and its place when the step runs, then sends a move, a press and a release at
// its centre within one pass. A failed assertion leaves just this step: no event is queued and the
// script goes on.
Steps_ click(const char* name) {
    return {[=] {
        Widget* w = widgetOf(name);
        ASSERT_TRUE(w && w->sprite) << "no widget " << name << " in the active dialog";
        const Rect r = w->sprite->GetRect();
        // Sprite rectangles are relative to the box, while mouse events are in screen coordinates,
        // so the owner's corner is added to the middle of the rectangle.
        const int32_t x = w->owner->x + (r.x0 + r.x1) / 2, y = w->owner->y + (r.y0 + r.y1) / 2;
        enqueue(uiMakeMouseEvent(x, y, UI_BUTTON_LEFT, UI_MOUSE_MOVE));
        enqueue(uiMakeMouseEvent(x, y, UI_BUTTON_LEFT, UI_MOUSE_LEFT_DOWN));
        enqueue(uiMakeMouseEvent(x, y, UI_BUTTON_LEFT, UI_MOUSE_LEFT_UP));
    }};
}
Steps_ check(Fn f) {
    return {f};
}

// The active dialog's message, from its "msgedit" editor.
std::string message() {
    Widget* w = widgetOf("msgedit");
    // The cast of a null widget is null as well, so a missing widget and one of another kind both
    // give an empty message. The searches made on it then fail as test failures, without a crash.
    TextEditor* e = dynamic_cast<TextEditor*>(w);
    if (!e || !e->Editor()) return "";
    std::string s((size_t)e->Editor()->buffer.length, '\0');
    e->Editor()->buffer.GetText(s.data());
    return s;
}

OsLResult windowProc(OsWindow* w, uint32_t message, OsWParam wp, OsLParam lp) {
    return osDefWindowProc(w, message, wp, lp);
}

// The kernel library, once for the program.
struct Kernel {
    // Runs as a static constructor, before main starts the tests, so the fixture can use the error
    // and file services without beginning them itself.
    Kernel() {
        errBegin();
        fileBegin();
        libfileBegin(nullptr);
    }
} g_kernel;

// Gives a test its own window, rasteriser, set of dialogs and folder of files. A test sets its
// steps first and then calls the box, which blocks until the steps have answered it; what the
// steps saw is checked inside them or after the call.
class StandardDialogs : public ::testing::Test {
protected:
    // The order matters: the rasteriser needs the window, the mode needs the rasteriser, and the
    // dialogs are made for the mode and palette in force. A failed assertion stops the setup here;
    // the test body is then skipped, but TearDown still runs.
    void SetUp() override {
        const char* home = std::getenv("SORVIK_TEST_HOME");
        ASSERT_NE(home, nullptr);
        std::snprintf(homedir, sizeof homedir, "%s", home);
        // The software rasteriser, bound by name as the program binds it, in 640x480x16.
        ASSERT_TRUE(rasterLoadDll("libvexsoft.so"));
        // The same class name is registered for each test, so the OS layer is shut down first in
        // case an earlier user in this program left it running.
        osShutdown();
        ASSERT_TRUE(osRegisterClass("DialogsTest", windowProc));
        window = osCreateWindow("DialogsTest", "dialogs", OS_WS_POPUP, 0, 0, 640, 480);
        ASSERT_NE(window, nullptr);
        osShowWindow(window, OS_SW_NORMAL);
        RasterStartBlock start{window, {0, 0, 0, 0}, windowProc};
        ASSERT_TRUE(ScreenBegin(window, 1));
        ASSERT_TRUE(rasterBegin(0, 1, &start));
        ScreenMode m, scan;
        ASSERT_TRUE(screenGetFirstMode(&m));
        while (m.width != 640 || m.bitsPerPixel != 16) ASSERT_TRUE(screenGetNextMode(&m));
        // The game reads the whole table before it begins a mode.
        scan = m;
        // Walks on with a copy, so that the mode chosen above stays in m until it is begun.
        while (screenGetNextMode(&scan)) {
        }
        ASSERT_TRUE(screenBegin(&m));
        // The game palette, as the screens behind a dialog set it.
        static Palette* palette = nullptr;
        // Loaded by the first test that gets here and kept for the whole program; later tests use
        // the same palette and skip the directory changes.
        if (!palette) {
            file_tag* f = nullptr;
            ASSERT_TRUE(libfileChDir(homedir) && libfileChDir("LAYOUT"));
            ASSERT_TRUE(libfileOpenRead(&f, "uitest.pcx"));
            ASSERT_TRUE(paletteLoad(&palette, f));
            libfileClose(f);
        }
        game = palette;
        paletteSetCurrent(game, 0, 256);
        dialogsSetOptional(false);
        ASSERT_TRUE(WinUtilsBegin(640, 480, m.bufferCount + 1)) << "the standard dialogs";
        wmSetIdleCallback(runScript);
        // A count too large to be used up, so the boxes do not wait for ticks and the steps run at
        // full speed. The game lock test sets it to zero because it needs the real waits.
        wmSkipTickWaits = 1 << 30;
        g_script = Script{};
        // The thread id in the name keeps test programs running side by side out of one another's
        // files; the removal below clears what a stopped run left.
        folder =
            fs::temp_directory_path() / ("sorvik_dialogs_" + std::to_string(osCurrentThreadId()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        // Chosen for the list's rules: an extension in capitals, a name with a dot inside it, and
        // a file of another extension that must not be listed.
        for (const char* f : {"alpha.rpl", "Beta.RPL", "my.race.rpl", "other.txt"})
            std::ofstream(folder / f) << "x";
    }
    // Undoes the setup in reverse: the dialogs go while the rasteriser still runs, and the
    // rasteriser goes before the OS layer that owns its window.
    void TearDown() override {
        wmSkipTickWaits = 0;
        WinUtilsEnd();
        // A setup that failed before the library was loaded leaves this pointer null, and calling
        // through it would crash.
        if (g_rasterProcs.rasterEnd) rasterEnd();
        osShutdown();
        fs::remove_all(folder);
    }
    // Joins the lists into one script and starts the counters afresh, so the pass limit counts
    // from here. It must come before the box call, since that call does not return until the box
    // has ended.
    void Steps(std::initializer_list<Steps_> lists) {
        g_script = Script{};
        for (const Steps_& l : lists)
            g_script.steps.insert(g_script.steps.end(), l.begin(), l.end());
    }
    // Checks made inside steps prove nothing if the box ended early and they never ran; this turns
    // such a silent skip into a failure.
    void ExpectAllStepsRan() { EXPECT_EQ(g_script.next, g_script.steps.size()); }
    std::string Folder() const { return folder.string(); }

    fs::path folder;
    OsWindow* window = nullptr;
    Palette* game = nullptr;
};

// The colour of a palette index as the 16-bit screen keeps it.
uint32_t as565(uint32_t argb) {
    // Keeps the top 5, 6 and 5 bits of red, green and blue and drops the alpha. 0xFFFF8040 gives
    // 31, 32 and 8, which pack to 0xFC08.
    return ((argb >> 19) & 0x1F) << 11 | ((argb >> 10) & 0x3F) << 5 | ((argb >> 3) & 0x1F);
}

TEST_F(StandardDialogs, MessageBoxesAnswerByKeysAndClicks) {
    struct Case {
        const char* what;
        // The box is kept as a function because it may be opened only after its steps are in
        // place.
        std::function<int32_t()> box;
        Steps_ steps;
        int32_t answer;
    };
    // The Yes button answers DLG_OK, there being no separate value for it in these cases, so Enter
    // on a Yes/No/Cancel box expects DLG_OK and No alone has its own answer.
    const std::vector<Case> cases = {
        {"OK/Cancel by Enter", [] { return OkCancelBox("Go on?"); }, {key(OS_VK_RETURN)}, DLG_OK},
        {"OK/Cancel by Escape",
         [] { return OkCancelBox("Go on?"); },
         {key(OS_VK_ESCAPE)},
         DLG_CANCEL},
        {"OK/Cancel by clicking Cancel",
         [] { return OkCancelBox("Go on?"); },
         {click("cancelbutton")},
         DLG_CANCEL},
        {"OK/Cancel by clicking OK",
         [] { return OkCancelBox("Go on?"); },
         {click("okbutton")},
         DLG_OK},
        {"Yes/No/Cancel by N", [] { return YesNoCancelBox("Save?"); }, {key('N')}, DLG_NO},
        {"Yes/No/Cancel by Enter",
         [] { return YesNoCancelBox("Save?"); },
         {key(OS_VK_RETURN)},
         DLG_OK},
        {"Yes/No/Cancel by clicking No",
         [] { return YesNoCancelBox("Save?"); },
         {click("nobutton")},
         DLG_NO},
        {"Yes/No/Cancel by clicking Cancel",
         [] { return YesNoCancelBox("Save?"); },
         {click("cancelbutton")},
         DLG_CANCEL},
        {"Cancel by Escape", [] { return CancelBox("Waiting"); }, {key(OS_VK_ESCAPE)}, DLG_CANCEL},
        {"Yes/Cancel is labelled Yes",
         [] { return YesCancelBox("Replace?"); },
         {[] {
              TextButton* ok = dynamic_cast<TextButton*>(widgetOf("okbutton"));
              ASSERT_NE(ok, nullptr);
              EXPECT_STREQ(ok->Text()->GetText(), "Yes");
          },
          click("okbutton")[0]},
         DLG_OK},
    };
    for (const Case& c : cases) {
        Steps({c.steps});
        // Looked at before and after the call, so a box that stays open is blamed on its own case
        // and not on the next one.
        EXPECT_FALSE(dialogIsOpen());
        EXPECT_EQ(c.box(), c.answer) << c.what;
        ExpectAllStepsRan();
        EXPECT_FALSE(dialogIsOpen());
    }
    Steps({check([] { EXPECT_TRUE(dialogIsOpen()); }), key(OS_VK_RETURN)});
    ErrorBox("Something went wrong");
    ExpectAllStepsRan();
}

TEST_F(StandardDialogs, TheBoxIsDrawnWithItsPicturesAndGrowsWithItsMessage) {
    // A second copy of the button's picture, loaded by the test to compare with what reached the
    // window.
    Bitmap* ok = nullptr;
    ASSERT_TRUE(layoutLoadBitmap(&ok, "dlgokn.pcx") && ok);
    int32_t shortHeight = 0, longHeight = 0, longTop = 0;
    // The pointers are copied into the step, since it runs later from inside the box; they point
    // at locals of the test, which outlive the call.
    auto look = [&](int32_t* height) {
        return check([=, this] {
            Workspace* ws = wmActive();
            ASSERT_NE(ws, nullptr);
            ws->GetSize(nullptr, height);
            Widget* b = widgetOf("okbutton");
            ASSERT_TRUE(b && b->sprite);
            // What the window shows holds the button's picture where its sprite is.
            std::vector<uint32_t> frame(640 * 480);
            ASSERT_TRUE(osLastPresented(window, frame.data(), 640, 480));
            auto at = [&](int32_t x, int32_t y) { return as565(frame[(size_t)y * 640 + x]); };
            const Rect r = b->sprite->GetRect();
            int32_t same = 0, opaque = 0;
            for (int32_t y = 0; y < bitmapHeight(ok); ++y)
                for (int32_t x = 0; x < bitmapWidth(ok); ++x) {
                    const uint32_t index = readPixel(ok, x, y);
                    if (index == 0) continue; // transparent
                    ++opaque;
                    // The palette colour is cut to 16 bits just as the frame's pixel is, because
                    // the screen has already lost the low bits and full colours would differ.
                    same += at(ws->x + r.x0 + x, ws->y + r.y0 + y) ==
                            as565(paletteGetEntry(game, (int32_t)index));
                }
            EXPECT_GT(opaque, 0);
            // Some pixels may differ, but more than nine tenths must match: of 1000 opaque pixels,
            // at least 901.
            EXPECT_GT(same, opaque * 9 / 10);
            // The message's glyphs are drawn inside the editor, brighter than the frame.
            Widget* e = widgetOf("msgedit");
            const Rect er = e->sprite->GetRect();
            int32_t light = 0;
            // The low byte is the blue part, so a pixel counts as light when its blue is above
            // 0xC0; more than 20 of them are taken as text.
            for (int32_t y = er.y0; y < er.y1; ++y)
                for (int32_t x = er.x0; x < er.x1; ++x)
                    light += (frame[(size_t)(ws->y + y) * 640 + ws->x + x] & 0xFF) > 0xC0;
            EXPECT_GT(light, 20);
        });
    };
    // The empty first step lets a pass go by, so that a frame with the new box in it has been
    // presented before look reads the window.
    Steps({{[] {}}, look(&shortHeight), key(OS_VK_RETURN)});
    ErrorBox("Short.");
    ExpectAllStepsRan();
    std::string text;
    // Twelve times 45 characters, 540 in all, far more than the short layout can show.
    for (int i = 0; i < 12; ++i) text += "A much longer message that needs many lines. ";
    Steps({{[] {}}, look(&longHeight), check([&] { longTop = wmActive()->y; }), key(OS_VK_RETURN)});
    ErrorBox(text.c_str());
    ExpectAllStepsRan();
    EXPECT_EQ(shortHeight, 140) << "a short message keeps the layout's height";
    EXPECT_GT(longHeight, 200);
    EXPECT_LE(longTop + longHeight, 480) << "a tall box rises to stay on the screen";
    bitmapUnload(ok);
}

TEST_F(StandardDialogs, SavingANewName) {
    // The buffer goes both ways: it offers the name to start with and receives the chosen one. Its
    // small b must still find "Beta.RPL" in the folder.
    char name[FILE_BOX_NAME_SIZE] = "beta.rpl";
    Steps({check([] {
               InputField* f = dynamic_cast<InputField*>(widgetOf("txtFileInput"));
               ASSERT_NE(f, nullptr);
               EXPECT_STREQ(f->EditedText(), "beta") << "the given name without its extension";
               ScrollList* l = dynamic_cast<ScrollList*>(widgetOf("sclFileList"));
               ASSERT_NE(l, nullptr);
               EXPECT_STREQ(l->GetString(l->GetSelection()), "Beta") << "its line is selected";
               EXPECT_STREQ(l->GetString(2), "my.race") << "a dot inside a name stays";
               EXPECT_EQ(l->GetString(3), nullptr) << "only files of the extension";
           }),
           typed("gamma"), key(OS_VK_RETURN), key(OS_VK_RETURN)});
    EXPECT_EQ(FileSaveBox(Folder().c_str(), "rpl", name), DLG_OK);
    ExpectAllStepsRan();
    EXPECT_STREQ(name, "gamma.rpl");
}

TEST_F(StandardDialogs, ANameTypedAfterAClickBesideTheFieldStillNamesTheFile) {
    char name[FILE_BOX_NAME_SIZE] = "beta.rpl";
    // A click on the box's frame, where no widget is: the field loses the focus.
    const Steps_ stray = {[] {
        Workspace* ws = wmActive();
        ASSERT_NE(ws, nullptr);
        const int32_t x = ws->x + 6, y = ws->y + 40;
        enqueue(uiMakeMouseEvent(x, y, UI_BUTTON_LEFT, UI_MOUSE_LEFT_DOWN));
        enqueue(uiMakeMouseEvent(x, y, UI_BUTTON_LEFT, UI_MOUSE_LEFT_UP));
    }};
    Steps({stray, check([] {
               Dialog* d = dynamic_cast<Dialog*>(wmActive());
               ASSERT_NE(d, nullptr);
               // Makes sure that the stray click did take the focus away; without this the typing
               // below would prove nothing new.
               EXPECT_EQ(d->focus, nullptr);
           }),
           typed("gamma"), key(OS_VK_RETURN), key(OS_VK_RETURN)});
    EXPECT_EQ(FileSaveBox(Folder().c_str(), "rpl", name), DLG_OK);
    ExpectAllStepsRan();
    EXPECT_STREQ(name, "gamma.rpl");
}

TEST_F(StandardDialogs, BoxesStandInTheMiddleOfTheScreenOrOfTheAreaNamed) {
    auto where = [](int32_t* x, int32_t* y) {
        return check([=] {
            ASSERT_NE(wmActive(), nullptr);
            *x = wmActive()->x;
            *y = wmActive()->y;
        });
    };
    // Starts off the screen, so a box whose step did not run cannot pass for one at the expected
    // place.
    int32_t x = -1, y = -1;
    Steps({{[] {}}, where(&x, &y), key(OS_VK_RETURN)});
    ErrorBox("Short.");
    EXPECT_EQ(x, (640 - 400) / 2);
    EXPECT_EQ(y, (480 - 140) / 2);
    char name[FILE_BOX_NAME_SIZE] = "";
    Steps({{[] {}}, where(&x, &y), click("cancelbutton")});
    FileSaveBox(Folder().c_str(), "rpl", name);
    EXPECT_EQ(x, (640 - 400) / 2);
    EXPECT_EQ(y, (480 - 300) / 2);
    // A screen's area (the weekend hub's session replay) holds its boxes...
    const Rect area(100, 40, 600, 440);
    // The area is 500 by 400, so a 400 by 140 box goes to x 150 and y 170. On the whole screen y
    // is 170 as well, so it is x, 150 against 120, that shows the area was used.
    dialogsSetArea(&area);
    Steps({{[] {}}, where(&x, &y), key(OS_VK_RETURN)});
    ErrorBox("Short.");
    EXPECT_EQ(x, 100 + (500 - 400) / 2);
    EXPECT_EQ(y, 40 + (400 - 140) / 2);
    // ...but never off the screen.
    const Rect narrow(0, 0, 200, 480);
    // Centring in 200 pixels would put the 400 wide box at (200 - 400) / 2 = -100; it must be held
    // at 0.
    dialogsSetArea(&narrow);
    Steps({{[] {}}, where(&x, &y), key(OS_VK_RETURN)});
    ErrorBox("Short.");
    EXPECT_EQ(x, 0);
    // The area outlasts the box and the fixture does not reset it, so it is put back here before
    // other tests open boxes; null means the whole screen.
    dialogsSetArea(nullptr);
    Steps({{[] {}}, where(&x, &y), key(OS_VK_RETURN)});
    ErrorBox("Short.");
    EXPECT_EQ(x, (640 - 400) / 2);
}

TEST_F(StandardDialogs, SavingOverAnExistingNameAsksFirst) {
    char name[FILE_BOX_NAME_SIZE] = "";
    int32_t shown = 0;
    // One call of FileSaveBox goes through four boxes on this script: the file dialog, the
    // question, the file dialog again and the question again. The active box changes between
    // steps, so the lookups tell which one is up.
    Steps({typed("alpha"), key(OS_VK_RETURN), key(OS_VK_RETURN), check([] {
               EXPECT_NE(message().find("already exists, replace it?"), std::string::npos);
           }),
           key(OS_VK_ESCAPE), // no: the file dialog again
           check([&] {
               ++shown;
               EXPECT_NE(widgetOf("sclFileList"), nullptr);
               InputField* f = dynamic_cast<InputField*>(widgetOf("txtFileInput"));
               ASSERT_NE(f, nullptr);
               EXPECT_STREQ(f->EditedText(), "alpha") << "the field keeps the name";
           }),
           key(OS_VK_RETURN), key(OS_VK_RETURN), key(OS_VK_RETURN)}); // yes this time
    EXPECT_EQ(FileSaveBox(Folder().c_str(), "rpl", name), DLG_OK);
    ExpectAllStepsRan();
    EXPECT_EQ(shown, 1);
    EXPECT_STREQ(name, "alpha.rpl");
}

TEST_F(StandardDialogs, NewNamesMustNotExist) {
    char name[FILE_BOX_NAME_SIZE] = "";
    Steps({typed("alpha"), key(OS_VK_RETURN), key(OS_VK_RETURN), check([] {
               EXPECT_NE(message().find("please choose a different name"), std::string::npos);
           }),
           key(OS_VK_RETURN), key(OS_VK_ESCAPE)});
    EXPECT_EQ(FileNewBox(Folder().c_str(), "rpl", name, false), DLG_CANCEL);
    ExpectAllStepsRan();
}

TEST_F(StandardDialogs, NamesThatWouldBePathsOrDevicesAreRefused) {
    for (const char* bad : {"com1", "CON", "lpt1", "nul", "../up", "a/b", "clock$"}) {
        char name[FILE_BOX_NAME_SIZE] = "";
        Steps({typed(bad), key(OS_VK_RETURN), key(OS_VK_RETURN), check([] {
                   EXPECT_NE(message().find("is an illegal filename"), std::string::npos);
               }),
               key(OS_VK_RETURN), key(OS_VK_ESCAPE)});
        EXPECT_EQ(FileSaveBox(Folder().c_str(), "rpl", name), DLG_CANCEL) << bad;
        ExpectAllStepsRan();
        // A refused name must not leak into the caller's buffer, even though it was typed and
        // confirmed.
        EXPECT_STREQ(name, "") << bad;
    }
    // Asked directly, which also covers characters that typed has no key for, such as the
    // backslash and the colon. A device name counts in either case and with an extension; "com"
    // and "lpt" need a number and nothing else after it, so "LPT12" is refused while "com1a" and
    // "com" pass.
    for (const char* bad :
         {"com1", "COM1", "LPT12", "con", "Con.txt", "aux", "prn", "NUL", "..", "a\\b", "c:x", ""})
        EXPECT_TRUE(dialogNameRefused(bad)) << bad;
    for (const char* good : {"com", "lptx", "com1a", "console", "my.race", "Driver 7"})
        EXPECT_FALSE(dialogNameRefused(good)) << good;
}

TEST_F(StandardDialogs, AnEmptyNameCancels) {
    char name[FILE_BOX_NAME_SIZE] = "alpha";
    Steps({key(OS_VK_ESCAPE), key(OS_VK_RETURN), key(OS_VK_RETURN)}); // Escape first empties it
    // The box is confirmed with Enter, yet the answer is cancel, so a caller that gets DLG_OK need
    // not test for an empty name.
    EXPECT_EQ(FileSaveBox(Folder().c_str(), "rpl", name), DLG_CANCEL);
    ExpectAllStepsRan();
}

TEST_F(StandardDialogs, DeletingChoosesFromTheList) {
    char name[FILE_BOX_NAME_SIZE] = "";
    Steps({check([] {
               TextButton* ok = dynamic_cast<TextButton*>(widgetOf("okbutton"));
               ASSERT_NE(ok, nullptr);
               EXPECT_STREQ(ok->Text()->GetText(), "Delete File");
               ScrollList* l = dynamic_cast<ScrollList*>(widgetOf("sclFileList"));
               // Moves the keys to the list, so that the arrows below choose a line.
               l->FocusList();
           }),
           key(OS_VK_DOWN), key(OS_VK_DOWN), key(OS_VK_DOWN), key(OS_VK_RETURN),
           click("okbutton")});
    EXPECT_EQ(FileDeleteBox(Folder().c_str(), "rpl", name), DLG_OK);
    ExpectAllStepsRan();
    EXPECT_STREQ(name, "my.race.rpl") << "the dotted name is opened whole";
}

TEST_F(StandardDialogs, TheRadioBoxReportsItsChoice) {
    char name[FILE_BOX_NAME_SIZE] = "";
    int32_t choice = -1;
    Steps({check([] { EXPECT_FALSE(widgetOf("sclFileList")->enabled) << "its list is hidden"; }),
           click("radChassis3"), click("txtFileInput"), typed("car"), key(OS_VK_RETURN),
           key(OS_VK_RETURN)});
    EXPECT_EQ(FileNewRadioBox(Folder().c_str(), "rpl", name, &choice, false), DLG_OK);
    ExpectAllStepsRan();
    EXPECT_STREQ(name, "car.rpl");
    // The choice counts from zero, so the third button gives 2.
    EXPECT_EQ(choice, 2);
}

TEST_F(StandardDialogs, TheReplaySetServesTheReplayScreens) {
    char name[FILE_BOX_NAME_SIZE] = "";
    Workspace* normal = nullptr;
    Steps({check([&] { normal = wmActive(); }), key(OS_VK_RETURN)});
    ReplayErrorBox("Before the replay set");
    ExpectAllStepsRan();
    // Until this call the replay boxes are served by the normal set, which is what the first box
    // recorded.
    ASSERT_TRUE(replayDialogsCreate());
    Workspace* replay = nullptr;
    Steps({check([&] { replay = wmActive(); }), key(OS_VK_RETURN)});
    ReplayErrorBox("With the replay set");
    ExpectAllStepsRan();
    EXPECT_NE(replay, normal);
    // The pointer is read after its box has ended; that works because the set keeps its dialogs
    // until replayDialogsDestroy.
    EXPECT_STREQ(replay->description->name, "Error");
    Steps({check([] {
               // The open dialog's field takes no typing, so a name can come just from the list,
               // and OK without a choice answers cancel.
               EXPECT_TRUE(dynamic_cast<InputField*>(widgetOf("txtFileInput"))->IsPassive());
           }),
           click("okbutton")});
    EXPECT_EQ(ReplayFileOpenBox(Folder().c_str(), "rpl", name), DLG_CANCEL) << "no name chosen";
    ExpectAllStepsRan();
    // Saving over a replay asks in the replay set's OK/Cancel box.
    Workspace* file = nullptr;
    Workspace* confirm = nullptr;
    Steps({check([&] { file = wmActive(); }), typed("alpha"), key(OS_VK_RETURN), key(OS_VK_RETURN),
           check([&] { confirm = wmActive(); }), key(OS_VK_RETURN)});
    EXPECT_EQ(ReplayFileSaveBox(Folder().c_str(), "rpl", name), DLG_OK);
    ExpectAllStepsRan();
    EXPECT_STREQ(name, "alpha.rpl");
    ASSERT_TRUE(file && confirm);
    EXPECT_STREQ(file->description->name, "Replay file");
    EXPECT_NE(confirm, file);
    EXPECT_TRUE(confirm->lytName && std::strcmp(confirm->lytName, "rwuokcan.lyt") == 0);
    replayDialogsDestroy();
}

TEST_F(StandardDialogs, MissingDialogsAnswerCancel) {
    WinUtilsEnd();
    char name[FILE_BOX_NAME_SIZE] = "";
    // The script is empty here, so a box that opened after all would run into the pass limit and
    // fail instead of answering at once.
    EXPECT_EQ(OkCancelBox("x"), DLG_CANCEL);
    EXPECT_EQ(YesNoCancelBox("x"), DLG_CANCEL);
    EXPECT_EQ(CancelBox("x"), DLG_CANCEL);
    EXPECT_EQ(FileSaveBox(Folder().c_str(), "rpl", name), DLG_CANCEL);
    ErrorBox("x");
    // Begun again so that the WinUtilsEnd in TearDown has something to end.
    ASSERT_TRUE(WinUtilsBegin(640, 480, 2));
}

// The tick thread keeps running while a box is shown, and the box gives back every level of
// the game lock the caller held.
TEST_F(StandardDialogs, TheGameLockIsReleasedWhileABoxIsShown) {
    ASSERT_TRUE(tickThreadStart(tickThreadProc));
    wmSkipTickWaits = 0;
    // Three nested levels, so that giving back just one would still leave the tick thread locked
    // out.
    for (int i = 0; i < 3; ++i) gameLockEnter();
    ASSERT_EQ(gameLockDepth(), 3);
    int32_t depthInside = -1;
    uint32_t ticksAtOpen = 0, ticksAtClose = 0;
    Steps({check([&] {
               depthInside = gameLockDepth();
               ticksAtOpen = tickGetCount();
           }),
           {[] { g_script.wait = 10; }}, // a third of a second at most
           check([&] { ticksAtClose = tickGetCount(); }),
           key(OS_VK_RETURN)});
    EXPECT_EQ(OkCancelBox("Wait"), DLG_OK);
    ExpectAllStepsRan();
    EXPECT_EQ(depthInside, 1) << "only the run loop's own level";
    EXPECT_GT(ticksAtClose, ticksAtOpen) << "the tick thread ran while the box was open";
    EXPECT_EQ(gameLockDepth(), 3);
    for (int i = 0; i < 3; ++i) gameLockLeave();
    tickThreadStop();
}

} // namespace
