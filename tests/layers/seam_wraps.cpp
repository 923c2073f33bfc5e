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

// The real function and its wrapper, by their link names; the wrapper's definition follows.
#define SEAM(name, symbol)                                                                         \
    extern decltype(name) real_##name __asm__("__real_" symbol);                                   \
    extern decltype(name) wrap_##name __asm__("__wrap_" symbol);

// ---- the race's random stream: counted per step, not listed ----

SEAM(randomNext, "_Z10randomNextv")
uint32_t wrap_randomNext() {
    seamtrace::randomDraw();
    return real_randomNext();
}

// ---- sound ----
SEAM(crashSoundPlay, "_Z14crashSoundPlayiiii")
void wrap_crashSoundPlay(int32_t volume, int32_t distance, int32_t lateral, int32_t effectId) {
    seamCall("crashSoundPlay", volume, distance, lateral, effectId);
    real_crashSoundPlay(volume, distance, lateral, effectId);
}
SEAM(crewChiefCheckCarDamage, "_Z23crewChiefCheckCarDamagev")
void wrap_crewChiefCheckCarDamage() {
    seamCall("crewChiefCheckCarDamage");
    real_crewChiefCheckCarDamage();
}
SEAM(fieldSoundResetCars, "_Z19fieldSoundResetCarsv")
void wrap_fieldSoundResetCars() {
    seamCall("fieldSoundResetCars");
    real_fieldSoundResetCars();
}
SEAM(soundEffectStart, "_Z16soundEffectStartii")
bool wrap_soundEffectStart(int32_t id, int32_t volume) {
    const int64_t line = seamCall("soundEffectStart", id, volume);
    return seamResult(line, real_soundEffectStart(id, volume));
}
SEAM(soundEventsBeginStep, "_Z20soundEventsBeginStepv")
void wrap_soundEventsBeginStep() {
    seamFold("soundEventsBeginStep");
    real_soundEventsBeginStep();
}
SEAM(soundSetListener, "_Z16soundSetListeneriii")
void wrap_soundSetListener(int32_t distance, int32_t lateral, int32_t height) {
    seamFold("soundSetListener", distance, lateral, height);
    real_soundSetListener(distance, lateral, height);
}
SEAM(spccFreeCarNumberClips, "_Z22spccFreeCarNumberClipsv")
void wrap_spccFreeCarNumberClips() {
    seamCall("spccFreeCarNumberClips");
    real_spccFreeCarNumberClips();
}
SEAM(spccFreePitRpmClip, "_Z18spccFreePitRpmClipv")
void wrap_spccFreePitRpmClip() {
    seamCall("spccFreePitRpmClip");
    real_spccFreePitRpmClip();
}
SEAM(spccFreeTrackClips, "_Z18spccFreeTrackClipsv")
void wrap_spccFreeTrackClips() {
    seamCall("spccFreeTrackClips");
    real_spccFreeTrackClips();
}
SEAM(spccLoadCarNumberClips, "_Z22spccLoadCarNumberClipsv")
bool wrap_spccLoadCarNumberClips() {
    const int64_t line = seamCall("spccLoadCarNumberClips");
    return seamResult(line, real_spccLoadCarNumberClips());
}
SEAM(spccLoadPitRpmClip, "_Z18spccLoadPitRpmClipv")
bool wrap_spccLoadPitRpmClip() {
    const int64_t line = seamCall("spccLoadPitRpmClip");
    return seamResult(line, real_spccLoadPitRpmClip());
}
SEAM(spccLoadTrackClips, "_Z18spccLoadTrackClipsv")
bool wrap_spccLoadTrackClips() {
    const int64_t line = seamCall("spccLoadTrackClips");
    return seamResult(line, real_spccLoadTrackClips());
}

// ---- the spotter ----
SEAM(spotterBlackFlagCall, "_Z20spotterBlackFlagCalli")
void wrap_spotterBlackFlagCall(int32_t kind) {
    seamCall("spotterBlackFlagCall", kind);
    real_spotterBlackFlagCall(kind);
}
SEAM(spotterCautionPassCall, "_Z22spotterCautionPassCallii")
void wrap_spotterCautionPassCall(int32_t kind, int32_t slot) {
    seamCall("spotterCautionPassCall", kind, slot);
    real_spotterCautionPassCall(kind, slot);
}
SEAM(spotterCollisionRemark, "_Z22spotterCollisionRemarkv")
void wrap_spotterCollisionRemark() {
    seamCall("spotterCollisionRemark");
    real_spotterCollisionRemark();
}
SEAM(spotterFailureCall, "_Z18spotterFailureCalli")
void wrap_spotterFailureCall(int32_t kind) {
    seamCall("spotterFailureCall", kind);
    real_spotterFailureCall(kind);
}
SEAM(spotterFinishCall, "_Z17spotterFinishCalli")
void wrap_spotterFinishCall(int32_t kind) {
    seamCall("spotterFinishCall", kind);
    real_spotterFinishCall(kind);
}
SEAM(spotterGreenFlagCall, "_Z20spotterGreenFlagCallv")
void wrap_spotterGreenFlagCall() {
    seamCall("spotterGreenFlagCall");
    real_spotterGreenFlagCall();
}
SEAM(spotterGreenNextLapCall, "_Z23spotterGreenNextLapCallv")
void wrap_spotterGreenNextLapCall() {
    seamCall("spotterGreenNextLapCall");
    real_spotterGreenNextLapCall();
}
SEAM(spotterGreenWhiteCheckeredCall, "_Z30spotterGreenWhiteCheckeredCallv")
void wrap_spotterGreenWhiteCheckeredCall() {
    seamCall("spotterGreenWhiteCheckeredCall");
    real_spotterGreenWhiteCheckeredCall();
}
SEAM(spotterHoldAfterContact, "_Z23spotterHoldAfterContactv")
void wrap_spotterHoldAfterContact() {
    seamCall("spotterHoldAfterContact");
    real_spotterHoldAfterContact();
}
SEAM(spotterInit, "_Z11spotterInitv")
void wrap_spotterInit() {
    seamCall("spotterInit");
    real_spotterInit();
}
SEAM(spotterMessagesStateIO, "_Z22spotterMessagesStateIOii")
int32_t wrap_spotterMessagesStateIO(int32_t direction, int32_t version) {
    const int64_t line = seamCall("spotterMessagesStateIO", direction, version);
    return seamResult(line, real_spotterMessagesStateIO(direction, version));
}
SEAM(spotterNoFinishUnderCautionCall, "_Z31spotterNoFinishUnderCautionCallv")
void wrap_spotterNoFinishUnderCautionCall() {
    seamCall("spotterNoFinishUnderCautionCall");
    real_spotterNoFinishUnderCautionCall();
}
SEAM(spotterNoteCarTrouble, "_Z21spotterNoteCarTroubleP7RaceCar")
int32_t wrap_spotterNoteCarTrouble(RaceCar* car) {
    const int64_t line = seamCall("spotterNoteCarTrouble", car);
    return seamResult(line, real_spotterNoteCarTrouble(car));
}
SEAM(spotterPitGoCall, "_Z16spotterPitGoCallv")
void wrap_spotterPitGoCall() {
    seamCall("spotterPitGoCall");
    real_spotterPitGoCall();
}
SEAM(spotterQueueClip, "_Z16spotterQueueClipiii")
void wrap_spotterQueueClip(int32_t slot, int32_t priority, int32_t clip) {
    seamCall("spotterQueueClip", slot, priority, clip);
    real_spotterQueueClip(slot, priority, clip);
}
SEAM(spotterReset, "_Z12spotterResetv")
void wrap_spotterReset() {
    seamCall("spotterReset");
    real_spotterReset();
}
SEAM(spotterStateIO, "_Z14spotterStateIOii")
int32_t wrap_spotterStateIO(int32_t direction, int32_t version) {
    const int64_t line = seamCall("spotterStateIO", direction, version);
    return seamResult(line, real_spotterStateIO(direction, version));
}
SEAM(spotterTowCall, "_Z14spotterTowCalli")
void wrap_spotterTowCall(int32_t kind) {
    seamCall("spotterTowCall", kind);
    real_spotterTowCall(kind);
}

// ---- effects, particles and skid marks ----
SEAM(effectsCarHasLoosePart, "_Z22effectsCarHasLoosePartPK7RaceCar")
bool wrap_effectsCarHasLoosePart(const RaceCar* car) {
    const int64_t line = seamFold("effectsCarHasLoosePart", car);
    return seamResult(line, real_effectsCarHasLoosePart(car));
}
SEAM(effectsDust, "_Z11effectsDustiiiiiii")
void wrap_effectsDust(int32_t distance, int32_t lateral, int32_t distanceDelta,
                      int32_t lateralDelta, int32_t strength, int32_t life, int32_t spread) {
    seamCall("effectsDust", distance, lateral, distanceDelta, lateralDelta, strength, life, spread);
    real_effectsDust(distance, lateral, distanceDelta, lateralDelta, strength, life, spread);
}
SEAM(effectsDustEmit, "_Z15effectsDustEmitiiiiiii")
void wrap_effectsDustEmit(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t strength,
                          int32_t life, int32_t spread) {
    seamCall("effectsDustEmit", x, y, dx, dy, strength, life, spread);
    real_effectsDustEmit(x, y, dx, dy, strength, life, spread);
}
SEAM(effectsLoosePart, "_Z16effectsLoosePartP7RaceCariiijiii")
void wrap_effectsLoosePart(RaceCar* car, int32_t part, int32_t x, int32_t y, BinaryAngle heading,
                           int32_t vx, int32_t vy, int32_t vz) {
    seamCall("effectsLoosePart", car, part, x, y, heading, vx, vy, vz);
    real_effectsLoosePart(car, part, x, y, heading, vx, vy, vz);
}
SEAM(effectsLooseWheel, "_Z17effectsLooseWheelP7RaceCariiiiijj")
void wrap_effectsLooseWheel(RaceCar* car, int32_t x, int32_t y, int32_t vx, int32_t vy, int32_t vz,
                            BinaryAngle heading, BinaryAngle angle) {
    seamCall("effectsLooseWheel", car, x, y, vx, vy, vz, heading, angle);
    real_effectsLooseWheel(car, x, y, vx, vy, vz, heading, angle);
}
SEAM(effectsReset, "_Z12effectsResetv")
void wrap_effectsReset() {
    seamCall("effectsReset");
    real_effectsReset();
}
SEAM(effectsSmoke, "_Z12effectsSmokeiiiiiiii")
bool wrap_effectsSmoke(int32_t distance, int32_t lateral, int32_t distanceDelta,
                       int32_t lateralDelta, int32_t variant, int32_t strength, int32_t life,
                       int32_t spread) {
    const int64_t line = seamCall("effectsSmoke", distance, lateral, distanceDelta, lateralDelta,
                                  variant, strength, life, spread);
    return seamResult(line, real_effectsSmoke(distance, lateral, distanceDelta, lateralDelta,
                                              variant, strength, life, spread));
}
SEAM(effectsSmokeEmit, "_Z16effectsSmokeEmitiiiiiiii")
void wrap_effectsSmokeEmit(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t variant,
                           int32_t strength, int32_t life, int32_t spread) {
    seamCall("effectsSmokeEmit", x, y, dx, dy, variant, strength, life, spread);
    real_effectsSmokeEmit(x, y, dx, dy, variant, strength, life, spread);
}
SEAM(effectsSparks, "_Z13effectsSparksiiiiii")
void wrap_effectsSparks(int32_t distance, int32_t lateral, int32_t height, int32_t distanceDelta,
                        int32_t lateralDelta, int32_t strength) {
    seamCall("effectsSparks", distance, lateral, height, distanceDelta, lateralDelta, strength);
    real_effectsSparks(distance, lateral, height, distanceDelta, lateralDelta, strength);
}
SEAM(skidmarkAdd, "_Z11skidmarkAddiiiiiiiiii")
void wrap_skidmarkAdd(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                      int32_t x4, int32_t y4, int32_t shade1, int32_t shade2) {
    seamCall("skidmarkAdd", x1, y1, x2, y2, x3, y3, x4, y4, shade1, shade2);
    real_skidmarkAdd(x1, y1, x2, y2, x3, y3, x4, y4, shade1, shade2);
}

// ---- car damage ----
SEAM(carClearFailure, "_Z15carClearFailureP7RaceCar")
void wrap_carClearFailure(RaceCar* car) {
    seamCall("carClearFailure", car);
    real_carClearFailure(car);
}
SEAM(carDamageAnyWheel, "_Z17carDamageAnyWheelPK7RaceCar")
bool wrap_carDamageAnyWheel(const RaceCar* car) {
    const int64_t line = seamFold("carDamageAnyWheel", car);
    return seamResult(line, real_carDamageAnyWheel(car));
}
SEAM(carDamageClear, "_Z14carDamageClearP7RaceCar")
void wrap_carDamageClear(RaceCar* car) {
    seamCall("carDamageClear", car);
    real_carDamageClear(car);
}
SEAM(carDamagePart, "_Z13carDamagePartPK7RaceCari")
int32_t wrap_carDamagePart(const RaceCar* car, int32_t part) {
    const int64_t line = seamFold("carDamagePart", car, part);
    return seamResult(line, real_carDamagePart(car, part));
}
SEAM(carDamageRaise, "_Z14carDamageRaiseP7RaceCarii")
int32_t wrap_carDamageRaise(RaceCar* car, int32_t part, int32_t level) {
    const int64_t line = seamCall("carDamageRaise", car, part, level);
    return seamResult(line, real_carDamageRaise(car, part, level));
}
SEAM(carDamageRepairAll, "_Z18carDamageRepairAllP7RaceCar")
int32_t wrap_carDamageRepairAll(RaceCar* car) {
    const int64_t line = seamCall("carDamageRepairAll", car);
    return seamResult(line, real_carDamageRepairAll(car));
}
SEAM(carDamageRepairEstimate, "_Z23carDamageRepairEstimateP7RaceCar")
int32_t wrap_carDamageRepairEstimate(RaceCar* car) {
    const int64_t line = seamCall("carDamageRepairEstimate", car);
    return seamResult(line, real_carDamageRepairEstimate(car));
}
SEAM(carDamageRepairFirst, "_Z20carDamageRepairFirstP7RaceCar")
int32_t wrap_carDamageRepairFirst(RaceCar* car) {
    const int64_t line = seamCall("carDamageRepairFirst", car);
    return seamResult(line, real_carDamageRepairFirst(car));
}
SEAM(carDamageRepairTime, "_Z19carDamageRepairTimePK7RaceCarii")
int32_t wrap_carDamageRepairTime(const RaceCar* car, int32_t first, int32_t last) {
    const int64_t line = seamFold("carDamageRepairTime", car, first, last);
    return seamResult(line, real_carDamageRepairTime(car, first, last));
}
SEAM(carDamageRepairWheels, "_Z21carDamageRepairWheelsP7RaceCar")
int32_t wrap_carDamageRepairWheels(RaceCar* car) {
    const int64_t line = seamCall("carDamageRepairWheels", car);
    return seamResult(line, real_carDamageRepairWheels(car));
}
SEAM(carFailureSmokeTick, "_Z19carFailureSmokeTickP7RaceCar")
void wrap_carFailureSmokeTick(RaceCar* car) {
    seamCall("carFailureSmokeTick", car);
    real_carFailureSmokeTick(car);
}
SEAM(carNeedsPitForDamage, "_Z20carNeedsPitForDamagePK7RaceCar")
bool wrap_carNeedsPitForDamage(const RaceCar* car) {
    const int64_t line = seamFold("carNeedsPitForDamage", car);
    return seamResult(line, real_carNeedsPitForDamage(car));
}
SEAM(carNeedsRepair, "_Z14carNeedsRepairPK7RaceCar")
bool wrap_carNeedsRepair(const RaceCar* car) {
    const int64_t line = seamFold("carNeedsRepair", car);
    return seamResult(line, real_carNeedsRepair(car));
}
SEAM(carSetFailure, "_Z13carSetFailureP7RaceCar")
void wrap_carSetFailure(RaceCar* car) {
    seamCall("carSetFailure", car);
    real_carSetFailure(car);
}

// ---- the 3D world: replay, cameras, flag man, scenery, random range ----
SEAM(replayRecordTick, "_Z16replayRecordTickv")
void wrap_replayRecordTick() {
    seamFold("replayRecordTick");
    real_replayRecordTick();
}
SEAM(replayRestart, "_Z13replayRestartv")
void wrap_replayRestart() {
    seamCall("replayRestart");
    real_replayRestart();
}
SEAM(randomRange, "_Z11randomRangeii")
int32_t wrap_randomRange(int32_t a, int32_t b) {
    const int64_t line = seamCall("randomRange", a, b);
    return seamResult(line, real_randomRange(a, b));
}
SEAM(flaggerBegin, "_Z12flaggerBeginv")
bool wrap_flaggerBegin() {
    const int64_t line = seamCall("flaggerBegin");
    return seamResult(line, real_flaggerBegin());
}
SEAM(flaggerEnd, "_Z10flaggerEndv")
void wrap_flaggerEnd() {
    seamCall("flaggerEnd");
    real_flaggerEnd();
}
SEAM(flaggerShowFlag, "_Z15flaggerShowFlagi")
void wrap_flaggerShowFlag(int32_t kind) {
    seamCall("flaggerShowFlag", kind);
    real_flaggerShowFlag(kind);
}
SEAM(camReset, "_Z8camResetv")
void wrap_camReset() {
    seamCall("camReset");
    real_camReset();
}
SEAM(carsResetControl, "_Z16carsResetControlv")
void wrap_carsResetControl() {
    seamCall("carsResetControl");
    real_carsResetControl();
}
SEAM(gfxPracticeScenery, "_Z18gfxPracticeSceneryv")
void wrap_gfxPracticeScenery() {
    seamCall("gfxPracticeScenery");
    real_gfxPracticeScenery();
}
SEAM(gfxRaceScenery, "_Z14gfxRaceSceneryv")
void wrap_gfxRaceScenery() {
    seamCall("gfxRaceScenery");
    real_gfxRaceScenery();
}
SEAM(drawQueueAdd, "_Z12drawQueueAddPviiiiiiiiii")
int32_t wrap_drawQueueAdd(void* item, int32_t distance, int32_t lateral, int32_t value, int32_t x,
                          int32_t y, int32_t z, int32_t v1, int32_t v2, int32_t v3, int32_t v4) {
    const int64_t line =
        seamCall("drawQueueAdd", item, distance, lateral, value, x, y, z, v1, v2, v3, v4);
    return seamResult(line,
                      real_drawQueueAdd(item, distance, lateral, value, x, y, z, v1, v2, v3, v4));
}

// ---- the network ----
SEAM(arqSend, "_Z7arqSendiPKviii")
int32_t wrap_arqSend(int32_t channel, const void* data, int32_t type, int32_t length,
                     int32_t flags) {
    const int64_t line = seamCall("arqSend", channel, SeamBytes{data, length}, type, length, flags);
    return seamResult(line, real_arqSend(channel, data, type, length, flags));
}
SEAM(chatSend, "_Z8chatSendiPKc")
void wrap_chatSend(int32_t channel, const char* text) {
    seamCall("chatSend", channel, text);
    real_chatSend(channel, text);
}
SEAM(ChatPut, "_Z7ChatPutPKci")
void wrap_ChatPut(const char* text, int32_t kind) {
    seamCall("ChatPut", text, kind);
    real_ChatPut(text, kind);
}
SEAM(channelLogout, "_Z13channelLogouti")
void wrap_channelLogout(int32_t channel) {
    seamCall("channelLogout", channel);
    real_channelLogout(channel);
}
SEAM(lapHostCrossing, "_Z15lapHostCrossingiii")
void wrap_lapHostCrossing(int32_t slot, int32_t time, int32_t lap) {
    seamCall("lapHostCrossing", slot, time, lap);
    real_lapHostCrossing(slot, time, lap);
}
SEAM(lapValidateReset, "_Z16lapValidateResetv")
void wrap_lapValidateReset() {
    seamCall("lapValidateReset");
    real_lapValidateReset();
}
SEAM(ModemGeneratePlaces, "_Z19ModemGeneratePlacesv")
void wrap_ModemGeneratePlaces() {
    seamCall("ModemGeneratePlaces");
    real_ModemGeneratePlaces();
}
SEAM(multiClearCarPitState, "_Z21multiClearCarPitStateP7RaceCar")
void wrap_multiClearCarPitState(RaceCar* car) {
    seamCall("multiClearCarPitState", car);
    real_multiClearCarPitState(car);
}
SEAM(multiLapMarkSet, "_Z15multiLapMarkSetiii")
void wrap_multiLapMarkSet(int32_t slot, int32_t tick, int32_t lapsToGo) {
    seamCall("multiLapMarkSet", slot, tick, lapsToGo);
    real_multiLapMarkSet(slot, tick, lapsToGo);
}
SEAM(multiNewSessionCars, "_Z19multiNewSessionCarsv")
void wrap_multiNewSessionCars() {
    seamCall("multiNewSessionCars");
    real_multiNewSessionCars();
}
SEAM(multiNewSessionTiming, "_Z21multiNewSessionTimingv")
void wrap_multiNewSessionTiming() {
    seamCall("multiNewSessionTiming");
    real_multiNewSessionTiming();
}
SEAM(multiQueueCarUpdate, "_Z19multiQueueCarUpdatei")
void wrap_multiQueueCarUpdate(int32_t slot) {
    seamCall("multiQueueCarUpdate", slot);
    real_multiQueueCarUpdate(slot);
}
SEAM(multiRemoteCarTickCaution, "_Z25multiRemoteCarTickCautionP7RaceCar")
void wrap_multiRemoteCarTickCaution(RaceCar* car) {
    seamCall("multiRemoteCarTickCaution", car);
    real_multiRemoteCarTickCaution(car);
}
SEAM(multiRemoteCarTickGreen, "_Z23multiRemoteCarTickGreenP7RaceCar")
void wrap_multiRemoteCarTickGreen(RaceCar* car) {
    seamCall("multiRemoteCarTickGreen", car);
    real_multiRemoteCarTickGreen(car);
}
SEAM(multiSendCarEvent, "_Z17multiSendCarEventP7RaceCarii")
int32_t wrap_multiSendCarEvent(RaceCar* car, int32_t code, int32_t value) {
    const int64_t line = seamCall("multiSendCarEvent", car, code, value);
    return seamResult(line, real_multiSendCarEvent(car, code, value));
}
SEAM(multiSendEventToHost, "_Z20multiSendEventToHostii")
void wrap_multiSendEventToHost(int32_t code, int32_t value) {
    seamCall("multiSendEventToHost", code, value);
    real_multiSendEventToHost(code, value);
}
SEAM(multiSendFlagEvent, "_Z18multiSendFlagEventP7RaceCari")
int32_t wrap_multiSendFlagEvent(RaceCar* car, int32_t value) {
    const int64_t line = seamCall("multiSendFlagEvent", car, value);
    return seamResult(line, real_multiSendFlagEvent(car, value));
}
SEAM(multiSendFpTimer, "_Z16multiSendFpTimerP7RaceCari")
int32_t wrap_multiSendFpTimer(RaceCar* car, int32_t value) {
    const int64_t line = seamCall("multiSendFpTimer", car, value);
    return seamResult(line, real_multiSendFpTimer(car, value));
}
SEAM(multiSendInPit, "_Z14multiSendInPiti")
void wrap_multiSendInPit(int32_t state) {
    seamCall("multiSendInPit", state);
    real_multiSendInPit(state);
}
SEAM(multiSendQualifyTimes, "_Z21multiSendQualifyTimesv")
void wrap_multiSendQualifyTimes() {
    seamCall("multiSendQualifyTimes");
    real_multiSendQualifyTimes();
}
SEAM(multiSendRaceOptions, "_Z20multiSendRaceOptionsv")
void wrap_multiSendRaceOptions() {
    seamCall("multiSendRaceOptions");
    real_multiSendRaceOptions();
}
SEAM(multiSendRaceStatus, "_Z19multiSendRaceStatusv")
void wrap_multiSendRaceStatus() {
    seamCall("multiSendRaceStatus");
    real_multiSendRaceStatus();
}
SEAM(multiSendSessionState, "_Z21multiSendSessionStateii")
void wrap_multiSendSessionState(int32_t channel, int32_t answer) {
    seamCall("multiSendSessionState", channel, answer);
    real_multiSendSessionState(channel, answer);
}
SEAM(multiSendYieldFlag, "_Z18multiSendYieldFlagP7RaceCari")
int32_t wrap_multiSendYieldFlag(RaceCar* car, int32_t value) {
    const int64_t line = seamCall("multiSendYieldFlag", car, value);
    return seamResult(line, real_multiSendYieldFlag(car, value));
}
SEAM(multiSetWarpGrace, "_Z17multiSetWarpGraceP7RaceCar")
void wrap_multiSetWarpGrace(RaceCar* car) {
    seamCall("multiSetWarpGrace", car);
    real_multiSetWarpGrace(car);
}
SEAM(multiSlaveIncident, "_Z18multiSlaveIncidentP7RaceCar")
int32_t wrap_multiSlaveIncident(RaceCar* car) {
    const int64_t line = seamCall("multiSlaveIncident", car);
    return seamResult(line, real_multiSlaveIncident(car));
}
SEAM(multiStartCountdown, "_Z19multiStartCountdownv")
int32_t wrap_multiStartCountdown() {
    const int64_t line = seamCall("multiStartCountdown");
    return seamResult(line, real_multiStartCountdown());
}
SEAM(multiStartCountdownSet, "_Z22multiStartCountdownSeti")
void wrap_multiStartCountdownSet(int32_t count) {
    seamCall("multiStartCountdownSet", count);
    real_multiStartCountdownSet(count);
}
SEAM(netCarRecordImpact, "_Z18netCarRecordImpactP7RaceCariiii")
void wrap_netCarRecordImpact(RaceCar* car, int32_t frame, int32_t impulseX, int32_t impulseY,
                             int32_t yawChange) {
    seamCall("netCarRecordImpact", car, frame, impulseX, impulseY, yawChange);
    real_netCarRecordImpact(car, frame, impulseX, impulseY, yawChange);
}
SEAM(netGameListingRefresh, "_Z21netGameListingRefreshv")
bool wrap_netGameListingRefresh() {
    const int64_t line = seamCall("netGameListingRefresh");
    return seamResult(line, real_netGameListingRefresh());
}
SEAM(multiLogPuts, "_Z12multiLogPutsPKc")
void wrap_multiLogPuts(const char* text) {
    seamCall("multiLogPuts", text);
    real_multiLogPuts(text);
}
SEAM(multiNetTick, "_Z12multiNetTickv")
int32_t wrap_multiNetTick() {
    const int64_t line = seamCall("multiNetTick");
    return seamResult(line, real_multiNetTick());
}

// ---- the screens ----
SEAM(blackboxPitRequestsReset, "_Z24blackboxPitRequestsResetv")
void wrap_blackboxPitRequestsReset() {
    seamCall("blackboxPitRequestsReset");
    real_blackboxPitRequestsReset();
}
SEAM(blackboxSetRepairTime, "_Z21blackboxSetRepairTimei")
void wrap_blackboxSetRepairTime(int32_t time) {
    seamCall("blackboxSetRepairTime", time);
    real_blackboxSetRepairTime(time);
}
SEAM(cockpitStateIO, "_Z14cockpitStateIOii")
int32_t wrap_cockpitStateIO(int32_t direction, int32_t version) {
    const int64_t line = seamCall("cockpitStateIO", direction, version);
    return seamResult(line, real_cockpitStateIO(direction, version));
}
SEAM(weekendApplyStartingOrder, "_Z25weekendApplyStartingOrderv")
void wrap_weekendApplyStartingOrder() {
    seamCall("weekendApplyStartingOrder");
    real_weekendApplyStartingOrder();
}

// ---- the widget library ----
SEAM(ErrorBox, "_Z8ErrorBoxPKc")
void wrap_ErrorBox(const char* message) {
    seamCall("ErrorBox", message);
    real_ErrorBox(message);
}

// ---- the shell ----
SEAM(controlsSetShiftPause, "_Z21controlsSetShiftPausei")
void wrap_controlsSetShiftPause(int32_t steps) {
    seamCall("controlsSetShiftPause", steps);
    real_controlsSetShiftPause(steps);
}
SEAM(driveClearReplayMode, "_Z20driveClearReplayModev")
void wrap_driveClearReplayMode() {
    seamCall("driveClearReplayMode");
    real_driveClearReplayMode();
}
SEAM(joyportSetForce, "_Z15joyportSetForceif")
void wrap_joyportSetForce(int32_t axis, float force) {
    seamCall("joyportSetForce", axis, force);
    real_joyportSetForce(axis, force);
}
SEAM(joyportSetSpring, "_Z16joyportSetSpringifff")
void wrap_joyportSetSpring(int32_t axis, float offset, float coefficient, float damping) {
    seamCall("joyportSetSpring", axis, offset, coefficient, damping);
    real_joyportSetSpring(axis, offset, coefficient, damping);
}
SEAM(raceoptsStateIO, "_Z15raceoptsStateIOii")
int32_t wrap_raceoptsStateIO(int32_t direction, int32_t version) {
    const int64_t line = seamCall("raceoptsStateIO", direction, version);
    return seamResult(line, real_raceoptsStateIO(direction, version));
}
SEAM(vibeChairJolt, "_Z13vibeChairJoltv")
void wrap_vibeChairJolt() {
    seamCall("vibeChairJolt");
    real_vibeChairJolt();
}
