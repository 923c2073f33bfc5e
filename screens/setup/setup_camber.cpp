// The garage's small tables: the 29 camber pictures (loaded at start-up, freed at shut-down),
// the sway bars' rows, and the sums that turn setup values into what the screen shows.
#include "screens/setup/setup_local.h"

#include <ctype.h>
#include <stdio.h>

namespace {

enum { CAMBER_PICTURES = 29 };

Bitmap* s_camber[CAMBER_PICTURES];

} // namespace

// Null for an index outside the table and for a picture that failed to load, so callers must
// check.
Bitmap* camberBitmap(int32_t index) {
    return index >= 0 && index < CAMBER_PICTURES ? s_camber[index] : nullptr;
}

// Leaves the current directory at LAYOUT. A picture that fails is logged and its slot stays as it
// was, while the rest still load.
void camberBitmapsLoad(void) {
    if (!libfileChDir(homedir)) {
        _Error("Couldn't change to home directory.\n");
        return;
    }
    if (!libfileChDir("LAYOUT")) {
        _Error("Couldn't change to LAYOUT directory.\n");
        return;
    }
    for (int32_t i = 0; i < CAMBER_PICTURES; ++i) {
        char name[16];
        snprintf(name, sizeof name, "cam%04d.pcx", i + 1);
        file_tag* f = nullptr;
        if (!libfileOpenRead(&f, name)) {
            _Error("Couldn't open camber bitmap.\n");
            continue;
        }
        Bitmap* b = nullptr;
        if (rasterBitmapLoadEx(&b, f, 1) && b)
            s_camber[i] = b;
        else
            _Error("Couldn't load camber bitmap.\n");
        libfileClose(f);
    }
}

void camberBitmapsFree(void) {
    for (Bitmap*& b : s_camber) {
        if (b) bitmapFree(b);
        // Cleared so that a repeated free does nothing and camberBitmap hands out no dangling
        // pointer.
        b = nullptr;
    }
}

int32_t swayRowOf(int32_t value, int32_t rows) {
    // The added 1 makes up for swayValueOf rounding down: with 8 rows, row 3 gives 42, and 43 * 7
    // / 100 is 3 again, where 42 would give 2.
    const int32_t row = (value + 1) * (rows - 1) / 100;
    return row < 0 ? 0 : row > rows - 1 ? rows - 1 : row;
}

int32_t swayValueOf(int32_t row, int32_t rows) {
    return rows > 1 ? row * 100 / (rows - 1) : 0;
}

int32_t camberPictureIndex(int32_t wheel, int32_t camber) {
    int32_t c = wheel == WHEEL_LF ? -camber : camber;
    // Nonzero camber moves one step outward, keeping picture 14 for exactly zero: 45 gives 345 /
    // 20 = 17, or 10 on the left front.
    if (c != 0) c += c > 0 ? 20 : -20;
    const int32_t k = (c + 280) / 20;
    return k < 0 ? 0 : k > CAMBER_PICTURES - 1 ? CAMBER_PICTURES - 1 : k;
}

// Solves the four wheel shares, which sum to one, from r (both rears), l (both lefts) and x (right
// front plus left rear). With all three at one half, each wheel gets 0.25, so 975.
int32_t cornerWeight(int32_t wheel, Fixed30 r, Fixed30 l, Fixed30 x) {
    const int64_t one = 0x40000000;
    int64_t share = 0;
    switch (wheel) {
    case WHEEL_RF: share = ((int64_t)x - r - l + one) / 2; break;
    case WHEEL_RR: share = ((int64_t)r - l - x + one) / 2; break;
    case WHEEL_LR: share = ((int64_t)r + l + x - one) / 2; break;
    default: share = ((int64_t)l - r - x + one) / 2; break;
    }
    share &= 0x7FFFFFFF;
    return (int32_t)((share * 3900) >> 30);
}

// Drops everything from the first dot and cuts to eight characters, but checks the cut ones too.
// Once size is nonzero, failure leaves out empty.
bool setupTypedName(const char* typed, char* out, size_t size) {
    if (size == 0) return false;
    out[0] = 0;
    if (!typed) return false;
    size_t n = 0;
    for (; typed[n] && typed[n] != '.'; ++n)
        if (!fileNameCharOk(typed[n])) return false;
    if (n == 0) return false;
    if (n > 8) n = 8;
    if (n + 1 > size) return false;
    for (size_t i = 0; i < n; ++i)
        out[i] = (char)(i == 0 ? toupper((unsigned char)typed[i]) : tolower((unsigned char)typed[i]));
    out[n] = 0;
    return true;
}
