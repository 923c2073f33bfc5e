// Operations of the UI library that are not built yet: each does the least that keeps its
// caller on its documented failure or empty path. The UI library's own files replace them.
#include "ui/ui.h"

Sprite::~Sprite() {}
BitmapSprite::BitmapSprite(int32_t, int32_t, int32_t, int32_t, Bitmap*) {}
Widget::Widget(LayoutRecord*) {}
Widget::~Widget() {}
Workspace::~Workspace() {}
Widget* Workspace::FindWidget(const char*) {
    return nullptr;
}

bool WinUtilsBegin(int32_t, int32_t, int32_t) {
    return false;
}
void WinUtilsEnd() {}
WindowManager* wmQuit() {
    return nullptr;
}
void wmSetRenderEnabled(bool) {}
void wmSetCursor(Sprite*) {}
void kbdReset() {}
bool WinProcUI(uint32_t, uintptr_t, intptr_t) {
    return false;
}
void sprMgrSetDirtyPages(int32_t) {}
bool fontLoad(const char*) {
    return false;
}
void fontRemove(const char*) {}
