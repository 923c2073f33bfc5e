// What the shops share around the car file: choosing a car, saving it, and the question
// asked before leaving a car with unsaved paint.
#include "screens/paint/paint_local.h"
#include "screens/screens_local.h"

#include <stdio.h>
#include <string.h>

char g_paintCarName[VX_MAX_PATH] = "";

namespace {

bool toCars() {
    return libfileChDir(homedir) && libfileChDir("cars");
}

} // namespace

bool paintCarSelect(const char* name, int32_t carType) {
    if (!name || !*name) return false;
    // A name without an extension is the car file's base name.
    const int32_t n = snprintf(g_paintCarName, sizeof g_paintCarName, "%s%s", name,
                               strchr(name, '.') ? "" : ".car");
    if (n <= 0 || size_t(n) >= sizeof g_paintCarName || !vxIsPlainName(g_paintCarName)) {
        g_paintCarName[0] = 0;
        _Error("Couldn't load car\n");
        return false;
    }
    g_paintCarType = carType == 3 ? 3 : 2;
    if (!toCars() ||
        !paintCarLoad(g_paintCarName, g_paintCarType == 3 ? "ta_norm.3do" : "sa_norm.3do")) {
        _Error("Couldn't load car\n");
        _Error("PkitLoad failed\n");
        return false;
    }
    g_paint.modified = false;
    return true;
}

bool paintCarSave(void) {
    if (toCars() && paintCarWrite(g_paintCarName)) {
        g_paint.modified = false;
        return true;
    }
    // The paint stays in the shop, still marked unsaved, and the old file is whole.
    g_paintErrorBox(screenSaveFailureText(msgText(699)).c_str());
    return false;
}

bool paintShopMayLeave(void) {
    if (!g_paint.modified) return true;
    switch (g_paintAsk("Save changes?")) {
    case DLG_CANCEL: return false;
    case DLG_NO: return true;
    case DLG_OK:
        // A failed save has told the player and keeps the shop open, so no paint is lost.
        return paintCarSave();
    default: _Error("Bad msg box return value\n"); return false;
    }
}
