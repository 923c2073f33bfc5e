// The data kit's install of a build into a home in use, on small folders: what it writes,
// what it keeps, what its stamp records, and when it builds at all.
#include "tools/datakit/dk_stamp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace datakit;

class StampTest : public ::testing::Test {
protected:
    fs::path root, built, home;
    void SetUp() override {
        char tmpl[] = "/tmp/datakit_stamp_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        built = root / "built";
        home = root / "home";
        fs::create_directories(built);
        fs::create_directories(home);
    }
    void TearDown() override { fs::remove_all(root); }

    static void put(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static FileMark mark(const std::string& text) {
        const fs::path p = fs::temp_directory_path() / ("datakit_mark_" + std::to_string(getpid()));
        put(p, text);
        FileMark m;
        EXPECT_TRUE(markFile(p, m));
        fs::remove(p);
        return m;
    }
};

// One file of the build and what the home holds under its name.
struct InstallCase {
    const char* what;
    const char* home;    // null: no such file
    const char* stamped; // what the last run wrote there (null: nothing recorded)
    const char* after;   // the home's file after the install
    const char* mark;    // what the new stamp records (null: nothing)
    const char* report;  // "added", "updated", "same" or "kept"
};

TEST_F(StampTest, InstallWritesOnlyWhatNobodyChanged) {
    const InstallCase cases[] = {
        {"missing: made", nullptr, nullptr, "new", "new", "added"},
        {"missing though stamped (deleted): made again", nullptr, "old", "new", "new", "added"},
        {"as the build has it", "new", "new", "new", "new", "same"},
        {"as the build has it, from before stamps", "new", nullptr, "new", "new", "same"},
        {"an older kit's, untouched: renewed", "old", "old", "new", "new", "updated"},
        {"changed by the player: kept", "painted", "old", "painted", "old", "kept"},
        {"the player's, never stamped: kept", "mine", nullptr, "mine", nullptr, "kept"},
        {"same size as stamped, other bytes: kept", "olD", "old", "olD", "old", "kept"},
    };
    HomeStamp previous;
    previous.present = true;
    int n = 0;
    for (const InstallCase& c : cases) {
        const std::string name = "f" + std::to_string(n++) + "/file.car";
        put(built / name, "new");
        if (c.home) put(home / name, c.home);
        if (c.stamped) previous.files[name] = mark(c.stamped);
    }
    HomeStamp next;
    const InstallReport r = installBuild(built, home, previous, "inputs", next);
    EXPECT_TRUE(r.failed.empty());
    EXPECT_EQ(next.inputs, "inputs");
    n = 0;
    int added = 0, updated = 0, same = 0;
    for (const InstallCase& c : cases) {
        const std::string name = "f" + std::to_string(n++) + "/file.car";
        EXPECT_EQ(read(home / name), c.after) << c.what;
        auto it = next.files.find(name);
        if (c.mark) {
            ASSERT_NE(it, next.files.end()) << c.what;
            EXPECT_EQ(it->second, mark(c.mark)) << c.what;
        } else {
            EXPECT_EQ(it, next.files.end()) << c.what;
        }
        const std::string kind = c.report;
        const bool kept = std::find(r.kept.begin(), r.kept.end(), name) != r.kept.end();
        EXPECT_EQ(kept, kind == "kept") << c.what;
        added += kind == "added";
        updated += kind == "updated";
        same += kind == "same";
    }
    EXPECT_EQ(r.added, added);
    EXPECT_EQ(r.updated, updated);
    EXPECT_EQ(r.same, same);
}

TEST_F(StampTest, WhatIsNotAPlainFileOfTheHomeIsLeftAlone) {
    put(built / "cars/a.car", "new");
    put(built / "cars/b.car", "new");
    put(built / "LAYOUT/x.lyt", "new");
    put(root / "elsewhere.car", "the player's");
    fs::create_directories(home / "cars");
    fs::create_symlink(root / "elsewhere.car", home / "cars/a.car");
    fs::create_directories(home / "cars/b.car"); // a folder of that name
    HomeStamp previous, next;
    previous.present = true;
    previous.files["cars/a.car"] = mark("the player's");
    const InstallReport r = installBuild(built, home, previous, "i", next);
    EXPECT_TRUE(fs::is_symlink(home / "cars/a.car"));
    EXPECT_EQ(read(root / "elsewhere.car"), "the player's");
    EXPECT_TRUE(fs::is_directory(home / "cars/b.car"));
    EXPECT_EQ(read(home / "LAYOUT/x.lyt"), "new"); // its folder made
    EXPECT_EQ(r.kept.size(), 2u);
    EXPECT_EQ(r.added, 1);
}

TEST_F(StampTest, BuildsOnlyWhenSomethingIsToMake) {
    put(home / "cars/a.car", "x");
    HomeStamp stamp;
    EXPECT_TRUE(needsBuild(home, stamp, "in")); // no stamp yet
    stamp.present = true;
    stamp.inputs = "in";
    stamp.files["cars/a.car"] = mark("x");
    EXPECT_FALSE(needsBuild(home, stamp, "in"));
    EXPECT_TRUE(needsBuild(home, stamp, "other")); // another kit or other sources
    put(home / "cars/a.car", "painted");
    EXPECT_FALSE(needsBuild(home, stamp, "in")); // changed is not missing
    fs::remove(home / "cars/a.car");
    EXPECT_TRUE(needsBuild(home, stamp, "in")); // gone: made again
}

TEST_F(StampTest, TheStampReadsBackAndADamagedOneReadsAsNone) {
    HomeStamp stamp;
    stamp.present = true;
    stamp.inputs = "0123abcd";
    stamp.files["cars/jessup.car"] = mark("car");
    stamp.files["TRACKS/CRESTON/a file.txt"] = mark("text");
    ASSERT_TRUE(writeStamp(home, stamp));
    EXPECT_FALSE(fs::exists(home / (std::string(kStampName) + ".tmp")));
    const HomeStamp back = readStamp(home);
    EXPECT_TRUE(back.present);
    EXPECT_EQ(back.inputs, stamp.inputs);
    EXPECT_EQ(back.files, stamp.files);
    EXPECT_TRUE(untouched(home, back, "cars/jessup.car") == false); // no such file in the home
    put(home / "cars/jessup.car", "car");
    EXPECT_TRUE(untouched(home, back, "cars/jessup.car"));

    for (const char* damaged :
         {"", "not a stamp\ninputs 1\n", "sorvik datakit stamp 1\nfile zz\n"}) {
        put(home / kStampName, damaged);
        const HomeStamp d = readStamp(home);
        EXPECT_TRUE(d.files.empty()) << damaged;
        // With no stamp to go by, a build keeps every file that differs from it.
        EXPECT_TRUE(needsBuild(home, d, "in")) << damaged;
    }
}

} // namespace
