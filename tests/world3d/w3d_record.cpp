// The recording raster API (see w3d_record.h).
#include "tests/world3d/w3d_record.h"

namespace w3dtest {

namespace {

// Puts entries into the global raster table that append polygons and lines to one shared Recorder,
// so that a test can read what was drawn. recordBind fills the table, clears the record and makes
// the target; View::Begin then sets a view frame and a clipper over that target. View::End and
// recordUnbind take these down again.
Recorder s_recorder;
Bitmap* s_target = nullptr;

void recPolyBegin(Bitmap* target, uint32_t flags) {
    ++s_recorder.begins;
    s_recorder.polys.push_back(Poly{flags, 0, {}, target ? bitmapWidth(target) : 0});
}
void recPolySetColor(uint32_t colour) {
    // The colour goes to the polygon begun last; with none begun it is dropped.
    if (!s_recorder.polys.empty()) s_recorder.polys.back().colour = colour;
}
void recPolyVertex(const PolyVertex* v) {
    if (!s_recorder.polys.empty()) s_recorder.polys.back().vertices.push_back(*v);
}
void recPolyEnd() {
    ++s_recorder.ends;
}
void recAaLine(Bitmap*, uint32_t colour, Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1) {
    s_recorder.lines.push_back(Line{colour, x0, y0, x1, y1});
}
bool recAccelerated() {
    return s_recorder.accelerated;
}
bool s_fxaa = true;
void recSetFxAAEnabled(bool on) {
    s_fxaa = on;
}
bool recGetFxAAEnabled() {
    return s_fxaa;
}

} // namespace

Recorder& recorder() {
    return s_recorder;
}

Bitmap* recordBind(int32_t width, int32_t height) {
    g_rasterProcs = RasterProcs{};
    // The image half's entries go in first, so that the recording entries assigned below are the
    // ones left in the table.
    rasterImageFillProcs(&g_rasterProcs);
    g_rasterProcs.polyBegin = recPolyBegin;
    g_rasterProcs.polySetColor = recPolySetColor;
    g_rasterProcs.polyVertex = recPolyVertex;
    g_rasterProcs.polyEnd = recPolyEnd;
    g_rasterProcs.aaLine = recAaLine;
    g_rasterProcs.screenIsAccelerated = recAccelerated;
    g_rasterProcs.fillRect = memoryFillRect;
    g_rasterProcs.readPixel = memoryReadPixel;
    g_rasterProcs.setFxAAEnabled = recSetFxAAEnabled;
    g_rasterProcs.getFxAAEnabled = recGetFxAAEnabled;
    s_recorder = Recorder{};
    // Only one target lives at a time: the bitmap from an earlier recordBind is freed here and
    // must not be used after it.
    if (s_target) bitmapFree(s_target);
    s_target = nullptr;
    bitmapAlloc(&s_target, PIXEL_PAL8, width, height, false);
    return s_target;
}

void recordUnbind() {
    if (s_target) bitmapFree(s_target);
    s_target = nullptr;
    g_rasterProcs = RasterProcs{};
}

void View::Begin(Bitmap* target) {
    viewInit();
    viewAlloc(&base);
    fixMatIdentity(&base->matrix);
    for (FixVec& v : base->vectors) v = FixVec{0, 0, 0};
    for (int32_t& w : base->words) w = 0;
    viewSetCurrent(base);
    Clipper::Init(&clipper);
    Clipper::SetBitmap(&clipper, target);
    // The global points into this View, which therefore has to stay in place and alive until End.
    activeClipper = &clipper;
}

void View::End() {
    activeClipper = nullptr;
    viewSetCurrent(nullptr);
    viewFree(base);
    base = nullptr;
}

} // namespace w3dtest
