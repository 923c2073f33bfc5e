// Where the weight sits: the axle and side terms of the yaw balance and each wheel's lever
// arm from the centre of gravity, from the left and rear shares.
#include "sim/race/race_local.h"

namespace {

// Wheelbase and track of the weight layout, and the terms the body forces use.
constexpr int32_t kWheelbase = 11000;
constexpr int32_t kTrack = 6050;
constexpr int32_t kAxleTerm = 1404;
constexpr int32_t kSideTerm = 772;

int32_t mul30(int32_t a, Fixed30 share) {
    return static_cast<int32_t>((static_cast<int64_t>(a) * share) >> 30);
}

} // namespace

void setupWeightDistribution(Fixed30 left, Fixed30 rear) {
    PhysSetup& s = g_physSetup;
    s.frontAxleTerm = mul30(kAxleTerm, rear);
    s.rearAxleTerm = kAxleTerm - s.frontAxleTerm;
    s.sideBTerm = mul30(kSideTerm, left);
    s.sideATerm = kSideTerm - s.sideBTerm;
    // The centre of gravity lies rear x wheelbase behind the front axle and left x track from
    // the side of wheels 1 and 3.
    int32_t toFront = mul30(kWheelbase, rear);
    int32_t toRear = toFront - kWheelbase;
    int32_t toSideB = -mul30(kTrack, left);
    int32_t toSideA = kTrack + toSideB;
    const int32_t along[4] = {toRear, toRear, toFront, toFront};
    const int32_t across[4] = {toSideA, toSideB, toSideA, toSideB};
    for (int i = 0; i < PHYS_WHEELS; i++) {
        PhysWheel& w = g_phys.wheel[i];
        w.arm =
            static_cast<int32_t>(static_cast<int64_t>(fixHypot(along[i], across[i])) * 402 / 100);
        // The arm turns a quarter turn ahead of its direction: the way the wheel moves when the
        // body yaws.
        w.armAngle = static_cast<int32_t>((fixAtan2(along[i], across[i]) >> 16) + 0x4000) & 0xFFFF;
    }
}
