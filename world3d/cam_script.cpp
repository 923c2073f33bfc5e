// The track's camera scripts "%s.scr": lists of stretches of the lap, each watched from one
// TV or fixed camera of the track's camera list; and the TV cameras' framing by distance.
#include "world3d/cam_local.h"

#include "sim/data/data.h"

#include <stdlib.h>
#include <string.h>

CamScripts g_camScripts;

namespace {

// Reads exactly `size` bytes; false at a short read.
bool readBlock(file_tag* f, void* out, int64_t size) {
    return size == 0 || (size > 0 && size <= INT32_MAX && libfileReadExact(f, out, uint32_t(size)));
}

int32_t remaining(file_tag* f) {
    const int32_t at = libfileGetCurrentPosition(f), size = libfileSize(f);
    return at < 0 || size < at ? 0 : size - at;
}

// Whether t lies on the stretch from `from` to `to`, which crosses the line when to < from.
bool onStretch(int32_t t, int32_t from, int32_t to) {
    return from <= to ? t >= from && t <= to : t >= from || t <= to;
}

} // namespace

void camScriptsFree(void) {
    free(g_camScripts.counts);
    free(g_camScripts.elements);
    g_camScripts = CamScripts{};
}

bool camScriptsLoad(const char* path) {
    camScriptsFree();
    file_tag* f = nullptr;
    if (!path || !libfileOpenRead(&f, path)) {
        DebugPrintf("can't open scripts file\n");
        return false;
    }
    CamScripts& c = g_camScripts;
    bool ok = false;
    int32_t n = 0;
    int64_t total = 0;
    if (!libfileReadInt32(f, &n)) {
        DebugPrintf("can't read num scripts\n");
    } else if (n < 0 || int64_t(n) * 4 > remaining(f) ||
               !(c.counts = static_cast<uint32_t*>(calloc(size_t(n ? n : 1), 4)))) {
        DebugPrintf("can't alloc scripts\n");
    } else if (!readBlock(f, c.counts, int64_t(n) * 4)) {
        DebugPrintf("couldn't read numElements\n");
    } else {
        for (int32_t i = 0; i < n; ++i) total += c.counts[i];
        // The counts must fit the bytes that follow, so their product cannot overflow.
        if (total * int64_t(sizeof(CamScriptElement)) > remaining(f) ||
            !(c.elements = static_cast<CamScriptElement*>(
                  calloc(size_t(total ? total : 1), sizeof(CamScriptElement))))) {
            DebugPrintf("couldn't alloc script elements\n");
        } else if (!readBlock(f, c.elements, total * int64_t(sizeof(CamScriptElement)))) {
            DebugPrintf("couldn't read script elements\n");
        } else {
            ok = true;
        }
    }
    libfileClose(f);
    if (!ok) {
        camScriptsFree();
        return false;
    }
    c.count = n;
    c.total = int32_t(total);
    return true;
}

int32_t camScriptCount(void) {
    return g_camScripts.count;
}

const CamScriptElement* camScriptElements(int32_t script, int32_t* count) {
    *count = 0;
    const CamScripts& c = g_camScripts;
    if (script < 0 || script >= c.count) return nullptr;
    int64_t first = 0;
    for (int32_t i = 0; i < script; ++i) first += c.counts[i];
    *count = int32_t(c.counts[script]);
    return c.elements + first;
}

int32_t camScriptFind(int32_t script, int32_t distance) {
    int32_t n = 0;
    const CamScriptElement* e = camScriptElements(script, &n);
    if (!e || n == 0) return -1;
    for (int32_t i = 0; i < n; ++i)
        if (onStretch(distance, e[i].start, e[i].end)) return i;
    return 0;
}

bool camOnStretch(int32_t t, int32_t from, int32_t to) {
    return onStretch(t, from, to);
}

int32_t camTvFramingSize(int32_t camera, int32_t t) {
    if (camera < 0 || camera >= g_trackCams.tvCount || !g_trackCams.tv) return 0;
    const TrackTvCamera& c = g_trackCams.tv[camera];
    auto diff = [](int32_t a, int32_t b) {
        return trackLength() > 0 ? trackDeltaSigned(b, a) : a - b; // a - b, wrapped
    };
    const int32_t qt = diff(c.start, t), qp = diff(c.start, c.abeam);
    const int32_t pt = diff(c.abeam, t), pr = diff(c.abeam, c.end);
    int64_t size;
    if (qt <= 0 && pt >= 0) {
        // From the start to the abeam point; a stretch of no length takes the abeam size.
        size =
            qp ? c.sizeStart + int64_t(fixMulDiv(c.sizeAbeam - c.sizeStart, qt, qp)) : c.sizeAbeam;
    } else if (pt <= 0 && diff(c.end, t) >= 0) {
        size = pr ? c.sizeAbeam + int64_t(fixMulDiv(c.sizeEnd - c.sizeAbeam, pt, pr)) : c.sizeAbeam;
    } else {
        const int32_t toStart = qt < 0 ? -qt : qt, r = diff(c.end, t);
        size = toStart < (r < 0 ? -r : r) ? c.sizeStart : c.sizeEnd;
    }
    if (size < 0) size = -size;
    return size > INT32_MAX ? INT32_MAX : int32_t(size);
}
