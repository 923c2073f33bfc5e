// A recording of every call that crosses from the race simulation up into sound, the spotter,
// the 3D world (effects, skid marks, car damage, the replay), the network, the screens, the
// widgets and the shell, made by wrapping those functions at link time (seam_wraps.cpp). Each
// call is one line: the step it came in, its name, its arguments and what it returned.
#ifndef TESTS_LAYERS_SEAM_TRACE_H
#define TESTS_LAYERS_SEAM_TRACE_H

#include <stdint.h>

#include <string>
#include <vector>

struct RaceCar;

// Bytes passed by pointer and length: recorded as their length and checksum.
struct SeamBytes {
    const void* data;
    int32_t length;
};

namespace seamtrace {

// Recording runs from start to stop; the step count starts at 0.
void start(void);
void stop(void);
bool on(void);
// A call's line at the current step; its index, for the result to be added to.
int64_t call(const char* name, const std::string& args);
void result(int64_t line, const std::string& text);
// SEAM_TRACE_FULL set: nothing is folded (for finding which folded call changed).
bool full(void);
// A folded call: counted, and its place among the step's calls, name, arguments and result
// taken into the step's checksum of folded calls.
void fold(const char* name);
void foldValue(const void* data, size_t length);
// The step's folded calls as "count:checksum", and a new count for the next step.
std::string foldedTake(void);
// A line of the recorder's own (the step's checksums, a file's bytes) at the current step.
void note(const std::string& text);
// Ends the current step.
void stepEnd(void);
int32_t step(void);
// Draws of the race's random stream since the last take.
void randomDraw(void);
uint32_t randomDrawsTake(void);
const std::vector<std::string>& lines(void);
// Calls of a seam recorded so far, listed or folded.
size_t callCount(const char* name);

uint32_t crc32(const void* data, size_t length, uint32_t crc = 0);

} // namespace seamtrace

void seamPut(std::string& out, int32_t v);
void seamPut(std::string& out, uint32_t v);
void seamPut(std::string& out, bool v);
void seamPut(std::string& out, float v);
void seamPut(std::string& out, const char* v);
void seamPut(std::string& out, const RaceCar* v);
void seamPut(std::string& out, const void* v);
void seamPut(std::string& out, SeamBytes v);

template <class... A> int64_t seamCall(const char* name, const A&... a) {
    if (!seamtrace::on()) return -1;
    std::string args;
    (seamPut(args, a), ...);
    return seamtrace::call(name, args);
}

void seamFoldPut(int32_t v);
void seamFoldPut(uint32_t v);
void seamFoldPut(bool v);
void seamFoldPut(const RaceCar* v);

// Queries asked of every car in every step, and the step's pulses (the sound queue begun, the
// listener placed, the replay frame taken), are folded: the step's line carries their count
// and checksum, and the trace stays small.
constexpr int64_t kSeamFolded = -2;

template <class... A> int64_t seamFold(const char* name, const A&... a) {
    if (!seamtrace::on()) return -1;
    if (seamtrace::full()) return seamCall(name, a...);
    seamtrace::fold(name);
    (seamFoldPut(a), ...);
    return kSeamFolded;
}

template <class T> T seamResult(int64_t line, T v) {
    if (line == kSeamFolded) {
        seamFoldPut(v);
    } else if (line >= 0) {
        std::string text;
        seamPut(text, v);
        seamtrace::result(line, text);
    }
    return v;
}

#endif
