// Chunked "viff" files. A header is the id's four characters in reading order, then the
// second word and the data size as little-endian 32-bit values; a container's data is its
// children, back to back, with no padding.
#include "platform/vexcore/vexcore_local.h"

#include <climits>

namespace {

void put32le(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// The id goes out most significant byte first, so 0x41424344 becomes 41 42 43 44 on disk, while
// the word and size go least significant byte first.
void encodeHeader(uint8_t* h, uint32_t id, uint32_t word, int32_t size) {
    h[0] = uint8_t(id >> 24);
    h[1] = uint8_t(id >> 16);
    h[2] = uint8_t(id >> 8);
    h[3] = uint8_t(id);
    put32le(h + 4, word);
    put32le(h + 8, static_cast<uint32_t>(size));
}

// Any output pointer may be null. On a short read no output is written. A stored size with its top
// bit set comes back negative, so callers must check it before use.
bool readHeader(uint32_t* id, uint32_t* word, int32_t* size, file_tag* f) {
    uint8_t h[VIFF_HEADER_SIZE];
    if (!libfileReadExact(f, h, sizeof h)) return false;
    uint32_t i = uint32_t(h[0]) << 24 | uint32_t(h[1]) << 16 | uint32_t(h[2]) << 8 | h[3];
    if (id) *id = i;
    if (word) *word = vc::get32le(h + 4);
    if (size) *size = static_cast<int32_t>(vc::get32le(h + 8));
    return true;
}

} // namespace

extern "C" {

bool viffReadChunkHeader(uint32_t* outId, uint32_t* outWord, int32_t* outSize, file_tag* f) {
    int32_t pos = libfileGetCurrentPosition(f);
    if (pos < 0) return false;
    if (readHeader(outId, outWord, outSize, f)) return true;
    // A failed read may have consumed part of the header, so the position is put back.
    libfileSeekFromStart(f, pos);
    return false;
}

bool viffPeekChunkHeader(uint32_t* outId, uint32_t* outWord, int32_t* outSize, file_tag* f) {
    int32_t pos = libfileGetCurrentPosition(f);
    if (pos < 0) return false;
    bool ok = readHeader(outId, outWord, outSize, f);
    // The seek comes first so that the position is restored even when the read failed.
    return libfileSeekFromStart(f, pos) && ok;
}

bool viffParseContainer(void* context, const viffParseEntry* list, int count, file_tag* f) {
    int32_t start = libfileGetCurrentPosition(f);
    int32_t fileSize = libfileSize(f);
    uint32_t id, word;
    int32_t size;
    if (start < 0 || fileSize < 0 || !readHeader(&id, &word, &size, f)) return false;
    // The sum is 64-bit so that a size near the 32-bit limit cannot wrap past the checks. A
    // container at 100 with size 40 ends at 152.
    int64_t end = int64_t(start) + VIFF_HEADER_SIZE + size;
    if (size < 0 || end > fileSize) return false;
    int64_t pos = int64_t(start) + VIFF_HEADER_SIZE;
    while (pos < end) {
        // Without this check a header could be read partly from bytes that follow the container.
        if (end - pos < VIFF_HEADER_SIZE) return false;
        uint32_t cid, cword;
        int32_t csize;
        if (!viffPeekChunkHeader(&cid, &cword, &csize, f)) return false;
        int64_t cend = pos + VIFF_HEADER_SIZE + csize;
        if (csize < 0 || cend > end) return false;
        for (int i = 0; i < count && list; ++i) {
            // The first entry with this id and a non-null handler takes the child; a child with no
            // such entry is skipped.
            if (list[i].id != cid || !list[i].handler) continue;
            if (!list[i].handler(context, cid, cword, csize, f)) return false;
            break;
        }
        // Whatever the handler read, the next child starts where this one ends.
        if (!libfileSeekFromStart(f, static_cast<int32_t>(cend))) return false;
        pos = cend;
    }
    return true;
}

// Writes the header with size 0 as a placeholder until viffEndChunk. The record is filled only
// once the header is written.
bool viffStartChunk(file_tag* f, viffChunk* chunk, uint32_t id, uint32_t word) {
    if (!chunk) return false;
    int32_t pos = libfileGetCurrentPosition(f);
    if (pos < 0) return false;
    uint8_t h[VIFF_HEADER_SIZE];
    encodeHeader(h, id, word, 0);
    if (!libfileWrite(f, h, sizeof h)) return false;
    chunk->headerPos = pos;
    chunk->id = id;
    chunk->word = word;
    return true;
}

// The file must stand at the end of the chunk's data, so nested chunks are ended innermost first.
// With the header at 100 and the position at 140, size 28 is written at 108.
bool viffEndChunk(file_tag* f, viffChunk* chunk) {
    if (!chunk) return false;
    int32_t pos = libfileGetCurrentPosition(f);
    if (pos < 0 || pos < chunk->headerPos + VIFF_HEADER_SIZE) return false;
    uint8_t sz[4];
    put32le(sz, static_cast<uint32_t>(pos - chunk->headerPos - VIFF_HEADER_SIZE));
    // Returning to the end lets the next chunk follow directly, and lets an enclosing chunk count
    // this one in its size.
    return libfileSeekFromStart(f, chunk->headerPos + 8) && libfileWrite(f, sz, 4) &&
           libfileSeekFromStart(f, pos);
}

bool viffWriteChunk(file_tag* f, uint32_t id, uint32_t word, int32_t size, const void* data) {
    if (size < 0 || (size > 0 && !data)) return false;
    uint8_t h[VIFF_HEADER_SIZE];
    encodeHeader(h, id, word, size);
    return libfileWrite(f, h, sizeof h) && libfileWrite(f, data, static_cast<uint32_t>(size));
}

} // extern "C"
