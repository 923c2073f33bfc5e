/*
 * Drives the log, file, search and save calls on real files in the fixture's home, and checks most
 * results through std::filesystem and slurp, so that a fault in the library's own reading cannot
 * hide one in its writing. Calls depend on state that earlier ones left: the current folder, the
 * running search, the last error and an injected fault, so their order within a test matters. The
 * fixture hands over a started log; a test that ends it starts it again for TearDown.
 */
#include "vexcore_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, the same as an empty file, so callers compare with text that is not empty.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

using Files = HomeFolder;

TEST_F(Files, HomeFollowsEnvironmentAndLogIsNewEachStart) {
    EXPECT_EQ(std::filesystem::path(homedir), home);
    _Error("first %d\n", 1);
    DebugPrintf("debug %s\n", "line");
    errEnd();
    EXPECT_EQ(slurp(home / "sorvik.log"), "first 1\ndebug line\n");
    // A second start in the same home must drop the first run's two lines, not append to them.
    ASSERT_TRUE(errBegin());
    _Error("second\n");
    errEnd();
    EXPECT_EQ(slurp(home / "sorvik.log"), "second\n");
    ASSERT_TRUE(errBegin());
}

// On a full disk the last run's log, which may say why it failed, stays as it was: the new
// one replaces it only once it can be written.
TEST_F(Files, ANewLogThatCannotBeWrittenKeepsTheLastOne) {
    _Error("why the last run ended\n");
    errEnd();
    // Nothing is logged between this and errBegin, so for the start to fail it must itself try a
    // write before the new log takes the old one's place.
    vxFaultSet(VX_FAULT_WRITE, "sorvik.log", ENOSPC, -1);
    EXPECT_FALSE(errBegin());
    vxFaultClear();
    // Reporting an error must still work with no log started, and must not reach the old file.
    _Error("to standard error only\n");
    EXPECT_EQ(slurp(home / "sorvik.log"), "why the last run ended\n");
    for (const auto& e : std::filesystem::directory_iterator(home))
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
    ASSERT_TRUE(errBegin());
    _Error("a new run\n");
    EXPECT_EQ(slurp(home / "sorvik.log"), "a new run\n");
}

// Programs that share a home (tests run side by side) each start their log: none takes the
// temporary file another is starting its own in.
TEST_F(Files, ProgramsStartingTogetherInOneHomeEachGetALog) {
    // Ended before the forks, so that no child inherits an open log from the parent.
    errEnd();
    std::vector<pid_t> children;
    for (int c = 0; c < 6; ++c) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Counted, not asserted: a test failure recorded in a child's memory would never reach
            // the parent, so the result travels in the exit status.
            int failed = 0;
            for (int i = 0; i < 300; ++i) {
                failed += !errBegin();
                errEnd();
            }
            // _exit leaves without running the parent's exit handlers, and without going on to
            // TearDown, which would delete the home while the other children use it.
            _exit(failed ? 1 : 0);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // The exit status means something only if the child ended by itself, so WIFEXITED is asked
        // first; a crash fails here too.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a log could not be started";
    }
    ASSERT_TRUE(errBegin());
}

// What saves cut short left is removed, down the folders; a player's own files, folders at
// a temporary name and what linked folders hold are not.
TEST_F(Files, TemporariesOfUnfinishedSavesAreCleared) {
    // What marks a temporary is a whole file name before .tmp: options.cfg.tmp still leaves
    // options.cfg, whereas notes.tmp leaves a bare "notes" and counts as the player's.
    for (const char* f : {"options.cfg.tmp", "TRACKS/ONE/racesave.biw.tmp", "cars/ACE.car.tmp",
                          "notes.tmp", ".tmp", "paint.tmp", "keep.cfg", "a/b/c/d/deep.cfg.tmp"})
        put(f, "x");
    std::filesystem::create_directories(home / "dir.cfg.tmp");
    // Beside the home, not in it, so the link is the one way to it from there. TearDown does not
    // remove it, so the test does so at its end.
    const std::filesystem::path away = home.parent_path() / (home.filename().string() + ".away");
    std::filesystem::create_directories(away);
    std::ofstream(away / "theirs.cfg.tmp") << "x";
    std::filesystem::create_directory_symlink(away, home / "linked");
    // The two threes are unrelated: the argument limits how deep to look, the result counts files
    // removed. Those removed lie 0, 2 and 1 folders down; deep.cfg.tmp lies 4 down and is out of
    // reach.
    EXPECT_EQ(vxSaveTemporariesClear(homedir, 3), 3);
    for (const char* f : {"options.cfg.tmp", "TRACKS/ONE/racesave.biw.tmp", "cars/ACE.car.tmp"})
        EXPECT_FALSE(std::filesystem::exists(home / f)) << f;
    for (const char* f : {"notes.tmp", ".tmp", "paint.tmp", "keep.cfg", "a/b/c/d/deep.cfg.tmp",
                          "dir.cfg.tmp", "linked/theirs.cfg.tmp"})
        EXPECT_TRUE(std::filesystem::exists(home / f)) << f;
    std::filesystem::remove_all(away);
}

TEST_F(Files, CaptureKeepsTheFirstErrorOfItsOwnThreadOnly) {
    // Room for 15 characters and the terminator, and "Unable to open " is exactly 15.
    char cause[16];
    errCaptureBegin(cause, sizeof cause);
    DebugPrintf("not an error\n");
    // Joined before this thread reports anything, so a capture shared between threads would hold
    // this text first and fail the comparison below.
    std::thread([] { _Error("another thread's\n"); }).join();
    _Error("Unable to open layout file (%s)\n", "mainmenu.lyt");
    _Error("Could not create Dialog\n");
    EXPECT_TRUE(errCaptureEnd());
    EXPECT_STREQ(cause, "Unable to open "); // cut to the buffer, the first one only
    // The buffer belongs to the caller and may be gone once the capture ends, so later errors must
    // leave it alone.
    _Error("after the end\n");
    EXPECT_STREQ(cause, "Unable to open ");
    // Beginning again empties the buffer, and errCaptureEnd gives false when no error came in
    // between.
    errCaptureBegin(cause, sizeof cause);
    EXPECT_FALSE(errCaptureEnd());
    EXPECT_STREQ(cause, "");
}

TEST_F(Files, EveryPathComponentIgnoresCase) {
    put("TRACKS/Oval/OVAL.TRK", "abc");
    ASSERT_TRUE(libfileChDir(homedir));
    ASSERT_TRUE(libfileChDir("tracks/oval"));
    file_tag* f = nullptr;
    ASSERT_TRUE(libfileOpenRead(&f, "oval.trk"));
    char buf[3];
    EXPECT_TRUE(libfileReadExact(f, buf, 3));
    EXPECT_EQ(std::string(buf, 3), "abc");
    // The name is the one asked for, not the OVAL.TRK found on disk.
    EXPECT_STREQ(libfileName(f), "oval.trk");
    libfileClose(f);

    ASSERT_TRUE(libfileChDir(homedir));
    ASSERT_TRUE(libfileOpenRead(&f, "Tracks\\OVAL\\oval.Trk")); // the old separators too
    libfileClose(f);
    EXPECT_FALSE(libfileOpenRead(&f, "tracks/oval/missing.trk"));
    EXPECT_FALSE(libfileChDir("nowhere"));
}

TEST_F(Files, CreateReusesAnExistingSpellingAndDeleteIgnoresCase) {
    put("cars/DRIVER.CAR", "old");
    ASSERT_TRUE(libfileChDir(homedir));
    ASSERT_TRUE(libfileChDir("CARS"));
    file_tag* f = nullptr;
    ASSERT_TRUE(libfileCreate(&f, "driver.car"));
    ASSERT_TRUE(libfileWrite(f, "new!", 4));
    libfileClose(f);
    // Creating "driver.car" must empty and reuse DRIVER.CAR; on a disk that tells case apart, a
    // second file would otherwise appear beside it.
    EXPECT_EQ(slurp(home / "cars/DRIVER.CAR"), "new!");
    EXPECT_FALSE(std::filesystem::exists(home / "cars/driver.car"));
    EXPECT_TRUE(libfileDelete("Driver.Car"));
    EXPECT_FALSE(std::filesystem::exists(home / "cars/DRIVER.CAR"));
    EXPECT_FALSE(libfileDelete("Driver.Car"));
}

TEST_F(Files, FindMatchesWithoutCaseInSortedOrder) {
    for (const char* n : {"b.trk", "A.TRK", "c.txt", "a.trk2", "Ab.trk"}) put(n, "");
    std::filesystem::create_directories(home / "DIR.TRK");
    ASSERT_TRUE(libfileChDir(homedir));
    std::vector<std::string> got;
    char name[VX_MAX_PATH];
    for (bool ok = libfileFindFirst(name, "*.trk"); ok; ok = libfileFindNext(name))
        got.push_back(name);
    // The pattern must match the whole name, so a.trk2 is left out, and so is DIR.TRK, being a
    // folder.
    EXPECT_EQ(got, (std::vector<std::string>{"A.TRK", "Ab.trk", "b.trk"}));

    got.clear();
    for (bool ok = libfileFindFirstDir(name, "*"); ok; ok = libfileFindNextDir(name))
        got.push_back(name);
    EXPECT_EQ(got, (std::vector<std::string>{"DIR.TRK"}));

    got.clear();
    ASSERT_TRUE(fileChDir(homedir));
    for (bool ok = fileFindFirst(name, "?.T*"); ok; ok = fileFindNext(name)) got.push_back(name);
    // The question mark stands for exactly one character: Ab.trk has two before the dot and drops
    // out, while a.trk2 now matches.
    EXPECT_EQ(got, (std::vector<std::string>{"A.TRK", "a.trk2", "b.trk", "c.txt"}));
    EXPECT_FALSE(fileFindFirst(name, "*.none"));
    EXPECT_FALSE(fileFindNext(name));
}

TEST_F(Files, ReadExactFailsShortAndReadAtMostGivesZeroAtTheEnd) {
    put("five.bin", "12345");
    ASSERT_TRUE(libfileChDir(homedir));
    file_tag* f = nullptr;
    ASSERT_TRUE(libfileOpenRead(&f, "five.bin"));
    EXPECT_EQ(libfileSize(f), 5);
    char buf[8];
    EXPECT_FALSE(libfileReadExact(f, buf, 8));
    ASSERT_TRUE(libfileSeekFromStart(f, 1));
    // Starts at 99 so that a call which never sets the count is noticed.
    uint32_t n = 99;
    EXPECT_TRUE(libfileReadAtMost(&n, f, buf, 8));
    // Five bytes less the one skipped leaves 4. The next call succeeds with 0: reaching the end is
    // not an error for this call, unlike libfileReadExact.
    EXPECT_EQ(n, 4u);
    EXPECT_TRUE(libfileReadAtMost(&n, f, buf, 8));
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(libfileSeekFromStart(f, -1));
    ASSERT_TRUE(libfileSeekFromEnd(f, -2));
    // Size 5 less 2 is position 3, leaving two bytes, too few for the four-byte integer below.
    EXPECT_EQ(libfileGetCurrentPosition(f), 3);
    int32_t v;
    EXPECT_FALSE(libfileReadInt32(f, &v));
    libfileClose(f);
}

TEST_F(Files, IntegersAreLittleEndian) {
    ASSERT_TRUE(fileChDir(homedir));
    file_tag* f = nullptr;
    ASSERT_TRUE(fileCreate(&f, "ints.bin"));
    ASSERT_TRUE(fileWriteUint16(f, 0x1234));
    ASSERT_TRUE(fileWriteUint8(f, 0xAB));
    ASSERT_TRUE(fileWrite(f, "\x01\x02\x03\x84", 4));
    fileClose(f);
    EXPECT_EQ(slurp(home / "ints.bin"), std::string("\x34\x12\xAB\x01\x02\x03\x84", 7));
    ASSERT_TRUE(libfileChDir(homedir));
    ASSERT_TRUE(libfileOpenRead(&f, "ints.bin"));
    // Skips the two bytes of the 16-bit value and the single byte after it. The four that follow,
    // 01 02 03 84, have the top bit set once assembled, so the sign is tested as well as the
    // order.
    ASSERT_TRUE(libfileSeekFromStart(f, 3));
    int32_t v;
    ASSERT_TRUE(libfileReadInt32(f, &v));
    EXPECT_EQ(v, int32_t(0x84030201u));
    libfileClose(f);
}

TEST_F(Files, OpenModifyKeepsTheContents) {
    put("keep.txt", "abcdef");
    ASSERT_TRUE(libfileChDir(homedir));
    file_tag* f = nullptr;
    // Opening to modify does not create a missing file.
    EXPECT_FALSE(libfileOpenModify(&f, "absent.txt"));
    ASSERT_TRUE(libfileOpenModify(&f, "KEEP.TXT"));
    ASSERT_TRUE(libfileWrite(f, "XY", 2));
    libfileClose(f);
    // Writing starts at the first byte and nothing is cut off: "XY" covers "ab" and the other four
    // letters stay.
    EXPECT_EQ(slurp(home / "keep.txt"), "XYcdef");
}

TEST_F(Files, CreateDirAndGetDir) {
    ASSERT_TRUE(libfileChDir(homedir));
    ASSERT_TRUE(libfileCreateDir("EXPORTS"));
    EXPECT_TRUE(libfileCreateDir("exports")); // already there
    ASSERT_TRUE(libfileChDir("exports"));
    char dir[VX_MAX_PATH];
    ASSERT_TRUE(libfileGetDir(dir));
    // The folder is reported as spelled on disk, although it was entered in lower case.
    EXPECT_EQ(std::filesystem::path(dir), home / "EXPORTS");
}

// Refused are path separators of both kinds, a colon, control characters such as a tab, and the
// two special names; three dots are an ordinary name.
TEST(PlainNames, OnlyBaseNamesPass) {
    struct Case {
        const char* name;
        bool plain;
    } cases[] = {
        {"driver.car", true}, {"My Car 2", true},     {"", false},          {".", false},
        {"..", false},        {"../x", false},        {"a/b", false},       {"a\\b", false},
        {"C:x", false},       {"/etc/passwd", false}, {"tab\tname", false}, {"...", true},
    };
    for (const Case& c : cases) EXPECT_EQ(vxIsPlainName(c.name), c.plain) << c.name;
    // With VX_MAX_PATH letters there is no room left for the terminator in a buffer of that size.
    std::string longName(VX_MAX_PATH, 'a');
    EXPECT_FALSE(vxIsPlainName(longName.c_str()));
    EXPECT_FALSE(vxIsPlainName(nullptr));
}

TEST_F(Files, PathBelowResolvesCaseAndRefusesEscapes) {
    put("REPLAYS/Race1.RPL", "");
    std::string folder = (home / "REPLAYS").string();
    char out[VX_MAX_PATH];
    ASSERT_TRUE(vxPathBelow(out, sizeof out, folder.c_str(), "race1.rpl"));
    EXPECT_EQ(std::string(out), folder + "/Race1.RPL");
    ASSERT_TRUE(vxPathBelow(out, sizeof out, folder.c_str(), "new.rpl"));
    // A name with no match on disk is kept as given, so the path can be used to create the file.
    EXPECT_EQ(std::string(out), folder + "/new.rpl");
    EXPECT_FALSE(vxPathBelow(out, sizeof out, folder.c_str(), "../sorvik.log"));
    // On refusal the output is emptied, so no half-built path is left in it.
    EXPECT_STREQ(out, "");
    // Eight bytes cannot hold the folder; the call must fail, not cut the path short.
    EXPECT_FALSE(vxPathBelow(out, 8, folder.c_str(), "new.rpl"));
}

namespace {

// A writer for libfileSave: its return value decides whether the new bytes replace the old file.
bool writeNew(file_tag* f, void*) {
    return libfileWrite(f, "new", 3);
}
// The write runs before "&& false", so the save has to throw away a file that already holds bytes.
bool writeThenFail(file_tag* f, void*) {
    return libfileWrite(f, "bad", 3) && false;
}

} // namespace

TEST_F(Files, SaveReplacesWholeOrNotAtAll) {
    put("OPTIONS.CFG", "old");
    ASSERT_TRUE(libfileChDir(homedir));
    EXPECT_FALSE(libfileSave("options.cfg", writeThenFail, nullptr, false));
    EXPECT_EQ(slurp(home / "OPTIONS.CFG"), "old");
    ASSERT_TRUE(libfileSave("options.cfg", writeNew, nullptr, true));
    EXPECT_EQ(slurp(home / "OPTIONS.CFG"), "new"); // the existing spelling is replaced
    EXPECT_FALSE(std::filesystem::exists(home / "options.cfg"));
    // The last argument of the save was true, which asks for a file that its owner alone can read
    // and write.
    auto perms = std::filesystem::status(home / "OPTIONS.CFG").permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    for (const auto& e : std::filesystem::directory_iterator(home))
        EXPECT_NE(e.path().extension(), ".tmp") << "temporary file left behind";
    EXPECT_FALSE(libfileSave("../escape.cfg", writeNew, nullptr, false));
    EXPECT_FALSE(std::filesystem::exists(home.parent_path() / "escape.cfg"));
}

// A writer whose bytes the system refused, with the reason the system gave.
int s_refusal = 0;
// errno is set after the write because the write may change it; the save takes its reason from
// what the writer leaves there.
bool writeRefused(file_tag* f, void*) {
    libfileWrite(f, "x", 1);
    errno = s_refusal;
    return false;
}

TEST_F(Files, AFailedSaveSaysWhyInThePlayersWords) {
    ASSERT_TRUE(libfileChDir(homedir));
    const struct {
        int error;
        const char* said;
    } cases[] = {{ENOSPC, "the disk is full"},
                 {EDQUOT, "the disk is full"},
                 {EROFS, "the disk is read-only"},
                 {EIO, "input/output error"}};
    for (const auto& c : cases) {
        s_refusal = c.error;
        EXPECT_FALSE(libfileSave("race.cfg", writeRefused, nullptr, false));
        EXPECT_STREQ(libfileSaveFailure(), c.said) << c.error;
    }
    ASSERT_TRUE(libfileSave("race.cfg", writeNew, nullptr, false));
    // A folder that went away: the file could not even be made.
    put("gone/old.txt", "old");
    // Entered before it is removed, so the save still aims at a folder that no longer exists.
    ASSERT_TRUE(libfileChDir(homedir) && libfileChDir("gone"));
    std::filesystem::remove_all(home / "gone");
    EXPECT_FALSE(libfileSave("race.cfg", writeNew, nullptr, false));
    EXPECT_STREQ(libfileSaveFailure(), "no such file or directory");
}

TEST_F(Files, SaveNeverWritesThroughWhatLiesAtTheTemporaryName) {
    put("other.txt", "keep");
    // If the save followed this link, its bytes would land in other.txt, and the rename would then
    // put the link itself at race.cfg.
    std::filesystem::create_symlink(home / "other.txt", home / "race.cfg.tmp");
    ASSERT_TRUE(libfileChDir(homedir));
    ASSERT_TRUE(libfileSave("race.cfg", writeNew, nullptr, false));
    EXPECT_EQ(slurp(home / "race.cfg"), "new");
    EXPECT_FALSE(std::filesystem::is_symlink(home / "race.cfg"));
    EXPECT_EQ(slurp(home / "other.txt"), "keep");
}

// A missing name is told apart from a file that is there but cannot be read, so that a
// caller never takes the second for the first and writes over it.
TEST_F(Files, FileErrorTellsMissingFromUnreadable) {
    put("here.cfg", "bytes");
    std::filesystem::create_directory(home / "folder.cfg");
    ASSERT_TRUE(libfileChDir(homedir));
    file_tag* f = nullptr;
    const struct {
        // A plain open for reading succeeds on a folder, so EISDIR has to come from a check of
        // what the name is.
        const char* name;
        int error;
    } cases[] = {{"missing.cfg", ENOENT}, {"folder.cfg", EISDIR}, {"nofolder/x.cfg", ENOENT}};
    for (const auto& c : cases) {
        EXPECT_FALSE(libfileOpenRead(&f, c.name)) << c.name;
        EXPECT_EQ(vxFileError(), c.error) << c.name;
    }
    // An injected fault is the system call's: the next open only.
    vxFaultSet(VX_FAULT_OPEN, "HERE.CFG", EMFILE, 1);
    // The fault was set for HERE.CFG and still hits here.cfg: its name ignores case too. Its count
    // of 1 is then used up, so the second open succeeds.
    EXPECT_FALSE(libfileOpenRead(&f, "here.cfg"));
    EXPECT_EQ(vxFileError(), EMFILE);
    ASSERT_TRUE(libfileOpenRead(&f, "here.cfg"));
    char b[5];
    // With error 0 the read does not fail in the system's sense but comes up short, which
    // libfileReadExact must still refuse.
    vxFaultSet(VX_FAULT_READ, "here.cfg", 0, 1);
    EXPECT_FALSE(libfileReadExact(f, b, 5)) << "a short read";
    libfileClose(f);
    vxFaultClear();
}

// Each step of a replacing save that fails leaves the old file, and the folder is synced
// after the rename: a failure there is a save not known to be on the disk.
TEST_F(Files, SaveFailsAtEachStepAndSyncsTheFolder) {
    const std::filesystem::path at = home / "arena.cfg";
    // "replaced" tells whether the new bytes are in place afterwards. A failed folder sync comes
    // after the rename, so the save reports failure with the new file already there. The read
    // fault is the control: saving reads nothing, so it must succeed.
    const struct {
        vxFaultOp op;
        bool replaced;
    } cases[] = {{VX_FAULT_OPEN, false},   {VX_FAULT_WRITE, false},      {VX_FAULT_SYNC, false},
                 {VX_FAULT_RENAME, false}, {VX_FAULT_SYNC_FOLDER, true}, {VX_FAULT_READ, true}};
    for (const auto& c : cases) {
        // Written afresh for each case, since the folder sync case leaves "new" behind.
        put("arena.cfg", "old");
        vxFaultSet(c.op, "arena.cfg", EIO, 1);
        const bool saved = vxSaveBytesAt(at.c_str(), "new", 3, false);
        vxFaultClear();
        EXPECT_EQ(saved, c.op == VX_FAULT_READ) << c.op;
        EXPECT_EQ(slurp(at), c.replaced ? "new" : "old") << c.op;
        if (!saved) {
            // The first cause must survive the removal of the temporary file and the clearing of
            // the fault.
            EXPECT_EQ(vxFileError(), EIO) << c.op;
        }
        EXPECT_FALSE(std::filesystem::exists(home / "arena.cfg.tmp")) << c.op;
    }
    ASSERT_TRUE(vxSaveBytesAt(at.c_str(), "private", 7, true));
    EXPECT_EQ(std::filesystem::status(at).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}
