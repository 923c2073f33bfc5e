// Drawing 3D views on screens that are shown in the menus' palette: the world's flat colours
// and the car textures are indices into the world's palette, so that palette is current while
// a view draws and the screen's own comes back for the widgets drawn after it.
#include "screens/screens_local.h"

namespace {

// The palette current outside the view. It stays current after the view, so it is kept for
// the whole run rather than freed with a widget set.
Palette* outerPalette() {
    static Palette* s_outer = nullptr;
    if (!s_outer && g_rasterProcs.paletteAlloc && !paletteAlloc(&s_outer)) s_outer = nullptr;
    return s_outer;
}

} // namespace

Palette* TrackPaletteView::EnterTrackPalette() {
    Palette* inner = m_track ? m_track : screenWorldPalette();
    Palette* outer = inner && g_rasterProcs.paletteGetCurrent ? outerPalette() : nullptr;
    if (!outer) return nullptr;
    uint32_t entries[256] = {};
    paletteGetCurrent(entries, 0, 256);
    for (int32_t i = 0; i < 256; ++i) paletteSetEntry(outer, i, entries[i]);
    paletteSetCurrent(inner, 0, 256);
    return outer;
}

void TrackPaletteView::LeaveTrackPalette(Palette* outer) {
    if (outer) paletteSetCurrent(outer, 0, 256);
}

Palette* screenWorldPalette(void) {
    // Loaded once: "sunny.pcx" of "LAYOUT", the palette the cars are painted in.
    static Palette* s_world = nullptr;
    static bool s_tried = false;
    if (s_world || s_tried || !g_rasterProcs.paletteLoad) return s_world;
    s_tried = true;
    // Read from wherever the caller stands: the folder is put back afterwards.
    char here[256] = "";
    const bool kept = libfileGetDir(here);
    file_tag* f = nullptr;
    if (!libfileChDir(homedir) || !libfileChDir("LAYOUT") || !libfileOpenRead(&f, "sunny.pcx")) {
        _Error("Unable to open the world palette for the car view\n");
    } else {
        if (!paletteLoad(&s_world, f) || !s_world) {
            s_world = nullptr;
            _Error("Unable to load the world palette for the car view\n");
        }
        libfileClose(f);
    }
    if (kept) libfileChDir(here);
    return s_world;
}
