// The controls record "wcntrls.cfg": layout, file, names, duplicates.
#include "app/app.h"

#include "platform/vexcore/vexcore.h"
#include "platform/vexcore/vexcore_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Checks the controls record in memory and on disk, together with the names, flags and duplicate
// search that go with it. Each file test starts with the default assignments and no gear
// preferences; the file is filled with raw bytes or by controlsSave, read with controlsLoad, and
// records are often compared byte for byte. Gear assignments are the exception, as a load takes
// them from g_prefs and not from the file. The plain tests at the end have no fixture, so those
// that change g_controls put the defaults back themselves.
class ControlsFile : public HomeFolder {
protected:
    void SetUp() override {
        HomeFolder::SetUp();
        g_controls = g_controlsDefaults;
        for (int32_t& g : g_prefs.gears) g = 0;
    }
    void put(const std::string& bytes) { HomeFolder::put("wcntrls.cfg", bytes); }
    std::string file() {
        std::ifstream f(home / "wcntrls.cfg", std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    static std::string image(const ControlSettings& c) {
        return std::string(reinterpret_cast<const char*>(&c), sizeof c);
    }
};

TEST_F(ControlsFile, RecordLayout) {
    // Ten assignments of three 32-bit words make 120 bytes, and one reserved word follows: 10 x 12
    // + 4 = 124. The file is this very image, so a change of size or order would make saved files
    // unreadable or wrong.
    static_assert(sizeof(ControlSettings) == 124);
    static_assert(offsetof(ControlSettings, control[5]) == 60);
    static_assert(offsetof(ControlSettings, reserved) == 120);
    // The 31 words cover the whole record, in threes of kind, code and code2; those not written
    // out here are 0.
    const int32_t expected[31] = {5, 0, 0, 7, 0, 0, 8, 0, 0, 0, 38, 0, 0, 40, 0, 6, 1, 0};
    EXPECT_EQ(memcmp(&g_controlsDefaults, expected, sizeof expected), 0);
}

TEST_F(ControlsFile, NoFileKeepsTheBuiltInAssignmentsWithoutGears) {
    EXPECT_EQ(controlsLoad(), 0);
    EXPECT_EQ(g_controls.control[CONTROL_STEER].kind, CONTROL_JOY1_X);
    for (int g = 0; g < 4; g++) EXPECT_EQ(g_controls.control[CONTROL_GEAR1 + g].kind, CONTROL_NONE);
}

// A player with no joystick and no file of his own drives from the keyboard; his own file
// (whatever it assigns) is kept.
TEST_F(ControlsFile, WithoutFileOrJoystickTheKeyboardDrives) {
    ASSERT_EQ(joyportAxisCount(), 0);
    controlsLoad();
    // The fallback has to come after the load, because a file that was loaded rules it out, as the
    // second half of the test shows.
    EXPECT_TRUE(controlsKeyboardFallback());
    for (int c = 0; c < CONTROL_GEAR1; c++)
        EXPECT_EQ(memcmp(&g_controls.control[c], &g_controlsKeyboard.control[c],
                         sizeof(ControlAssignment)),
                  0)
            << c;
    EXPECT_EQ(g_controls.control[CONTROL_STEER].code, 37);
    EXPECT_EQ(g_controls.control[CONTROL_STEER].code2, 39);
    EXPECT_EQ(g_controls.control[CONTROL_GEAR1].kind, CONTROL_NONE);
    // The digital flags already match the keyboard assignments here, with no call of
    // controlsDeriveFlags in the test.
    EXPECT_EQ(g_controlValues.steerDigital, 1);
    EXPECT_EQ(g_controlValues.throttleDigital, 1);
    EXPECT_FALSE(controlsFindDuplicate(&g_controlsKeyboard));

    g_controls = g_controlsDefaults;
    ASSERT_EQ(controlsSave(), 1);
    EXPECT_EQ(controlsLoad(), 1);
    EXPECT_FALSE(controlsKeyboardFallback());
    EXPECT_EQ(g_controls.control[CONTROL_STEER].kind, CONTROL_JOY1_X);
}

TEST_F(ControlsFile, GearButtonsComeFromThePreferences) {
    const int32_t gears[4] = {0, 2, 3, 17};
    memcpy(g_prefs.gears, gears, sizeof gears);
    controlsLoad();
    // The button kinds have a gap: buttons 1 and 2 are kinds 7 and 8, and button 3 goes on at 11,
    // after the second joystick's axes. So preference 2 gives kind 8 and preference 3 gives kind
    // 11.
    const int32_t kinds[4] = {CONTROL_NONE, CONTROL_BUTTON2, CONTROL_BUTTON3, 16};
    for (int g = 0; g < 4; g++)
        EXPECT_EQ(g_controls.control[CONTROL_GEAR1 + g].kind, kinds[g]) << g;
}

TEST_F(ControlsFile, SaveAndLoadTheRawImage) {
    ControlSettings mine = g_controlsDefaults;
    mine.control[CONTROL_STEER] = {CONTROL_KEYBOARD, 37, 39};
    mine.control[CONTROL_ACCEL] = {CONTROL_JOY1_Y, 0, 0};
    mine.control[CONTROL_BRAKE] = {CONTROL_JOY1_Y, 1, 0};
    mine.control[CONTROL_GEAR1 + 1] = {CONTROL_BUTTON3 + 4, 0, 0};
    g_controls = mine;
    ASSERT_EQ(controlsSave(), 1);
    EXPECT_EQ(file(), image(mine));
    EXPECT_FALSE(fs::exists(home / "wcntrls.cfg.tmp"));

    g_controls = g_controlsDefaults;
    // The file holds another button for this gear, kind 11 + 4 = 15, but the preference wins on
    // loading: button 5 is kind 11 + 2 = 13.
    g_prefs.gears[1] = 5;
    EXPECT_EQ(controlsLoad(), 1);
    mine.control[CONTROL_GEAR1 + 0].kind = CONTROL_NONE;
    mine.control[CONTROL_GEAR1 + 1].kind = 13;
    mine.control[CONTROL_GEAR1 + 2].kind = CONTROL_NONE;
    mine.control[CONTROL_GEAR1 + 3].kind = CONTROL_NONE;
    EXPECT_EQ(image(g_controls), image(mine));
}

TEST_F(ControlsFile, ShortFileLeavesTheRecordWhole) {
    ControlSettings mine = g_controlsDefaults;
    mine.control[CONTROL_SHIFT_UP].code = 65;
    // The changed code lies at byte 3 x 12 + 4 = 40, inside the 100 bytes kept, so a record filled
    // only in part would show 65.
    put(image(mine).substr(0, 100));
    EXPECT_EQ(controlsLoad(), 0);
    EXPECT_EQ(image(g_controls), image(g_controlsDefaults));
    // A longer file: its first 124 bytes.
    put(image(mine) + "trailing");
    EXPECT_EQ(controlsLoad(), 1);
    EXPECT_EQ(g_controls.control[CONTROL_SHIFT_UP].code, 65);
}

TEST_F(ControlsFile, OutOfRangeAssignmentsFallBackToTheirDefaults) {
    ControlSettings bad = g_controlsDefaults;
    bad.control[CONTROL_STEER] = {CONTROL_KEYBOARD, 37, 4000};
    bad.control[CONTROL_ACCEL] = {-3, 0, 0};
    bad.control[CONTROL_BRAKE] = {99, 0, 0};
    bad.control[CONTROL_SHIFT_UP] = {CONTROL_KEYBOARD, -1, 0};
    bad.control[CONTROL_SHIFT_DOWN] = {CONTROL_JOY2_X, 7, 0};
    bad.control[CONTROL_REVERSE] = {CONTROL_KEYBOARD, 82, 0}; // fine
    put(image(bad));
    EXPECT_EQ(controlsLoad(), 1);
    // One bad word drops its whole 12-byte assignment, so the steering loses its good first key 37
    // as well. The other entries are kept and the load still answers 1.
    for (int c = CONTROL_STEER; c <= CONTROL_SHIFT_DOWN; c++)
        EXPECT_EQ(memcmp(&g_controls.control[c], &g_controlsDefaults.control[c], 12), 0) << c;
    EXPECT_EQ(g_controls.control[CONTROL_REVERSE].code, 82);
}

TEST_F(ControlsFile, SaveFailureKeepsTheOldFile) {
    g_controls = g_controlsDefaults;
    ASSERT_EQ(controlsSave(), 1);
    std::string old = file();
    // The temporary file cannot be made: the old file stays as it was.
    fs::create_directory(home / "wcntrls.cfg.tmp");
    // The changed code makes the new image differ from the old file, so an overwrite would be
    // noticed.
    g_controls.control[CONTROL_SHIFT_UP].code = 70;
    EXPECT_EQ(controlsSave(), 0);
    EXPECT_EQ(file(), old);
}

TEST(ControlNames, DevicesAndKeys) {
    const struct {
        int32_t kind;
        const char* name;
    } kinds[] = {{0, "Keyboard"},
                 {4, "Mouse Button 2"},
                 {5, "Joy 1 X axis"},
                 {7, "Button 1"},
                 {8, "Button 2"},
                 {9, "Joy 2 X axis"},
                 {10, "Joy 2 Y axis"},
                 {11, "Button 3"},
                 {24, "Button 16"},
                 {25, "Automatic"},
                 {26, ""},
                 {-1, ""}};
    // From kind 11 on, the button number is the kind less 8, so 24 is button 16. Kinds 26 and -1,
    // just outside the range, give an empty string and not null.
    for (const auto& k : kinds) EXPECT_STREQ(controlName(k.kind), k.name) << k.kind;
    const struct {
        int32_t key;
        const char* name;
        bool assignable;
    } keys[] = {
        {65, "'A'", true},    {66, "'B'", false},   {83, "'S'", false},   {90, "'Z'", true},
        {48, "'0'", false},   {96, "Pd0", true},    {106, " * ", true},   {220, "'\\'", true},
        {37, " \x9C ", true}, {38, " \x9D ", true}, {39, " \x9B ", true}, {40, " \x9E ", true},
        {112, "F1", false},   {135, "F24", false},  {27, "Esc", false},   {32, "Spc", false},
        {188, "','", false},  {186, "';'", true},   {200, "???", false},  {0, "???", false}};
    for (const auto& k : keys) {
        EXPECT_STREQ(keyName(k.key), k.name) << k.key;
        EXPECT_EQ(keyIsAssignable(k.key), k.assignable) << k.key;
    }
    // A code as large as 300 gets the same name as an unknown key, and a negative one counts as
    // not assignable.
    EXPECT_STREQ(keyName(300), "???");
    EXPECT_FALSE(keyIsAssignable(-5));
}

TEST(ControlDuplicates, SharedInputs) {
    ControlSettings c = g_controlsDefaults;
    EXPECT_FALSE(controlsFindDuplicate(&c));
    c.control[CONTROL_ACCEL] = {CONTROL_BUTTON1, 0, 0};
    c.control[CONTROL_BRAKE] = {CONTROL_BUTTON1, 0, 0};
    EXPECT_TRUE(controlsFindDuplicate(&c));
    // One axis split into two pedals is allowed.
    c.control[CONTROL_ACCEL] = {CONTROL_JOY1_Y, 0, 0};
    c.control[CONTROL_BRAKE] = {CONTROL_JOY1_Y, 1, 0};
    // The default for reverse is kind 6 with code 1, the same half of the axis that the brake has
    // just taken. On a key of its own it leaves the split pair to be judged alone.
    c.control[CONTROL_REVERSE] = {CONTROL_KEYBOARD, 82, 0};
    EXPECT_FALSE(controlsFindDuplicate(&c));
    // The steering axis serves nothing else.
    c.control[CONTROL_STEER] = {CONTROL_JOY1_Y, 0, 1};
    EXPECT_TRUE(controlsFindDuplicate(&c));
    // The two keys inside one assignment are compared with each other too.
    c.control[CONTROL_STEER] = {CONTROL_KEYBOARD, 37, 37};
    EXPECT_TRUE(controlsFindDuplicate(&c));
    c.control[CONTROL_STEER] = {CONTROL_KEYBOARD, 37, 39};
    EXPECT_FALSE(controlsFindDuplicate(&c));
    c.control[CONTROL_SHIFT_UP] = {CONTROL_KEYBOARD, 39, 0};
    EXPECT_TRUE(controlsFindDuplicate(&c));
}

TEST(ControlDevice, SteeringAxisIndex) {
    const int32_t kinds[] = {5, 6, 9, 10, 0, 7, 2};
    const int32_t index[] = {0, 1, 2, 3, -1, -1, -1};
    for (int i = 0; i < 7; i++) {
        // The axis kinds 5, 6, 9 and 10 are numbered 0 to 3, closing the gap left by buttons 7 and
        // 8; the other kinds tried give -1.
        g_controls.control[CONTROL_STEER].kind = kinds[i];
        EXPECT_EQ(controllerDeviceIndex(), index[i]) << kinds[i];
    }
    g_controls = g_controlsDefaults;
}

TEST(ControlDevice, DigitalFlagsAndNeutral) {
    g_controls = g_controlsDefaults;
    g_controls.control[CONTROL_BRAKE].kind = CONTROL_MOUSE_Y;
    controlsDeriveFlags();
    EXPECT_EQ(g_controlValues.steerDigital, 0);
    EXPECT_EQ(g_controlValues.throttleDigital, 1);
    EXPECT_EQ(g_controlValues.brakeDigital, 0);
    EXPECT_EQ(g_controlValues.reverseDigital, 0);
    g_controlValues.shiftUpInput = 1;
    g_controlValues.throttleInput = 1000;
    g_controlValues.autoBrakeActive = 1;
    // Neutral means full brake, no throttle and a shift pause of 2, which controlsRead then counts
    // down. The shift input set above is left as it was.
    controlsNeutral();
    EXPECT_EQ(g_controlValues.brakeInput, 1024);
    EXPECT_EQ(g_controlValues.throttleInput, 0);
    EXPECT_EQ(g_controlValues.autoBrakeActive, 0);
    EXPECT_EQ(g_controlValues.shiftPause, 2);
    EXPECT_EQ(g_controlValues.shiftUpInput, 1);
    g_controls = g_controlsDefaults;
}

} // namespace
