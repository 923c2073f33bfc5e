// "ve.ini": lines as a table, the mirror angles, the file and its effect on the options.
#include "tests/app/shell_fixture.h"

#include <arpa/inet.h>

#include <cstring>
#include <functional>
#include <string>

#include "net/net_local.h"

namespace {

// Feeds single lines and whole files to the reader of "ve.ini" and checks the preferences they
// leave, the messages logged, and when the choices take effect. Lines write into the global
// g_prefs, which the fixture resets before each test. Reading a file also sets up the game options
// from the rasteriser, processor and sound choices, whereas the port, window and key choices wait
// until appApplyPrefs() is called. Tests that change g_app put those flags back themselves.
class ShellPrefs : public ShellHome {};

struct LineCase {
    const char* name;
    std::vector<const char*> lines;
    // Runs after all the lines have been parsed, so it sees their combined effect and the order of
    // the lines matters.
    std::function<bool()> holds;
    // Compared as literal text, and some messages use a name other than the key: VIBE_ON complains
    // about PREF_CHAIR_ON. A null leaves the log unchecked.
    const char* message; // logged, or null
};

TEST_F(ShellPrefs, LinesAsTable) {
    // Kept in a named string because the table stores its c_str(), which must stay valid until the
    // loop is done.
    const std::string longPage = "STORE_PAGE https://" + std::string(300, 'a');
    // A key with no value behaves differently per key: RAST falls back to 0, DISPLAY_DELAY keeps
    // its 300, and RAST_DEVICE returns to -1. Force scale multiplies what is already there: 1.5
    // becomes 0.75 with 50 percent, and 0.375 when the line is repeated. V2FXAA takes C-style
    // prefixes, so 0x1F is 31 and 017 is 15. V2FXLOAD keeps the first 23 characters, up to "w". An
    // overlong STORE_PAGE is refused whole, since a cut address would lead elsewhere.
    const LineCase cases[] = {
        {"lower case with =", {"rast=1"}, [] { return g_prefs.rast == 1; }, nullptr},
        {"blank", {"RAST 1"}, [] { return g_prefs.rast == 1; }, nullptr},
        {"mixed case, tabs around =", {"RaSt\t=\t1"}, [] { return g_prefs.rast == 1; }, nullptr},
        {"clamped high", {"RAST 7"}, [] { return g_prefs.rast == 2; }, nullptr},
        {"empty",
         {"RAST 2", "RAST"},
         [] { return g_prefs.rast == 0; },
         "Too few parameters for RAST line."},
        {"CPU clamped low", {"CPU -3"}, [] { return g_prefs.cpu == 0; }, nullptr},
        {"CPU missing",
         {"CPU"},
         [] { return g_prefs.cpu == 0; },
         "Too few parameters for CPU line."},
        {"SND 16 is 16-bit", {"SND 16"}, [] { return g_prefs.snd == 1; }, nullptr},
        {"unknown keys are ignored",
         {"NOSUCHKEY 5", "RASTX 1"},
         [] { return g_prefs.rast == 0 && g_prefs.cpu == 2; },
         nullptr},
        {"force scale once",
         {"FORCE_SCALE_PERCENT 50"},
         [] { return g_prefs.forceScale == 0.75f; },
         nullptr},
        {"force scale twice",
         {"FORCE_SCALE_PERCENT 50", "FORCE_SCALE_PERCENT 50"},
         [] { return g_prefs.forceScale == 0.375f; },
         nullptr},
        {"force scale out of range",
         {"FORCE_SCALE_PERCENT 201"},
         [] { return g_prefs.forceScale == 1.5f; },
         "Out of range parameter for FORCE_SCALE_PERCENT line."},
        {"force damping capped at one",
         {"FORCE_DAMPING_PERCENT 200", "FORCE_DAMPING_PERCENT 200"},
         [] { return g_prefs.forceDamping == 1.0f; },
         nullptr},
        {"port 3",
         {"VIBE_PORT_ADDRESS_NUM 3"},
         [] { return g_prefs.vibePortAddress == 0x378; },
         nullptr},
        {"port 1",
         {"VIBE_PORT_ADDRESS_NUM 1"},
         [] { return g_prefs.vibePortAddress == 0x278; },
         nullptr},
        {"port 0 kept",
         {"VIBE_PORT_ADDRESS_NUM 2", "VIBE_PORT_ADDRESS_NUM 0"},
         [] { return g_prefs.vibePortAddress == 0x2BC; },
         "Port Address Number must be 1, 2, 3 or 4 for port 278, 2BC, 378 or 3BC."},
        {"IPX_PKT empty",
         {"IPX_PKT"},
         [] { return g_prefs.ipxPacket == 7; },
         "Too few parameters for IPX_PKT."},
        {"IPX_PKT set", {"IPX_PKT=9"}, [] { return g_prefs.ipxPacket == 9; }, nullptr},
        {"MULTI_LOG empty", {"MULTI_LOG"}, [] { return g_prefs.multiLog == 1; }, nullptr},
        {"VIBE_ON with text",
         {"VIBE_ON yes"},
         [] { return g_prefs.vibeOn == 0; },
         "Too many parameters for PREF_CHAIR_ON line."},
        {"VIBE_ON", {"VIBE_ON"}, [] { return g_prefs.vibeOn == 1; }, nullptr},
        {"chair samples out of range",
         {"VIBE_NUM_SMOOTHING_SAMPLES 11"},
         [] { return g_prefs.vibeSmoothingSamples == 4; },
         "Out of range parameter for PREF_VIBE_SAMPLES line."},
        {"DISPLAY_DELAY set",
         {"DISPLAY_DELAY 120"},
         [] { return g_prefs.displayDelay == 120; },
         "PREFS: Got DISPLAY_DELAY config: 120"},
        {"MULTI_LOG set",
         {"MULTI_LOG 3"},
         [] { return g_prefs.multiLog == 3; },
         "PREFS: Got MULTI_LOG config: 3"},
        {"DISPLAY_DELAY missing keeps",
         {"DISPLAY_DELAY"},
         [] { return g_prefs.displayDelay == 300; },
         nullptr},
        {"RAST_DEVICE missing",
         {"RAST_DEVICE 3", "RAST_DEVICE"},
         [] { return g_prefs.rastDevice == -1; },
         nullptr},
        {"V2FXAA hexadecimal", {"V2FXAA 0x1F"}, [] { return g_prefs.v2fxAA == 31; }, nullptr},
        {"V2FXAA octal", {"V2FXAA 017"}, [] { return g_prefs.v2fxAA == 15; }, nullptr},
        {"V2FXLOAD cut",
         {"V2FXLOAD abcdefghijklmnopqrstuvwxyz"},
         [] { return std::strcmp(g_prefs.v2fxLoad, "abcdefghijklmnopqrstuvw") == 0; },
         nullptr},
        {"REGISTER_PAGE first word",
         {"REGISTER_PAGE = https://example.org/join?x=1 \tnote"},
         [] { return std::strcmp(g_prefs.registerPage, "https://example.org/join?x=1") == 0; },
         nullptr},
        {"STORE_PAGE too long kept out",
         {"STORE_PAGE https://example.org/", longPage.c_str()},
         [] { return std::strcmp(g_prefs.storePage, "https://example.org/") == 0; },
         "PREFS: Web page address too long."},
        {"GEARS needs four", {"GEARS 1 2 3"}, [] { return g_prefs.gears[0] == 0; }, nullptr},
        {"GEARS four", {"GEARS 1 2 3 4"}, [] { return g_prefs.gears[3] == 4; }, nullptr},
        {"WINDOWED", {"windowed"}, [] { return g_prefs.windowed == 1; }, nullptr},
        {"NOVIDEO", {"NOVIDEO"}, [] { return g_prefs.introVideo == 0; }, nullptr},
    };
    for (const LineCase& c : cases) {
        // Needed before each case because lines build on earlier values; a scale left at 0.75
        // would turn the next 50 percent into 0.375.
        prefsReset();
        // This flag lives in g_app and not in g_prefs, so it is cleared separately.
        g_app.windowed = false;
        for (const char* line : c.lines) prefsParseLine(line);
        EXPECT_TRUE(c.holds()) << c.name;
        if (c.message) {
            EXPECT_TRUE(logged(c.message)) << c.name;
        }
    }
    g_app.windowed = false;
}

TEST_F(ShellPrefs, MirrorAnglesWrapModuloTwoToThe32) {
    // The key picks the column (MIRRL 0, MIRRC 1, MIRRR 2, MIRRX 3) and a value's position picks
    // the row. The fourth value is an angle in degrees, scaled by 11930464, which is 2^32 / 360
    // rounded down.
    prefsParseLine("MIRRL 1 2 3 45 5 6 7");
    EXPECT_EQ(g_prefs.mirror[0][0], 1);
    EXPECT_EQ(g_prefs.mirror[3][0], 45 * 11930464);
    EXPECT_EQ(g_prefs.mirror[6][0], 7);

    prefsParseLine("MIRRL 1 2 3 400 5 6 7");
    // 400 is more than a full turn and is stored as it was given, without scaling.
    EXPECT_EQ(g_prefs.mirror[3][0], 400);

    // 359 degrees passes 2^31: the binary angle wraps instead of overflowing.
    prefsParseLine("MIRRC 0 0 0 359 0 0 0");
    // 359 * 11930464 is 4283036576, which is above 2^31 and so negative in the int32_t field.
    // Comparing as unsigned keeps the expected product free of signed overflow too.
    EXPECT_EQ((uint32_t)g_prefs.mirror[3][1], 359u * 11930464u);
    prefsParseLine("MIRRR 0 0 0 -359 0 0 0");
    EXPECT_EQ((uint32_t)g_prefs.mirror[3][2], (uint32_t)-359 * 11930464u);

    // MIRRX: the fifth value in half degrees into row 4 of the extra mirror.
    prefsParseLine("MIRRX 1 2 3 4 300 6 7");
    // The factor is half of the one for whole degrees, so 300 means 150 degrees. The fourth value
    // of the same line is still scaled in whole degrees, as the next check shows.
    EXPECT_EQ((uint32_t)g_prefs.mirror[4][3], 300u * 5965232u);
    EXPECT_EQ(g_prefs.mirror[3][3], 4 * 11930464);

    // The wide mirror divides by its span and its depth scale: a 0 refuses the line.
    prefsParseLine("MIRRX 9 9 9 9 0 9 9");
    prefsParseLine("MIRRX 9 9 9 9 300 9 0");
    // This value isn't 0 but its angle is: 268435456 is 2^28 and 5965232 is 16 * 372827, so the
    // product is a multiple of 2^32 and wraps to 0. The check for a zero span therefore has to
    // look at the scaled result.
    prefsParseLine("MIRRX 9 9 9 9 268435456 9 9");
    // The 300 and the 7 still come from the first MIRRX line, so none of the three refused lines
    // was stored, not even in part.
    EXPECT_EQ((uint32_t)g_prefs.mirror[4][3], 300u * 5965232u);
    EXPECT_EQ(g_prefs.mirror[6][3], 7);

    // Fewer than seven values: nothing changes.
    prefsParseLine("MIRRR 9 9 9");
    EXPECT_EQ(g_prefs.mirror[0][2], 0);
    int32_t table[7][4] = {};
    int32_t six[7] = {1, 1, 1, 1, 1, 1, 1};
    // The array has seven values, but the count says six. The count decides, and the table must
    // stay untouched.
    EXPECT_FALSE(mirrorPrefSet(table, 0, six, 6));
    EXPECT_EQ(table[0][0], 0);
}

TEST_F(ShellPrefs, FileAppliesItsChoicesToTheOptions) {
    // The lines end in CR LF, so the CR must not become part of a value or of a key without one,
    // such as FRAMERATE. The note line is passed over.
    put("ve.ini", "RAST 1\r\nCPU 0\r\nSND 0\r\n# a note\r\nFRAMERATE\r\n");
    ASSERT_TRUE(prefsRead((home / "ve.ini").c_str()));
    EXPECT_EQ(g_prefs.frameRate, 1);
    // These are the options that sound 0, rasteriser 1 and processor 0 give: the reader has
    // already set them up when it returns.
    EXPECT_STREQ(g_gameOptions.rasterName, "3dfx Glide");
    EXPECT_EQ(+g_gameOptions.sampleBits, 8);
    EXPECT_EQ(+g_gameOptions.drawAhead, 1);
    EXPECT_EQ(+g_gameOptions.screenWidth, 640);
}

TEST_F(ShellPrefs, MissingFileLeavesTheOptionsAlone) {
    EXPECT_FALSE(prefsRead((home / "none.ini").c_str()));
    // A missing file must not even trigger the setup from the built-in preferences, so the whole
    // record is compared.
    EXPECT_EQ(std::memcmp(&g_gameOptions, &g_gameOptionsDefaults, sizeof g_gameOptions), 0);
}

// The lines for the shell and the network are kept while the file is read and act once the
// shell applies them, as start-up does right after reading it.
TEST_F(ShellPrefs, ShellAndNetworkLinesActWhenApplied) {
    put("ve.ini", "MULTI_PORT 23456\nMULTI_PORT 5\nNO_WIN_KEYS\nWINDOWED\n");
    g_app.windowed = g_app.keysKeptOff = false;
    // Held in network byte order, as the ntohs() further down shows; here it serves just to see
    // whether reading the file changes it.
    const uint16_t portBefore = netSubstitutePort();
    ASSERT_TRUE(prefsRead((home / "ve.ini").c_str()));
    // A port out of range is refused where it is read; the one before it stays.
    EXPECT_EQ(g_prefs.multiPort, 23456);
    EXPECT_TRUE(logged("Bad substitute port!"));
    // Reading has stored the choices, but neither the network nor the shell has acted on them yet.
    EXPECT_EQ(netSubstitutePort(), portBefore);
    EXPECT_FALSE(g_app.windowed);
    EXPECT_FALSE(g_app.keysKeptOff);

    appApplyPrefs();
    EXPECT_EQ(ntohs(netSubstitutePort()), 23456);
    EXPECT_TRUE(g_app.keysKeptOff);
    EXPECT_TRUE(g_app.windowed);
    // These flags outlive the test, so they are cleared for the ones that follow.
    g_app.windowed = g_app.keysKeptOff = false;
    winKeysEnable();
}

TEST_F(ShellPrefs, TenMode) {
    EXPECT_FALSE(prefsIsTenMode());
    // 2 is also what the command word "ten" hands to its action.
    prefsSetTenMode(2);
    EXPECT_TRUE(prefsIsTenMode());
}

} // namespace
