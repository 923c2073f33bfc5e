// Conversions between track coordinates and world coordinates, surfaces and walls.
#include "sim/data/data_local.h"

namespace {

// Converts positions along and across the track into world poses and back, and finds the surface
// and walls at a position. The forward calls wrap the distance, pick its section and evaluate the
// elevation lines on both sides of the lateral offset. XYZtoD inverts the plan-view part of that
// for one section; the searches try it on section after section and keep the match with the
// smallest lateral offset. The lookups read g_track, so a track has to be loaded before their
// results mean anything.
struct LineEval {
    int32_t z;     // elevation
    int32_t slope; // climb per track unit, 13 fraction bits
};

// f runs from 0 at the section start to 0x40000000 (1.0) at its end. The slope is the cubic's
// derivative, with d2, d1 and c1 as coefficients, and so is climb per whole section until it is
// scaled by 0x2000 / length: a climb of 500 over a length of 1000 gives 0x1000.
LineEval lineEval(const TrackXSection& a, Fixed30 f, int32_t length) {
    LineEval e;
    e.z = fixMul30(fixMul30(fixMul30(a.c3, f) + a.c2, f) + a.c1, f) + a.c0;
    e.slope = fixMulDiv(fixMul30(fixMul30(a.d2, f) + a.d1, f) + a.c1, 0x2000, length);
    return e;
}

// Lateral offsets this far off the track are taken at this distance: the track's own values
// are bounded (TRK_MAX_COORD), and so the positions computed from them stay in range.
constexpr int32_t kFarLateral = TRK_MAX_COORD;

// The pose at distance d (already wrapped) in section index si.
void poseInSection(TrackPose* pose, int32_t si, int32_t d, int32_t lat) {
    const TrackGeometry& g = g_track;
    lat = lat < -kFarLateral ? -kFarLateral : lat > kFarLateral ? kFarLateral : lat;
    const TrackSection* s = g.sections[si];
    const TrackXSection* xs = g.sectionXs[si];
    const int32_t rel = d - s->start;
    const Fixed30 f = fixMulDiv(rel, 0x40000000, s->length);

    // k ends as the last line at or left of lat, or 0 when lat lies left of them all. This relies
    // on g.lateral rising with the index.
    int k = 0;
    while (k + 1 < g.lineCount && lat >= g.lateral[k + 1]) ++k;
    const TrackXSection& A = xs[k];
    LineEval ea = lineEval(A, f, s->length);
    const int32_t latRel = lat - g.lateral[k];
    int32_t z = ea.z, slope = ea.slope;
    BinaryAngle bank = 0;
    // Height, slope and bank are blended only between two lines. Outside the outermost ones the
    // edge line's height and slope carry on with a bank of 0, as there is no second line to tilt
    // towards.
    if (latRel >= 0 && k < g.lineCount - 1) {
        const TrackXSection& B = xs[k + 1];
        LineEval eb = lineEval(B, f, s->length);
        const int32_t w = g.lateral[k + 1] - g.lateral[k];
        bank = fixAtan2(w, eb.z - ea.z);
        const Fixed30 t = fixMulDiv(latRel, 0x40000000, w);
        slope = ea.slope + fixMul30(t, eb.slope - ea.slope);
        z = ea.z + fixMul30(t, eb.z - ea.z);
    }
    BinaryAngle pitch;
    // 0x2000 is a slope of 1.0, and 17 more bits bring it to 30 fraction bits: 0x1000 becomes
    // 0x20000000, a sine of 0.5. Steeper slopes go in as their reciprocal, which keeps the
    // argument of fixAsin within 1.0.
    if (slope <= 0x2000 && slope >= -0x2000) {
        pitch = static_cast<BinaryAngle>(fixAsin(slope << 17));
    } else {
        pitch =
            0x40000000u - static_cast<BinaryAngle>(fixAsin(fixMulDiv(0x2000, 0x40000000, slope)));
    }
    pose->z = z;
    pose->pitch = pitch;
    pose->bank = bank;
    if (s->type == TRK_STRAIGHT) {
        pose->heading = s->heading;
        pose->x = fixMul30(rel, s->v16) + fixMul30(latRel, s->v24) + A.v24;
        pose->y = fixMul30(rel, s->v20) + fixMul30(latRel, s->v28) + A.v28;
    } else if (s->type == TRK_ARC) {
        // On an arc v24 changes meaning: in the section it is half the sweep, signed by the
        // turning direction, and in the line it is the signed radius. The doubling is done
        // unsigned, where passing a full turn wraps as an angle should.
        const BinaryAngle h = s->heading + 2u * static_cast<BinaryAngle>(fixMul30(s->v24, f));
        const int32_t r = A.v24 - latRel;
        pose->heading = h;
        // Seen from the centre (v16, v20) the point sits a quarter turn behind the heading:
        // heading 0 and radius r put it at (0, -r). XYZtoD undoes this with its 0x40000000.
        pose->x = fixMul30(r, fixSin(h)) + s->v16;
        pose->y = fixMul30(r, -fixCos(h)) + s->v20;
    } else {
        _Error("Bad section type in DtoXYZ\n");
    }
}

} // namespace

void DtoXYZ(TrackPose* pose, int32_t d, int32_t lat) {
    if (g_track.sectionCount <= 0) return;
    d = trackWrapDistance(d);
    poseInSection(pose, trackSectionIndexCached(d), d, lat);
}

int32_t DtoXYZSection(int32_t hint, TrackPose* pose, int32_t d, int32_t lat) {
    if (g_track.sectionCount <= 0) return 0;
    d = trackWrapDistance(d);
    int32_t si = trackSectionIndexFor(hint, d);
    poseInSection(pose, si, d, lat);
    return si;
}

namespace {

// Sums of two products of unit terms reach 2^31 only for poses no track has (bank and pitch
// both near a quarter turn); they wrap there as the machine's adds do rather than overflow.
int32_t wrapSum(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

} // namespace

// A level pose gives (0, 0, 1.0); pitch alone at heading 0 gives (-sin, 0, cos), leaning back from
// the climb.
void trackPoseUpVector(Fixed30 v[3], const TrackPose* p) {
    const Fixed30 sb = fixSin(p->bank), cb = fixCos(p->bank);
    const Fixed30 sp = fixSin(p->pitch), cp = fixCos(p->pitch);
    const Fixed30 sh = fixSin(p->heading), ch = fixCos(p->heading);
    v[0] = wrapSum(static_cast<int64_t>(fixMul30(sb, sh)) - fixMul30(sp, ch));
    v[1] = wrapSum(-static_cast<int64_t>(fixMul30(sp, sh)) - fixMul30(sb, ch));
    v[2] = fixMul30(cp, cb);
}

void DtoXYZAbove(TrackPose* pose, int32_t d, int32_t lat, int32_t height) {
    DtoXYZ(pose, d, lat);
    Fixed30 up[3];
    trackPoseUpVector(up, pose);
    pose->x += fixMul30(height, up[0]);
    pose->y += fixMul30(height, up[1]);
    pose->z += fixMul30(height, up[2]);
}

// o[0] comes in as a heading relative to the track, and its old value must be read before the
// track heading is added. It shares the track's tilt between the other two angles: at 0, o[1]
// gains the pitch and o[2] the bank; at a quarter turn, o[1] gains the bank and o[2] loses the
// pitch.
void trackPoseCompose(BinaryAngle o[3], const TrackPose* pose) {
    const BinaryAngle h = o[0];
    const Fixed30 sh = fixSin(h), ch = fixCos(h);
    const int32_t bank = static_cast<int32_t>(pose->bank);
    const int32_t pitch = static_cast<int32_t>(pose->pitch);
    o[0] += pose->heading;
    o[1] += static_cast<BinaryAngle>(
        wrapSum(static_cast<int64_t>(fixMul30(bank, sh)) + fixMul30(pitch, ch)));
    o[2] += static_cast<BinaryAngle>(
        wrapSum(static_cast<int64_t>(fixMul30(bank, ch)) - fixMul30(pitch, sh)));
}

int32_t trackBandBoundary(const TrackSurfaceBand* b, Fixed30 f) {
    if (b->startLateral == b->endLateral) return b->startLateral;
    return b->startLateral + fixMul30(b->endLateral - b->startLateral, f);
}

int32_t trackSurfaceAt(int32_t d, int32_t lat) {
    if (g_track.sectionCount <= 0) return TRK_DEFAULT_SURFACE;
    d = trackWrapDistance(d);
    const int32_t si = trackSectionIndexCached(d);
    const TrackSection* s = g_track.sections[si];
    const TrackSurfaceBand* bands = g_track.sectionBands[si];
    if (!bands || s->bandCount <= 0) return TRK_DEFAULT_SURFACE;
    const Fixed30 f = trackSectionFraction(s, d);
    // Starts at 1 because band 0 has no left limit; the last band likewise has no right limit. A
    // lat exactly on a boundary belongs to the band on its right.
    int32_t i = 1;
    for (; i < s->bandCount; ++i) {
        if (lat < trackBandBoundary(&bands[i], f)) break;
    }
    return bands[i - 1].surface >> 1;
}

// False means that no track is loaded. The no-wall values go in first, so a side still holding
// them after true is open.
bool trackWallsAt(TrackWalls* out, int32_t d, int32_t lat) {
    out->section = 0;
    out->leftLateral = TRK_NO_WALL_LEFT;
    out->rightLateral = TRK_NO_WALL_RIGHT;
    out->leftAngle = out->rightAngle = 0;
    out->leftBand = out->rightBand = -1;
    if (g_track.sectionCount <= 0) return false;
    d = trackWrapDistance(d);
    const int32_t si = trackSectionIndexCached(d);
    out->section = si;
    const TrackSection* s = g_track.sections[si];
    const TrackSurfaceBand* b = g_track.sectionBands[si];
    const int32_t n = b ? s->bandCount : 0;
    if (n <= 0) return true;
    const Fixed30 f = trackSectionFraction(s, d);
    auto barrier = [&](int32_t i) { return (b[i].surface & TRK_BAND_BARRIER) != 0; };
    auto edge = [&](int32_t i) { return trackBandBoundary(&b[i], f); };

    // The band under the position, then the run of drivable bands that holds it (or the
    // run nearest to it when the position lies inside a barrier).
    int32_t at = 0;
    while (at + 1 < n && lat >= edge(at + 1)) ++at;
    int32_t lo = at, hi = at;
    if (barrier(at)) {
        int32_t below = at - 1, above = at + 1;
        while (below >= 0 && barrier(below)) --below;
        while (above < n && barrier(above)) ++above;
        if (below < 0 && above >= n) return true; // nothing drivable here
        // The nearer run wins and a tie goes to the one above. In a barrier from 1000 to 3000, a
        // lat of 1800 is 800 from the run below and 1200 from the one above, so below is taken.
        // The index tests come first to keep edge within the table.
        bool useAbove = below < 0 || (above < n && static_cast<int64_t>(edge(above)) - lat <=
                                                       static_cast<int64_t>(lat) - edge(below + 1));
        lo = hi = useAbove ? above : below;
    }
    while (lo > 0 && !barrier(lo - 1)) --lo;
    while (hi + 1 < n && !barrier(hi + 1)) ++hi;
    // The widening stopped either at band 0 or beside a barrier, so here lo - 1 is the wall's
    // band. The angle is the boundary's sideways drift over the section, 0 when it runs parallel.
    if (lo > 0) {
        out->leftLateral = edge(lo);
        out->leftAngle = fixAtan2(s->length, b[lo].endLateral - b[lo].startLateral);
        out->leftBand = lo - 1;
    }
    if (hi + 1 < n) {
        out->rightLateral = edge(hi + 1);
        out->rightAngle = fixAtan2(s->length, b[hi + 1].endLateral - b[hi + 1].startLateral);
        out->rightBand = hi + 1;
    }
    return true;
}

namespace {

bool fits32(int64_t v) {
    return v >= INT32_MIN && v <= INT32_MAX;
}

} // namespace

// The sums are formed in 64 bits: the point may come from anywhere (a camera, a remote
// car), and one too far from the section to be held in 32 bits lies on no section.
bool XYZtoD(int32_t si, int32_t x, int32_t y, int32_t* distance, int32_t* lateral) {
    const TrackGeometry& g = g_track;
    if (si < 0 || si >= g.sectionCount) return false;
    const TrackSection* s = g.sections[si];
    const TrackXSection& a0 = g.sectionXs[si][0];
    int64_t h, lat;
    if (s->type == TRK_STRAIGHT) {
        const int64_t dx64 = static_cast<int64_t>(x) - a0.v24,
                      dy64 = static_cast<int64_t>(y) - a0.v28;
        if (!fits32(dx64) || !fits32(dy64)) return false;
        const int32_t dx = static_cast<int32_t>(dx64), dy = static_cast<int32_t>(dy64);
        const int64_t proj = static_cast<int64_t>(fixMul30(dx, s->v16)) + fixMul30(dy, s->v20);
        // Turns the projection on the section's direction into track units: a projScale of
        // 0x40000000 leaves it unchanged, and half that doubles it.
        h = proj * 0x40000000 / s->projScale;
        lat = static_cast<int64_t>(fixMul30(dx, s->v24)) + fixMul30(dy, s->v28) + g.lateral[0];
    } else if (s->type == TRK_ARC) {
        const int64_t a64 = static_cast<int64_t>(x) - s->v16,
                      b64 = static_cast<int64_t>(y) - s->v20;
        if (!fits32(a64) || !fits32(b64)) return false;
        const int32_t a = static_cast<int32_t>(a64), b = static_cast<int32_t>(b64);
        const BinaryAngle ang = fixAtan2(a, b);
        const int32_t half = s->v24;
        const int64_t r = static_cast<int64_t>(a0.v24) + g.lateral[0];
        uint32_t u;
        if (half >= 0) {
            // Adding the quarter turn recovers the heading, and halving the difference makes u
            // comparable with the stored half sweep: 0 at the section start, half at its end. A
            // point before the start wraps to a huge unsigned value and fails the same test as one
            // past the end, which has a small tolerance.
            u = (ang - s->heading + 0x40000000u) >> 1;
            if (u >= static_cast<uint32_t>(half) + 0x123456u) return false;
            h = static_cast<int64_t>(s->length) * u / half;
            lat = r - fixHypot(a, b);
        } else {
            u = (s->heading - ang + 0x40000000u) >> 1;
            if (u >= 0x123456u - static_cast<uint32_t>(half)) return false;
            h = static_cast<int64_t>(s->length) * u / -static_cast<int64_t>(half);
            lat = r + fixHypot(a, b);
        }
    } else {
        _Error("Bad section type in XYZtoD\n");
        return false;
    }
    // Up to 499 units past the end still count, so a point falling between two sections through
    // rounding is not lost. The distance may then pass the track's length and is wrapped: 100
    // units beyond a section ending at g.length gives 100.
    if (h < 0 || h >= static_cast<int64_t>(s->length) + 500 || !fits32(lat)) return false;
    int32_t dist = s->start + static_cast<int32_t>(h);
    if (dist >= g.length) dist -= g.length;
    *distance = dist;
    *lateral = static_cast<int32_t>(lat);
    return true;
}

namespace {

struct SearchBest {
    int32_t index = -1;
    int32_t distance = 0, lateral = 0;
    int32_t absLat = 0x2D413CCC;
};

// Tries section i; true when it is good enough to stop the search.
bool searchTry(SearchBest& best, int32_t i, int32_t x, int32_t y) {
    int32_t d, lat;
    if (!XYZtoD(i, x, y, &d, &lat)) return false;
    int32_t a = lat < 0 ? -lat : lat;
    if (a < best.absLat) {
        best.index = i;
        best.distance = d;
        best.lateral = lat;
        best.absLat = a;
    }
    // XYZtoD accepts points far to the side, so a match alone proves little. Below 600000 the
    // search stops at once; otherwise it goes on, and the smallest offset seen wins, with ties
    // kept by the section tried first.
    return a < 600000;
}

int32_t searchFinish(SearchBest& best, TrackCoord* coord, int32_t fallback) {
    if (best.index < 0) {
        _Error("Couldn't find dlong, dlat\n");
        coord->distance = 0;
        coord->lateral = 0;
        return fallback;
    }
    coord->distance = best.distance;
    coord->lateral = best.lateral;
    return best.index;
}

} // namespace

int32_t XYZtoDSearch(int32_t hint, TrackCoord* coord, int32_t x, int32_t y, int32_t z) {
    coord->height = z;
    const int32_t ns = g_track.sectionCount;
    if (ns <= 0) {
        coord->distance = coord->lateral = 0;
        return 0;
    }
    if (hint < 0 || hint >= ns) {
        _Error("Given section number is out of range.\n");
        hint = ns / 2;
    }
    SearchBest best;
    if (searchTry(best, hint, x, y)) return searchFinish(best, coord, hint);
    // Sections after the hint come before those ahead of it, so a point that has moved forward is
    // found soon: with 10 sections and hint 7 the order is 7, 8, 9, 0 to 6.
    for (int32_t i = hint + 1; i < ns; ++i)
        if (searchTry(best, i, x, y)) return searchFinish(best, coord, hint);
    for (int32_t i = 0; i < hint; ++i)
        if (searchTry(best, i, x, y)) return searchFinish(best, coord, hint);
    return searchFinish(best, coord, hint);
}

int32_t XYZtoDFromLast(TrackCoord* coord, int32_t x, int32_t y, int32_t z) {
    coord->height = z;
    const int32_t ns = g_track.sectionCount;
    if (ns <= 0) {
        coord->distance = coord->lateral = 0;
        return 0;
    }
    TrackSearchHints& hints = trackSearchHints();
    int32_t start = hints.fromLastSection;
    if (start < 0 || start >= ns) start = 0;
    SearchBest best;
    int32_t result;
    if (searchTry(best, start, x, y)) {
        result = searchFinish(best, coord, start);
    } else {
        bool done = false;
        // Meeting start a second time is harmless, as an equal offset does not replace the best.
        // If nothing matches, start itself comes back and stays the hint for this thread's next
        // call.
        for (int32_t i = 0; i < ns && !done; ++i) done = searchTry(best, i, x, y);
        result = searchFinish(best, coord, start);
    }
    hints.fromLastSection = result;
    return result;
}
