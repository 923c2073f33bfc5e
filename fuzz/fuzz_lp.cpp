// Racing lines: the ".lp" reader and the three lookups over a whole lap, on a track of the
// length the file was made for.
#include "fuzz/fuzz.h"

#include "sim/data/data.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginKernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::put("race.lp", data, size);
    fuzz::enter();
    // The lines read as many rows as the loaded track asks for: take the track the file's
    // rows fit (the reader only reads the length).
    int64_t rows = size >= 4 ? static_cast<int64_t>(size - 4) / 12 : 0;
    if (rows > 20000) rows = 20000;
    g_track.length = rows > 2 ? static_cast<int32_t>((rows - 2) << 16) : 1;
    if (linesLoad()) {
        linesMarkPresent();
        const int32_t L = g_track.length;
        // Every row and the halfway points between rows of a short line; a sample of a long one.
        const int32_t step = L / 0x8000 > 512 ? L / 512 : 0x8000;
        for (int line = 0; line < LINE_COUNT; ++line)
            for (int32_t d = 0; d <= L - step; d += step) {
                lineSpeedAt(line, d);
                lineLatSpeedAt(line, d);
                lineLateralAt(line, d);
            }
        lineLateralAt(LINE_RACE, L);
        linesFree();
    }
    g_track.length = 0;
    return 0;
}
