// datakit <data folder> <home folder>: builds the sample home folder.
#include "tools/datakit/datakit.h"

#include <algorithm>
#include <cstdarg>
#include <fstream>
#include <vector>

namespace datakit {

static std::vector<Step>& steps() {
    static std::vector<Step> list;
    return list;
}

Registrar::Registrar(int order, const char* name, StepFn fn) {
    steps().push_back({order, name, fn});
}

void fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::fputs("datakit: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
}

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

int main(int argc, char** argv) {
    using namespace datakit;
    if (argc < 3) {
        std::fprintf(stderr, "usage: datakit <data folder> <home folder> [-v]\n");
        return 2;
    }
    Context ctx;
    std::error_code ec;
    // Some steps change the current folder: both folders are taken as they are from here.
    ctx.dataDir = std::filesystem::absolute(argv[1], ec);
    ctx.homeDir = std::filesystem::absolute(argv[2], ec);
    ctx.verbose = argc > 3 && std::string(argv[3]) == "-v";
    std::filesystem::create_directories(ctx.homeDir, ec);
    if (ec) {
        fail("cannot create %s: %s", ctx.homeDir.c_str(), ec.message().c_str());
        return 1;
    }
    auto list = steps();
    std::stable_sort(list.begin(), list.end(),
                     [](const Step& a, const Step& b) { return a.order < b.order; });
    for (const Step& s : list) {
        if (ctx.verbose) std::printf("datakit: %s\n", s.name);
        if (!s.fn(ctx)) {
            fail("step '%s' failed", s.name);
            return 1;
        }
    }
    return 0;
}
