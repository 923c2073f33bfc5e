// Paths: home folder, current folders, case-insensitive resolution, checked names.
#include "platform/vexcore/vexcore_local.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

// Holds the home folder and the two current folders, and turns names written in loose letter case,
// with either slash or a drive letter, into real paths. The home is worked out once while the
// program loads and again by refreshHome, which also resets both current folders. resolve splits a
// name with splitPath and walks it from a base folder, asking matchComponent for the real spelling
// at each named step; an empty result is a failure whose reason resolveError keeps per thread.
// vxIsPlainName and vxPathBelow serve callers that hold a single name rather than a path.
char homedir[VX_MAX_PATH];
int homedrivenum = 3;
char cdrom_homedir[VX_MAX_PATH];
bool cdrom_dir_present = false;

namespace vc {

namespace {

// The folder the program started in. Kept without the heap: it is taken while the library
// loads, before the program can say anything of a failed allocation.
char s_startFolder[4096];

// Folder names without their trailing slashes, the root excepted.
void trimSlashes(char* path) {
    size_t n = std::strlen(path);
    while (n > 1 && path[n - 1] == '/') path[--n] = 0;
}

// out = a, or a/b when b is given, cut to VX_MAX_PATH.
void pathInto(char* out, const char* a, const char* b = nullptr) {
    // Null parts end their inner loop at once, so without b neither the slash nor b is added. The
    // n + 1 bound keeps room for the closing zero.
    size_t n = 0;
    for (const char* part : {a, b ? "/" : nullptr, b})
        for (const char* c = part; c && *c && n + 1 < VX_MAX_PATH; ++c) out[n++] = *c;
    out[n] = 0;
}

// homedir and the CD's folder from the environment, without the heap.
void homeFromEnvironment() {
    const char* env = std::getenv("SORVIK_HOME");
    // The order is SORVIK_HOME, then the start folder, then "." if that could not be read.
    const char* home = env && *env ? env : s_startFolder[0] ? s_startFolder : ".";
    char here[4096];
    // A relative home is joined to the working folder, so "data" under "/opt/game" becomes
    // "/opt/game/data".
    if (home[0] != '/' && getcwd(here, sizeof here))
        pathInto(homedir, here, home);
    else
        pathInto(homedir, home);
    trimSlashes(homedir);
    const char* cd = std::getenv("SORVIK_CD");
    if (cd && *cd) {
        pathInto(cdrom_homedir, cd);
        trimSlashes(cdrom_homedir);
        struct stat st;
        cdrom_dir_present = stat(cdrom_homedir, &st) == 0 && S_ISDIR(st.st_mode);
    } else {
        cdrom_homedir[0] = 0;
        cdrom_dir_present = false;
    }
}

// Captures the folder the program started in before anyone changes it.
struct StartCapture {
    // As a static object this runs before main, so homedir is filled before refreshHome is first
    // called. The current folders are not set here.
    StartCapture() {
        if (!getcwd(s_startFolder, sizeof s_startFolder)) s_startFolder[0] = 0;
        homeFromEnvironment();
    }
} startCapture;

} // namespace

CurrentDir& plainDir() {
    static CurrentDir d;
    return d;
}

CurrentDir& libDir() {
    static CurrentDir d;
    return d;
}

void refreshHome() {
    homeFromEnvironment();
    plainDir().path = homedir;
    libDir().path = homedir;
}

// Empty parts are dropped, so doubled and trailing slashes don't count: "C:\TRACKS\\a.trk" gives
// "TRACKS" and "a.trk" with absolute set. "." and ".." stay in as parts for resolve to handle.
std::vector<std::string> splitPath(const std::string& path, bool& absolute) {
    std::string p = path;
    absolute = false;
    if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
        p = p.substr(2);
        absolute = true; // "C:" names the root of the only drive there is
    }
    if (!p.empty() && (p[0] == '/' || p[0] == '\\')) absolute = true;
    std::vector<std::string> parts;
    std::string cur;
    for (char c : p) {
        if (c == '/' || c == '\\') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Names that differ in case alone are ordered by their bytes, so the order doesn't depend on how
// the folder happens to list them.
static bool lessName(const std::string& a, const std::string& b) {
    int c = strcasecmp(a.c_str(), b.c_str());
    if (c != 0) return c < 0;
    return a < b;
}

std::vector<std::string> listFolder(const std::string& path, bool wantDirs) {
    std::vector<std::string> names;
    DIR* d = opendir(path.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        // isDirectory follows links, so a linked folder is listed as a folder. Whatever isn't a
        // folder, devices included, goes with the files.
        bool dir = isDirectory(path + "/" + e->d_name);
        if (dir == wantDirs) names.push_back(e->d_name);
    }
    closedir(d);
    std::stable_sort(names.begin(), names.end(), lessName);
    return names;
}

// Why the calling thread's last resolve found no name: ENOENT, or what kept it from looking.
static thread_local int t_resolveError = ENOENT;

int resolveError() {
    return t_resolveError;
}

// One component below folder: exact spelling first, then the first match ignoring case.
static std::string matchComponent(const std::string& folder, const std::string& name) {
    std::string exact = folder + "/" + name;
    struct stat st;
    // lstat lets a link whose target is gone still count as an existing name.
    if (lstat(exact.c_str(), &st) == 0) return name;
    // ENOENT is no verdict yet, as another spelling may exist; other errors are kept as the
    // reason.
    if (errno != ENOENT) t_resolveError = errno;
    std::vector<std::string> all;
    DIR* d = opendir(folder.c_str());
    if (!d) {
        t_resolveError = errno;
        return {};
    }
    while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, name.c_str()) == 0) all.push_back(e->d_name);
    }
    closedir(d);
    if (all.empty()) return {};
    std::stable_sort(all.begin(), all.end(), lessName);
    // With "readme" and "Readme" present, a search for "README" gives "Readme", because 'R' sorts
    // before 'r'.
    return all.front();
}

std::string resolve(const std::string& base, const std::string& path, bool mustExist) {
    bool absolute = false;
    std::vector<std::string> parts = splitPath(path, absolute);
    // Inside the loop an empty cur stands for the root, so adding "/" and a part gives "/part"; it
    // becomes "/" on return.
    std::string cur = absolute ? std::string() : base;
    t_resolveError = ENOENT;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part == ".") continue;
        if (part == "..") {
            size_t slash = cur.rfind('/');
            // Steps up by cutting the text, without asking the disk. At the root it stays at the
            // root.
            cur = slash == std::string::npos || slash == 0 ? std::string() : cur.substr(0, slash);
            continue;
        }
        std::string folder = cur.empty() ? std::string("/") : cur;
        std::string found = matchComponent(folder, part);
        if (found.empty()) {
            // Only the last part may be missing, and only when the caller is about to create it:
            // "TRACKS/new.trk" below "/g", where "tracks" exists, gives "/g/tracks/new.trk".
            if (mustExist || i + 1 != parts.size()) return {};
            found = part;
        }
        cur = (cur.empty() ? std::string() : cur) + "/" + found;
    }
    return cur.empty() ? std::string("/") : cur;
}

bool wildMatch(const char* p, const char* n) {
    // Iterative match with one backtrack point for the last '*'.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*n) {
        if (*p == '*') {
            star = p++;
            resume = n;
        } else if (*p == '?' || (*p && std::tolower(static_cast<unsigned char>(*p)) ==
                                           std::tolower(static_cast<unsigned char>(*n)))) {
            ++p;
            ++n;
        } else if (star) {
            // Lets the last star take one more character and tries again. For "*.trk" and
            // "a.b.trk" the first dot matches but 'b' fails against 't'; the star then grows until
            // it covers "a.b".
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (*p == '*') ++p;
    // The name is used up, so the pattern must be too: "race*" matches "race", "race?" does not.
    return *p == 0;
}

} // namespace vc

extern "C" {

bool vxIsPlainName(const char* name) {
    if (!name || !*name) return false;
    size_t len = std::strlen(name);
    if (len >= VX_MAX_PATH) return false;
    if (!std::strcmp(name, ".") || !std::strcmp(name, "..")) return false;
    for (size_t i = 0; i < len; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        // Separators and the colon are refused, so a passing name can't lead into another folder
        // or name a drive. Bytes from 0x80 up pass.
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}

// The file need not exist; if it does in another letter case, that spelling is used. On failure
// out holds an empty string, provided it has room for one byte.
bool vxPathBelow(char* out, size_t outSize, const char* folder, const char* name) {
    if (!out || outSize == 0) return false;
    out[0] = 0;
    if (!folder || !vxIsPlainName(name)) return false;
    std::string base = folder;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string found = vc::isDirectory(base) ? vc::matchComponent(base, name) : std::string();
    std::string full = base + "/" + (found.empty() ? std::string(name) : found);
    // The closing zero needs a place too: an outSize of 10 takes at most 9 characters, and a
    // longer path is refused, not cut.
    if (full.size() + 1 > outSize) return false;
    std::memcpy(out, full.c_str(), full.size() + 1);
    return true;
}

} // extern "C"
