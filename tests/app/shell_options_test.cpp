// The option records: exact sizes on disk, safe saves, the preferences applied to them,
// and the binding of fields to widgets.
#include "tests/app/shell_fixture.h"

#include "ui/ui.h"

#include <cstring>
#include <random>
#include <sys/stat.h>

namespace {

// Checks the two option records on their way to disk and back, their setup from the sound,
// rasteriser and processor choices, and the table-driven copying between record fields and
// widgets. Files are written and read as raw bytes in the test's own home folder, so sizes and
// offsets are checked apart from the code that saves them. Both records are globals that the
// fixture sets to their defaults before each test; a test that loops over cases must set them back
// itself.
class ShellOptions : public ShellHome {};

TEST_F(ShellOptions, RecordsOfAnotherSizeAreRefused) {
    struct {
        const char* file;
        size_t size;
        int32_t (*load)();
        bool accepted;
    } cases[] = {
        {"options.cfg", 310, gameoptsLoad, false}, {"options.cfg", 311, gameoptsLoad, true},
        {"options.cfg", 312, gameoptsLoad, false}, {"race.cfg", 129, raceoptsLoad, false},
        {"race.cfg", 130, raceoptsLoad, true},     {"race.cfg", 131, raceoptsLoad, false},
    };
    for (const auto& c : cases) {
        // An accepted file in an earlier case has changed a record, so both start again from the
        // defaults; otherwise the comparison below would see the old change.
        g_gameOptions = g_gameOptionsDefaults;
        g_raceOptions = g_raceOptionsDefaults;
        put(c.file, std::string(c.size, '\x07'));
        EXPECT_EQ(c.load(), c.accepted ? 1 : 0) << c.file << " " << c.size;
        // Looks at both records, so a refused file must leave no trace in either, not even a
        // partly copied one.
        bool changed =
            std::memcmp(&g_gameOptions, &g_gameOptionsDefaults, sizeof g_gameOptions) != 0 ||
            std::memcmp(&g_raceOptions, &g_raceOptionsDefaults, sizeof g_raceOptions) != 0;
        EXPECT_EQ(changed, c.accepted) << c.file << " " << c.size;
    }
    EXPECT_TRUE(logged("options.cfg not correct size\n"));
    EXPECT_TRUE(logged("race.cfg not correct size\n"));
}

TEST_F(ShellOptions, FieldsOutOfRangeKeepWhatTheyHadBeforeTheFile) {
    // The seed is fixed and the generator's sequence is set by the C++ standard, so each run loads
    // the same bytes. The expectations below rely on which fields those bytes put out of range.
    std::mt19937 random(2024);
    auto noise = [&](size_t n) {
        std::string bytes(n, 0);
        for (char& c : bytes) c = (char)(random() & 0xFF);
        return bytes;
    };
    // Copies bytes because the fields lie at odd offsets such as 15 and 79, where an int32_t can't
    // be accessed directly.
    auto putWord = [](std::string& image, size_t at, int32_t v) { std::memcpy(&image[at], &v, 4); };
    std::string options = noise(311);
    putWord(options, 79, 42);     // volMaster: in range, taken
    putWord(options, 15, 1024);   // screenWidth: one of the widths, taken
    // Differs from the default of 16 on purpose: a refused field must fall back to what it held
    // before the load, and not to the built-in value.
    g_gameOptions.sampleBits = 8; // as "ve.ini" chose it
    put("options.cfg", options);
    ASSERT_EQ(gameoptsLoad(), 1);
    const GameOptions& o = g_gameOptions;
    // The unary plus turns the field into a plain value. EXPECT_EQ takes its arguments by
    // reference, and a packed field at an odd offset can't be bound that way.
    EXPECT_EQ(+o.volMaster, 42);
    EXPECT_EQ(+o.screenWidth, 1024);
    EXPECT_EQ(+o.sampleBits, 8);
    EXPECT_EQ(+o.volSpeech, 90);
    EXPECT_EQ(+o.sound3D, 0);
    EXPECT_EQ(+o.drawAhead, +g_gameOptionsDefaults.drawAhead);
    EXPECT_EQ(+o.maxPlayers, 32);
    // A detail byte may use its low four bits, with the low three at 0, 1 or 2. So 9, which is 8 +
    // 1, passes, while 3 and 16 do not.
    for (uint8_t d : o.detail) EXPECT_TRUE((d & ~0x0F) == 0 && (d & 7) <= 2) << +d;
    EXPECT_EQ(gameoptsRasterIndex(), 0);
    int32_t reserved;
    std::memcpy(&reserved, options.data() + 27, 4);
    EXPECT_EQ(+o.reserved27, reserved) << "reserved words are carried as they are";
    // The message is looked for in two parts because the refused value, which comes from the
    // noise, stands between them.
    EXPECT_TRUE(logged("options.cfg: sampleBits "));
    EXPECT_TRUE(logged("is out of range; keeping 8\n"));

    put("race.cfg", noise(130));
    ASSERT_EQ(raceoptsLoad(), 1);
    EXPECT_EQ(+g_raceOptions.numCars, 43);
    EXPECT_EQ(+g_raceOptions.raceLength, 10);
    EXPECT_EQ(+g_raceOptions.temperature, 700);
    EXPECT_TRUE(logged("race.cfg: numCars "));
}

TEST_F(ShellOptions, SavedImageIsTheRecordAtItsOffsets) {
    ASSERT_EQ(gameoptsSave(), 1);
    std::string image = read("options.cfg");
    ASSERT_EQ(image.size(), 311u);
    auto word = [&](size_t at) {
        int32_t v;
        std::memcpy(&v, image.data() + at, 4);
        return v;
    };
    EXPECT_EQ(word(15), 640); // screenWidth
    EXPECT_EQ(word(31), 13);  // frameRateMin
    EXPECT_EQ(word(79), 100); // volMaster
    EXPECT_EQ(word(127), 1);  // joystickDriver
    EXPECT_EQ(word(159), 32); // maxPlayers
    EXPECT_EQ(word(226), 16); // sampleBits
    EXPECT_EQ(word(258), 1);  // antialias
    EXPECT_EQ(word(286), 1);  // showUsers
    EXPECT_EQ(image[12], 2);  // infield detail
    ASSERT_EQ(raceoptsSave(), 1);
    std::string race = read("race.cfg");
    ASSERT_EQ(race.size(), 130u);
    // The length is given so that the terminator inside the literal is compared too: bytes 12 to
    // 20 hold eight characters and a zero.
    EXPECT_EQ(race.substr(12, 9), std::string("70SEASON\0", 9));
    int32_t temperature;
    std::memcpy(&temperature, race.data() + 49, 4);
    EXPECT_EQ(temperature, 700);
}

TEST_F(ShellOptions, OptionsFileIsOwnerOnlyAndRoundTrips) {
    std::strcpy(g_gameOptions.hostPassword, "hunter2");
    g_gameOptions.viewMode = 2;
    ASSERT_EQ(gameoptsSave(), 1);
    struct stat st;
    ASSERT_EQ(stat((home / "options.cfg").c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions. The record holds the host
    // password, so group and others get no access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Wipes the record in memory, so the password and view mode found afterwards must have come
    // from the file.
    g_gameOptions = g_gameOptionsDefaults;
    ASSERT_EQ(gameoptsLoad(), 1);
    EXPECT_STREQ(g_gameOptions.hostPassword, "hunter2");
    EXPECT_EQ(+g_gameOptions.viewMode, 2);
    // No temporary file is left behind.
    EXPECT_FALSE(std::filesystem::exists(home / "options.cfg.tmp"));
}

TEST_F(ShellOptions, FailedSaveKeepsTheOldFile) {
    ASSERT_EQ(gameoptsSave(), 1);
    std::string before = read("options.cfg");
    // The temporary file's name taken by a folder: creating it fails.
    std::filesystem::create_directory(home / "options.cfg.tmp");
    // Makes the record differ from the file, so a save that touched the file in spite of its
    // failure would show in the comparison.
    g_gameOptions.viewMode = 1;
    EXPECT_EQ(gameoptsSave(), 0);
    EXPECT_EQ(read("options.cfg"), before);
    EXPECT_TRUE(logged("couldn't write options.cfg out\n"));
}

TEST_F(ShellOptions, SaveReplacesTheFileUnderAnySpelling) {
    put("OPTIONS.CFG", std::string(311, '\0'));
    ASSERT_EQ(gameoptsSave(), 1);
    EXPECT_EQ(read("OPTIONS.CFG").size(), 311u);
    // On a file system that tells letter case apart, a second file under the lower-case name would
    // leave two option files to choose between.
    EXPECT_FALSE(std::filesystem::exists(home / "options.cfg"));
}

TEST_F(ShellOptions, LoadedTextsEndInsideTheirFields) {
    // No byte in this file is a zero, so the load itself has to end each text. Without that,
    // strlen would run on into the following fields: userId keeps 12 characters and trackChoice
    // 16.
    put("options.cfg", std::string(311, 'A'));
    ASSERT_EQ(gameoptsLoad(), 1);
    EXPECT_EQ(std::strlen(g_gameOptions.userId), 12u);
    EXPECT_EQ(std::strlen(g_gameOptions.trackChoice), 16u);
}

TEST_F(ShellOptions, InitializeByRasteriserAndProcessor) {
    struct {
        int32_t snd, rast, cpu;
        const char* name;
        int32_t drawAhead, screenWidth, antialias, sampleBits, replay;
        uint8_t grass;
    } cases[] = {
        {1, 0, 0, "None", 0, 640, 1, 16, 5, 0},       {1, 0, 2, "None", 4, 800, 1, 16, 15, 0},
        {0, 1, 0, "3dfx Glide", 1, 640, 1, 8, 5, 1},  {1, 1, 1, "3dfx Glide", 3, 800, 1, 16, 5, 1},
        {1, 2, 2, "Direct 3D", 5, 800, 0, 16, 15, 1}, {1, 2, 1, "Direct 3D", 3, 640, 0, 16, 5, 1},
        {1, 7, 1, "", 1, 640, 1, 16, 5, 0},
    };
    // In these rows processor class 2 brings a replay buffer of 15 and the others 5, and sound
    // choice 0 brings 8-bit samples. Width depends on two choices: with class 1, rasteriser 1 gets
    // 800 but rasteriser 2 gets 640. The unknown rasteriser 7 is accepted and gets an empty name.
    for (const auto& c : cases) {
        g_gameOptions = g_gameOptionsDefaults;
        gameoptsInitialize(c.snd, c.rast, c.cpu);
        EXPECT_STREQ(g_gameOptions.rasterName, c.name) << c.rast << "/" << c.cpu;
        EXPECT_EQ(+g_gameOptions.drawAhead, c.drawAhead) << c.rast << "/" << c.cpu;
        EXPECT_EQ(+g_gameOptions.screenWidth, c.screenWidth) << c.rast << "/" << c.cpu;
        EXPECT_EQ(+g_gameOptions.antialias, c.antialias) << c.rast << "/" << c.cpu;
        EXPECT_EQ(+g_gameOptions.sampleBits, c.sampleBits) << c.rast << "/" << c.cpu;
        EXPECT_EQ(+g_gameOptions.replayBufferMb, c.replay) << c.rast << "/" << c.cpu;
        EXPECT_EQ(+g_gameOptions.detail[0], c.grass) << c.rast << "/" << c.cpu;
        EXPECT_EQ(+g_gameOptions.cpuClass, c.cpu);
    }
}

// A widget that keeps what it was given.
class FakeWidget : public Widget {
public:
    FakeWidget() : Widget(nullptr) {}
    int32_t HandleEvent(UiEvent*) override { return 0; }
    void SetValue(int32_t v) override { value = v; }
    void SetText(const char* t) override { text = t; }
    int32_t GetValue(int32_t* out) override {
        *out = value;
        return value;
    }
    const char* GetText() override { return text.c_str(); }
    // A start value outside what the tests expect, so a widget that was never given a value stands
    // out.
    int32_t value = -99;
    std::string text;
};

TEST_F(ShellOptions, BindingRoundTrip) {
    GameOptions o = g_gameOptionsDefaults;
    // The table ends with a row whose type is 0. The offset in each row counts bytes from the
    // start of the record.
    for (const WidgetBinding* row = g_bindMultiplayer; row->type; ++row) {
        FakeWidget w;
        uint8_t* field = reinterpret_cast<uint8_t*>(&o) + row->offset;
        // Gives each text field known content, so the copy, which starts from the defaults,
        // matches only once the text has been stored.
        if (row->type == BIND_TEXT) std::strcpy(reinterpret_cast<char*>(field), "abc");
        widgetBindApply(&w, field, row->type);
        GameOptions copy = g_gameOptionsDefaults;
        widgetBindStore(&w, &copy, row);
        // Four bytes cover an int32_t, and also "abc" with its terminator.
        EXPECT_EQ(std::memcmp(reinterpret_cast<uint8_t*>(&copy) + row->offset, field,
                              row->type == BIND_TEXT ? 4 : 4),
                  0)
            << row->widget;
    }
}

TEST_F(ShellOptions, BindingTextsAsTable) {
    struct {
        int32_t type;
        uint8_t field[4];
        const char* shown;
    } formats[] = {
        {BIND_DETAIL_TEXT, {9}, "Auto"},
        {BIND_DETAIL_TEXT, {1}, "On"},
        {BIND_DETAIL_TEXT, {2}, "None"},
        {BIND_DETAIL_TEXT, {3}, "Off"},
        {BIND_YESNO_TEXT, {1}, "ON"},
        {BIND_YESNO_TEXT, {0}, "OFF"},
        {BIND_INT_TEXT, {0xFF, 0xFF, 0xFF, 0xFF}, "-1"},
    };
    for (const auto& f : formats) {
        char text[BIND_TEXT_SIZE];
        widgetBindFormat(text, f.field, f.type);
        EXPECT_STREQ(text, f.shown);
    }
    // Texts are matched without regard to letter case. Unknown text gives 0 for a detail, but for
    // a number it leaves the field alone, so "x" still shows the 7 the record started with.
    struct {
        int32_t type;
        const char* text;
        int32_t stored;
    } stores[] = {
        {BIND_DETAIL_TEXT, "auto", 9}, {BIND_DETAIL_TEXT, "ON", 1}, {BIND_DETAIL_TEXT, "none", 2},
        {BIND_DETAIL_TEXT, "x", 0},    {BIND_YESNO_TEXT, "on", 1},  {BIND_YESNO_TEXT, "OFF", 0},
        {BIND_INT_TEXT, "42", 42},     {BIND_INT_TEXT, "x", 7},
    };
    for (const auto& s : stores) {
        FakeWidget w;
        w.text = s.text;
        int32_t record = 7;
        WidgetBinding row{0, "w", s.type};
        widgetBindStore(&w, &record, &row);
        // A detail is a single byte, so the rest of the int32_t keeps its old content and is
        // masked off here.
        int32_t got = s.type == BIND_DETAIL_TEXT ? (record & 0xFF) : record;
        EXPECT_EQ(got, s.stored) << s.text;
    }
}

TEST_F(ShellOptions, StoredTextIsCutToItsField) {
    FakeWidget w;
    w.text = "a-much-too-long-user-id";
    GameOptions o = g_gameOptionsDefaults;
    const WidgetBinding* row = &g_bindMultiplayer[3]; // txtUserID
    // Stops the test if the table's rows are reordered, before index 3 is used for another field.
    ASSERT_STREQ(row->widget, "txtUserID");
    widgetBindStore(&w, &o, row);
    // The 23 characters are cut to 12, which leaves the field's last byte for the terminator.
    EXPECT_STREQ(o.userId, "a-much-too-l");
    EXPECT_EQ(o.carChoice[0], 0); // the next field is untouched
}

// A screen whose only widget is "spnLatency".
FakeWidget* g_latency = nullptr;
// The finder is a plain function and can't capture, so it reaches the test's local widget through
// g_latency. A null return tells the loader that the screen has no such widget.
Widget* findLatency(void*, const char* name) {
    return std::strcmp(name, "spnLatency") == 0 ? g_latency : nullptr;
}

TEST_F(ShellOptions, MissingWidgetsAreSkipped) {
    FakeWidget latency;
    g_latency = &latency;
    GameOptions o = g_gameOptionsDefaults;
    o.latencyLimit = 250;
    // Each row without a widget is logged and passed over, and the rows after it are still served.
    widgetBindLoadFrom(&o, findLatency, nullptr, g_bindMultiplayer);
    EXPECT_EQ(latency.value, 250);
    EXPECT_TRUE(logged("Missing widget spnMaxPlayers\n"));
    EXPECT_TRUE(logged("Missing widget chkShowUsers\n"));
}

} // namespace
