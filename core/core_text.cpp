// The random generator, the line reader and the integer parser.
#include "core/core_text.h"

#include <atomic>
#include <stdarg.h>

namespace {

// Both threads draw numbers; a lost update between them is harmless, a torn word is not.
std::atomic<uint32_t> g_randomSeed{1};

char g_textLine[TEXT_LINE_SIZE];

inline bool isWhite(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

void randomSeed(uint32_t value) {
    // An even seed would keep its low zero bits for ever under a multiplier without increment,
    // so it becomes odd; with the top bit turned as well, so that it is not its odd neighbour's
    // seed. Under a multiplier alone the two streams then differ in the top bit only: seeds 2k
    // and 2k+1 give the same remainders of small powers of two and much the same run, so a
    // sweep over runs takes odd seeds. An odd value, such as a saved generator state, is kept
    // as it is.
    if (value == 0)
        value = 1;
    else if ((value & 1) == 0)
        value ^= 0x80000001u;
    g_randomSeed.store(value, std::memory_order_relaxed);
}

uint32_t randomNext(void) {
    uint32_t seed = g_randomSeed.load(std::memory_order_relaxed) * 1664525u;
    g_randomSeed.store(seed, std::memory_order_relaxed);
    return seed;
}

uint32_t RandomStream::next(void) {
    const uint32_t seed = seed_.load(std::memory_order_relaxed) * 1664525u;
    seed_.store(seed, std::memory_order_relaxed);
    return seed >> 8;
}

char* readTextLineBuffer(void) {
    return g_textLine;
}

int readTextLine(file_tag* f, bool* atEnd) {
    int count = 0;
    bool ended = false;
    while (count < TEXT_LINE_SIZE - 1) {
        uint8_t c;
        if (!f || !libfileReadExact(f, &c, 1)) {
            ended = count == 0;
            break;
        }
        if (c == '\n') break;
        g_textLine[count++] = (char)c;
    }
    g_textLine[count] = 0;
    for (int i = 0; i < count; ++i) {
        if (g_textLine[i] == '\r') {
            g_textLine[i] = 0;
            break;
        }
    }
    if (atEnd) *atEnd = ended;
    return count;
}

int parseInts(const char* text, int count, ...) {
    if (!text || !*text) return 0;
    va_list args;
    va_start(args, count);
    const char* p = text;
    int stored = 0;
    while (stored < count) {
        while (isWhite(*p)) ++p;
        uint32_t value = 0;
        bool negative = false;
        for (const char* t = p; *t && !isWhite(*t); ++t) {
            if (*t == '-')
                negative = true;
            else if (*t >= '0' && *t <= '9')
                value = value * 10 + (uint32_t)(*t - '0');
        }
        *va_arg(args, int32_t*) = (int32_t)(negative ? 0 - value : value);
        ++stored;
        // Only a blank moves on to the next value: a tab inside a field does not.
        while (*p && *p != ' ') ++p;
        while (*p == ' ') ++p;
        if (!*p) break;
    }
    va_end(args);
    return stored;
}
