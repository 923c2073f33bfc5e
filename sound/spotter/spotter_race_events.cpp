// The spotter's part of the race's events: each event becomes the call the race made before
// it told its events instead. Kept apart from the functions it calls, so that a call made
// through it is still a call from another file.
#include "sound/spotter/spotter.h"

#include "platform/vexcore/vexcore.h"
#include "sim/race/race_events.h"
#include "sound/sound.h"

namespace {

struct SpotterRaceEvents final : RaceEvents {
    void onSpotterFailure(int32_t kind) override { spotterFailureCall(kind); }
    void onSpotterBlackFlag(int32_t kind) override { spotterBlackFlagCall(kind); }
    void onSpotterCautionPass(int32_t kind, int32_t slot) override {
        spotterCautionPassCall(kind, slot);
    }
    void onSpotterCollisionRemark() override { spotterCollisionRemark(); }
    void onSpotterFinish(int32_t kind) override { spotterFinishCall(kind); }
    void onSpotterGreenFlag() override { spotterGreenFlagCall(); }
    void onSpotterGreenNextLap() override { spotterGreenNextLapCall(); }
    void onSpotterNoFinishUnderCaution() override { spotterNoFinishUnderCautionCall(); }
    void onSpotterGreenWhiteCheckered() override { spotterGreenWhiteCheckeredCall(); }
    void onSpotterHoldAfterContact() override { spotterHoldAfterContact(); }
    void onSpotterPitGo() override { spotterPitGoCall(); }
    void onSpotterTow(int32_t kind) override { spotterTowCall(kind); }
    void onSpotterCarTrouble(RaceCar* car) override { spotterNoteCarTrouble(car); }
    void onSpotterClip(int32_t slot, int32_t priority, int32_t clip) override {
        spotterQueueClip(slot, priority, clip);
    }
    void onCrewChiefCarDamage() override { crewChiefCheckCarDamage(); }

    // The clips are only loaded while there is sound to speak them.
    void onSpotterTrackClipsLoad() override {
        if (soundIsOn() && !spccLoadTrackClips())
            _Error("Unable to load track-dependent spotter clips.\n");
    }
    void onSpotterSessionClipsLoad() override {
        if (soundIsOn()) {
            spccFreePitRpmClip();
            spccLoadPitRpmClip();
        }
    }
    void onSpotterRaceClipsLoad() override {
        if (soundIsOn()) spccLoadCarNumberClips();
    }
    void onSpotterSessionClipsFree() override { spccFreeCarNumberClips(); }
    void onSpotterTrackClipsFree() override {
        spccFreeCarNumberClips();
        spccFreeTrackClips();
    }
    void onSpotterInit() override { spotterInit(); }
    void onSpotterReset() override { spotterReset(); }
};

SpotterRaceEvents s_events;

} // namespace

RaceEvents* spotterRaceEvents() {
    return &s_events;
}
