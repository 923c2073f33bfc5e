// Writing movies: a frame's codes against the picture before it, and the file image with
// its sound track.
#include "platform/video/video_local.h"

#include <string.h>

#include <algorithm>

namespace {

// Produces the bytes that videoApplyFrame and videoParse read. videoEncodeFrame compares two
// pictures and writes the changes as skips, runs and literals, with code choosing the short or
// extended length. Frames are encoded in playing order, each against the one before, and
// videoBuildFile then joins them with the header, palette, size table and samples.
enum : size_t { MAX_LENGTH = 64 + 0xFFFF };

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back((uint8_t)v);
    out.push_back((uint8_t)(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// length must be 1 to MAX_LENGTH, as 0 would wrap and spill into the op bits. The low six bits are
// 0x3E for 63; 64 gives 0x3F with extension 0, and 70 gives 0x3F with extension 6.
void code(std::vector<uint8_t>& out, uint8_t op, size_t length) {
    if (length <= 63) {
        out.push_back((uint8_t)(op | (length - 1)));
    } else {
        out.push_back((uint8_t)(op | 0x3F));
        put16(out, (uint32_t)(length - 64));
    }
}

} // namespace

// A null previous stands for the all-zero picture a movie opens with. Going from 0 0 0 0 0 0 to 0
// 0 5 5 5 0 gives 0x01 (skip 2), then 0x42 0x05 (run of 3), and nothing for the last pixel.
std::vector<uint8_t> videoEncodeFrame(const uint8_t* previous, const uint8_t* next,
                                      uint32_t pixels) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> blank;
    if (!previous) {
        blank.assign(pixels, 0);
        previous = blank.data();
    }
    const uint8_t* p = previous;
    const uint8_t* n = next;
    size_t i = 0;
    while (i < pixels) {
        size_t same = i;
        while (same < pixels && p[same] == n[same]) ++same;
        if (same == pixels) break; // pixels after the last code keep their colour
        for (size_t skip = same - i; skip;) {
            const size_t length = std::min(skip, (size_t)MAX_LENGTH);
            code(out, VIDEO_OP_SKIP, length);
            skip -= length;
        }
        i = same;
        size_t run = 1;
        while (i + run < pixels && run < MAX_LENGTH && n[i + run] == n[i]) ++run;
        if (run >= 3) {
            code(out, VIDEO_OP_RUN, run);
            out.push_back(n[i]);
            i += run;
            continue;
        }
        // Literal pixels up to where a skip of two or a run of three begins.
        size_t end = i + 1;
        while (end < pixels && end - i < MAX_LENGTH) {
            // A lone unchanged pixel stays in the literal, since ending there would cost a skip
            // code and a new literal code.
            if (p[end] == n[end] && end + 1 < pixels && p[end + 1] == n[end + 1]) break;
            if (end + 2 < pixels && n[end] == n[end + 1] && n[end] == n[end + 2]) break;
            ++end;
        }
        code(out, VIDEO_OP_LITERAL, end - i);
        out.insert(out.end(), n + i, n + end);
        i = end;
    }
    return out;
}

std::vector<uint8_t> videoBuildFile(uint32_t width, uint32_t height, uint16_t rateNum,
                                    uint16_t rateDen, const uint8_t palette[768],
                                    const std::vector<std::vector<uint8_t>>& frames,
                                    const std::vector<int16_t>& sound, uint32_t soundRate) {
    std::vector<uint8_t> out = {'V', 'X', 'M', 'V'};
    put16(out, 2);
    put16(out, VIDEO_HEADER_SIZE);
    put16(out, width);
    put16(out, height);
    put32(out, (uint32_t)frames.size());
    put16(out, rateNum);
    put16(out, rateDen);
    put32(out, sound.empty() ? 0 : soundRate);
    put32(out, (uint32_t)sound.size());
    out.resize(VIDEO_HEADER_SIZE, 0);
    out.insert(out.end(), palette, palette + VIDEO_PALETTE_SIZE);
    // The reader finds each frame by adding up these sizes, so the table and the data must keep
    // the same order.
    for (const auto& f : frames) put32(out, (uint32_t)f.size());
    for (const auto& f : frames) out.insert(out.end(), f.begin(), f.end());
    for (int16_t v : sound) put16(out, (uint16_t)v);
    return out;
}
