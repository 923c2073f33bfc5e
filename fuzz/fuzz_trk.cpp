// Track geometry: the ".trk" reader, then the position queries over what it accepted, at
// points a car or a camera can reach (every section, across and beyond the lines).
#include "fuzz/fuzz.h"

#include "sim/data/data.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginKernel();
    return 0;
}

namespace {

void query(int32_t section, int32_t d, int32_t lat) {
    TrackPose pose{}, above{};
    DtoXYZ(&pose, d, lat);
    DtoXYZSection(section, &above, d, lat);
    DtoXYZAbove(&above, d, lat, 30000);
    Fixed30 up[3];
    trackPoseUpVector(up, &pose);
    BinaryAngle orientation[3] = {0x10000000u, 0, 0};
    trackPoseCompose(orientation, &pose);
    trackSurfaceAt(d, lat);
    TrackWalls walls;
    trackWallsAt(&walls, d, lat);
    int32_t dist = 0, l = 0;
    if (XYZtoD(section, pose.x, pose.y, &dist, &l)) trackDeltaSigned(d, dist);
    trackSectionIndexFor(section, d);
    trackSectionForDistance(d < 0 ? 0 : d);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::put("t.trk", data, size);
    fuzz::enter();
    if (!trackLoadTrk("t.trk")) return 0;
    const TrackGeometry& g = g_track;
    const int32_t L = g.length;
    const int32_t lo = g.lateral[0], hi = g.lateral[g.lineCount - 1];
    // Laterals: beyond the first line, on it, between the middle lines, on and beyond the last.
    const int32_t mid = g.lateral[g.lineCount / 2];
    const int32_t lats[] = {lo - 300000, lo, mid, mid + (hi - mid) / 2, hi, hi + 300000};
    // At most 24 sections, spread over the track, to keep one input quick.
    const int32_t step = g.sectionCount > 24 ? g.sectionCount / 24 : 1;
    for (int32_t i = 0; i < g.sectionCount; i += step) {
        const TrackSection* s = g.sections[i];
        const int32_t ds[] = {s->start, s->start + s->length / 2, s->start + s->length - 1};
        for (int32_t d : ds)
            for (int32_t lat : lats) query(i, d, lat);
        TrackPose pose{};
        DtoXYZ(&pose, ds[1], mid);
        TrackCoord c;
        XYZtoDSearch(i, &c, pose.x, pose.y, pose.z);
        XYZtoDFromLast(&c, pose.x, pose.y, pose.z);
        trackDeltaForward(ds[0], c.distance);
    }
    // Distances outside the track wrap.
    query(0, -1, mid);
    query(0, L, mid);
    query(0, L / 2 * 3, mid);
    trackFreeTrk();
    return 0;
}
