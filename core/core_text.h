// Message texts, the program's random numbers, and small text utilities: a line reader and
// an integer parser for text files read through vexcore, a string pool and a sorted string
// list. None of these take a lock; see each group for what may be called from which thread.
#ifndef CORE_CORE_TEXT_H
#define CORE_CORE_TEXT_H

#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include "platform/vexcore/vexcore.h"

// ---- message texts ----
constexpr int MSG_TEXT_COUNT = 757;
// The text of message number (0 to 756); an empty text for any other number. Many texts are
// format strings for the caller's own formatting.
const char* msgText(int number);

// ---- random numbers: seed := seed * 1664525 (mod 2^32), from either thread ----
// The seed becomes value with its low bit set (0 becomes 1), so every seed runs the full
// odd cycle instead of an even one losing its low bits.
void randomSeed(uint32_t value);
uint32_t randomNext(void);
// A random integer in [a, b) from the program's generator; a when b <= a.
int32_t randomRange(int32_t a, int32_t b);

// A generator of its own for draws that must not move the race's: what is drawn and heard
// differs between a race, its replay and a network peer, and the race must not follow it.
// Safe from either thread, like the program's generator.
class RandomStream {
public:
    explicit RandomStream(uint32_t seed) : seed_(seed | 1u) {}
    // The next value's 24 high bits (the low bits of the bare generator repeat quickly).
    uint32_t next(void);

private:
    std::atomic<uint32_t> seed_;
};

// ---- text files (one thread at a time: the line buffer is shared) ----
constexpr int TEXT_LINE_SIZE = 256;
// Reads one line of an open library file into the line buffer (at most 255 characters; the
// line feed is not stored and the text is cut at its first carriage return). Returns the count
// of characters read before the line feed, a trailing carriage return included, so both an
// empty line and the end of the file give 0: atEnd (may be null) tells them apart, true only
// when the file ended before any character of this line. A longer line continues in the next
// call.
int readTextLine(file_tag* f, bool* atEnd = nullptr);
// The line buffer that readTextLine fills; each call overwrites it.
char* readTextLineBuffer(void);

// Reads up to count integers from text into the int32_t variables the pointers designate;
// returns how many were stored. A token is taken after white space up to the next white
// space: each digit adds to the value, a '-' anywhere makes it negative, other characters are
// ignored (a token without digits is 0). The next token starts after the next blank (blanks
// only, not tabs) and the blanks behind it. Values keep their low 32 bits.
int parseInts(const char* text, int count, ...);

// ---- string pool ----
// Blocks of 250 bytes of storage, the newest at the front; texts are stored back to back
// and freed only all together.
constexpr int MEMLIST_BLOCK_STORAGE = 250;
struct MemBlock {
    MemBlock* next;
    size_t used;
    char data[MEMLIST_BLOCK_STORAGE];
};
struct MemList {
    MemBlock* first;
};
void nodeListInit(MemList* pool);
void nodeListFree(MemList* pool);
// A copy of text in the pool, or null when it cannot be had (out of memory, or a text of more
// than 249 characters, which no block can hold); both are logged.
char* memlistAlloc(const char* text, MemList* pool);

// ---- sorted string list ----
// Items in ascending byte order (unsigned bytes, case-sensitive); an item equal to others
// goes after them. Items live in the list's own pool blocks, each a next pointer and the text.
struct StringListItem {
    StringListItem* next;
};
struct StringList {
    StringListItem* first;
    int32_t count;
    MemBlock* blocks;
};
inline const char* stringlistItemText(const StringListItem* item) {
    return reinterpret_cast<const char*>(item + 1);
}
void stringlistInit(StringList* list);
// Adds a copy of text in order; returns the new count, or 0 when it could not be stored (out
// of memory, or a text too long for one block), which is logged.
int stringlistAddItem(StringList* list, const char* text);
void stringlistFree(StringList* list);
// Initialises list and adds the name of every library file matching pattern in the current
// library folder, cut at its first '.'; returns the count.
int stringlistFromFiles(StringList* list, const char* pattern);
// The index of the first item equal to text, or -1.
int stringlistFind(const StringList* list, const char* text);

#endif
