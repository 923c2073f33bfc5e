// Libraries by absolute path, the program's own path, and the version resource.
#include "platform/os/os_local.h"

#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>

#ifndef SORVIK_PRODUCT_NAME
#error "the build passes SORVIK_PRODUCT_NAME"
#endif
#ifndef SORVIK_VERSION
#error "the build passes SORVIK_VERSION"
#endif

// Wraps the dynamic loader and answers questions about the running program: its path, its
// directory and its version strings. A library is loaded into a heap-allocated handle, searched
// for entries through it, and closed and deleted together. Load and lookup failures leave their
// reason in a per-thread string, which must be read on the thread that failed.
struct OsLibrary {
    void* handle;
};

namespace {

thread_local std::string lastError;

// The version as the resource gives it: "1, 0, 0, 0".
std::string resourceVersion() {
    std::string out;
    for (const char* p = SORVIK_VERSION; *p; ++p)
        out += *p == '.' ? std::string(", ") : std::string(1, *p);
    return out;
}

// Copies all or nothing: size must exceed the text's length to leave room for the terminator, so
// "/a/b" needs 5 bytes.
bool copyOut(char* out, size_t size, const std::string& text) {
    if (!out || size <= text.size()) return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

bool programPath(std::string* path) {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink neither terminates the result nor reports truncation, so a completely filled buffer
    // counts as failure.
    if (n <= 0 || (size_t)n >= sizeof buffer) return false;
    path->assign(buffer, (size_t)n);
    return true;
}

} // namespace

extern "C" {

OsLibrary* osLoadLibrary(const char* absolutePath) {
    if (!absolutePath || absolutePath[0] != '/') {
        lastError =
            std::string("not an absolute path: ") + (absolutePath ? absolutePath : "(null)");
        return nullptr;
    }
    // RTLD_NOW makes an unresolved function fail here rather than at its first call.
    void* handle = dlopen(absolutePath, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        lastError = why ? why : "cannot load";
        return nullptr;
    }
    lastError.clear();
    return new OsLibrary{handle};
}

void* osGetProcAddress(OsLibrary* library, const char* name) {
    if (!library || !name) return nullptr;
    // Discards any older error, so that the one read below belongs to this lookup.
    dlerror();
    void* p = dlsym(library->handle, name);
    if (!p) {
        const char* why = dlerror();
        lastError = why ? why : std::string("no entry ") + name;
    }
    return p;
}

void osFreeLibrary(OsLibrary* library) {
    if (!library) return;
    dlclose(library->handle);
    delete library;
}

const char* osLibraryError(void) {
    return lastError.c_str();
}

bool osProgramPath(char* out, size_t size) {
    std::string path;
    return programPath(&path) && copyOut(out, size, path);
}

bool osProgramDir(char* out, size_t size) {
    std::string path;
    if (!programPath(&path)) return false;
    size_t slash = path.rfind('/');
    // "/opt/game/run" gives "/opt/game"; for "/run" the slash is at 0 and the cut would be empty,
    // hence the root.
    return copyOut(out, size, slash == 0 ? std::string("/") : path.substr(0, slash));
}

const char* osVersionResource(const char* key) {
    // Static, because callers receive a pointer into it.
    static const std::string version = resourceVersion();
    if (!key) return nullptr;
    // The full query path ("\StringFileInfo\040904B0\ProductName") names the same key.
    if (const char* last = std::strrchr(key, '\\')) key = last + 1;
    if (strcasecmp(key, "ProductName") == 0) return SORVIK_PRODUCT_NAME;
    if (strcasecmp(key, "ProductVersion") == 0) return version.c_str();
    return nullptr;
}

} // extern "C"
