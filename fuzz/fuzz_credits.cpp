// The credits text "credits.txt": read whole into the credits screen's text editor, which
// wraps it into lines, scrolls it and draws it.
#include "fuzz/fuzz_ui.h"

#include <string>

namespace {

std::string s_text;

void fill(Dialog* d) {
    Widget* w = nullptr;
    if (!d->GetTextEditor(&w, "readme") || !w) return;
    EditorSprite* e = static_cast<TextEditor*>(w)->Editor();
    if (!e->copyDataIn(s_text.c_str(), static_cast<int32_t>(s_text.size()))) return;
    e->ScrollDown(3);
    e->ScrollPixels(7);
    e->ScrollUp(1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginScreen();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The screen reads the file up to its first zero byte, as a text.
    s_text = fuzz::text(data, size).c_str();
    fuzz::showDialog("readme.win", "readme.lyt", fill);
    return 0;
}
