// The seams: each function of a module above the race that the race simulation (sim/data,
// sim/race) calls today, wrapped at link time. The test is linked with --wrap=<symbol> for
// every SEAM line below (CMakeLists.txt reads them from this file), so every call of the
// symbol from another object file comes here first: the call is recorded, then passed on to
// the real function unchanged. Calls inside the object file that defines a function are not
// seen (the linker resolves them there). A SEAM whose symbol is misspelt, or whose arguments
// differ from the header's, fails to link.
#include "tests/layers/seam_trace.h"

#include "app/app.h"
#include "net/net.h"
#include "screens/screens.h"
#include "sim/race/race.h"
#include "sound/sound.h"
#include "sound/spotter/spotter.h"
#include "ui/ui_widgets.h"
#include "world3d/world3d.h"

#include <type_traits>

// The real function and its wrapper, by their link names; the wrapper's definition follows.
#define SEAM(name, symbol)                                                                         \
    extern decltype(name) real_##name __asm__("__real_" symbol);                                   \
    extern decltype(name) wrap_##name __asm__("__wrap_" symbol);

// The wrapper of most seams: the call recorded (SEAM_CALL) or folded (SEAM_FOLD) with its
// arguments, then passed on; a result goes on the call's line. `params` is the parameter list
// in parentheses, the arguments follow by name.
template <class R, class... P, class... A>
R seamPassOn(int64_t line, R (*real)(P...), const A&... args) {
    // The caller evaluates `line` before this body runs, so the call is on record before the real
    // function starts, and seam calls made inside the real function come after it in the trace. A
    // void result cannot be passed as a value to seamResult, hence the compile-time branch; such a
    // call keeps its line without a result. For other types seamResult is compiled with both its
    // listed and its folded branch, so a result type needs a usable overload of seamPut and of
    // seamFoldPut, even under SEAM_CALL: a float result would be ambiguous in seamFoldPut and
    // would not compile.
    if constexpr (std::is_void_v<R>)
        real(args...);
    else
        return seamResult(line, real(args...));
}
// clang-format off
#define SEAM_WRAP(record, name, params, ...)                                                       \
    auto wrap_##name params -> decltype(real_##name(__VA_ARGS__)) {                                \
        return seamPassOn(record(#name __VA_OPT__(, ) __VA_ARGS__),                                \
                          real_##name __VA_OPT__(, ) __VA_ARGS__);                                 \
    }
// The parenthesised parameter list passes through the macros as one argument, commas included, and
// __VA_OPT__ drops the comma before an empty argument list. `SEAM_CALL(spotterTowCall, (int32_t
// kind), kind)` thus gives a function whose body is `return seamPassOn(seamCall("spotterTowCall",
// kind), real_spotterTowCall, kind);`. The arguments must be named in the order of the parameters:
// two swapped int32_t names would still compile, and would reach both the trace and the real
// function swapped.
#define SEAM_CALL(name, params, ...) SEAM_WRAP(seamCall, name, params __VA_OPT__(, ) __VA_ARGS__)
// A folded call has no line of its own: its name, arguments and result change only the step's
// "count:checksum". With carDamagePart, the name, the car and the part go in before the real query
// runs and its answer after, so a different answer alters the checksum even if the arguments are
// equal. Only int32_t, uint32_t, bool and car pointers have a seamFoldPut. A float argument would
// not compile, and a string would silently convert to bool and lose its text, so seams with those
// arguments belong under SEAM_CALL.
#define SEAM_FOLD(name, params, ...) SEAM_WRAP(seamFold, name, params __VA_OPT__(, ) __VA_ARGS__)
// clang-format on

// ---- the race's random stream: counted per step, not listed ----

SEAM(randomNext, "_Z10randomNextv")
uint32_t wrap_randomNext() {
    // The drawn value is not recorded here. The test's step line takes the count and adds the
    // stream's state after the step, so an extra draw shows in both. A draw that moves from one
    // step to the next shows too, though the total stays the same: steps with 12 and 8 draws
    // become 11 and 9.
    seamtrace::randomDraw();
    // The call has to go by the real_ name. In this object file randomNext is an undefined symbol,
    // so the linker would turn a plain `randomNext()` into a call of this wrapper, which would
    // then call itself without end. The test's randomState uses the same link name, for another
    // reason: its own look at the stream must not be counted as a draw of the race.
    return real_randomNext();
}

// ---- sound ----
SEAM(crashSoundPlay, "_Z14crashSoundPlayiiii")
SEAM_CALL(crashSoundPlay, (int32_t volume, int32_t distance, int32_t lateral, int32_t effectId),
          volume, distance, lateral, effectId)
SEAM(crewChiefCheckCarDamage, "_Z23crewChiefCheckCarDamagev")
SEAM_CALL(crewChiefCheckCarDamage, ())
SEAM(fieldSoundResetCars, "_Z19fieldSoundResetCarsv")
SEAM_CALL(fieldSoundResetCars, ())
SEAM(soundEffectStart, "_Z16soundEffectStartii")
SEAM_CALL(soundEffectStart, (int32_t id, int32_t volume), id, volume)
SEAM(soundEventsBeginStep, "_Z20soundEventsBeginStepv")
SEAM_FOLD(soundEventsBeginStep, ())
SEAM(soundSetListener, "_Z16soundSetListeneriii")
SEAM_FOLD(soundSetListener, (int32_t distance, int32_t lateral, int32_t height), distance, lateral,
          height)
SEAM(spccFreeCarNumberClips, "_Z22spccFreeCarNumberClipsv")
SEAM_CALL(spccFreeCarNumberClips, ())
SEAM(spccFreePitRpmClip, "_Z18spccFreePitRpmClipv")
SEAM_CALL(spccFreePitRpmClip, ())
SEAM(spccFreeTrackClips, "_Z18spccFreeTrackClipsv")
SEAM_CALL(spccFreeTrackClips, ())
SEAM(spccLoadCarNumberClips, "_Z22spccLoadCarNumberClipsv")
SEAM_CALL(spccLoadCarNumberClips, ())
SEAM(spccLoadPitRpmClip, "_Z18spccLoadPitRpmClipv")
SEAM_CALL(spccLoadPitRpmClip, ())
SEAM(spccLoadTrackClips, "_Z18spccLoadTrackClipsv")
SEAM_CALL(spccLoadTrackClips, ())

// ---- the spotter ----
SEAM(spotterBlackFlagCall, "_Z20spotterBlackFlagCalli")
SEAM_CALL(spotterBlackFlagCall, (int32_t kind), kind)
SEAM(spotterCautionPassCall, "_Z22spotterCautionPassCallii")
SEAM_CALL(spotterCautionPassCall, (int32_t kind, int32_t slot), kind, slot)
SEAM(spotterCollisionRemark, "_Z22spotterCollisionRemarkv")
SEAM_CALL(spotterCollisionRemark, ())
SEAM(spotterFailureCall, "_Z18spotterFailureCalli")
SEAM_CALL(spotterFailureCall, (int32_t kind), kind)
SEAM(spotterFinishCall, "_Z17spotterFinishCalli")
SEAM_CALL(spotterFinishCall, (int32_t kind), kind)
SEAM(spotterGreenFlagCall, "_Z20spotterGreenFlagCallv")
SEAM_CALL(spotterGreenFlagCall, ())
SEAM(spotterGreenNextLapCall, "_Z23spotterGreenNextLapCallv")
SEAM_CALL(spotterGreenNextLapCall, ())
SEAM(spotterGreenWhiteCheckeredCall, "_Z30spotterGreenWhiteCheckeredCallv")
SEAM_CALL(spotterGreenWhiteCheckeredCall, ())
SEAM(spotterHoldAfterContact, "_Z23spotterHoldAfterContactv")
SEAM_CALL(spotterHoldAfterContact, ())
SEAM(spotterInit, "_Z11spotterInitv")
SEAM_CALL(spotterInit, ())
SEAM(spotterMessagesStateIO, "_Z22spotterMessagesStateIOii")
SEAM_CALL(spotterMessagesStateIO, (int32_t direction, int32_t version), direction, version)
SEAM(spotterNoFinishUnderCautionCall, "_Z31spotterNoFinishUnderCautionCallv")
SEAM_CALL(spotterNoFinishUnderCautionCall, ())
SEAM(spotterNoteCarTrouble, "_Z21spotterNoteCarTroubleP7RaceCar")
SEAM_CALL(spotterNoteCarTrouble, (RaceCar * car), car)
SEAM(spotterPitGoCall, "_Z16spotterPitGoCallv")
SEAM_CALL(spotterPitGoCall, ())
SEAM(spotterQueueClip, "_Z16spotterQueueClipiii")
SEAM_CALL(spotterQueueClip, (int32_t slot, int32_t priority, int32_t clip), slot, priority, clip)
SEAM(spotterReset, "_Z12spotterResetv")
SEAM_CALL(spotterReset, ())
SEAM(spotterStateIO, "_Z14spotterStateIOii")
SEAM_CALL(spotterStateIO, (int32_t direction, int32_t version), direction, version)
SEAM(spotterTowCall, "_Z14spotterTowCalli")
SEAM_CALL(spotterTowCall, (int32_t kind), kind)

// ---- effects, particles and skid marks ----
SEAM(effectsCarHasLoosePart, "_Z22effectsCarHasLoosePartPK7RaceCar")
SEAM_FOLD(effectsCarHasLoosePart, (const RaceCar* car), car)
SEAM(effectsDust, "_Z11effectsDustiiiiiii")
SEAM_CALL(effectsDust,
          (int32_t distance, int32_t lateral, int32_t distanceDelta, int32_t lateralDelta,
           int32_t strength, int32_t life, int32_t spread),
          distance, lateral, distanceDelta, lateralDelta, strength, life, spread)
SEAM(effectsDustEmit, "_Z15effectsDustEmitiiiiiii")
SEAM_CALL(effectsDustEmit,
          (int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t strength, int32_t life,
           int32_t spread),
          x, y, dx, dy, strength, life, spread)
SEAM(effectsLoosePart, "_Z16effectsLoosePartP7RaceCariiijiii")
SEAM_CALL(effectsLoosePart,
          (RaceCar * car, int32_t part, int32_t x, int32_t y, BinaryAngle heading, int32_t vx,
           int32_t vy, int32_t vz),
          car, part, x, y, heading, vx, vy, vz)
SEAM(effectsLooseWheel, "_Z17effectsLooseWheelP7RaceCariiiiijj")
SEAM_CALL(effectsLooseWheel,
          (RaceCar * car, int32_t x, int32_t y, int32_t vx, int32_t vy, int32_t vz,
           BinaryAngle heading, BinaryAngle angle),
          car, x, y, vx, vy, vz, heading, angle)
SEAM(effectsReset, "_Z12effectsResetv")
SEAM_CALL(effectsReset, ())
SEAM(effectsSmoke, "_Z12effectsSmokeiiiiiiii")
bool wrap_effectsSmoke(int32_t distance, int32_t lateral, int32_t distanceDelta,
                       int32_t lateralDelta, int32_t variant, int32_t strength, int32_t life,
                       int32_t spread) {
    // The call is recorded in a statement of its own because C++ does not fix the order in which
    // function arguments are evaluated. With seamCall written inside the seamResult call below,
    // the real function could run first, and any seam calls it makes would be listed ahead of this
    // one. The name is typed by hand here, not made by the macro, so it must stay equal to the
    // function's name: callCount and the recorded trace go by this string.
    const int64_t line = seamCall("effectsSmoke", distance, lateral, distanceDelta, lateralDelta,
                                  variant, strength, life, spread);
    // The bool is added to the line made above and handed back as it came, so the race takes the
    // same branch as it would without the wrapper. While recording is off, seamCall gives -1 and
    // seamResult does nothing but return the value; the real function runs either way.
    return seamResult(line, real_effectsSmoke(distance, lateral, distanceDelta, lateralDelta,
                                              variant, strength, life, spread));
}
// The symbol is the mangled C++ name: `_Z`, the length of the name (16 for effectsSmokeEmit), the
// name, then a code for each parameter, here eight times `i` for eight int32_t. Elsewhere in the
// list `v` stands for no parameters, `j` for an unsigned value such as BinaryAngle, `f` for float,
// `P7RaceCar` for a RaceCar pointer and `PK7RaceCar` for a pointer to a const one. When a
// signature changes in its header, the symbol, the parameter list and the argument names must
// change with it, and the recorded trace if the call is crossed.
SEAM(effectsSmokeEmit, "_Z16effectsSmokeEmitiiiiiiii")
SEAM_CALL(effectsSmokeEmit,
          (int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t variant, int32_t strength,
           int32_t life, int32_t spread),
          x, y, dx, dy, variant, strength, life, spread)
SEAM(effectsSparks, "_Z13effectsSparksiiiiii")
SEAM_CALL(effectsSparks,
          (int32_t distance, int32_t lateral, int32_t height, int32_t distanceDelta,
           int32_t lateralDelta, int32_t strength),
          distance, lateral, height, distanceDelta, lateralDelta, strength)
SEAM(skidmarkAdd, "_Z11skidmarkAddiiiiiiiiii")
SEAM_CALL(skidmarkAdd,
          (int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
           int32_t y4, int32_t shade1, int32_t shade2),
          x1, y1, x2, y2, x3, y3, x4, y4, shade1, shade2)

// ---- car damage ----
SEAM(carClearFailure, "_Z15carClearFailureP7RaceCar")
SEAM_CALL(carClearFailure, (RaceCar * car), car)
SEAM(carDamageAnyWheel, "_Z17carDamageAnyWheelPK7RaceCar")
SEAM_FOLD(carDamageAnyWheel, (const RaceCar* car), car)
SEAM(carDamageClear, "_Z14carDamageClearP7RaceCar")
SEAM_CALL(carDamageClear, (RaceCar * car), car)
SEAM(carDamagePart, "_Z13carDamagePartPK7RaceCari")
SEAM_FOLD(carDamagePart, (const RaceCar* car, int32_t part), car, part)
SEAM(carDamageRaise, "_Z14carDamageRaiseP7RaceCarii")
SEAM_CALL(carDamageRaise, (RaceCar * car, int32_t part, int32_t level), car, part, level)
SEAM(carDamageRepairAll, "_Z18carDamageRepairAllP7RaceCar")
SEAM_CALL(carDamageRepairAll, (RaceCar * car), car)
SEAM(carDamageRepairEstimate, "_Z23carDamageRepairEstimateP7RaceCar")
SEAM_CALL(carDamageRepairEstimate, (RaceCar * car), car)
SEAM(carDamageRepairFirst, "_Z20carDamageRepairFirstP7RaceCar")
SEAM_CALL(carDamageRepairFirst, (RaceCar * car), car)
SEAM(carDamageRepairTime, "_Z19carDamageRepairTimePK7RaceCarii")
SEAM_FOLD(carDamageRepairTime, (const RaceCar* car, int32_t first, int32_t last), car, first, last)
SEAM(carDamageRepairWheels, "_Z21carDamageRepairWheelsP7RaceCar")
SEAM_CALL(carDamageRepairWheels, (RaceCar * car), car)
SEAM(carFailureSmokeTick, "_Z19carFailureSmokeTickP7RaceCar")
SEAM_CALL(carFailureSmokeTick, (RaceCar * car), car)
SEAM(carNeedsPitForDamage, "_Z20carNeedsPitForDamagePK7RaceCar")
SEAM_FOLD(carNeedsPitForDamage, (const RaceCar* car), car)
SEAM(carNeedsRepair, "_Z14carNeedsRepairPK7RaceCar")
SEAM_FOLD(carNeedsRepair, (const RaceCar* car), car)
SEAM(carSetFailure, "_Z13carSetFailureP7RaceCar")
SEAM_CALL(carSetFailure, (RaceCar * car), car)

// ---- the 3D world: replay, cameras, flag man, scenery, random range ----
SEAM(replayRecordTick, "_Z16replayRecordTickv")
SEAM_FOLD(replayRecordTick, ())
SEAM(replayRestart, "_Z13replayRestartv")
SEAM_CALL(replayRestart, ())
SEAM(randomRange, "_Z11randomRangeii")
SEAM_CALL(randomRange, (int32_t a, int32_t b), a, b)
SEAM(flaggerBegin, "_Z12flaggerBeginv")
SEAM_CALL(flaggerBegin, ())
SEAM(flaggerEnd, "_Z10flaggerEndv")
SEAM_CALL(flaggerEnd, ())
SEAM(flaggerShowFlag, "_Z15flaggerShowFlagi")
SEAM_CALL(flaggerShowFlag, (int32_t kind), kind)
SEAM(camReset, "_Z8camResetv")
SEAM_CALL(camReset, ())
SEAM(carsResetControl, "_Z16carsResetControlv")
SEAM_CALL(carsResetControl, ())
SEAM(gfxPracticeScenery, "_Z18gfxPracticeSceneryv")
SEAM_CALL(gfxPracticeScenery, ())
SEAM(gfxRaceScenery, "_Z14gfxRaceSceneryv")
SEAM_CALL(gfxRaceScenery, ())
SEAM(drawQueueAdd, "_Z12drawQueueAddPviiiiiiiiii")
int32_t wrap_drawQueueAdd(void* item, int32_t distance, int32_t lateral, int32_t value, int32_t x,
                          int32_t y, int32_t z, int32_t v1, int32_t v2, int32_t v3, int32_t v4) {
    // `item` is a plain void pointer, so it goes to the `const void*` overload of seamPut. It
    // carries no length, so the wrapper has no way to take a checksum of what it points to; the
    // ten integers after it go in as values, in the order of the parameters. A car pointer
    // differs: it has an overload of its own, which wins over this one.
    const int64_t line =
        seamCall("drawQueueAdd", item, distance, lateral, value, x, y, z, v1, v2, v3, v4);
    // `line` is an index into the trace, not a pointer to a string, so it still names the right
    // line if the real function crosses other seams and the list of lines grows meanwhile. Keep it
    // that way if the recorder changes, or results could land on the wrong call.
    return seamResult(line,
                      real_drawQueueAdd(item, distance, lateral, value, x, y, z, v1, v2, v3, v4));
}

// ---- the network ----
SEAM(arqSend, "_Z7arqSendiPKviii")
int32_t wrap_arqSend(int32_t channel, const void* data, int32_t type, int32_t length,
                     int32_t flags) {
    // The bytes are wrapped in SeamBytes so that the line holds their length and checksum. The
    // bare pointer would pick the `const void*` overload, and a message with one byte changed
    // would pass unnoticed. The macros cannot do this, since they give the recorder and the real
    // function the same arguments. The checksum has to be taken before the send, so that it
    // describes the message as the race handed it over. The length appears twice on the line, once
    // with the checksum and once as the argument itself.
    const int64_t line = seamCall("arqSend", channel, SeamBytes{data, length}, type, length, flags);
    // The real function gets the caller's own pointer, not a copy made here. Without ARQ_COPY a
    // queued message stays in the caller's buffer, so a temporary copy would be gone before its
    // later pieces are sent. The result matters to the trace as well: arqSend gives 0 when it
    // refuses a message, so a full queue shows on the line.
    return seamResult(line, real_arqSend(channel, data, type, length, flags));
}
// Strings pick the `const char*` overload of seamPut ahead of the `const void*` one, so a text
// needs no SeamBytes. From here to the end of the list the seams are listed, not folded: a
// message, a screen call or a wheel force that changes or moves shows as a line of its own in the
// test's difference, with its arguments, where a folded one would show only as a changed checksum.
SEAM(chatSend, "_Z8chatSendiPKc")
SEAM_CALL(chatSend, (int32_t channel, const char* text), channel, text)
SEAM(ChatPut, "_Z7ChatPutPKci")
SEAM_CALL(ChatPut, (const char* text, int32_t kind), text, kind)
SEAM(channelLogout, "_Z13channelLogouti")
SEAM_CALL(channelLogout, (int32_t channel), channel)
SEAM(lapHostCrossing, "_Z15lapHostCrossingiii")
SEAM_CALL(lapHostCrossing, (int32_t slot, int32_t time, int32_t lap), slot, time, lap)
SEAM(lapValidateReset, "_Z16lapValidateResetv")
SEAM_CALL(lapValidateReset, ())
SEAM(ModemGeneratePlaces, "_Z19ModemGeneratePlacesv")
SEAM_CALL(ModemGeneratePlaces, ())
SEAM(multiClearCarPitState, "_Z21multiClearCarPitStateP7RaceCar")
SEAM_CALL(multiClearCarPitState, (RaceCar * car), car)
SEAM(multiLapMarkSet, "_Z15multiLapMarkSetiii")
SEAM_CALL(multiLapMarkSet, (int32_t slot, int32_t tick, int32_t lapsToGo), slot, tick, lapsToGo)
SEAM(multiNewSessionCars, "_Z19multiNewSessionCarsv")
SEAM_CALL(multiNewSessionCars, ())
SEAM(multiNewSessionTiming, "_Z21multiNewSessionTimingv")
SEAM_CALL(multiNewSessionTiming, ())
SEAM(multiQueueCarUpdate, "_Z19multiQueueCarUpdatei")
SEAM_CALL(multiQueueCarUpdate, (int32_t slot), slot)
SEAM(multiRemoteCarTickCaution, "_Z25multiRemoteCarTickCautionP7RaceCar")
SEAM_CALL(multiRemoteCarTickCaution, (RaceCar * car), car)
SEAM(multiRemoteCarTickGreen, "_Z23multiRemoteCarTickGreenP7RaceCar")
SEAM_CALL(multiRemoteCarTickGreen, (RaceCar * car), car)
SEAM(multiSendCarEvent, "_Z17multiSendCarEventP7RaceCarii")
SEAM_CALL(multiSendCarEvent, (RaceCar * car, int32_t code, int32_t value), car, code, value)
SEAM(multiSendEventToHost, "_Z20multiSendEventToHostii")
SEAM_CALL(multiSendEventToHost, (int32_t code, int32_t value), code, value)
SEAM(multiSendFlagEvent, "_Z18multiSendFlagEventP7RaceCari")
SEAM_CALL(multiSendFlagEvent, (RaceCar * car, int32_t value), car, value)
SEAM(multiSendFpTimer, "_Z16multiSendFpTimerP7RaceCari")
SEAM_CALL(multiSendFpTimer, (RaceCar * car, int32_t value), car, value)
SEAM(multiSendInPit, "_Z14multiSendInPiti")
SEAM_CALL(multiSendInPit, (int32_t state), state)
SEAM(multiSendQualifyTimes, "_Z21multiSendQualifyTimesv")
SEAM_CALL(multiSendQualifyTimes, ())
SEAM(multiSendRaceOptions, "_Z20multiSendRaceOptionsv")
SEAM_CALL(multiSendRaceOptions, ())
SEAM(multiSendRaceStatus, "_Z19multiSendRaceStatusv")
SEAM_CALL(multiSendRaceStatus, ())
SEAM(multiSendSessionState, "_Z21multiSendSessionStateii")
SEAM_CALL(multiSendSessionState, (int32_t channel, int32_t answer), channel, answer)
SEAM(multiSendYieldFlag, "_Z18multiSendYieldFlagP7RaceCari")
SEAM_CALL(multiSendYieldFlag, (RaceCar * car, int32_t value), car, value)
SEAM(multiSetWarpGrace, "_Z17multiSetWarpGraceP7RaceCar")
SEAM_CALL(multiSetWarpGrace, (RaceCar * car), car)
SEAM(multiSlaveIncident, "_Z18multiSlaveIncidentP7RaceCar")
SEAM_CALL(multiSlaveIncident, (RaceCar * car), car)
SEAM(multiStartCountdown, "_Z19multiStartCountdownv")
SEAM_CALL(multiStartCountdown, ())
SEAM(multiStartCountdownSet, "_Z22multiStartCountdownSeti")
SEAM_CALL(multiStartCountdownSet, (int32_t count), count)
SEAM(netCarRecordImpact, "_Z18netCarRecordImpactP7RaceCariiii")
SEAM_CALL(netCarRecordImpact,
          (RaceCar * car, int32_t frame, int32_t impulseX, int32_t impulseY, int32_t yawChange),
          car, frame, impulseX, impulseY, yawChange)
SEAM(netGameListingRefresh, "_Z21netGameListingRefreshv")
SEAM_CALL(netGameListingRefresh, ())
SEAM(multiLogPuts, "_Z12multiLogPutsPKc")
SEAM_CALL(multiLogPuts, (const char* text), text)
SEAM(multiNetTick, "_Z12multiNetTickv")
SEAM_CALL(multiNetTick, ())

// ---- the screens ----
SEAM(blackboxPitRequestsReset, "_Z24blackboxPitRequestsResetv")
SEAM_CALL(blackboxPitRequestsReset, ())
SEAM(blackboxSetRepairTime, "_Z21blackboxSetRepairTimei")
SEAM_CALL(blackboxSetRepairTime, (int32_t time), time)
SEAM(cockpitStateIO, "_Z14cockpitStateIOii")
SEAM_CALL(cockpitStateIO, (int32_t direction, int32_t version), direction, version)
SEAM(weekendApplyStartingOrder, "_Z25weekendApplyStartingOrderv")
SEAM_CALL(weekendApplyStartingOrder, ())

// ---- the widget library ----
SEAM(ErrorBox, "_Z8ErrorBoxPKc")
SEAM_CALL(ErrorBox, (const char* message), message)

// ---- the shell ----
SEAM(controlsSetShiftPause, "_Z21controlsSetShiftPausei")
SEAM_CALL(controlsSetShiftPause, (int32_t steps), steps)
SEAM(driveClearReplayMode, "_Z20driveClearReplayModev")
SEAM_CALL(driveClearReplayMode, ())
SEAM(joyportSetForce, "_Z15joyportSetForceif")
SEAM_CALL(joyportSetForce, (int32_t axis, float force), axis, force)
SEAM(joyportSetSpring, "_Z16joyportSetSpringifff")
SEAM_CALL(joyportSetSpring, (int32_t axis, float offset, float coefficient, float damping), axis,
          offset, coefficient, damping)
SEAM(raceoptsStateIO, "_Z15raceoptsStateIOii")
SEAM_CALL(raceoptsStateIO, (int32_t direction, int32_t version), direction, version)
SEAM(vibeChairJolt, "_Z13vibeChairJoltv")
SEAM_CALL(vibeChairJolt, ())
