// The paint shop's stamp lists: the font list and the decal list read from the same bytes.
#include "fuzz/fuzz.h"

#include <memory>

#include "screens/paint/paint_local.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginKernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    auto sets = std::make_unique<PkFontSet[]>(PK_FONT_SETS);
    int32_t count = 0;
    pkFontsParse(text, size, sets.get(), &count);
    if (count < 0 || count > PK_FONT_SETS) __builtin_trap();
    auto decals = std::make_unique<PkDecalSet>();
    if (pkDecalsParse(text, size, decals.get()))
        for (int32_t i = 0; i < decals->count; ++i)
            if (decals->rects[i][2] <= decals->rects[i][0]) __builtin_trap();
    return 0;
}
