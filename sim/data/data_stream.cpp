// The small byte stream of the INFO chunk and the entry-list files.
#include "sim/data/data_local.h"

namespace {

// Wraps libfile calls so callers can read and write bytes, 32-bit integers and text through a
// CarFileStream. Read failures show in the return value, while the carStreamWrite calls return
// nothing and only log.
void writeFailed(void) {
    _Error("error writing drivers.txt\n");
}

} // namespace

// Zero can mean the end of the file, a failed read or a zero count.
uint32_t carStreamRead(CarFileStream* s, void* buffer, uint32_t count) {
    uint32_t got = 0;
    if (count == 0 || !libfileReadAtMost(&got, s->file, buffer, count)) return 0;
    return got;
}

bool carStreamReadUint8(CarFileStream* s, uint8_t* out) {
    return libfileReadUint8(s->file, out);
}

bool carStreamReadInt32(CarFileStream* s, int32_t* out) {
    return libfileReadInt32(s->file, out);
}

// Returns bytes consumed, not stored: "AB\r\n" gives "AB" and 4. A line longer than max - 1 bytes
// continues in the next call.
uint32_t carStreamReadLine(CarFileStream* s, char* out, uint32_t max) {
    if (max == 0) return 0;
    uint32_t taken = 0, stored = 0;
    bool ended = false;
    while (taken + 1 < max) {
        uint8_t c;
        if (!libfileReadUint8(s->file, &c)) break;
        ++taken;
        if (c == '\n') break;
        if (c == '\r') ended = true;
        if (!ended) out[stored++] = static_cast<char>(c);
    }
    out[stored] = 0;
    return taken;
}

void carStreamWriteUint8(CarFileStream* s, uint8_t value) {
    if (!libfileWrite(s->file, &value, 1)) writeFailed();
}

// Writes the low byte first on any machine: 0x01020304 becomes 04 03 02 01.
bool dataWriteInt32(file_tag* f, int32_t value) {
    const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return libfileWrite(f, b, 4);
}

void carStreamWriteInt32(CarFileStream* s, int32_t value) {
    if (!dataWriteInt32(s->file, value)) writeFailed();
}

void carStreamWriteText(CarFileStream* s, const char* text) {
    const uint32_t n = static_cast<uint32_t>(std::strlen(text));
    if (n && !libfileWrite(s->file, text, n)) writeFailed();
}
