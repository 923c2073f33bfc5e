// datakit <data folder> <home folder>: builds the sample home folder, or brings one up to date.
#include "tools/datakit/datakit.h"

#include "platform/os/os.h"
#include "tools/datakit/dk_sim.h"
#include "tools/datakit/dk_stamp.h"

#include <algorithm>
#include <cstdarg>
#include <fstream>
#include <vector>

namespace datakit {

// Runs a list of registered build steps into a scratch folder inside the home folder, then
// installs the result over that home. Registrar constructors append to one function-local list, so
// a step can register from another file's static initialiser whatever the initialisation order.
// The entry point resolves both folders, takes the home's lock, opens the log, and starts a build
// when the recorded stamp and the mark of the inputs call for one. The log handle is shared state:
// note() does nothing while it is null, and fail() then writes to stderr alone.
static std::vector<Step>& steps() {
    static std::vector<Step> list;
    return list;
}

Registrar::Registrar(int order, const char* name, StepFn fn) {
    steps().push_back({order, name, fn});
}

namespace {
FILE* kitLog = nullptr;
} // namespace

void note(const char* format, ...) {
    if (!kitLog) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(kitLog, format, args);
    std::fputc('\n', kitLog);
    std::fflush(kitLog);
    va_end(args);
}

// Goes to stderr and the log. vfprintf uses up the argument list it is given, so each stream gets
// its own va_copy.
void fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    for (FILE* out : {stderr, kitLog}) {
        if (!out) continue;
        va_list copy;
        va_copy(copy, args);
        std::fputs("datakit: ", out);
        std::vfprintf(out, format, copy);
        std::fputc('\n', out);
        std::fflush(out);
        va_end(copy);
    }
    va_end(args);
}

// Creates the parent folders and replaces a file already there. The error code of
// create_directories is not tested, because a missing folder shows up as the failed open just
// below.
bool writeFile(const std::filesystem::path& path, const void* data, size_t size) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        fail("cannot create %s", path.c_str());
        return false;
    }
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) {
        fail("cannot write %s", path.c_str());
        return false;
    }
    return true;
}

bool writeText(const std::filesystem::path& path, const std::string& text) {
    return writeFile(path, text.data(), text.size());
}

// Replaces the whole of out, byte for byte as in the file; when the file cannot be opened, out
// keeps its old value.
bool readText(const std::filesystem::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail("cannot read %s", path.c_str());
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

} // namespace datakit

namespace {

using namespace datakit;
namespace fs = std::filesystem;

// These values are the process exit status and are spelled out in the usage text, so change both
// together.
enum Exit { kDone = 0, kFailed = 1, kUsage = 2, kHomeInUse = 3 };

#ifndef SORVIK_INSTALLED_DATA
// Relative to the folder that holds the executable, and replaceable by a compiler definition. For
// a kit at /opt/a/b/datakit the default gives /opt/share/sorvik/data.
#define SORVIK_INSTALLED_DATA "../../share/sorvik/data"
#endif

// The sources installed with the kit (cmake --install), found from the kit's own folder.
fs::path installedData() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : (self.parent_path() / SORVIK_INSTALLED_DATA).lexically_normal();
}

void usage(FILE* out) {
    std::fprintf(out,
                 "usage: datakit [<data folder>] <home folder> [-v]\n"
                 "       (without a data folder, the one installed with the kit)\n"
                 "Builds the game's sample home folder from the sources in the data folder, or\n"
                 "brings one up to date: files that are missing are made, files that an earlier\n"
                 "run made and nobody changed since are renewed, and every other file (a painted\n"
                 "car, a setup, options, saves, replays, exports) is left as it is. What it wrote\n"
                 "is recorded in \"%s\" in the home folder, what it did in \"%s\".\n"
                 "Exit status: 0 done, 1 failed, 2 usage, 3 the game runs in that home folder.\n",
                 kStampName, kLogName);
}

// The game libraries' own lines (the kit writes with them) follow the kit's in its log.
void keepLibraryLog(const fs::path& built) {
    std::ifstream in(built / "sorvik.log", std::ios::binary);
    if (!in) return;
    for (std::string line; std::getline(in, line);) note("%s", line.c_str());
    // Closed before the removal below, which keeps the library's log out of what installBuild() is
    // handed.
    in.close();
    std::error_code ec;
    fs::remove(built / "sorvik.log", ec);
}

// Steps write under ctx.homeDir, the scratch folder, while ctx.finalHome names the real one. If a
// step fails, the scratch folder is deleted and neither installBuild() nor writeStamp() runs, so
// the earlier stamp stays valid for the next run.
int build(Context& ctx, const fs::path& home, const HomeStamp& previous,
          const std::string& inputs) {
    const fs::path built = home / kBuildFolder;
    std::error_code ec;
    fs::remove_all(built, ec); // what a run that was stopped left
    // This call overwrites ec, so the test below is about creating the folder, not about the
    // clean-up before it.
    fs::create_directories(built, ec);
    if (ec) {
        fail("cannot create %s: %s", built.c_str(), ec.message().c_str());
        return kFailed;
    }
    ctx.homeDir = built;
    ctx.finalHome = home;
    ctx.previous = &previous;
    auto list = steps();
    // The sort is stable, so steps of equal order keep the order they registered in: 20, 10 (a),
    // 10 (b) run as a, b, 20. It works on a copy of the registered list.
    std::stable_sort(list.begin(), list.end(),
                     [](const Step& a, const Step& b) { return a.order < b.order; });
    bool ok = true;
    for (const Step& s : list) {
        if (ctx.verbose) std::printf("datakit: %s\n", s.name);
        note("step: %s", s.name);
        if (!s.fn(ctx)) {
            fail("step '%s' failed", s.name);
            ok = false;
            break;
        }
    }
    // Runs after a failed step too, and before the library log is collected and the scratch folder
    // goes away.
    dksim::gameEnd();
    keepLibraryLog(built);
    if (!ok) {
        fs::remove_all(built, ec);
        note("nothing in the home folder was changed");
        return kFailed;
    }
    HomeStamp next;
    const InstallReport r = installBuild(built, home, previous, inputs, next);
    fs::remove_all(built, ec);
    for (const std::string& name : r.kept) note("kept as the player left it: %s", name.c_str());
    for (const std::string& why : r.failed) fail("cannot install %s", why.c_str());
    note("%d files made, %d renewed, %d as they were, %zu kept as the player left them", r.added,
         r.updated, r.same, r.kept.size());
    if (ctx.verbose)
        std::printf("datakit: %d files made, %d renewed, %d as they were, %zu kept as the player "
                    "left them\n",
                    r.added, r.updated, r.same, r.kept.size());
    // The stamp is written even when some files could not be installed; the exit status then still
    // says failed.
    if (!writeStamp(home, next)) {
        fail("cannot write %s", (home / kStampName).c_str());
        return kFailed;
    }
    return r.failed.empty() ? kDone : kFailed;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        usage(stdout);
        return kDone;
    }
    std::vector<std::string> folders;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        // The switch counts only as the last argument. Anywhere else, as in "datakit -v home", it
        // is taken as a folder name.
        if (std::string(argv[i]) == "-v" && i == argc - 1)
            verbose = true;
        else
            folders.push_back(argv[i]);
    }
    if (folders.empty() || folders.size() > 2 || folders.back().empty()) {
        usage(stderr);
        return kUsage;
    }
    // From here on folders[0] is the data folder and folders[1] the home, whichever form was
    // typed.
    if (folders.size() == 1) folders.insert(folders.begin(), installedData().string());
    Context ctx;
    std::error_code ec;
    // Some steps change the current folder: both folders are taken as they are from here.
    ctx.dataDir = fs::absolute(folders[0], ec);
    const fs::path home = fs::absolute(folders[1], ec).lexically_normal();
    ctx.verbose = verbose;
    // Checked before the home folder is made, so a mistyped data path leaves no new folder behind.
    if (!fs::is_directory(ctx.dataDir, ec)) {
        fail("no data folder %s (datakit <data folder> <home folder> names one)",
             ctx.dataDir.c_str());
        return kFailed;
    }
    fs::create_directories(home, ec);
    if (ec) {
        fail("cannot create %s: %s", home.c_str(), ec.message().c_str());
        return kFailed;
    }
    // The game's own lock on its home: while it runs, nothing of its home is written.
    int held = OS_INSTANCE_UNAVAILABLE;
    // held starts as unavailable, so a failure that does not report the lock as held by another
    // process ends as kFailed rather than kHomeInUse.
    OsInstance* lock = osInstanceTakeFolder(home.c_str(), &held);
    if (!lock) {
        if (held == OS_INSTANCE_HELD)
            fail("the game (or another data kit) is running in the home folder %s: nothing was "
                 "changed there",
                 home.c_str());
        else
            fail("cannot lock the home folder %s", home.c_str());
        return held == OS_INSTANCE_HELD ? kHomeInUse : kFailed;
    }
    // Opened only once the lock is held, because mode "w" empties a log that another kit might
    // still be writing. A null result is tolerated: note() and fail() both test for it.
    kitLog = std::fopen((home / kLogName).c_str(), "w");
    note("datakit %s -> %s", ctx.dataDir.c_str(), home.c_str());
    const std::string inputs = inputsMark(ctx.dataDir);
    const HomeStamp previous = readStamp(home);
    int result = kDone;
    if (needsBuild(home, previous, inputs))
        result = build(ctx, home, previous, inputs);
    else
        note("up to date: nothing to make");
    // The log is closed before the lock is released, so the next kit to get the lock finds it
    // finished.
    if (kitLog) std::fclose(kitLog);
    kitLog = nullptr;
    osInstanceRelease(lock);
    return result;
}
