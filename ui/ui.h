// The UI library: window manager, events, drawing, sprites, fonts, windows and workspaces,
// layouts and widgets.
#ifndef UI_UI_H
#define UI_UI_H

#include <stdint.h>

#include "raster/api/raster.h"

// ---- used by the shell; bodies in ui/pending.cpp until the UI library lands (the same
// names and signatures as the UI library's own header) ----
class WindowManager;
struct LayoutRecord;
struct UiEvent;

class Sprite {
public:
    virtual ~Sprite();
};

class BitmapSprite : public Sprite {
public:
    BitmapSprite(int32_t x, int32_t y, int32_t hotX, int32_t hotY, Bitmap* bitmap);
};

class Widget {
public:
    explicit Widget(LayoutRecord* record);
    virtual ~Widget();
    virtual int32_t HandleEvent(UiEvent* e) = 0;
    virtual void SetValue(int32_t value) { (void)value; }
    virtual void SetText(const char* text) { (void)text; }
    virtual int32_t GetValue(int32_t* out) {
        if (out) *out = 0;
        return 0;
    }
    virtual const char* GetText() { return ""; }
};

class Workspace {
public:
    virtual ~Workspace();
    virtual Widget* FindWidget(const char* name);
};

bool WinUtilsBegin(int32_t mouseWidth, int32_t mouseHeight, int32_t pages);
void WinUtilsEnd();
WindowManager* wmQuit();
void wmSetRenderEnabled(bool on);
void wmSetCursor(Sprite* s);
void kbdReset();
bool WinProcUI(uint32_t message, uintptr_t w, intptr_t l);
void sprMgrSetDirtyPages(int32_t n);
bool fontLoad(const char* name);
void fontRemove(const char* name);
// ---- end of the shell's block ----

#endif
