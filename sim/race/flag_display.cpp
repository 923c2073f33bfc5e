// The flag display: the flag the player is shown, its time line, the HUD lamp, the trackside
// flagman's animation and the pace car's light bar, and its module of the game-state save.
#include "sim/race/flag_local.h"
#include "sim/race/race_events.h"
#include "sim/race/rules_local.h"
#include "sim/race/world_local.h"
#include "sim/race/race_events.h"

#include "core/core_shell.h"
#include "platform/vexcore/vexcore.h"

namespace {

// Runs the shown flag from the moment it is set until its time is up, and derives the lamp,
// flagman and pace car light poses from it. The flagShow functions only store a state and mark it
// changed; the next widgetsRefresh restarts the time line and draws the picture. flagTick ages the
// flag step by step, while flagWidgetsUpdate and flagDisplayUpdate work out the poses from the
// animation counter and then refresh. All of it shares s_flag, whose state and changed mark are
// saved through flagsStateIO and whose time line is saved by flagDisplayStateIO.
struct FlagDisplay {
    int32_t state;
    bool changed;
    int32_t steps;     // since the change
    int32_t animation; // advances every second step
    bool active;
    bool ended;
    int32_t redraw; // buffers redrawn since the display ended
    // The HUD lamp.
    int32_t lampFrame, lampLast, lampMode, lampReplayMode;
    // Set by a yellow or caution, and kept through the states from FLAG_WHITE to FLAG_CHECKERED so
    // that the lamp goes on waving under them.
    bool lampWaving;
    // The flagman.
    int32_t manFrame, manLast, manLastFlag, manFlag;
    int32_t manNotCheckered;
    // The pace car's light bar.
    int32_t paceLight, paceLightReplay;
} s_flag;

// The mode follows from the lamp frame: 0 is off, 1 is on and 2 to 31 are the wave.
enum : int32_t { LAMP_OFF, LAMP_ON, LAMP_WAVING };
constexpr int32_t LAMP_FRAMES = 32, MAN_FRAMES = 20, MAN_REST = 3;

// Setting the flag that is already shown also marks a change, so its time line starts again.
void setState(int32_t state) {
    s_flag.state = state;
    s_flag.changed = true;
}

// The waving lamp's next frame: 2 .. 31 and round again.
void lampWave(int32_t count) {
    // The wave moves one frame for two animation counts, which is four steps. Its 30 frames
    // therefore take 60 counts, or 120 steps, when it is updated often enough.
    if (count < s_flag.lampLast + 2) return;
    s_flag.lampLast = count;
    s_flag.lampFrame =
        s_flag.lampFrame < 2 || s_flag.lampFrame >= LAMP_FRAMES - 1 ? 2 : s_flag.lampFrame + 1;
}

void lampLive(int32_t state, int32_t count) {
    const int32_t type = rulesSessionType();
    // In these session types the lamp only switches on or off; a state not named here leaves it as
    // it was.
    if (type >= 2 && type <= 4) {
        if (state == FLAG_GREEN || state == FLAG_WHITE)
            s_flag.lampFrame = 1;
        else if (state == FLAG_CHECKERED)
            s_flag.lampFrame = 0;
        return;
    }
    if (type != 5) {
        s_flag.lampFrame = 0;
        s_flag.lampWaving = false;
        return;
    }
    if (state == FLAG_NONE || state == FLAG_GREEN) {
        s_flag.lampFrame = 1;
        s_flag.lampWaving = false;
    } else if (state == FLAG_YELLOW || state == FLAG_CAUTION) {
        // Once the caution hold has run down to zero the lamp goes dark although the yellow is
        // still displayed.
        if (s_flag.active && yellowHoldNone()) {
            s_flag.lampFrame = 0;
            s_flag.lampWaving = false;
        } else {
            s_flag.lampWaving = true;
            lampWave(count);
        }
    } else if (state >= FLAG_WHITE && state <= FLAG_CHECKERED) {
        if (s_flag.lampWaving)
            lampWave(count);
        else if (state == FLAG_CHECKERED)
            s_flag.lampFrame = 0;
    } else {
        // Other states end the waving but leave the lamp at its last frame.
        s_flag.lampWaving = false;
    }
}

// One frame of the flagman toward his next pose.
void manAdvance(int32_t count) {
    // Repeated calls at one count do nothing, so the pose does not depend on the frame rate. A
    // jump of several counts still gives a single frame.
    if (s_flag.manLast >= count) return;
    s_flag.manLast = count;
    s_flag.manFrame += 1;
}

// The three phases at the animation counter, live.
void phasesLive(void) {
    flagLampPhase(s_flag.state, s_flag.animation, false);
    flagmanPhase(s_flag.state, s_flag.animation, false);
    paceLightPhase(false);
}

// lampLast and manLast are not reset here; flagLampPhase and flagmanPhase pull them back when they
// see the count fall.
void restart(void) {
    s_flag.changed = false;
    s_flag.steps = s_flag.animation = 0;
    s_flag.active = true;
    s_flag.ended = false;
    s_flag.redraw = 0;
}

// Advances a redraw counter toward the number of display buffers: an ended display is drawn
// once into each of them.
void offscreenBufferNext(int32_t* counter) {
    if (!counter) return;
    const int32_t buffers = shellDisplayBuffers();
    if (buffers < 1 || buffers > 3) {
        _Error("%s\n", "numOffscreenBuffers not valid");
        return;
    }
    // With two buffers the counter goes 0, 1, 2 and then stays at 2.
    if (*counter >= 0 && *counter < buffers) ++*counter;
}

// What both per-frame updates do after the phases.
void widgetsRefresh(void) {
    if (s_flag.changed) {
        restart();
        flagsShow(0, 0);
        flagsShowCurrent();
    } else if (s_flag.active) {
        flagsShowCurrent();
    }
    // Tested after the drawing above because flagsShowCurrent can itself end the display when the
    // state is out of range; the blank picture then follows in the same call.
    if (s_flag.ended) {
        flagsShow(0, 0);
        offscreenBufferNext(&s_flag.redraw);
    }
}

} // namespace

void flagShowNone(void) {
    setState(FLAG_NONE);
}
// Green, white and checkered also set the stand pending, as flagTick otherwise jumps straight to
// the end of their time. Yellow, black and caution do not set it.
void flagShowGreen(void) {
    setState(FLAG_GREEN);
    flagStandPendingSet();
}
void flagShowYellow(void) {
    setState(FLAG_YELLOW);
}
void flagShowWhite(void) {
    setState(FLAG_WHITE);
    raceLastLapNotedSet();
    flagStandPendingSet();
}
void flagShowBlack(void) {
    setState(FLAG_BLACK);
}
void flagShowCheckered(void) {
    setState(FLAG_CHECKERED);
    flagStandPendingSet();
}
void flagShowCautionOn(void) {
    setState(FLAG_CAUTION);
}

int32_t flagDisplayState(void) {
    return s_flag.state;
}

void flagDisplayActiveSet(bool value) {
    s_flag.active = value;
}

bool flagDisplayActive(void) {
    return s_flag.active;
}

void flagDisplayEndedSet(bool value) {
    s_flag.ended = value;
}

void flagTick(void) {
    s_flag.steps += 1;
    if (s_flag.steps % 2 == 0) s_flag.animation += 1;
    // Away from the stand with nothing pending the flag has had its time.
    if (!flagStandPending() && s_flag.steps < 1350) s_flag.steps = 1350;
    switch (s_flag.state) {
    case FLAG_YELLOW:
    case FLAG_BLACK:
        // The change waits for a multiple of 16 in the animation. Step 1080 is animation 540, so a
        // yellow with its full time changes at 544, which is step 1088.
        if (s_flag.steps >= 1080 && s_flag.animation % 16 == 0) {
            // The state is written directly, without the changed mark, so steps run on and only
            // the animation starts again.
            s_flag.state = s_flag.state == FLAG_YELLOW ? FLAG_CAUTION : FLAG_BLACK2;
            s_flag.animation = 0;
        }
        break;
    // These two have no time limit and stay until another flag is set.
    case FLAG_BLACK2:
    case FLAG_CAUTION: break;
    default:
        if (s_flag.steps >= 1350) {
            s_flag.active = false;
            s_flag.ended = true;
        }
        break;
    }
}

int32_t flagLampPhase(int32_t state, int32_t count, bool fromReplay) {
    if (s_flag.lampFrame < 0 || s_flag.lampFrame >= LAMP_FRAMES) s_flag.lampFrame = 0;
    // The animation restarts at 0 with a new flag. With lampLast still at 500 the wave would stand
    // still until count 502; pulled back to 0, it moves again at count 2.
    if ((fromReplay || rulesSessionType() == 5) && count < s_flag.lampLast) s_flag.lampLast = count;
    if (fromReplay) {
        switch (s_flag.lampReplayMode) {
        case LAMP_OFF: s_flag.lampFrame = 0; break;
        case LAMP_ON: s_flag.lampFrame = 1; break;
        default: lampWave(count); break;
        }
    } else {
        lampLive(state, count);
    }
    s_flag.lampMode = s_flag.lampFrame == 0   ? LAMP_OFF
                      : s_flag.lampFrame == 1 ? LAMP_ON
                                              : LAMP_WAVING;
    return s_flag.lampFrame;
}

int32_t flagLampMode(void) {
    return s_flag.lampMode;
}

int32_t flagmanPhase(int32_t state, int32_t count, bool fromReplay) {
    // The frame is used as a pose number, so a value outside 0 to 19 goes back to the rest pose.
    if (s_flag.manFrame < 0 || s_flag.manFrame >= MAN_FRAMES) s_flag.manFrame = MAN_REST;
    if (count < s_flag.manLast) s_flag.manLast = count;
    int32_t wanted = fromReplay ? state : s_flag.active ? state : FLAG_NONE;
    // He finishes a wave before he takes up another flag; green and putting the flag down
    // are at once.
    if (!fromReplay && wanted != s_flag.manFlag && wanted != FLAG_GREEN && wanted != FLAG_NONE) {
        // He is free at rest or from frame 16 on. A waving flag reaches 16 at the end of its loop,
        // and the held poses 17 to 19 are free throughout.
        const bool free = s_flag.manFrame == MAN_REST || s_flag.manFrame >= 16;
        if (!free) wanted = s_flag.manFlag;
    }
    s_flag.manFlag = wanted;
    raceEmit(&RaceEvents::onFlagShown, wanted);
    const int32_t held = wanted, before = s_flag.manLastFlag;
    if (held == FLAG_BLACK2 || held == FLAG_CAUTION) {
        if (held != before) {
            // Setting manLast behind the count lets manAdvance step in this same call, so the
            // first pose shown is 17. The frames then go 17, 18, 19 and back to 17.
            s_flag.manLast = count - 2;
            s_flag.manFrame = 16;
        }
        manAdvance(count);
        if (s_flag.manFrame >= MAN_FRAMES) s_flag.manFrame = 17;
    } else if (held != FLAG_NONE) {
        if (held != before) {
            s_flag.manLast = count - 2;
            // Coming from another flag he joins the wave at 6, and from rest he first raises the
            // flag through 4 and 5. After 16 the wave goes back to 6.
            s_flag.manFrame = before != FLAG_NONE ? 5 : MAN_REST;
        }
        manAdvance(count);
        if (s_flag.manFrame > 16) s_flag.manFrame = 6;
    } else {
        if (before != FLAG_NONE) {
            s_flag.manLast = count - 2;
            // The -1 is never returned, because manAdvance makes it 0 in this call. He then lowers
            // the flag through 1 and 2 to the rest pose 3, one frame per count.
            s_flag.manFrame = -1;
        }
        if (s_flag.manFrame < MAN_REST) manAdvance(count);
    }
    s_flag.manLastFlag = held;
    s_flag.manNotCheckered = held != FLAG_CHECKERED;
    return s_flag.manFrame;
}

int32_t paceLightPhase(bool fromReplay) {
    // The replay value is returned without touching the live phase.
    if (fromReplay) return s_flag.paceLightReplay;
    int32_t& p = s_flag.paceLight;
    if (!cautionActive()) {
        p = 0;
        return p;
    }
    switch (p) {
    case 0: {
        const RaceCar* leader = raceOrderHead();
        // The light leaves phase 0 only when the leader's completed laps are not negative. After
        // that it alternates between 1 for a closed pit road and 2 for an open one, changing at
        // most once per call.
        if (leader && leader->lapsCompleted >= 0) p = 1;
        break;
    }
    case 1:
        if (!pitRoadClosed()) p = 2;
        break;
    case 2:
        if (pitRoadClosed()) p = 1;
        break;
    default: p = 0; break;
    }
    return p;
}

int32_t paceLightPhaseNow(void) {
    return s_flag.paceLight;
}

void flagReplayPhasesSet(int32_t lampMode, int32_t paceLight) {
    s_flag.lampReplayMode = lampMode;
    s_flag.paceLightReplay = paceLight;
}

void flagDisplayReset(void) {
    s_flag.lampFrame = 0;
    s_flag.manFrame = MAN_REST;
    s_flag.paceLight = 0;
    s_flag.lampMode = s_flag.lampReplayMode = LAMP_OFF;
    s_flag.manNotCheckered = 0;
    s_flag.state = FLAG_NONE;
}

void flagDisplayUpdate(void) {
    // The hub only previews the phases: the drive's own animation is left as it was.
    const FlagDisplay kept = s_flag;
    phasesLive();
    // The poses are put back field by field before the refresh, since restoring the whole struct
    // afterwards would undo the restart made there. paceLight is not put back, so its advance
    // stays.
    s_flag.lampFrame = kept.lampFrame;
    s_flag.lampLast = kept.lampLast;
    s_flag.lampMode = kept.lampMode;
    s_flag.lampWaving = kept.lampWaving;
    s_flag.manFrame = kept.manFrame;
    s_flag.manLast = kept.manLast;
    s_flag.manLastFlag = kept.manLastFlag;
    s_flag.manFlag = kept.manFlag;
    s_flag.manNotCheckered = kept.manNotCheckered;
    widgetsRefresh();
}

void flagWidgetsUpdate(void) {
    phasesLive();
    widgetsRefresh();
}

void flagsShow(int32_t set, int32_t frame) {
    raceEmit(&RaceEvents::onFlagPicture, set, frame);
}

void flagsShowCurrent(void) {
    // An out of range state is not passed on as a picture set; it ends the display and blanks it.
    if (s_flag.state < FLAG_NONE || s_flag.state > FLAG_CAUTION) {
        s_flag.active = false;
        s_flag.ended = true;
        flagsShow(0, 0);
        return;
    }
    // The picture sets are numbered as the flag states.
    flagsShow(s_flag.state, s_flag.animation);
}

void flagDisplaySaved(int32_t* changed, int32_t* state) {
    *changed = s_flag.changed ? 1 : 0;
    *state = s_flag.state;
}

// A restored changed mark makes the next refresh restart the time line; without it the steps
// loaded by flagDisplayStateIO carry on.
void flagDisplayRestore(int32_t changed, int32_t state) {
    s_flag.changed = changed != 0;
    s_flag.state = state >= FLAG_NONE && state <= FLAG_CAUTION ? state : FLAG_NONE;
}

int32_t flagDisplayStateIO(int32_t direction, int32_t version) {
    if (version != 300 && version != 301) return STATE_GO_ON;
    // The live values fill the words in both directions, and only a load, direction 1, copies them
    // back. The flags travel as 0 or 1 in full words.
    int32_t words[5] = {s_flag.steps, s_flag.redraw, s_flag.animation, s_flag.active ? 1 : 0,
                        s_flag.ended ? 1 : 0};
    const StateBlock blocks[] = {{words, sizeof words}, {nullptr, 0}};
    if (!stateFileIO(direction, blocks)) return STATE_ERROR;
    if (direction == 1) {
        s_flag.steps = words[0];
        s_flag.redraw = words[1];
        s_flag.animation = words[2];
        s_flag.active = words[3] != 0;
        s_flag.ended = words[4] != 0;
    }
    return STATE_GO_ON;
}
