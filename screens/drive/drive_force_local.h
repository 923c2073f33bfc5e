// Internals of the steering force and the vibration chair, shared by their files (and their
// tests): what they read of the race in one step, and the chair's state.
#ifndef SCREENS_DRIVE_DRIVE_FORCE_LOCAL_H
#define SCREENS_DRIVE_DRIVE_FORCE_LOCAL_H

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

// The race now, from the simulation's accessors (zeros without a player car).
FeedbackRace feedbackRaceNow(void);
// Clears the race's kick time when the step cleared it.
void feedbackKickWriteBack(const FeedbackRace& before, const FeedbackRace& after);

// One step of the steering force on the steering axis.
void ffbSteeringStep(FeedbackRace& race);

#endif
