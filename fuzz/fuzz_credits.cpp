// The credits text "credits.txt": read whole into the credits screen's text editor, which
// wraps it into lines, scrolls it and draws it. The screen is loaded once; each input is
// filled into its editor and drawn.
#include "fuzz/fuzz_ui.h"

#include <string>

namespace {

ScreenDescriptor s_screen{"readme.win", nullptr, nullptr, "readme.lyt", nullptr, nullptr, nullptr};
Dialog* s_dialog = nullptr;
EditorSprite* s_editor = nullptr;
std::string s_text;

void closeScreen() {
    if (s_dialog) wmCloseWindow(s_dialog);
    s_dialog = nullptr;
    winFreeDescription(&s_screen);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginScreen();
    Widget* w = nullptr;
    if (!WinLoadLayout(&s_screen) || !(s_dialog = dialogCreate(&s_screen)) ||
        !s_dialog->GetTextEditor(&w, "readme") || !w)
        std::abort();
    s_editor = static_cast<TextEditor*>(w)->Editor();
    // Closed before the screen is taken down.
    std::atexit(closeScreen);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The screen reads the file up to its first zero byte, as a text.
    s_text = fuzz::text(data, size).c_str();
    if (s_editor->copyDataIn(s_text.c_str(), static_cast<int32_t>(s_text.size()))) {
        s_editor->ScrollDown(3);
        s_editor->ScrollPixels(7);
        s_editor->ScrollUp(1);
    }
    fuzz::drawFrames(2);
    return 0;
}
