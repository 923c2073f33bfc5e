// The race's cars in view handed to the draw queue: each car's ground plane from its four
// corners on the track, and its wheels' heights against the plane of the simulated pitch and
// roll. The poses are copied, as the queue's items lead back to them until the frame is drawn.
#include "world3d/world3d.h"

#include "core/core_math.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

namespace {

CarPoseEntry s_poses[RACE_CAR_SLOTS];
DrawItem s_items[RACE_CAR_SLOTS];

int32_t wrapLap(int64_t d) {
    const int32_t length = trackLength();
    if (length <= 0) return static_cast<int32_t>(d);
    d %= length;
    return static_cast<int32_t>(d < 0 ? d + length : d);
}

int32_t chassisOf(int32_t slot) {
    return slot == paceCarSlot() ? 0 : rosterChassis(slot);
}

// atan(rise / run) as a signed angle.
BinaryAngle slope(int64_t rise, int64_t run) {
    while (rise > INT32_MAX / 2 || rise < INT32_MIN / 2 || run > INT32_MAX / 2 ||
           run < INT32_MIN / 2) {
        rise /= 2;
        run /= 2;
    }
    return fixAtan2(static_cast<int32_t>(run), static_cast<int32_t>(rise));
}

} // namespace

void carDrawListQueue(void) {
    const int32_t count = carDrawListCount();
    for (int32_t i = 0; i < count && i < RACE_CAR_SLOTS; ++i) {
        CarPoseEntry& p = s_poses[i];
        p = *carDrawListEntry(i);
        if (p.lateral <= -2993999) continue;            // put far off the track: not drawn
        static constexpr int kCorner[4] = {0, 2, 4, 3}; // front +, front -, rear +, rear -
        const int32_t chassis = chassisOf(p.slot);
        TrackPose corner[4];
        int64_t cx = 0, cy = 0, cz = 0;
        for (int k = 0; k < 4; ++k) {
            int32_t d, l;
            carCornerXY(kCorner[k], chassis, p.distance, p.lateral, p.heading, &d, &l);
            DtoXYZAbove(&corner[k], wrapLap(d), l, p.height);
            cx += corner[k].x;
            cy += corner[k].y;
            cz += corner[k].z;
        }
        cx /= 4;
        cy /= 4;
        cz /= 4;
        TrackPose centre{};
        DtoXYZ(&centre, p.distance, p.lateral);
        const BinaryAngle heading = centre.heading + p.heading;
        const int64_t hc = fixCos(heading), hs = fixSin(heading);
        auto along = [&](int64_t x, int64_t y) { return (x * hc + y * hs) >> 30; };
        auto across = [&](int64_t x, int64_t y) { return (y * hc - x * hs) >> 30; };
        const int64_t fx = corner[0].x + corner[1].x - corner[2].x - corner[3].x;
        const int64_t fy = corner[0].y + corner[1].y - corner[2].y - corner[3].y;
        const int64_t fz =
            static_cast<int64_t>(corner[0].z) + corner[1].z - corner[2].z - corner[3].z;
        const int64_t sx = corner[0].x + corner[2].x - corner[1].x - corner[3].x;
        const int64_t sy = corner[0].y + corner[2].y - corner[1].y - corner[3].y;
        const int64_t sz =
            static_cast<int64_t>(corner[0].z) + corner[2].z - corner[1].z - corner[3].z;
        const BinaryAngle pitch = slope(fz, along(fx, fy)) + p.pitch;
        const BinaryAngle roll = slope(sz, across(sx, sy)) + p.roll;
        // Each wheel's height against the plane through the centre tilted by the simulated
        // pitch and roll.
        int32_t frontLength, frontWidth, rearLength, rearWidth;
        carChassisHalfSizes(chassis, &frontLength, &frontWidth, &rearLength, &rearWidth);
        const int32_t lengths[4] = {frontLength, frontLength, -rearLength, -rearLength};
        const int32_t widths[4] = {frontWidth, -frontWidth, rearWidth, -rearWidth};
        for (int k = 0; k < 4; ++k) {
            const int64_t plane = cz +
                                  ((static_cast<int64_t>(lengths[k]) * fixSin(p.pitch)) >> 30) +
                                  ((static_cast<int64_t>(widths[k]) * fixSin(p.roll)) >> 30);
            p.wheelHeights[k] = static_cast<int32_t>(corner[k].z - plane);
        }
        s_items[i] = DrawItem{0, 0, 0, &p};
        drawQueueAdd(&s_items[i], p.distance, p.lateral, p.height, static_cast<int32_t>(cx),
                     static_cast<int32_t>(cy), static_cast<int32_t>(cz),
                     static_cast<int32_t>(heading), static_cast<int32_t>(pitch),
                     static_cast<int32_t>(roll), 0);
    }
    carDrawListClear();
}
