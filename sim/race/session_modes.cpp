// Session modes: the schedules of a race weekend and the object that walks the current one.
#include "sim/race/rules_local.h"
#include "sim/race/world_local.h"
#include "sim/race/race_events.h"

#include "core/core_options.h"
#include "core/core_text.h"
#include "sim/race/race_net.h"
#include "sim/data/data.h"

// Walks a race weekend through a fixed list of steps and engages the rules for them.
// sessionModeSet picks a mode object and puts it at step 0 without starting any rules; sessionGoTo
// then moves it through AnnounceAndGo, which completes the qualifying times if needed, and
// GoToStep, which loads the setup, fills the control table and calls rulesEngage. The schedules
// are static arrays, so a changed duration stays until it is changed again. g_sessionKind mirrors
// the kind of the current step.
int32_t g_sessionKind = 0;

namespace {

enum StepKind : int32_t {
    KIND_PRE = 0,
    KIND_SINGLE = 1,
    KIND_PRACTICE = 2,
    KIND_WARMUP = 3,
    KIND_QUALIFY = 4,
    KIND_RACE = 5,
    KIND_END = 6,
};

// Each step is its kind, its name index and its duration. The KIND_END entry closes the list and
// must be there, since StepCount scans for it without any other bound.
SessionStep s_raceOnly[] = {{0, 0, -1}, {5, 10, -1}, {6, 11, -1}};
SessionStep s_testing[] = {{0, 0, -1}, {1, 1, 432000}, {6, 11, -1}};
SessionStep s_weekend[] = {{0, 0, -1},    {2, 2, 108000}, {4, 6, 108000},
                           {3, 9, 13500}, {5, 10, -1},    {6, 11, -1}};
SessionStep s_longWeekend[] = {{0, 0, -1},     {2, 3, 108000}, {4, 7, 216000}, {2, 4, 108000},
                               {4, 8, 216000}, {2, 5, 54000},  {5, 10, -1},    {6, 11, -1}};
// A -1 means not counted yet; the count can be kept because only durations are changed later.
int32_t s_raceOnlyCount = -1, s_testingCount = -1, s_weekendCount = -1, s_longWeekendCount = -1;

class RaceOnlyMode : public SessionMode {
public:
    SessionSchedule Schedule() override { return {s_raceOnly, &s_raceOnlyCount}; }
};
class TestingMode : public SessionMode {
public:
    SessionSchedule Schedule() override { return {s_testing, &s_testingCount}; }
};
class WeekendMode : public SessionMode {
public:
    SessionSchedule Schedule() override { return {s_weekend, &s_weekendCount}; }
};
class LongWeekendMode : public SessionMode {
public:
    SessionSchedule Schedule() override { return {s_longWeekend, &s_longWeekendCount}; }
};

RaceOnlyMode s_mode0;
WeekendMode s_mode1;
LongWeekendMode s_mode2;
// Modes 1 and 3 share s_weekend, so a duration set through one holds for the other, though each
// object keeps its own current step.
WeekendMode s_mode3;
TestingMode s_mode5;

int32_t s_modeNumber = 0;
SessionMode* s_mode = nullptr;

// Message numbers of the step names 1..11 (0 is the empty text).
constexpr int32_t kNameMessages[12] = {0, 374, 375, 376, 377, 378, 379, 380, 381, 382, 383, 18};

// Practice and warm-up run under the same rules; -1 marks the kinds that have none.
int32_t rulesTypeOfKind(int32_t kind) {
    switch (kind) {
    case KIND_SINGLE: return 0;
    case KIND_PRACTICE:
    case KIND_WARMUP: return 1;
    case KIND_QUALIFY: return 2;
    case KIND_RACE: return 5;
    default: return -1;
    }
}

// The multiplayer layer's news of a step change.
void announceNetwork(SessionMode* m) {
    const NetRole role = netRole();
    if (role == NET_SINGLE) return;
    const int32_t kind = m->CurKind();
    if (role == NET_MASTER) {
        if (!m->IsFinished()) {
            // The search goes on from c + 1, so it moves past the peer just handled; a peer
            // without an active seat is logged out instead of being sent the session state.
            for (int32_t c = raceNetPeerNextConnected(0); c >= 0 && c < 32;
                 c = raceNetPeerNextConnected(c + 1)) {
                if (sessionSeatActive(c)) {
                    raceEmit(&RaceEvents::onNetSessionState, c, 1);
                } else {
                    sessionLog("ERR: Channel in limbo at session switch, NUKED[%d]", c + 2);
                    raceEmit(&RaceEvents::onNetChannelLogout, c);
                }
            }
        }
        if (kind == KIND_QUALIFY) raceEmit(&RaceEvents::onNetQualifyTimes);
        sessionLogPuts("");
        sessionLog("SESSION %s (%d racers)", m->StepName(), sessionSeatCount());
        sessionLogPuts("");
    } else {
        sessionLog("SESSION %s", m->StepName());
    }
    if ((role == NET_MASTER && kind == KIND_PRACTICE) ||
        (role == NET_SLAVE && kind == KIND_QUALIFY))
        sessionLog("Racing at track %s damage %d yellows %d pace %d", trackFullName(),
                   g_raceOptions.damage, g_raceOptions.yellows, g_raceOptions.paceLap);
}

} // namespace

const char* sessionStepNameOf(int32_t nameIndex) {
    if (nameIndex <= 0 || nameIndex > 11) return "";
    const char* text = msgText(kNameMessages[nameIndex]);
    return text ? text : "";
}

// ---- the mode object ----

void SessionMode::Engage() {
    current = 0;
    qualTableEngage();
}

// An index past the end gives the KIND_END entry, not memory beyond the array: the weekend has a
// count of 5 and its end step at index 5.
const SessionStep* SessionMode::Step(int32_t i) {
    const int32_t count = StepCount();
    if (i < 0) i = 0;
    if (i > count) i = count;
    return &Schedule().steps[i];
}

int32_t SessionMode::StepCount() {
    const SessionSchedule s = Schedule();
    if (*s.countCache < 0) {
        int32_t n = 0;
        while (s.steps[n].kind != KIND_END) ++n;
        *s.countCache = n;
    }
    return *s.countCache;
}

int32_t SessionMode::CurKind() {
    return Step(current)->kind;
}

int32_t SessionMode::CurIndex() {
    return current;
}

int32_t SessionMode::NextIndex() {
    const int32_t count = StepCount();
    return current + 1 < count ? current + 1 : count;
}

void SessionMode::AnnounceAndGo(int32_t i) {
    // This has to happen before GoToStep, while the current kind is still qualifying. A slave
    // generates no times of its own and only sets the flag.
    if (CurKind() == KIND_QUALIFY && !qualTimesGenerated()) {
        if (netRole() != NET_SLAVE) qualTimesGenerateAll(qualTable());
        qualTimesGeneratedSet(true);
        if (netRole() == NET_MASTER) raceEmit(&RaceEvents::onNetQualifyTimes);
    }
    GoToStep(i);
    announceNetwork(this);
}

const char* SessionMode::StepName() {
    return sessionStepNameOf(Step(current)->nameIndex);
}

int32_t SessionMode::CurDuration() {
    return Step(current)->duration;
}

// Changes the schedule, not the running session: the new value is read when GoToStep next enters
// the step. The end step is refused.
void SessionMode::SetStepDuration(int32_t i, int32_t ms) {
    if (i < 0 || i >= StepCount()) return;
    Schedule().steps[i].duration = ms;
}

bool SessionMode::IsKind(int32_t kind) {
    return CurKind() == kind;
}

// In the weekend, with a count of 5, index 4 is the last step and index 5 is finished.
bool SessionMode::IsLast() {
    return current + 1 == StepCount();
}

bool SessionMode::IsFinished() {
    return current == StepCount();
}

void SessionMode::GoToStep(int32_t i) {
    const int32_t count = StepCount();
    if (i < 0) i = 0;
    if (i > count) i = count;
    // The kind being left is read before current changes, because practice or warm-up loads the
    // race setup only when it follows qualifying.
    const int32_t kind = Step(i)->kind, from = CurKind();
    const bool fixed = (netRole() == NET_SLAVE && setupReinstallFixed()) ||
                       (netRole() == NET_MASTER && fixedSetupActive());
    if (!fixed) {
        if (kind == KIND_QUALIFY)
            setupLoadQual();
        else if (kind == KIND_RACE ||
                 ((kind == KIND_PRACTICE || kind == KIND_WARMUP) && from == KIND_QUALIFY))
            setupLoadRace();
    }
    current = i;
    g_sessionKind = kind;
    // The end step engages nothing, so the rules of the step before stay in place.
    if (current == count) return;
    raceEmit(&RaceEvents::onCarControlReset);
    // Who drives each slot this session; the rules' distribution reads it.
    carControlTableInit();
    if (netRole() != NET_SINGLE) {
        raceEmit(&RaceEvents::onNetNewSessionTiming);
        raceEmit(&RaceEvents::onNetNewSessionCars);
    }
    int32_t type = rulesTypeOfKind(kind);
    if (type < 0) {
        _Error("Can't engage this sessionMode.\n");
        // Step 0 is the one step that gets here, as the end step has returned above, so the type
        // becomes 0 and the base rules are engaged.
        type = current;
    }
    rulesEngage(type, qualTable(), CurDuration());
}

// ---- the current mode ----

SessionMode* sessionModeObject(int32_t mode) {
    switch (mode) {
    case 0: return &s_mode0;
    case 1: return &s_mode1;
    case 2: return &s_mode2;
    case 3: return &s_mode3;
    case 5: return &s_mode5;
    default: return nullptr;
    }
}

void sessionModeSet(int32_t mode) {
    s_modeNumber = mode;
    // A number without an object, such as 4, keeps the mode object in use, or takes the race-only
    // mode if there is none; Engage still starts it over, and s_modeNumber holds the new number.
    if (SessionMode* m = sessionModeObject(mode)) s_mode = m;
    if (!s_mode) s_mode = &s_mode0;
    s_mode->Engage();
    g_sessionKind = s_mode->CurKind();
}

int32_t sessionModeNumber(void) {
    return s_modeNumber;
}

int32_t sessionCurKind(void) {
    return s_mode ? s_mode->CurKind() : g_sessionKind;
}

int32_t sessionCurIndex(void) {
    return s_mode ? s_mode->CurIndex() : 0;
}

int32_t sessionNextIndex(void) {
    return s_mode ? s_mode->NextIndex() : 0;
}

void sessionGoTo(int32_t step) {
    if (s_mode) s_mode->AnnounceAndGo(step);
}

void sessionSetStepDuration(int32_t step, int32_t ms) {
    if (s_mode) s_mode->SetStepDuration(step, ms);
}

int32_t sessionCurDuration(void) {
    return s_mode ? s_mode->CurDuration() : -1;
}

const char* sessionStepName(void) {
    return s_mode ? s_mode->StepName() : "";
}

bool sessionIsLast(void) {
    return s_mode && s_mode->IsLast();
}

bool sessionIsFinished(void) {
    return !s_mode || s_mode->IsFinished();
}

int32_t sessionStepCount(void) {
    return s_mode ? s_mode->StepCount() : 0;
}
