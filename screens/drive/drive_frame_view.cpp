// The driving frame on the main thread: the hand-off of the drawing state once per drawn
// frame (under the game lock), and the 3D view drawn from that copy only, from the cockpit
// or from the chase camera.
#include "screens/drive/drive_frame_local.h"

#include "screens/screens.h"
#include "sim/data/data.h"
#include "sim/race/race.h"
#include "world3d/world3d.h"

namespace {

// A camera move this small is the simulation's own jitter: the view stays where it was.
constexpr int32_t JITTER_POSITION = 256;
constexpr int32_t JITTER_ANGLE = 0x100000;
// The backdrop is drawn round the eye, just above it.
constexpr int32_t BACKDROP_EYE_HEIGHT = 200;

// The driver's eye against the car (forward, lateral towards the left, up) by chassis class:
// behind the front axle line, left of the centre, above the seat.
const FixVec kEyeOffsets[4] = {
    {-3000, 7400, 21500},
    {-3000, 7400, 21500},
    {-2400, 7200, 19000},
    {-2400, 7200, 19000},
};

struct Jitter {
    bool primed = false;
    DriveCamera last{};
} s_jitter;

int32_t keepSmall(int32_t last, int32_t now, int32_t limit) {
    const int64_t d = int64_t(now) - last;
    return d >= -limit && d <= limit ? last : now;
}

BinaryAngle keepSmallAngle(BinaryAngle last, BinaryAngle now) {
    const int32_t d = int32_t(now - last);
    if (now - last == 0x80000000u) return now;
    return d >= -JITTER_ANGLE && d <= JITTER_ANGLE ? last : now;
}

void drawBackdrop(const DriveCamera& c) {
    Obj3d* sky = trackSkyModel();
    if (!sky || !activeClipper) return;
    viewPushMatrix(0, 0, BACKDROP_EYE_HEIGHT, c.heading, c.pitch, c.roll);
    sky->Draw(activeClipper, 0);
    viewPopMatrix();
}

// The land round the track stands in the world: drawn from the camera before the track.
void drawHorizon(void) {
    if (Obj3d* horizon = trackHorizonModel())
        if (activeClipper) horizon->Draw(activeClipper, 0);
}

void queueWorld(int32_t distance, int32_t lateral, const DriveCamera& c) {
    drawQueueBegin(distance, lateral, c.z, c.heading);
    carDrawListQueue();
    particlesQueueDraw();
    skidmarksSelect(0);
}

void cockpitView(void) {
    const PlayerPoseBlock& v = *playerViewFrame();
    DriveCamera c{v.x, v.y, v.z, v.heading, v.pitch, v.bank};
    cameraJitterFilter(&c);
    drawBackdrop(c);
    FixMat m;
    fixMatRotation(&m, c.heading, c.pitch, c.roll);
    FixVec eye;
    fixMatMulVec(&eye, &m, &kEyeOffsets[driveEyeClass(rosterChassis(playerCarSlot()))]);
    DriveCamera at = c;
    at.x += eye.x;
    at.y += eye.y;
    at.z += eye.z;
    viewPushMatrix(at.x, at.y, at.z, c.heading, c.pitch, c.roll);
    drawHorizon();
    queueWorld(v.distance, v.lateral, at);
    trackDrawSections(at.x, at.y, at.z, v.distance, v.relHeading);
    drawQueueFlushView(v.distance, v.relHeading);
    viewPopMatrix();
    viewPushMatrix(eye.x, eye.y, eye.z, c.heading, c.pitch, c.roll);
    playerCarPartsDraw(int32_t(c.heading), int32_t(c.pitch), int32_t(c.roll));
    viewPopMatrix();
    cockpitBuffersRotate();
}

void cameraView(const CameraRecord& record) {
    TrackCoord at{};
    XYZtoDFromLast(&at, record.x, record.y, record.z);
    TrackPose under{};
    DtoXYZ(&under, at.distance, at.lateral);
    DriveCamera c{record.x, record.y, record.z, record.heading, record.pitch, record.roll};
    cameraJitterFilter(&c);
    drawBackdrop(c);
    viewPushMatrix(c.x, c.y, c.z, c.heading, c.pitch, c.roll);
    drawHorizon();
    queueWorld(at.distance, at.lateral, c);
    trackDrawSections(c.x, c.y, c.z, at.distance, c.heading - under.heading);
    drawQueueFlushAround(at.distance);
    viewPopMatrix();
}

} // namespace

int32_t driveEyeClass(int32_t chassis) {
    return chassis >= 0 && chassis < 4 ? chassis : 0;
}

void cameraJitterFilter(DriveCamera* c) {
    if (!s_jitter.primed) {
        s_jitter.last = *c;
        s_jitter.primed = true;
        return;
    }
    DriveCamera& l = s_jitter.last;
    l.x = keepSmall(l.x, c->x, JITTER_POSITION);
    l.y = keepSmall(l.y, c->y, JITTER_POSITION);
    l.z = keepSmall(l.z, c->z, JITTER_POSITION);
    l.heading = keepSmallAngle(l.heading, c->heading);
    l.pitch = keepSmallAngle(l.pitch, c->pitch);
    l.roll = keepSmallAngle(l.roll, c->roll);
    *c = l;
}

void cameraJitterReset(void) {
    s_jitter.primed = false;
}

void driveForegroundFrame(void) {
    g_drive.cameraCut[0] = g_drive.cameraCut[1];
    g_drive.cameraCut[1] = -1;
    raceFrameBuildDrawList(chaseViewIsOn());
    g_drive.drawnPaused = g_drive.paused ? 1 : 0;
    g_drive.drawnViewTicks = g_drive.viewTicks;
    driveWindowSetCautionLabel(g_drive.drawnPaused, g_drive.drawnViewTicks);
    if (chaseViewIsOn()) g_drive.cameraCut[1] = 0;
    chaseViewApply();
    particlesSnapshot();
    cockpitGaugesLatch();
    blackboxPagePublish();
    pitTimerUpdate();
    ++g_drive.framesDrawn;
    raceSetFrameCounter(raceFrameCounter() + 1);
}

void drivePushCameraView(void) {
    int32_t chase = 0;
    const CameraRecord* camera = chaseViewCamera(&chase);
    if (chase == 0 || !camera)
        cockpitView();
    else
        cameraView(*camera);
}
