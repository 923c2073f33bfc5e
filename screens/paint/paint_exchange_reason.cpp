// Why IMPORT refused an exchange picture, in the player's terms: what the file is (its kind,
// colours, size and palette, read from its own bytes) against what the import takes (the
// 256-colour picture EXPORT writes, of its size and with its palette in its order).
#include "screens/paint/paint_local.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <array>

namespace {

uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

std::string format(const char* fmt, int32_t a, int32_t b = 0) {
    char text[160];
    snprintf(text, sizeof text, fmt, a, b);
    return text;
}

// The colour depth in words, as an image editor's save box offers it.
std::string depthText(int32_t bits) {
    switch (bits) {
    case 1: return "It is a 2-colour picture.";
    case 4: return "It is a 16-colour picture.";
    case 24: return "It is a 24-bit (true colour) picture.";
    case 32: return "It is a 32-bit (true colour with transparency) picture.";
    default: return format("It is a picture of %d bits a pixel.", bits);
    }
}

} // namespace

PaintPictureFacts paintPictureFacts(const uint8_t* data, size_t size) {
    PaintPictureFacts f;
    if (!data || size < 128 || data[0] != 10) return f;
    f.pcx = true;
    f.bits = data[3] * data[65];
    f.width = int32_t(int16_t(get16(data + 8))) - int32_t(int16_t(get16(data + 4))) + 1;
    f.height = int32_t(int16_t(get16(data + 10))) - int32_t(int16_t(get16(data + 6))) + 1;
    // The 256-colour palette ends the file after its marker byte.
    if (data[1] == 5 && size >= 128 + 769 && data[size - 769] == 12) {
        f.palette = true;
        memcpy(f.rgb, data + size - 768, sizeof f.rgb);
    }
    return f;
}

std::string paintImportRefusal(const PaintPictureFacts& f, bool loaded, const PaintImportWants& w) {
    std::string why;
    if (!f.pcx) {
        why = "It is not a PCX picture.";
    } else if (!loaded) {
        why = f.bits != 8 ? depthText(f.bits) : "Its picture data is damaged or cut short.";
    } else if (f.width != w.width || f.height != w.height) {
        why = format("It is %d x %d pixels.", f.width, f.height);
    } else if (w.rgb && f.palette && memcmp(f.rgb, w.rgb, sizeof f.rgb) != 0) {
        // The same colours in another order, or other colours.
        std::array<uint32_t, 256> mine{}, theirs{};
        for (int32_t i = 0; i < 256; ++i) {
            mine[i] = uint32_t(f.rgb[3 * i]) << 16 | f.rgb[3 * i + 1] << 8 | f.rgb[3 * i + 2];
            theirs[i] = uint32_t(w.rgb[3 * i]) << 16 | w.rgb[3 * i + 1] << 8 | w.rgb[3 * i + 2];
        }
        std::sort(mine.begin(), mine.end());
        std::sort(theirs.begin(), theirs.end());
        why = mine == theirs ? "Its palette holds the exported colours in another order (an "
                               "editor sorted or optimised it)."
                             : "Its palette is not the exported one (an editor reduced, "
                               "sorted or optimised it).";
    } else {
        why = format("The three rows of colour data at the foot of the picture (rows %d to %d) "
                     "were painted over or changed.",
                     w.dataRow, w.dataRow + 2);
    }
    return why + format(" IMPORT takes the picture as EXPORT writes it: a 256-colour (8-bit) "
                        "PCX of %d x %d pixels, its palette kept in the exported order.",
                        w.width, w.height);
}
