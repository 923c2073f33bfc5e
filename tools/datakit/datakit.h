// The data kit: builds a sample home folder from the text sources in data/.
// Each format lives in its own dk_*.cpp and registers one or more steps with DATAKIT_STEP;
// steps run in rising order.
#ifndef TOOLS_DATAKIT_DATAKIT_H
#define TOOLS_DATAKIT_DATAKIT_H

#include <cstdio>
#include <filesystem>
#include <string>

namespace datakit {

struct HomeStamp;

struct Context {
    std::filesystem::path dataDir;       // data/ sources
    std::filesystem::path homeDir;       // the folder being built (installed into finalHome after)
    std::filesystem::path finalHome;     // the player's home folder
    const HomeStamp* previous = nullptr; // what the kit wrote into finalHome before
    bool verbose = false;
};

using StepFn = bool (*)(const Context&);

struct Step {
    int order;
    const char* name;
    StepFn fn;
};

// Registers a step at static-initialisation time.
struct Registrar {
    Registrar(int order, const char* name, StepFn fn);
};

// Writes a whole file (creating its folder); false with a message on failure.
bool writeFile(const std::filesystem::path& path, const void* data, size_t size);
bool writeText(const std::filesystem::path& path, const std::string& text);
// Reads a whole text file; false with a message on failure.
bool readText(const std::filesystem::path& path, std::string& out);

// A line of the kit's log ("datakit.log" in the home folder).
void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
// An error: on standard error and in the log.
void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace datakit

#define DATAKIT_CAT2(a, b) a##b
#define DATAKIT_CAT(a, b) DATAKIT_CAT2(a, b)
#define DATAKIT_STEP(order, name, fn)                                                              \
    static ::datakit::Registrar DATAKIT_CAT(datakitStep_, __LINE__)(order, name, fn)

#endif
