// The motion of the player's car: integration, the position update with the wall contact,
// the collision responses and the engine-sound outputs.
#include "sim/race/race_local.h"

#include "core/core_player_sound.h"
#include "sim/data/data.h"

namespace {

int32_t vel32From16(int32_t v16) {
    return (v16 * 125 * 512) >> 13;
}

int32_t mul30(int64_t a, int64_t b) {
    return static_cast<int32_t>((a * b) >> 30);
}

// The 16-bit velocity from a world position change (y points the other way).
void velocityFromMove(int32_t dx, int32_t dy) {
    PlayerPhysics& p = g_phys;
    p.vel16X = static_cast<int32_t>(static_cast<int64_t>(dx) * 64 / 500);
    p.vel16Y = static_cast<int32_t>(-static_cast<int64_t>(dy) * 64 / 500);
    p.velX = vel32From16(p.vel16X);
    p.velY = -vel32From16(p.vel16Y);
    p.speedMag = static_cast<int32_t>(fixHypot(p.vel16X, p.vel16Y));
    p.speedShown = p.speedMag <= 12 ? 0 : p.speedMag;
}

// Takes the track position back from the collision body after a wall contact.
bool wallContact(void) {
    PlayerPhysics& p = g_phys;
    RaceCar* car = physCar();
    RigidBody* body = car ? carBody(car) : nullptr;
    if (!body) return false;
    BinaryAngle turned = p.relHeading - p.lastBodyHeading;
    rigidBodyMove(body, p.distance, p.lateral, p.relHeading, static_cast<int32_t>(turned));
    p.lastBodyHeading = p.relHeading;
    if (!crashCarWall(body)) return false;
    int32_t d, l, yaw;
    BinaryAngle h;
    if (!rigidBodyPose(body, &d, &l, &h, &yaw)) return false;
    p.distance = d;
    p.lateral = l;
    p.relHeading = h;
    p.lastBodyHeading = h;
    p.yawRate = yaw >> 16;
    int32_t oldX = p.prevX, oldY = p.prevY;
    const int32_t before = static_cast<int32_t>(fixHypot(p.vel16X, p.vel16Y));
    physPoseFromTrack();
    velocityFromMove(p.x - oldX, p.y - oldY);
    // The wall takes speed, never gives it: a deep push out of a wall (a corner over the end of
    // a pit wall) moves the car back without throwing it off faster than it came.
    if (p.speedMag > before && p.speedMag > 0) {
        p.vel16X = static_cast<int32_t>(static_cast<int64_t>(p.vel16X) * before / p.speedMag);
        p.vel16Y = static_cast<int32_t>(static_cast<int64_t>(p.vel16Y) * before / p.speedMag);
        p.velX = vel32From16(p.vel16X);
        p.velY = -vel32From16(p.vel16Y);
        p.speedMag = before;
        p.speedShown = p.speedMag <= 12 ? 0 : p.speedMag;
    }
    return true;
}

} // namespace

// The track pose at the physics' track position; the car record's pose and section hint
// follow it.
static void trackPoseAtPhysics(TrackPose* pose) {
    PlayerPhysics& p = g_phys;
    RaceCar* car = physCar();
    if (!car) {
        DtoXYZ(pose, p.distance, p.lateral);
        return;
    }
    car->sectionHint = DtoXYZSection(car->sectionHint, pose, p.distance, p.lateral);
    car->pose[0] = pose->x;
    car->pose[1] = pose->y;
    car->pose[2] = pose->z;
    car->pose[3] = static_cast<int32_t>(pose->heading);
    car->pose[4] = static_cast<int32_t>(pose->pitch);
    car->pose[5] = static_cast<int32_t>(pose->bank);
}

void physPoseFromTrack(void) {
    PlayerPhysics& p = g_phys;
    TrackPose pose;
    trackPoseAtPhysics(&pose);
    trackPoseUpVector(p.up, &pose);
    // x and y are the track point itself, as the position stage reads them back: with the
    // ride height along the banked up vector in them, a car put down on the banking would
    // find itself a foot or more further down the track's width on its next step and drop
    // onto the surface there.
    p.x = pose.x;
    p.y = pose.y;
    p.z = pose.z + mul30(p.rideHeight, p.up[2]);
    p.worldHeading = pose.heading + p.relHeading;
    p.heading16 = static_cast<int32_t>(p.worldHeading >> 16);
}

void physPoseBlockRefresh(void) {
    PlayerPhysics& p = g_phys;
    PlayerPoseBlock& b = p.poseBlock;
    b.x = p.x;
    b.y = p.y;
    b.z = p.z;
    b.heading = p.worldHeading;
    b.pitch = p.pitch;
    b.bank = p.bank;
    b.distance = p.distance;
    b.lateral = p.lateral;
    b.rideHeight = p.rideHeight;
    b.relHeading = p.relHeading;
    b.steerAngle = p.steerAngle;
    b.wheelSpin = p.wheelSpin;
    b.wheelSpeed = p.wheelSpeed;
    b.camberDraw[0] = p.camberDraw[0];
    b.camberDraw[1] = p.camberDraw[1];
    b.rollOffset = p.rollOffset;
    b.pitchOffset = p.pitchOffset;
    b.spare = 0;
}

void integrationStage(void) {
    PlayerPhysics& p = g_phys;
    p.prevX = p.x;
    p.prevY = p.y;
    p.prevZ = p.z;

    int32_t yaw = p.yawRate;
    if (p.speedMag < 1000 && yaw != 0 && p.prevYawRate != 0 && (yaw < 0) != (p.prevYawRate < 0))
        yaw = p.prevYawRate + (yaw - p.prevYawRate) / 2;
    if (iabs(yaw) <= 10) yaw = 0;
    p.yawRate = yaw;
    p.heading16 = (p.heading16 + p.slideYaw + yaw) & 0xFFFF;
    p.worldHeading = static_cast<BinaryAngle>(p.heading16) << 16;

    p.velX = vel32From16(p.vel16X);
    p.velY = -vel32From16(p.vel16Y);
    int64_t c = fixCos(p.worldHeading), s = fixSin(p.worldHeading);
    int32_t along = static_cast<int32_t>((p.velX * c + p.velY * s) >> 30);
    int32_t side = static_cast<int32_t>((p.velY * c - p.velX * s) >> 30);
    along = mul30(along, fixCos(p.pitch));
    side = mul30(side, fixCos(p.bank));
    int32_t dx = static_cast<int32_t>((along * c - side * s) >> 30);
    int32_t dy = static_cast<int32_t>((along * s + side * c) >> 30);
    if (iabs(dx) >= 157) p.x += dx;
    if (iabs(dy) >= 157) p.y += dy;

    p.speedMag = static_cast<int32_t>(fixHypot(p.vel16X, p.vel16Y));
    p.travelDir = static_cast<int32_t>(fixAtan2(p.vel16X, -p.vel16Y) >> 16);
    p.speedShown = p.speedMag <= 20 ? 0 : p.speedMag;
    p.wheelSpin = (p.wheelSpin + p.wheelSpeed * 4) & 0xFFFF;

    // A little drag on every motion.
    p.vel16X = towardZero1(p.vel16X);
    p.vel16Y = towardZero1(p.vel16Y);
    p.yawRate = towardZero1(p.yawRate);
    p.prevYawRate = p.yawRate;
}

void positionStage(void) {
    PlayerPhysics& p = g_phys;
    TrackCoord coord;
    XYZtoDFromLast(&coord, p.x, p.y, p.z);
    p.distance = coord.distance;
    p.lateral = coord.lateral;
    // The integrated x and y stay; the track gives the height, the slope and the heading.
    TrackPose pose;
    trackPoseAtPhysics(&pose);
    trackPoseUpVector(p.up, &pose);
    p.z = pose.z + mul30(p.rideHeight, p.up[2]);
    p.relHeading = p.worldHeading - pose.heading;
    wallContact();
    physPoseBlockRefresh();
}

void soundOutputStage(void) {
    PlayerPhysics& p = g_phys;
    FieldSoundPlayer* out = &g_fieldSoundPlayer;
    if (p.flags & PHYS_ENGINE_DEAD) {
        out->enginePitch = 2048;
        out->engineStep = 0;
        out->engineLevel[0] = out->engineLevel[1] = 0;
        return;
    }
    int32_t n = p.engineSpeed, t = p.throttleOut;
    int32_t span = imax(g_physSetup.revLimit - 1000, 1);
    out->engineStep = static_cast<int16_t>((2 * n - out->enginePitch) >> 2);
    int32_t first = 115 + t / 4096 + 25 * (1000 - n) / span;
    int32_t second = 60 + ((67 * t / 3) >> 15) + 25 * (n - g_physSetup.revLimit) / span;
    out->engineLevel[0] = static_cast<uint8_t>(iclamp(first, 0, 127));
    out->engineLevel[1] = static_cast<uint8_t>(iclamp(second, 0, 127));
}

void playerWallResponse(void) {
    PlayerPhysics& p = g_phys;
    const RaceCar* car = physCar();
    if (!car) return;
    p.yawRate = car->yawRate >> 16;
    int32_t magnitude = static_cast<int32_t>(
        static_cast<int64_t>(fixHypot(car->speed, car->lateralSpeed)) * 64 / 500);
    BinaryAngle direction =
        fixAtan2(car->speed, car->lateralSpeed) + static_cast<BinaryAngle>(car->pose[3]);
    p.vel16X = mul30(magnitude, fixCos(direction));
    p.vel16Y = -mul30(magnitude, fixSin(direction));
    p.velX = vel32From16(p.vel16X);
    p.velY = -vel32From16(p.vel16Y);
    p.speedMag = magnitude;
    p.speedShown = magnitude <= 12 ? 0 : magnitude;
}

void playerCarResponse(int32_t distance, int32_t lateral, BinaryAngle heading) {
    PlayerPhysics& p = g_phys;
    p.yawRate += static_cast<int32_t>(heading - p.relHeading) >> 16;
    p.distance = distance;
    p.lateral = lateral;
    p.relHeading = heading;
    physPoseFromTrack();
    wallContact();
    physPoseBlockRefresh();
}
