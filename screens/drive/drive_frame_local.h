// The driving frame's state, shared by its tick-thread half (drive_frame.cpp) and its main-thread
// half (drive_frame_view.cpp), and what its tests reach.
#ifndef SCREENS_DRIVE_DRIVE_FRAME_LOCAL_H
#define SCREENS_DRIVE_DRIVE_FRAME_LOCAL_H

#include "core/core_clock.h"
#include "core/core_controls.h"
#include "core/core_lock.h"
#include "core/core_math.h"
#include "core/core_options.h"
#include "core/core_shell.h"
#include "core/core_text.h"
#include "platform/input/joyport.h"
#include "platform/parport/chair.h"
#include "platform/vexcore/vexcore.h"
#include "screens/drive/drive_frame.h"
#include "screens/screens_frame.h"
#include "sim/race/race_controls.h"

#include <atomic>

// The flags both threads read are atomic; the counters are the tick thread's, or copied
// under the game lock by the frame hand-off.
struct DriveState {
    std::atomic<uint8_t> phase{0}; // odd: the next call steps
    std::atomic<bool> paused{false};
    std::atomic<bool> leave{false};
    std::atomic<bool> viewReady{false};
    std::atomic<bool> raceStarted{false};
    int32_t stepCount = 0;
    int32_t framesDrawn = 0;
    int32_t failureCountdown = 15;
    int32_t viewTicks = 0; // ticks of the driving view (cleared by a pause)
    // Taken by the frame hand-off for what the frame shows.
    int32_t drawnPaused = 0, drawnViewTicks = 0;
    int32_t cameraCut[2] = {-1, -1}; // previous, current
};
extern DriveState g_drive;

// A camera's world position and angles.
struct DriveCamera {
    int32_t x, y, z;
    BinaryAngle heading, pitch, roll;
};

void drivePauseToggle(void);
// Whether the player's Alt+I brings the tow truck to a car of this speed (car-record units).
bool driveTowAllowed(int32_t speed);
void driveViewReset(void);
// The eye-offset row of a chassis class; a class outside 0..3 takes row 0.
int32_t driveEyeClass(int32_t chassis);
// Keeps the camera still through moves of at most 256 units and 0x100000 of angle.
void cameraJitterFilter(DriveCamera* camera);
void cameraJitterReset(void);
// Steps run and frames drawn since the session began.
int32_t driveStepCount(void);
int32_t driveFramesDrawn(void);

#endif
