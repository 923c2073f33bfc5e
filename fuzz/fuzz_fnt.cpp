// Fonts: the ".fnt" reader with the sample glyph pictures (and a ".pb2" texture), then the
// font measured, cut and drawn through each of its colormaps.
#include "fuzz/fuzz_ui.h"

#include <cstring>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginScreen();
    // A texture picture for "name+TEX" fonts.
    std::error_code ec;
    std::filesystem::copy_file(std::string(fuzz::home()) + "/FONT/HELV12S.pcx",
                               std::string(fuzz::home()) + "/FONT/TEX.pb2", ec);
    return 0;
}

namespace {

void exercise(const char* name) {
    Font* f = fontLoad(name) ? fontFind(name) : nullptr;
    if (f) {
        std::string all;
        for (int c = FONT_FIRST_CHAR; c <= FONT_LAST_CHAR; ++c) all += char(c);
        all += "\nline\ttwo";
        fontTextWidthOf(f, all.c_str());
        fontMaskedWidth(f, all.c_str(), '*');
        fontHeightOf(f);
        char cut[64] = "The quick brown fox jumps over the lazy dog";
        fontSetCurrent(f);
        fontClipToWidth(cut, 40);
        DrawTarget t{Rect(0, 0, 640, 480), testRasterBack()};
        uiDrawPushTarget(&t);
        for (const FontColormap& c : f->colormaps) {
            if (!c.name[0]) continue;
            fontSetColorOf(f, c.name);
            fontDrawText(f, -3, 470, all.c_str());
            fontDrawTextMasked(f, 600, -2, "secret", '*');
        }
        uiDrawPopTarget();
    }
    // Also forgets a failed load, so that the next input is read.
    fontRemove(name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::put("FONT/FUZZ.fnt", data, size);
    exercise("FUZZ");
    exercise("FUZZ+TEX");
    return 0;
}
