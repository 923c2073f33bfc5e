// The message scheduler: one slot per topic, the most urgent due message played once per
// step as voice or as a subtitle, the pauses between messages, the radio's static and its
// opening and closing, and the check cycle that runs one group of checks per step.
#include "sound/spotter/spotter_local.h"

#include "core/core_options.h"
#include "core/core_text.h"
#include "platform/vexcore/vexcore.h"

// Slots are filled through the setters, and spotterPlayNext takes the due slot of highest
// priority, zeroes that priority and hands the clips to play. The playing flag then holds back
// further messages until spotterSchedule, reached from the voice's end function or through
// subtitleEnded, clears it and sets the next pause. All of this shares g_spotterSlots and
// g_spotterSched, and spotterInit must run first because it connects both end functions.
// spotterChecks keeps its own place in the cycle and does not depend on whether a message is
// playing.
SpotterMessageSlot g_spotterSlots[SPOTTER_SLOTS];
SpotterSchedulerState g_spotterSched = {0, 0, 0, 0, 0, 1, -1};

namespace {

// The priority bands: from 1000 a message is played, from 100 to 999 it only keeps the radio open,
// and from 1000000 it also skips the pause.
constexpr int32_t kPlayable = 1000;
constexpr int32_t kUrgent = 1000000;
constexpr int32_t kWaiting = 100;
// Steps a clip may play before its end is taken as lost (60 s of race time).
constexpr int32_t kLostEndSteps = 900;

bool g_recording = false;
std::vector<SpotterSpoken> g_record;

bool validSlot(int32_t slot) {
    return slot >= 0 && slot < SPOTTER_SLOTS;
}

void clearSlot(SpotterMessageSlot& s) {
    // The clips are set to SPCC_NONE by name because clip 0 is a real one, the first of the clicks
    // 0 to 9.
    s = SpotterMessageSlot{0, 0, 0, 0, {SPCC_NONE, SPCC_NONE, SPCC_NONE}, 0};
}

// What each slot's topic does once its message has been handed out.
void afterPlay(int32_t slot) {
    switch (slot) {
    case SLOT_FAILURE: spotterFailurePlayed(); break;
    case SLOT_ACCIDENT: spotterAccidentPlayed(); break;
    case SLOT_ALONGSIDE: spotterAlongsidePlayed(); break;
    case SLOT_LAPPED: spotterLappedPlayed(); break;
    case SLOT_CONFIRM: spotterConfirmationPlayed(); break;
    case SLOT_POSITION: spotterPositionPlayed(); break;
    case SLOT_LAPS_TO_GO: spotterLapsToGoPlayed(); break;
    case SLOT_DAMAGE: spotterDamagePlayed(); break;
    case SLOT_REQUEST: spotterRequestPlayed(); break;
    default: break;
    }
}

void subtitleEnded() {
    spotterSchedule(nullptr);
}

// Hands a message to the voice when the radio is on and the sound device is, and every clip
// it names has its own recording; otherwise to the subtitle.
void play(int32_t slot, SpotterClipId a, SpotterClipId b, SpotterClipId c, int32_t value) {
    SpotterSchedulerState& s = g_spotterSched;
    // The state must be set before the message is handed on: a click sent to the subtitle ends
    // inside spotterShowSubtitle, and that end clears playing. Set afterwards, playing would stay
    // 1 until the lost-end limit.
    s.playing = 1;
    s.ticksPlaying = 0;
    s.lastWasClick = a >= 0 && a <= 9;
    s.lastSlot = slot;
    const bool voice =
        g_gameOptions.spotterRadio != 0 && soundIsOn() && spccMessageSpeakable(a, b, c, value);
    if (g_recording) {
        SpotterMessageSlot m{};
        m.clip[0] = a;
        m.clip[1] = b;
        m.clip[2] = c;
        m.value = value;
        spotterRecordMessage(slot, m, voice);
    }
    if (voice)
        spccPlaySequence(a, b, c, value);
    else
        spotterShowSubtitle(a, b, c, value);
}

// Clicks belong to no slot, so they go out, and are recorded, as slot -1.
void playClick(SpotterClipId clip) {
    play(-1, clip, SPCC_NONE, SPCC_NONE, 0);
}

bool anyPending() {
    for (const SpotterMessageSlot& s : g_spotterSlots)
        if (s.pending) return true;
    return false;
}

} // namespace

// ---- slot setters ----

void spotterQueueClips(int32_t slot, int32_t priority, SpotterClipId a, SpotterClipId b,
                       SpotterClipId c) {
    // Only priority and clips change here. A delay, value or pending mark set earlier stays in
    // force, so a newly queued message can still be held back by an old notBefore.
    if (!validSlot(slot)) return;
    SpotterMessageSlot& s = g_spotterSlots[slot];
    s.priority = priority;
    s.clip[0] = a;
    s.clip[1] = b;
    s.clip[2] = c;
}

void spotterQueueClip(int32_t slot, int32_t priority, int32_t clip) {
    spotterQueueClips(slot, priority, clip, SPCC_NONE, SPCC_NONE);
}

// The pending mark survives this, so an emptied slot can still keep the radio open until
// spotterClearPending.
void spotterEmpty(int32_t slot) {
    spotterQueueClip(slot, 0, SPCC_NONE);
}

void spotterSetPriority(int32_t slot, int32_t priority) {
    if (validSlot(slot)) g_spotterSlots[slot].priority = priority;
}
int32_t spotterPriority(int32_t slot) {
    return validSlot(slot) ? g_spotterSlots[slot].priority : 0;
}
void spotterAddPriority(int32_t slot, int32_t amount) {
    if (validSlot(slot)) g_spotterSlots[slot].priority += amount;
}
void spotterSetClips(int32_t slot, SpotterClipId a, SpotterClipId b, SpotterClipId c) {
    if (!validSlot(slot)) return;
    SpotterMessageSlot& s = g_spotterSlots[slot];
    s.clip[0] = a;
    s.clip[1] = b;
    s.clip[2] = c;
}
void spotterSetClip(int32_t slot, SpotterClipId a) {
    spotterSetClips(slot, a, SPCC_NONE, SPCC_NONE);
}
SpotterClipId spotterClip(int32_t slot) {
    return validSlot(slot) ? g_spotterSlots[slot].clip[0] : SPCC_NONE;
}
// The slot is due only once the clock has passed notBefore: at 5000 with 2000 ms it is held
// through 7000 and can be chosen from 7001.
void spotterDelay(int32_t slot, int32_t ms) {
    if (validSlot(slot)) g_spotterSlots[slot].notBefore = spotterNow() + ms;
}
void spotterSetPending(int32_t slot) {
    if (validSlot(slot)) g_spotterSlots[slot].pending = 1;
}
void spotterClearPending(int32_t slot) {
    if (validSlot(slot)) g_spotterSlots[slot].pending = 0;
}
void spotterSetValue(int32_t slot, int32_t value) {
    if (validSlot(slot)) g_spotterSlots[slot].value = value;
}

// ---- the scheduler ----

void spotterInit() {
    spotterSubtitleClear();
    // The end function is taken off before the voice is stopped, so an end reported by the stop
    // cannot reach spotterSchedule. It is connected again once state and slots are clean.
    spccSetEndFunction(nullptr);
    spccStopVoice();
    g_spotterSched = SpotterSchedulerState{0, 0, 0, 0, 0, 1, -1};
    for (SpotterMessageSlot& s : g_spotterSlots) clearSlot(s);
    spccSetEndFunction(spotterSchedule);
    spotterSubtitleSetEnd(subtitleEnded);
}

// Returns -1 when nothing is due. A priority of zero or less counts as empty, and on equal
// priorities the lower slot wins because only a strictly greater one replaces it.
int32_t spotterChooseSlot() {
    const int32_t now = spotterNow();
    int32_t best = -1;
    for (int32_t i = 0; i < SPOTTER_SLOTS; ++i) {
        const SpotterMessageSlot& s = g_spotterSlots[i];
        if (s.priority <= 0 || s.notBefore >= now) continue;
        if (best < 0 || s.priority > g_spotterSlots[best].priority) best = i;
    }
    return best;
}

void spotterPlayNext() {
    SpotterSchedulerState& st = g_spotterSched;
    // This comes first because the last subtitle line may run out here, which clears playing and
    // sets the pause tested further down in the same call.
    spotterSubtitleStep();
    if (st.playing) {
        // The restart comes on the 901st step of one clip and drops every queued message as well.
        if (++st.ticksPlaying > kLostEndSteps) {
            DebugPrintf("spotter: a clip's end never came; the spotter starts afresh\n");
            spotterInit();
        }
        return;
    }
    const int32_t now = spotterNow();
    const int32_t slot = spotterChooseSlot();
    const int32_t priority = slot >= 0 ? g_spotterSlots[slot].priority : 0;
    // An urgent message skips the pause but not a clip still playing, since that case has already
    // returned.
    if ((slot < 0 || priority < kUrgent) && now < st.pauseEnd) return;
    if (priority >= kPlayable) {
        // Opening the radio takes a step of its own; the message keeps its priority and is chosen
        // again on the next one.
        if (!st.radioOpen) {
            st.radioOpen = 1;
            return;
        }
        SpotterMessageSlot& m = g_spotterSlots[slot];
        // Zeroed before afterPlay, so that a topic which queues its slot again there does not have
        // the new priority wiped.
        m.priority = 0;
        play(slot, m.clip[0], m.clip[1], m.clip[2], m.value);
        afterPlay(slot);
        return;
    }
    // From here on the radio is open and nothing of priority 100 or more is due, so what is left
    // is static or closing.
    if (priority >= kWaiting || !st.radioOpen) return;
    // A pending slot promises more to come, so the radio stays open with only a rare click.
    // Without one, a closing click is played and the radio shuts.
    if (anyPending()) {
        if (spotterRandom(1000) == 0) playClick(spotterChance(65) ? 5 : 4);
        return;
    }
    if (spotterChance(92))
        playClick(spotterChance(65) ? 6 : 7);
    else
        playClick(spotterChance(75) ? 8 : 9);
    st.radioOpen = 0;
}

// The end of any clip or subtitle. The sample is not used, which lets subtitleEnded pass null.
void spotterSchedule(_SOS_SAMPLE*) {
    SpotterSchedulerState& st = g_spotterSched;
    const int32_t now = spotterNow();
    st.pauseEnd = now;
    st.playing = 0;
    // After a click pauseEnd is simply now, so static never delays a message.
    if (st.lastWasClick) return;
    // If the roll is 1333, d is 2000 ms: the pause is 666 with nothing due, 1000 when the next
    // priority is above 100000, and 2000 otherwise. It is fixed at this moment, so a message
    // queued later does not shorten it.
    const int32_t d = 667 + spotterRandom(3000);
    const int32_t next = spotterChooseSlot();
    int32_t pause = d;
    if (next < 0)
        pause = d / 3;
    else if (g_spotterSlots[next].priority > 100000)
        pause = d / 2;
    st.pauseEnd = now + pause;
}

// ---- the check cycle ----

void spotterChecks() {
    SpotterSchedulerState& st = g_spotterSched;
    spotterCooldownStep();
    spotterAlongsideCheck();
    spotterPositionRequestCheck();
    switch (st.checkTick) {
    case 1:
        spotterBackwardsCheck();
        spotterAccidentCheck();
        break;
    case 2:
        spotterGreenCautionCheck();
        spotterLappedCheck();
        spotterCautionPassCheck();
        spotterQualifyingCheck();
        break;
    case 3:
        spotterLapsToGoCheck();
        spotterFuelCheck();
        spotterEngineCheck();
        spotterConfirmationCheck();
        break;
    case 4:
        spotterTyreCheck();
        spotterDamageCheck();
        spotterPositionCheck();
        spotterPitRoadCheck();
        break;
    case 5:
        spotterPaceCarCheck();
        spotterLeaderPitCheck();
        spotterLapTimeCheck();
        break;
    default: DebugPrintf("Incorrect spotCheckTick in spotterChecks.\n"); break;
    }
    // Runs 1 to 5 and round again; a value outside that range costs one step without a group and
    // restarts at 1.
    st.checkTick = st.checkTick >= 5 || st.checkTick < 1 ? 1 : st.checkTick + 1;
}

// ---- recording ----

void spotterRecordBegin() {
    g_record.clear();
    g_recording = true;
}

std::vector<SpotterSpoken> spotterRecordEnd() {
    g_recording = false;
    std::vector<SpotterSpoken> out;
    // The swap hands the messages over and leaves g_record empty.
    out.swap(g_record);
    return out;
}

void spotterRecordMessage(int32_t slot, const SpotterMessageSlot& m, bool voice) {
    g_record.push_back(
        SpotterSpoken{spotterNow(), slot, {m.clip[0], m.clip[1], m.clip[2]}, m.value, voice});
}
