// A rasteriser library for the binding tests: every entry point of the raster API records
// its call; rasterBegin answers 1 unless built with FAKE_BEGIN_FAILS. Variants hide entry
// points with a version script.
#include "raster/api/raster.h"

#include <string>
#include <type_traits>

namespace {

std::string g_calls;

std::string text(bool v) {
    return v ? "1" : "0";
}
template <class T> std::string text(T v) {
    if constexpr (std::is_pointer_v<T>)
        return v ? "p" : "0";
    else
        return std::to_string(v);
}

struct Recorder {
    const char* name;
    template <class... A> void operator()(A... args) const {
        g_calls += name;
        g_calls += '(';
        bool first = true;
        ((g_calls += (first ? "" : ","), g_calls += text(args), first = false), ...);
        g_calls += ")\n";
    }
};

template <class T> T result([[maybe_unused]] const char* name) {
    if constexpr (std::is_void_v<T>) {
        return;
    } else if constexpr (std::is_same_v<T, bool>) {
#if defined(FAKE_BEGIN_FAILS)
        return std::string(name) != "rasterBegin";
#else
        return true;
#endif
    } else {
        return T{};
    }
}

} // namespace

#define FAKE_ENTRY(ret, name, params, args)                                                        \
    extern "C" ret name params {                                                                   \
        Recorder{#name} args;                                                                      \
        return result<ret>(#name);                                                                 \
    }
RASTER_API_ENTRIES(FAKE_ENTRY)
#undef FAKE_ENTRY

extern "C" RASTER_EXPORT const char* fakeRasterCalls() {
    return g_calls.c_str();
}
extern "C" RASTER_EXPORT void fakeRasterReset() {
    g_calls.clear();
}
