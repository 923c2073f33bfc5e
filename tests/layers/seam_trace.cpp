/*
 * Records a run's calls as text that can be compared with another run's. A call is either listed,
 * as a line headed by the step number to which its result is appended later, or folded into a
 * count and a running CRC that foldedTake hands over and clears. The seamPut overloads write
 * values as text for the lines, while seamFoldPut feeds them to the CRC. All of it lives in one
 * recorder, which start replaces with a fresh one.
 */
#include "tests/layers/seam_trace.h"

#include "sim/race/world_local.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace seamtrace {
namespace {

struct Recorder;
Recorder& rec(void);

struct Recorder {
    bool on = false;
    bool full = std::getenv("SEAM_TRACE_FULL") != nullptr; // nothing folded
    int32_t step = 0;
    uint32_t draws = 0;
    uint32_t calls = 0; // the step's calls so far, listed and folded
    uint32_t foldedCount = 0, foldedCrc = 0;
    std::vector<std::string> lines;
    // Keyed by address, so equal names at two addresses get two entries, which callCount adds up
    // by comparing text. The name must outlive the recorder, as only its pointer is kept.
    std::map<const char*, size_t> counts; // by the wrapper's own name text
};

Recorder& rec(void) {
    static Recorder r;
    return r;
}

std::string stepped(const char* what, const std::string& rest) {
    char head[48];
    std::snprintf(head, sizeof head, "%d %s", rec().step, what);
    return head + rest;
}

} // namespace

void start(void) {
    rec() = Recorder{};
    rec().on = true;
}

void stop(void) {
    rec().on = false;
}

bool on(void) {
    return rec().on;
}

bool full(void) {
    return rec().full;
}

int64_t call(const char* name, const std::string& args) {
    Recorder& r = rec();
    ++r.calls;
    ++r.counts[name];
    r.lines.push_back(stepped(name, args));
    return static_cast<int64_t>(r.lines.size()) - 1;
}

// The line is the index call returned; it stays right because lines are only appended until start
// empties them.
void result(int64_t line, const std::string& text) {
    rec().lines[static_cast<size_t>(line)] += " =" + text;
}

void fold(const char* name) {
    Recorder& r = rec();
    // The position counts listed calls too, so order shows in the CRC: a folded call after one
    // listed call mixes in 1, before it 0.
    const uint32_t nth = r.calls++;
    ++r.counts[name];
    ++r.foldedCount;
    r.foldedCrc = crc32(&nth, sizeof nth, r.foldedCrc);
    r.foldedCrc = crc32(name, std::strlen(name), r.foldedCrc);
}

void foldValue(const void* data, size_t length) {
    rec().foldedCrc = crc32(data, length, rec().foldedCrc);
}

std::string foldedTake(void) {
    Recorder& r = rec();
    char text[48];
    std::snprintf(text, sizeof text, "%u:%08x", r.foldedCount, r.foldedCrc);
    // Clearing calls as well restarts the positions at 0, so the next digest does not depend on
    // earlier ones.
    r.foldedCount = r.foldedCrc = r.calls = 0;
    return text;
}

void note(const std::string& text) {
    if (on()) rec().lines.push_back(stepped("", text));
}

void stepEnd(void) {
    ++rec().step;
}

int32_t step(void) {
    return rec().step;
}

void randomDraw(void) {
    if (on()) ++rec().draws;
}

uint32_t randomDrawsTake(void) {
    const uint32_t n = rec().draws;
    rec().draws = 0;
    return n;
}

size_t callCount(const char* name) {
    size_t n = 0;
    for (const auto& [text, count] : rec().counts)
        if (std::strcmp(text, name) == 0) n += count;
    return n;
}

const std::vector<std::string>& lines(void) {
    return rec().lines;
}

// Inverting on entry and exit lets a result be passed back as crc to carry on: two pieces chained
// give the CRC of both joined.
uint32_t crc32(const void* data, size_t length, uint32_t crc) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            t[i] = c;
        }
        return t;
    }();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    crc = ~crc;
    for (size_t i = 0; i < length; ++i) crc = (crc >> 8) ^ table[(crc ^ p[i]) & 0xFFu];
    return ~crc;
}

} // namespace seamtrace

namespace {

void append(std::string& out, const char* format, auto... v) {
    char text[64];
    std::snprintf(text, sizeof text, format, v...);
    out += text;
}

} // namespace

void seamPut(std::string& out, int32_t v) {
    append(out, " %d", v);
}

void seamPut(std::string& out, uint32_t v) {
    append(out, " 0x%x", v);
}

void seamPut(std::string& out, bool v) {
    out += v ? " true" : " false";
}

void seamPut(std::string& out, float v) {
    // Hexadecimal floating point is exact, so values differing in the last bit still print
    // differently.
    append(out, " %a", static_cast<double>(v));
}

void seamPut(std::string& out, const char* v) {
    if (!v) {
        out += " null";
        return;
    }
    out += " \"";
    // Control characters, quotes and backslashes are escaped, keeping the text on one line and its
    // end clear: a tab becomes \x09.
    for (const char* p = v; *p; ++p) {
        if (*p == '\n')
            out += "\\n";
        else if (static_cast<unsigned char>(*p) < 32 || *p == '"' || *p == '\\')
            append(out, "\\x%02x", static_cast<unsigned char>(*p));
        else
            out += *p;
    }
    out += '"';
}

// A car by its slot in the race world's records (addresses differ from run to run).
void seamPut(std::string& out, const RaceCar* v) {
    if (!v)
        out += " null";
    else if (v >= g_raceCars && v < g_raceCars + RACE_CAR_SLOTS)
        append(out, " car%d", static_cast<int>(v - g_raceCars));
    else
        out += " car?";
}

void seamPut(std::string& out, const void* v) {
    out += v ? " ptr" : " null";
}

void seamFoldPut(int32_t v) {
    seamtrace::foldValue(&v, sizeof v);
}

void seamFoldPut(uint32_t v) {
    seamtrace::foldValue(&v, sizeof v);
}

void seamFoldPut(bool v) {
    const uint8_t b = v ? 1 : 0;
    seamtrace::foldValue(&b, 1);
}

void seamFoldPut(const RaceCar* v) {
    // Slot number, not address, goes into the CRC; -1 (null) and -2 (outside the array) cannot
    // clash with a slot.
    const int32_t slot = !v ? -1
                         : v >= g_raceCars && v < g_raceCars + RACE_CAR_SLOTS
                             ? static_cast<int32_t>(v - g_raceCars)
                             : -2;
    seamtrace::foldValue(&slot, sizeof slot);
}

void seamPut(std::string& out, SeamBytes v) {
    if (!v.data || v.length < 0) {
        out += " bytes?";
        return;
    }
    append(out, " bytes%d:%08x", v.length, seamtrace::crc32(v.data, static_cast<size_t>(v.length)));
}
