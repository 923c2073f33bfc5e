// The flag pictures from "EFFECTS" and the widgets that show them; the race's flag display
// and the replay tell which picture through the race's flag picture event.
#include "screens/drive/drive_local.h"

#include <stdio.h>

namespace {

// Picture sets 1..7 in the order they load; set 0 is the single "no flag" picture.
struct FlagSet {
    const char* name;
    int32_t frames;
    int32_t first; // number of the first frame file
};
constexpr FlagSet kSets[8] = {
    {"HNOFLAG", 1, 0}, {"HG", 16, 0}, {"HY", 16, 0},   {"HW", 16, 0},
    {"HB", 16, 0},     {"HWB", 8, 1}, {"HCHK", 16, 0}, {"HWY", 8, 0},
};
// Load order of the sets (HNOFLAG last).
constexpr int32_t kLoadOrder[7] = {1, 4, 2, 3, 6, 7, 5};

Bitmap* s_pictures[8][16];
bool s_loaded;

struct FlagWidget {
    StampArt* widget;
    Bitmap* own; // the widget's picture at registration
    int32_t selector;
};
constexpr int32_t WIDGETS_MAX = 6;
FlagWidget s_widgets[WIDGETS_MAX];

void unloadSet(int32_t set) {
    for (Bitmap*& b : s_pictures[set]) {
        if (b) bitmapUnload(b);
        b = nullptr;
    }
}

bool loadFrame(Bitmap** out, const char* name) {
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, name)) {
        _Error("libfileOpenRead() failed in loadFlag()\n");
        return false;
    }
    const bool ok = rasterBitmapLoadEx(out, f, 1) && *out;
    libfileClose(f);
    if (!ok) {
        *out = nullptr;
        _Error("bitmapLoad() failed in loadFlag()\n");
    }
    return ok;
}

bool loadSet(int32_t set) {
    const FlagSet& s = kSets[set];
    for (int32_t i = 0; i < s.frames; ++i) {
        char name[32];
        snprintf(name, sizeof name, "%s%04d.pcx", s.name, s.first + i);
        if (!loadFrame(&s_pictures[set][i], name)) {
            unloadSet(set);
            return false;
        }
    }
    return true;
}

void showIn(FlagWidget& w, Bitmap* picture, int32_t set) {
    if (w.widget->GetPicture() != picture) w.widget->SetPictureKeep(picture);
    // Sprites change only on the main thread; elsewhere the picture waits for the next frame.
    if (isMainThread()) {
        if (set > 0)
            w.widget->Show();
        else
            w.widget->Hide();
    }
}

} // namespace

bool flagsBegin(void) {
    flagsEnd();
    if (!libfileChDir(homedir) || !libfileChDir("EFFECTS")) {
        _Error("Couldn't change to EFFECTS dir\n");
        return false;
    }
    for (int32_t k = 0; k < 7; ++k) {
        const int32_t set = kLoadOrder[k];
        if (!loadSet(set)) {
            _Error("loadFlagSet(%s) failed in flagsBegin()\n", kSets[set].name);
            flagsEnd();
            return false;
        }
    }
    if (!loadFrame(&s_pictures[0][0], "HNOFLAG.PCX")) {
        _Error("loadFlag(HNOFLAG.PCX) failed in flagsBegin()\n");
        flagsEnd();
        return false;
    }
    s_loaded = true;
    libfileChDir(homedir);
    return true;
}

void flagsEnd(void) {
    // A registered widget never keeps a picture that is about to go.
    for (FlagWidget& w : s_widgets)
        if (w.widget) w.widget->SetPictureKeep(nullptr);
    for (int32_t set = 0; set < 8; ++set) unloadSet(set);
    s_loaded = false;
}

void flagPicturesShow(int32_t set, int32_t frame) {
    if (set < 0 || set > 7) return;
    if (!s_loaded) set = frame = 0;
    const int32_t frames = kSets[set].frames;
    frame = ((frame % frames) + frames) % frames;
    Bitmap* picture = s_loaded ? s_pictures[set][frame] : nullptr;
    for (FlagWidget& w : s_widgets)
        if (w.widget && w.selector == 0) showIn(w, picture, set);
}

bool flagsSetWidget(Widget* widget) {
    StampArt* art = dynamic_cast<StampArt*>(widget);
    if (!art) return false;
    for (FlagWidget& w : s_widgets) {
        if (w.widget) continue;
        w.widget = art;
        w.own = art->GetPicture();
        w.selector = 0;
        art->SetPictureKeep(s_loaded ? s_pictures[0][0] : nullptr);
        return true;
    }
    _Error("Out of Widgets in flagsSetWidget()\n");
    return false;
}

void flagsUnsetWidget(Widget* widget) {
    for (int32_t i = WIDGETS_MAX - 1; i >= 0; --i) {
        FlagWidget& w = s_widgets[i];
        if (!widget || w.widget != widget) continue;
        w.widget->SetPictureKeep(w.own);
        w = FlagWidget{};
        return;
    }
    _Error("Widget not found in flagsUnsetWidget()\n");
}
