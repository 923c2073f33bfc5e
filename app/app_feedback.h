// Internals of the steering force and the vibration chair, shared by their files (and their
// tests): what they read of the race in one step, and the chair's state.
#ifndef APP_APP_FEEDBACK_H
#define APP_APP_FEEDBACK_H

#include "app/app.h"
#include "platform/parport/chair.h"

// The race now, from the simulation's accessors (zeros without a player car).
FeedbackRace feedbackRaceNow(void);
// Clears the race's kick time when the step cleared it.
void feedbackKickWriteBack(const FeedbackRace& before, const FeedbackRace& after);

// One step of the steering force on the steering axis.
void ffbSteeringStep(FeedbackRace& race);

#endif
