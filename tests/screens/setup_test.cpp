// The car setup screen on the data kit's layout during a weekend: typed setup names made
// plain base names, named setups saved, listed, loaded and deleted in the track's folder,
// edits held within their limits, and the decimal fields' typing.
#include "tests/screens/screens_fixture.h"

#include <strings.h>

#include <algorithm>
#include <filesystem>

#include "screens/setup/setup_local.h"

namespace fs = std::filesystem;

namespace {

// An accepted name loses its ".stg", is cut to eight characters and gets a capital first letter
// with the rest in lower case: "longername1" gives "Longerna" and "QUICK.stg" gives "Quick".
// Separators, dots alone, spaces and an empty entry are refused.
TEST(SetupNames, ATypedNameBecomesAPlainBaseName) {
    const struct {
        const char* typed;
        bool ok;
        const char* name;
    } cases[] = {
        {"fast", true, "Fast"},
        {"QUICK.stg", true, "Quick"},
        {"longername1", true, "Longerna"},
        {"my_set2", true, "My_set2"},
        {"../evil", false, ""},
        {"a/b", false, ""},
        {"..", false, ""},
        {"", false, ""},
        {"sp ace", false, ""},
        {"c:\\x", false, ""},
    };
    for (const auto& c : cases) {
        // Filled beforehand, so a refused name passes only if the call itself empties the buffer.
        char out[16] = "junk";
        EXPECT_EQ(setupTypedName(c.typed, out, sizeof out), c.ok) << c.typed;
        EXPECT_STREQ(out, c.name) << c.typed;
    }
}

TEST(SetupDecimals, TheShownFormAndTyping) {
    // Values are held in hundredths, so 305 reads 3.05. The flag marks a camber, which also shows
    // its plus sign.
    EXPECT_EQ(decimalText(false, 305), "3.05");
    EXPECT_EQ(decimalText(true, -150), "-1.50");
    EXPECT_EQ(decimalText(true, 25), "+0.25");
    // The point comes by itself after the first digit; a camber's sign in front of it.
    const struct {
        // A lone "3" gets its point at once, but a lone "1" waits, since a second digit may follow
        // as in "12.". A minus typed before "+1.25" replaces the sign instead of adding another.
        bool camber;
        const char *before, *after, *result;
    } cases[] = {
        {false, "", "3", "3."},
        {false, "", "1", "1"},
        {false, "1.", "12.", "12."},
        {true, "", "5", "+5."},
        {true, "+1.25", "-+1.25", "-1.25"},
    };
    for (const auto& c : cases) {
        int32_t cursor = 0;
        EXPECT_EQ(decimalEdited(c.camber, c.before, c.after, &cursor), c.result)
            << c.before << " -> " << c.after;
    }
}

class Setup : public ScreensTest {
protected:
    CSetupSimWindow* s = setupWindow();
    // The weekend has to be started before the window opens. A fatal failure here keeps the test
    // body from running.
    void SetUp() override {
        ScreensTest::SetUp();
        ASSERT_TRUE(StartWeekend());
        ASSERT_NE(Open(s), nullptr);
    }
    void Act(int32_t which, int32_t value, Widget* widget = nullptr) {
        gameLockEnter();
        s->Action(which, widget, value);
        gameLockLeave();
    }
    // The action gets the widget and a value of 0, so the text must be in the widget before the
    // call. The check on the widget comes before the lock is taken, so its early return can't
    // leave the lock held.
    void Type(const char* field, const char* text, int32_t which) {
        Widget* w = Find(s, field);
        ASSERT_NE(w, nullptr) << field;
        gameLockEnter();
        w->SetText(text);
        s->Action(which, w, 0);
        gameLockLeave();
    }
    // The setup files of the track's folder (any spelling).
    static bool SetupFile(const char* base) {
        const fs::path dir = fs::path(s_home) / "TRACKS" / trackDirName(trackCurrent());
        // With an error code, a folder that can't be opened gives an empty range instead of
        // throwing, and the answer is false.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec))
            if (strcasecmp(e.path().filename().string().c_str(),
                           (std::string(base) + ".stg").c_str()) == 0)
                return true;
        return false;
    }
    // Counts through the whole home folder, not just the track's, so a setup saved in the wrong
    // place under it shows too.
    size_t Files() {
        size_t n = 0;
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(s_home, ec))
            if (e.path().extension() == ".stg" || e.path().extension() == ".STG") ++n;
        return n;
    }
};

TEST_F(Setup, ANamedSetupIsSavedLoadedAndDeleted) {
    const int32_t lock = setupSteeringLock();
    Type("ValCurrent", "fast", SU_CURRENT_NAME);
    EXPECT_TRUE(SetupFile("Fast"));
    EXPECT_STREQ(setupName(), "Fast");
    auto at = std::find(s->m_names.begin(), s->m_names.end(), "Fast");
    ASSERT_NE(at, s->m_names.end()) << "listed";
    // The row action takes the name's index in m_names.
    const int32_t row = (int32_t)(at - s->m_names.begin());

    // Changed, then loaded back by its row.
    Act(SU_STEERING, lock + 2);
    // Had the edit not taken, the check after loading would pass without anything being loaded.
    ASSERT_NE(setupSteeringLock(), lock);
    Act(SU_CURRENT_ROW, row);
    EXPECT_EQ(setupSteeringLock(), lock);

    // Saving over it asks first; deleting asks too.
    answers = {DLG_OK};
    Act(SU_SAVE, 0);
    EXPECT_EQ(asked.front(), "OK to overwrite Fast?");
    answers = {DLG_CANCEL};
    Act(SU_DELETE, 0);
    EXPECT_TRUE(SetupFile("Fast")) << "cancel keeps it";
    answers = {DLG_OK};
    Act(SU_DELETE, 0);
    EXPECT_FALSE(SetupFile("Fast"));
    EXPECT_EQ(asked.back(), "Deleted Fast.");
    EXPECT_EQ(std::find(s->m_names.begin(), s->m_names.end(), "Fast"), s->m_names.end());
}

TEST_F(Setup, AHostileNameSavesNothing) {
    const size_t before = Files();
    for (const char* name : {"../../evil", "/tmp/evil", "a b"}) {
        // Cleared for each name, so the message checked below can't be left from the one before.
        asked.clear();
        Type("ValCurrent", name, SU_CURRENT_NAME);
        ASSERT_FALSE(asked.empty()) << name;
        EXPECT_EQ(asked.back(), std::string("Couldn't save ") + name + ".");
    }
    EXPECT_EQ(Files(), before);
    // Files() sees nothing above the home folder. Two levels up from TRACKS is the home's parent,
    // while two up from the track's own folder is the home itself, which the count covers.
    EXPECT_FALSE(fs::exists(fs::path(s_home).parent_path() / "evil.stg"));
}

TEST_F(Setup, EditsStayWithinTheirLimits) {
    // A value far beyond the spin control's travel comes back as the setup holds it.
    const struct {
        int32_t which;
        // A plain function pointer: the lambdas capture nothing, so they convert to it and can fix
        // the gear number.
        int32_t (*read)();
    } cases[] = {
        {SU_STEERING, setupSteeringLock},
        {SU_GEAR + 1, [] { return setupGearRatio(1); }},
        {SU_GEAR + 4, [] { return setupGearRatio(4); }},
    };
    for (const auto& c : cases) {
        for (int32_t v : {1 << 20, -(1 << 20)}) {
            Act(c.which, v);
            // Shows only that the huge value was not stored as given; the limit itself is not
            // checked.
            EXPECT_NE(c.read(), v) << c.which;
        }
    }
    Act(SU_GEAR + 2, 1 << 20);
    // The spin control must show the ratio held after limiting, not the number passed in. The -1
    // stands in when there is no control.
    EXPECT_EQ(s->m_decimal[3].spin ? widgetValue(s->m_decimal[3].spin) : -1, setupGearRatio(2));
}

TEST_F(Setup, TheRaceAndQualifyingChoices) {
    Type("ValCurrent", "quali", SU_CURRENT_NAME);
    ASSERT_TRUE(SetupFile("Quali"));
    // Typed in another case than it was saved, the name still finds the setup, and the field then
    // shows "Quali".
    Type("ValQual", "QUALI", SU_QUAL_NAME);
    char chosen[32];
    setupQualName(chosen);
    EXPECT_STRCASEEQ(chosen, "Quali");
    EXPECT_EQ(Text(s, "ValQual"), "Quali");
    // A name with no saved setup leaves no choice.
    Type("ValRace", "nosuch", SU_RACE_NAME);
    EXPECT_EQ(Text(s, "ValRace"), "<none>");
    // Row 0 clears the qualifying choice made above.
    Act(SU_QUAL_ROW, 0);
    EXPECT_EQ(Text(s, "ValQual"), "<none>");
}

} // namespace
