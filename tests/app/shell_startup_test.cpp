// Start-up and its unwinding: a fake of every module appInit starts, failing at a chosen
// step, shows the teardown order and the remembered error.
#include "tests/app/shell_fixture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Record of the fakes' calls in order. The fakes capture nothing, so they share their state with
// the tests through these globals.
std::vector<std::string> g_calls;
std::string g_boxText; // the whole text of the last error box
// Compared with the whole recorded name; empty lets every step succeed.
std::string g_failAt;  // the call that fails
// Id of the sound effect whose load fails. Zero means none, as the ids in use here start at
// 0x3000.
int32_t g_failEffect = 0;
bool g_minimumInstall = false;

// Records the call first and then gives its result, so a failing call is in the record too and can
// serve as the mark from which the unwinding is read.
bool step(const char* name) {
    g_calls.push_back(name);
    return g_failAt != name;
}
// Upper-case digits without a prefix, so 0x300C becomes "300C", the form used in the expected
// lists.
std::string hex(int32_t id) {
    char b[16];
    snprintf(b, sizeof b, "%X", id);
    return b;
}

// Builds a complete set of operations that only record and answer. The order in which appInit and
// appShutdown call them is then the whole behaviour under test.
AppStartupOps fakeOps() {
    AppStartupOps o;
    o.checkDesktop = [](OsWindow*) { return step("checkDesktop"); };
    o.rasterStart = [](OsWindow*) { return step("rasterStart"); };
    // The argument chooses the recorded name, so hiding and showing can be told apart in the
    // lists.
    o.showCursor = [](bool show) {
        step(show ? "showCursor" : "hideCursor");
        return 0;
    };
    o.videoModesScan = [](ScreenMode*, int32_t) { return step("videoModesScan"); };
    // This operation answers with a number, so the result of step becomes 1 for success and 0 for
    // failure.
    o.stockcarScreenBegin = [](const ScreenMode*) { return step("stockcarScreenBegin") ? 1 : 0; };
    o.loadConversionPalette = [](int32_t) { return step("loadConversionPalette") ? 1 : 0; };
    o.driveModulesBegin = [] { return step("driveModulesBegin"); };
    o.effectsBegin = [] { return step("effectsBegin"); };
    o.flagsBegin = [] { return step("flagsBegin"); };
    // The arguments are part of the recorded name, as in "soundDeviceInit 16,8". Nothing is
    // returned, so this step cannot be made to fail.
    o.soundDeviceInit = [](int32_t depth, int32_t level) {
        step(("soundDeviceInit " + std::to_string(depth) + "," + std::to_string(level)).c_str());
    };
    o.sound3DEnable = [] { return step("sound3DEnable"); };
    o.sound3DDisable = [] { step("sound3DDisable"); };
    o.appSoundOpen = [] { return step("appSoundOpen"); };
    o.carSoundsLoad = [] { return step("carSoundsLoad"); };
    o.soundEventsReset = [] { return step("soundEventsReset"); };
    o.soundDirEnter = [] { return step("soundDirEnter"); };
    // Bypasses step: the failure hangs on the id in g_failEffect, not on g_failAt. The load is
    // recorded even when it fails.
    o.soundEffectLoad = [](int32_t id) {
        g_calls.push_back("load " + hex(id));
        return id != g_failEffect;
    };
    o.soundEffectFree = [](int32_t id) { g_calls.push_back("free " + hex(id)); };
    o.carSoundInstallCallbacks = [] { step("carSoundInstallCallbacks"); };
    o.carSoundEnable3D = [] { step("carSoundEnable3D"); };
    o.carSoundDisable3D = [] { step("carSoundDisable3D"); };
    o.carSoundsFree = [] { step("carSoundsFree"); };
    o.appSoundClose = [] { step("appSoundClose"); };
    // The result of step is dropped, since this is a question and not a step that can fail; the
    // answer is g_minimumInstall.
    o.minimumInstall = [] {
        step("minimumInstall");
        return g_minimumInstall;
    };
    o.gameoptsSave = [] { return step("gameoptsSave") ? 1 : 0; };
    o.joystickCalibLoad = [](int32_t di) {
        step(di ? "joystickCalibLoad 1" : "joystickCalibLoad 0");
    };
    o.camberBitmapsLoad = [] { step("camberBitmapsLoad"); };
    o.windowSystemBegin = [](int32_t, int32_t) { return step("windowSystemBegin"); };
    o.gameRunSetup = [] { return step("gameRunSetup"); };
    // The thread procedure is ignored and no thread runs, so g_calls needs no lock.
    o.tickThreadStart = [](OsThreadProc) { return step("tickThreadStart"); };
    o.oxloBegin = [] { step("oxloBegin"); };
    // Returns at once, so a successful appInit goes straight on to its teardown.
    o.screenLoop = [] { step("screenLoop"); };
    o.tickThreadStop = [] { step("tickThreadStop"); };
    o.windowSystemEnd = [] { step("windowSystemEnd"); };
    o.oxloEnd = [] { step("oxloEnd"); };
    o.camberBitmapsFree = [] { step("camberBitmapsFree"); };
    o.joystickRelease = [] { step("joystickRelease"); };
    o.soundDeviceClose = [] { step("soundDeviceClose"); };
    o.flagsEnd = [] { step("flagsEnd"); };
    o.effectsEnd = [] { step("effectsEnd"); };
    o.driveModulesEnd = [] { step("driveModulesEnd"); };
    o.stockcarScreenEnd = [] { step("stockcarScreenEnd"); };
    o.rasterEnd = [] { step("rasterEnd"); };
    // Keeps the full text for tests of the wording, but records only the first line so that the
    // call lists stay short. A text without a line break is recorded whole, as substr then runs to
    // the end.
    o.startupError = [](const char* caption, const char* text) {
        g_boxText = text;
        // The first line is the failure; the lines below it explain it.
        g_calls.push_back(std::string("startupError ") + caption + ": " +
                          g_boxText.substr(0, g_boxText.find('\n')));
    };
    o.libfileEnd = [] { step("libfileEnd"); };
    o.fileEnd = [] { step("fileEnd"); };
    return o;
}

// Fixture that puts the fakes in place of the real operations and clears their record and failure
// settings, so a test only has to name what should fail before it calls appInit, appMain or
// appShutdown.
class ShellStartup : public ShellHome {
protected:
    void SetUp() override {
        ShellHome::SetUp();
        g_appOps = fakeOps();
        g_calls.clear();
        g_failAt.clear();
        g_failEffect = 0;
        g_minimumInstall = false;
        // g_app outlives a test, so the mark of an error recorded earlier is taken back before the
        // next start.
        g_app.errorRecorded = false;
        g_boxText.clear();
    }
    void TearDown() override {
        // The operations are global as well; the real ones must be back before a test of another
        // fixture runs.
        g_appOps = appDefaultOps();
        g_app.errorRecorded = false;
        ShellHome::TearDown();
    }
    // The calls made after the named one.
    std::vector<std::string> after(const std::string& name) {
        // Starts behind the first match. If the name was never recorded, the result is one made-up
        // entry that says so, which makes the failed comparison explain itself.
        for (size_t i = 0; i < g_calls.size(); ++i)
            if (g_calls[i] == name)
                return std::vector<std::string>(g_calls.begin() + (long)i + 1, g_calls.end());
        return {"<" + name + " not called>"};
    }
};

using Calls = std::vector<std::string>;
// Start-up hides the cursor twice, so the teardown has to show it twice before the rasteriser
// ends.
const Calls kEndRaster = {"showCursor", "showCursor", "rasterEnd"};
// Takes the first list by value, so the shared constants can be passed without being changed.
Calls concat(Calls a, const Calls& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// The reverse of the order in which these four are begun: stockcarScreenBegin, driveModulesBegin,
// effectsBegin, flagsBegin.
const Calls kEndModules = {"flagsEnd", "effectsEnd", "driveModulesEnd", "stockcarScreenEnd"};

struct UnwindCase {
    // A recorded name; the comparison begins with the call after it.
    const char* failAt;
    int32_t failEffect;
    // Must be complete to the last call, as the lists are compared whole.
    Calls tail; // the calls after the failing one
};

TEST_F(ShellStartup, EachFailureUnwindsWhatWasBegun) {
    // The test's home has no game data, so the sound's box leads with what the home lacks.
    const std::string kSoundError = "startupError Init Error: The home folder \"" + home.string() +
                                    "\" has no FONT, LAYOUT, SOUND16 or TRACKS folder.";
    // A failure of the first two steps leaves nothing to undo and shows no box. For the others the
    // tail undoes what was begun, newest first, and the box comes last. With "load 3005" the loads
    // 3000 to 3005 have been tried, and the frees run from 3005 down to 3000, the failed one
    // included. The sound failures also ask minimumInstall, which decides the text of their box.
    const UnwindCase cases[] = {
        {"checkDesktop", 0, {}},
        {"rasterStart", 0, {}},
        {"videoModesScan", 0,
         concat(kEndRaster, {"startupError Init Error: screenGetMode FAILED."})},
        {"stockcarScreenBegin", 0,
         concat(kEndRaster, {"startupError Init Error: stockcarScreenBegin failed"})},
        {"appSoundOpen", 0,
         concat(concat({"soundDeviceClose", "minimumInstall"}, kEndModules),
                concat(kEndRaster, {kSoundError}))},
        {"carSoundsLoad", 0,
         concat(concat({"appSoundClose", "soundDeviceClose", "minimumInstall"}, kEndModules),
                concat(kEndRaster, {kSoundError}))},
        {"soundEventsReset", 0,
         concat(concat({"carSoundsFree", "appSoundClose", "soundDeviceClose", "minimumInstall"},
                       kEndModules),
                concat(kEndRaster, {kSoundError}))},
        {"soundDirEnter", 0,
         concat(concat({"carSoundsFree", "appSoundClose", "soundDeviceClose", "minimumInstall"},
                       kEndModules),
                concat(kEndRaster, {kSoundError}))},
        {"load 3005", 0x3005,
         concat(
             concat({"free 3005", "free 3004", "free 3003", "free 3002", "free 3001", "free 3000",
                     "carSoundsFree", "appSoundClose", "soundDeviceClose", "minimumInstall"},
                    kEndModules),
             concat(kEndRaster, {kSoundError}))},
    };
    for (const UnwindCase& c : cases) {
        SCOPED_TRACE(c.failAt);
        // The cases share one test, so the record and the error mark are reset here by hand.
        g_calls.clear();
        g_app.errorRecorded = false;
        // For "load 3005" this fails no step, as no step has that name; it only tells after()
        // where to begin. The failure itself comes from g_failEffect on the next line.
        g_failAt = c.failAt;
        g_failEffect = c.failEffect;
        appInit(nullptr);
        EXPECT_EQ(after(c.failAt), c.tail);
    }
    // The log is not cleared between the cases, so the messages of the different sound failures
    // can be looked for together at the end.
    EXPECT_TRUE(logged("audioSystemBegin() failed.\n"));
    EXPECT_TRUE(logged("Error - appSoundOpen() failed\n"));
    EXPECT_TRUE(logged("Unable to load necessary soundfiles.\n"));
    EXPECT_TRUE(logged("Unable to begin application sfx.\n"));
    EXPECT_TRUE(logged("Unable to load sfx files.\n"));
}

TEST_F(ShellStartup, TheBoxSaysWhatTheHomeFolderLacksAndHowToMakeOne) {
    // Stays set for both starts, so the same failure is reported once without the data folders and
    // once with them.
    g_failAt = "carSoundsLoad";
    appInit(nullptr);
    const std::string lacks =
        "The home folder \"" + home.string() + "\" has no FONT, LAYOUT, SOUND16 or TRACKS folder.";
    // What the player must do first, what failed last.
    EXPECT_EQ(g_boxText, lacks + "\n\nThe game reads its data from its home folder "
                                 "($SORVIK_HOME, or the folder it is started in). ./play.sh "
                                 "builds the sample home folder and starts the game in it.\n\n"
                                 "What failed: audioSystemBegin failed: Unable to load necessary "
                                 "soundfiles.");

    // A home folder with its folders gets no advice, only its name.
    for (const char* folder : {"font", "Layout", "SOUND16", "TRACKS"})
        std::filesystem::create_directories(home / folder);
    // The folders were made as "font" and "Layout", yet the second box no longer reports them as
    // lacking, so the search for them does not depend on case. The advice goes, and the failed
    // step moves to the top of the text.
    g_calls.clear();
    g_app.errorRecorded = false;
    appInit(nullptr);
    EXPECT_EQ(g_boxText, "audioSystemBegin failed\n\nUnable to load necessary soundfiles.\n\n"
                         "Home folder: \"" +
                             home.string() + "\".");
}

TEST_F(ShellStartup, WithoutTheWindowSystemStartUpEndsWithItsError) {
    g_failAt = "windowSystemBegin";
    appInit(nullptr);
    Calls effectsFreed;
    // The thirteen effects 0x3000 to 0x300C are all loaded by now. This teardown frees them in
    // rising order, unlike a load that fails half-way, which frees backwards.
    for (int id = 0x3000; id <= 0x300C; ++id) effectsFreed.push_back("free " + hex(id));
    // Neither tickThreadStop, windowSystemEnd nor oxloEnd may appear, since none of their
    // counterparts has begun successfully. minimumInstall is absent too, as this is no sound
    // failure.
    EXPECT_EQ(
        after("windowSystemBegin"),
        concat(concat(concat({"camberBitmapsFree", "joystickRelease"}, effectsFreed),
                      concat({"carSoundsFree", "appSoundClose", "soundDeviceClose"}, kEndModules)),
               concat(kEndRaster, {"startupError Init Error: Unable to start Window system"})));
}

TEST_F(ShellStartup, AFailedStartEndsWithExitCodeOneAndNamesAMissingHome) {
    char w0[] = "/opt/sorvik";
    char* words[] = {w0};
    // Remains set for the second appMain as well. On its own it leads to exit code 0, so the error
    // code there can only come from the missing home folder.
    g_failAt = "checkDesktop";
    EXPECT_EQ(appMain(1, words, nullptr), 0) << "the player's cancel is a normal end";
    const std::string missing = (home / "gone").string();
    setenv("SORVIK_HOME", missing.c_str(), 1);
    EXPECT_EQ(appMain(1, words, nullptr), APP_EXIT_STARTUP_ERROR);
    // Puts the real home folder back and opens it again, so the rest of the test and the fixture's
    // teardown do not work on the missing one. The error text of the failed start is still in
    // g_app for the checks below.
    setenv("SORVIK_HOME", home.c_str(), 1);
    fileBegin();
    EXPECT_EQ(
        std::string(g_app.errorText).find("The home folder \"" + missing + "\" does not exist."),
        0u)
        << g_app.errorText;
    // The cause stands after the advice: the text begins with what the player can act on, and find
    // must return 0 for that part but may return any position for this one.
    EXPECT_NE(std::string(g_app.errorText).find("What failed: fileBegin failed"),
              std::string::npos);
    EXPECT_NE(std::string(g_app.errorText).find("./play.sh builds the sample home folder"),
              std::string::npos);
}

TEST_F(ShellStartup, MinimumInstallationIsNamed) {
    g_failAt = "appSoundOpen";
    // The home folder lacks its data folders here too, but the answer of minimumInstall takes
    // precedence over that advice.
    g_minimumInstall = true;
    appInit(nullptr);
    // The box is shown after the teardown, which makes it the last call of a failed start.
    EXPECT_EQ(g_calls.back(),
              "startupError Init Error: Minimum installation requires the product CD-ROM");
}

TEST_F(ShellStartup, ModuleFailuresBeforeSoundAreLoggedAndIgnored) {
    for (const char* name : {"driveModulesBegin", "effectsBegin", "flagsBegin"}) {
        g_calls.clear();
        g_failAt = name;
        appInit(nullptr);
        // An error box would follow rasterEnd, so finding rasterEnd last rules one out.
        EXPECT_EQ(g_calls.back(), "rasterEnd") << name; // ran to the end, no error box
    }
    EXPECT_TRUE(logged("effectsBegin() failed.\n"));
}

TEST_F(ShellStartup, FullRunStopsTheTickThreadBeforeTeardown) {
    // Set to values other than those expected at the end, so the checks below show that start-up
    // itself wrote them.
    g_gameOptions.sampleBits = 0;
    // Leads to the entry "joystickCalibLoad 0" in the expected list.
    g_gameOptions.joystickDriver = 0;
    g_app.desktopWidth = 1024;
    g_app.desktopHeight = 768;
    g_app.desktopBits = 24;
    appInit(nullptr);
    const Calls begin = {"checkDesktop",         "rasterStart",      "hideCursor",
                         "hideCursor",           "videoModesScan",   "stockcarScreenBegin",
                         "driveModulesBegin",    "effectsBegin",     "flagsBegin",
                         "soundDeviceInit 16,8", "sound3DDisable",   "appSoundOpen",
                         "carSoundsLoad",        "soundEventsReset", "soundDirEnter"};
    // Without this check a run that ended early would make the next line build a range past the
    // end of the record.
    ASSERT_GE(g_calls.size(), begin.size());
    EXPECT_EQ(Calls(g_calls.begin(), g_calls.begin() + (long)begin.size()), begin);
    Calls effectsFreed;
    for (int id = 0x3000; id <= 0x300C; ++id) effectsFreed.push_back("free " + hex(id));
    // The first part of the list is the rest of the start, up to screenLoop. tickThreadStop
    // follows directly, ahead of every end and free, because a thread still running could use a
    // module that is already gone.
    EXPECT_EQ(
        after("load 300C"),
        concat(
            concat({"carSoundInstallCallbacks", "carSoundDisable3D", "gameoptsSave",
                    "joystickCalibLoad 0", "camberBitmapsLoad", "windowSystemBegin", "gameRunSetup",
                    "tickThreadStart", "oxloBegin", "screenLoop", "tickThreadStop",
                    "windowSystemEnd", "oxloEnd", "camberBitmapsFree", "joystickRelease"},
                   effectsFreed),
            concat(concat({"carSoundsFree", "appSoundClose", "soundDeviceClose"}, kEndModules),
                   kEndRaster)));
    // The start-up values are remembered in the options.
    EXPECT_EQ(+g_gameOptions.sampleBits, 16);
    // The unary plus hands over a promoted copy, so the assertion takes no reference to the
    // record's field, and a one-byte value is printed as a number.
    EXPECT_EQ(+g_gameOptions.desktopWidth, 1024);
    EXPECT_EQ(+g_gameOptions.desktopBits, 24);
    EXPECT_TRUE(logged("Loaded 16 bit sound samples\n"));
}

TEST_F(ShellStartup, ShutdownFromElsewhereStopsTheTickThreadFirst) {
    // Nothing was started in this test, so the list shows that the teardown does not depend on how
    // far a start came. Unlike the unwinding in appInit it also ends the file modules, last of
    // all, and it does not call windowSystemEnd or oxloEnd.
    appShutdown();
    Calls effectsFreed;
    for (int id = 0x3000; id <= 0x300C; ++id) effectsFreed.push_back("free " + hex(id));
    EXPECT_EQ(
        g_calls,
        concat(
            concat(concat({"tickThreadStop", "camberBitmapsFree", "joystickRelease"}, effectsFreed),
                   concat({"carSoundsFree", "appSoundClose", "soundDeviceClose"}, kEndModules)),
            concat(kEndRaster, {"libfileEnd", "fileEnd"})));
}

TEST_F(ShellStartup, MainLogsVersionAndWordsWithoutSecrets) {
    char w0[] = "/opt/sorvik";
    // One word with blanks in it. What follows "passw" must be masked in the log; the mask has
    // five characters for a password of six, so it does not give away the length.
    char w1[] = "serv:name host passw s3cr3t";
    char w2[] = "-fr";
    char* words[] = {w0, w1, w2};
    g_failAt = "checkDesktop"; // appInit stops at once
    EXPECT_EQ(appMain(3, words, nullptr), 0);
    std::string text = log();
    EXPECT_NE(text.find("Version Veldro Elderon.1.0.0.0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ARG(3,1): 'serv:name host passw xxxxx'\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ARG(3,2): '-fr'\n"), std::string::npos);
    // Searches the whole log and not just the ARG line, so the password may not slip in through
    // another message either.
    EXPECT_EQ(text.find("s3cr3t"), std::string::npos);
    EXPECT_NE(text.find("Cannot load GAMEOPTS - using defaults\n"), std::string::npos);
    EXPECT_NE(text.find("Cannot load RACEOPTS - using defaults\n"), std::string::npos);
    // appMain closes the file modules itself, even when appInit stops at its first step.
    EXPECT_EQ(after("checkDesktop"), Calls({"libfileEnd", "fileEnd"}));
    EXPECT_EQ(g_prefs.frameRate, 1);
}

// A record file start-up could not load is never replaced by the defaults: neither by the
// start-up save nor by a later save of the run. Only a missing file gets the defaults.
TEST_F(ShellStartup, ARecordFileThatCannotBeLoadedIsKept) {
    // Both records differ from the defaults in one field, the user id and a race length of 77
    // instead of 10, so the checks can tell the player's data from defaults.
    GameOptions player = g_gameOptionsDefaults;
    std::strcpy(player.userId, "player7");
    RaceOptions race = g_raceOptionsDefaults;
    race.raceLength = 77;
    // The files hold the plain bytes of the records, so the contents can be compared byte for byte
    // later.
    const std::string playerFiles[2] = {
        std::string(reinterpret_cast<const char*>(&player), sizeof player),
        std::string(reinterpret_cast<const char*>(&race), sizeof race)};
    const char* const names[2] = {"options.cfg", "race.cfg"};
    enum Kind { NONE, UNREADABLE, DAMAGED };
    // An error of 0 sets no fault, and then the operation in that row is unused.
    const struct {
        const char* what;
        vxFaultOp op;
        int error;
        Kind kind;
    } cases[] = {
        {"no file", VX_FAULT_OPEN, 0, NONE},
        {"EACCES", VX_FAULT_OPEN, EACCES, UNREADABLE},
        {"EIO", VX_FAULT_READ, EIO, UNREADABLE},
        {"short file", VX_FAULT_OPEN, 0, DAMAGED},
    };
    char w0[] = "sorvik";
    char* words[] = {w0};
    for (const auto& c : cases) {
        // One file at a time is put in place and spoiled; the other is missing, so eight runs
        // cover four causes for two files.
        for (int file = 0; file < 2; ++file) {
            const std::string label = std::string(c.what) + " " + names[file];
            // The home folder is the same for all runs, so the files and the copies set aside by
            // the run before have to go.
            for (const char* n : names) {
                std::filesystem::remove(home / n);
                std::filesystem::remove(home / (std::string(n) + ".bad"));
            }
            // What an earlier run noted about the two files must not decide whether this one may
            // save them.
            optionRecordsForget();
            g_gameOptions = g_gameOptionsDefaults;
            g_raceOptions = g_raceOptionsDefaults;
            std::string mine = playerFiles[file];
            // Half a record is too short to load: 311 bytes of options become 155.
            if (c.kind == DAMAGED) mine.resize(mine.size() / 2);
            if (c.kind != NONE) put(names[file], mine);
            if (c.error) vxFaultSet(c.op, names[file], c.error, 1);
            g_appOps = fakeOps();
            // With the fake in place nothing would be written at start-up, and the test could not
            // notice a player's file being overwritten.
            g_appOps.gameoptsSave = gameoptsSave; // the real start-up save
            appMain(1, words, nullptr);
            // Later saves of the run, as the quick race screen makes them.
            gameoptsSave();
            raceoptsSave();
            // Taken back before the checks, which read the same files.
            vxFaultClear();

            // A file that cannot be loaded has no part in the run, which works with the defaults;
            // that is why a save would destroy the player's data.
            EXPECT_STRNE(g_gameOptions.userId, "player7") << label << ": defaults in memory";
            EXPECT_EQ(+g_raceOptions.raceLength, 10) << label;
            const std::filesystem::path at = home / names[file];
            const std::filesystem::path aside = home / (std::string(names[file]) + ".bad");
            switch (c.kind) {
            // With no file there is nothing to lose, so the saves must have created one.
            case NONE: EXPECT_TRUE(std::filesystem::exists(at)) << label; break;
            case UNREADABLE:
                // The file may be sound and only out of reach for now, so it stays under its own
                // name with its bytes unchanged, even after the later saves.
                EXPECT_EQ(read(names[file]), mine) << label;
                EXPECT_FALSE(std::filesystem::exists(aside)) << label;
                EXPECT_TRUE(logged(std::string(names[file]) + " could not be read (" +
                                   std::strerror(c.error) + ")"))
                    << label << "\n"
                    << log();
                break;
            case DAMAGED:
                // The damaged bytes survive under the new name, which leaves the old name free for
                // a new record.
                EXPECT_EQ(read(aside.filename()), mine) << label;
                EXPECT_TRUE(logged(std::string(names[file]) + " is damaged: it is kept as " +
                                   names[file] + ".bad"))
                    << label;
                break;
            }
        }
    }
    // Leaves no note about these files for the tests that follow.
    optionRecordsForget();
}

// The operator of a host on a full disk is told that the options were not saved.
TEST_F(ShellStartup, AFailedStartupSaveIsTold) {
    vxFaultSet(VX_FAULT_WRITE, "options.cfg", ENOSPC, -1);
    // Only the save is real, as the fault acts on the writing of options.cfg; the other steps stay
    // fakes.
    g_appOps.gameoptsSave = gameoptsSave;
    appInit(nullptr);
    vxFaultClear();
    EXPECT_TRUE(logged(std::string("The options could not be saved to options.cfg (") +
                       std::strerror(ENOSPC) + ")\n"))
        << log();
}

} // namespace

namespace {

// Fixture for appCheckDesktop with the real display functions: a test sets a desktop mode and a
// rasteriser name, then checks whether the player was asked and what became of the mode.
class ShellDesktop : public ShellHome {
protected:
    void TearDown() override {
        // The display mode and desktopSwitched outlive a test, so both are reset here.
        osChangeDisplayMode(0, 0, 0);
        g_app.desktopSwitched = false;
        ShellHome::TearDown();
    }
    void configure(const char* name) {
        std::memset(g_gameOptions.rasterName, 0, sizeof g_gameOptions.rasterName);
        std::strcpy(g_gameOptions.rasterName, name);
    }
};

TEST_F(ShellDesktop, GlideOnASmallRememberedDesktopSwitchesWithoutAsking) {
    ASSERT_TRUE(osChangeDisplayMode(640, 480, 16));
    configure("3dfx Glide");
    // The remembered size equals the present 640x480. That stands in for an answer, so the desktop
    // goes to 800x600 without a box; the depth of 16 bits stays.
    g_gameOptions.desktopWidth = 640;
    g_gameOptions.desktopHeight = 480;
    EXPECT_TRUE(appCheckDesktop(nullptr));
    EXPECT_FALSE(logged("PopupOKCancel"));
    EXPECT_TRUE(g_app.desktopSwitched);
    int w = 0, h = 0, bits = 0;
    osGetDesktopMode(&w, &h, &bits);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(bits, 16);
    EXPECT_FALSE(std::filesystem::exists(home / "options.cfg")); // nothing was asked
}

TEST_F(ShellDesktop, Direct3DOnADeepDesktopAsksAndForgetsTheRememberedValues) {
    ASSERT_TRUE(osChangeDisplayMode(800, 600, 32));
    configure("Direct 3D");
    // The remembered depth of 24 does not match the present 32, so here the player is asked.
    g_gameOptions.desktopBits = 24;
    g_gameOptions.desktopWidth = 800;
    EXPECT_TRUE(appCheckDesktop(nullptr)); // the box answers OK
    // A box's own lines go into the log a line at a time.
    EXPECT_TRUE(logged("PopupOKCancel window : Veldro Elderon, Desktop resolution: 800x600x32\n"
                       "Veldro Elderon requires a 16 bit desktop D3D to"));
    EXPECT_EQ(+g_gameOptions.desktopBits, 0);
    EXPECT_EQ(+g_gameOptions.desktopWidth, 0);
    // Forgetting is saved at once: a complete record of 311 bytes is in the home folder.
    EXPECT_EQ(read("options.cfg").size(), 311u);
}

TEST_F(ShellDesktop, SoftwareAndUnknownNamesAskNothing) {
    // Smaller and with fewer colours than the mode the Glide test ends with, so a check wrongly
    // applied to software would show up as a box or a switch. "Glide" is not a name of the table
    // and passes like "None".
    ASSERT_TRUE(osChangeDisplayMode(640, 480, 8));
    for (const char* name : {"None", "Glide", ""}) {
        configure(name);
        EXPECT_TRUE(appCheckDesktop(nullptr)) << name;
    }
    EXPECT_FALSE(logged("PopupOKCancel"));
    EXPECT_FALSE(g_app.desktopSwitched);
    EXPECT_TRUE(logged("Desktop: 640x480x8\n"));
}

} // namespace
