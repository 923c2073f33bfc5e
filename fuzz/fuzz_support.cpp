// The fuzz targets' scratch home, support files and input files.
#include "fuzz/fuzz.h"

#include "platform/vexcore/vexcore.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Plain storage: a string object would be constructed again after the constructor below.
char g_home[4096];

void removeHome() {
    std::error_code ec;
    if (g_home[0]) fs::remove_all(g_home, ec);
}

// Runs before the static initialisers of the program (priority 101), some of which start
// the kernel library and so fix the home folder.
__attribute__((constructor(101))) void makeHome() {
    const char* tmp = std::getenv("TMPDIR");
    std::snprintf(g_home, sizeof g_home, "%s/sorvik-fuzz-XXXXXX", tmp && *tmp ? tmp : "/tmp");
    if (!mkdtemp(g_home)) {
        std::perror("mkdtemp");
        std::abort();
    }
    setenv("SORVIK_HOME", g_home, 1);
    std::atexit(removeHome);
}

} // namespace

namespace fuzz {

const char* home() {
    return g_home;
}

void beginKernel() {
    // A log opened by a static initialiser is closed; messages go to standard error only.
    errEnd();
    if (!fileBegin() || !libfileBegin(nullptr)) {
        std::fprintf(stderr, "fuzz: the kernel library did not start in %s\n", g_home);
        std::abort();
    }
}

bool copySeed(const std::string& rel) {
    const char* seeds = std::getenv("SORVIK_FUZZ_SEEDHOME");
    if (!seeds || !*seeds) return false;
    std::error_code ec;
    const fs::path from = fs::path(seeds) / rel, to = fs::path(g_home) / rel;
    if (!fs::exists(from, ec)) return false;
    fs::create_directories(to.parent_path(), ec);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    return !ec;
}

void put(const std::string& rel, const uint8_t* data, size_t size) {
    const fs::path path = fs::path(g_home) / rel;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        f = std::fopen(path.c_str(), "wb");
    }
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", path.c_str());
        std::abort();
    }
}

void enter(const char* folder, const char* sub) {
    bool ok = libfileSetDrive(homedrivenum) && libfileChDir(homedir);
    if (ok && folder) ok = libfileChDir(folder);
    if (ok && sub) ok = libfileChDir(sub);
    if (!ok) {
        std::fprintf(stderr, "fuzz: cannot enter %s/%s\n", folder ? folder : "", sub ? sub : "");
        std::abort();
    }
}

std::string text(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

const char* seedFolder() {
    const char* out = std::getenv("SORVIK_FUZZ_WRITE_SEED");
    return out && *out ? out : nullptr;
}

void keepSeed(const std::string& rel, const std::string& name) {
    std::error_code ec;
    fs::copy_file(fs::path(g_home) / rel, fs::path(seedFolder()) / name,
                  fs::copy_options::overwrite_existing, ec);
    if (ec) {
        std::fprintf(stderr, "fuzz: cannot keep the seed %s: %s\n", name.c_str(),
                     ec.message().c_str());
        std::exit(1);
    }
}

} // namespace fuzz
