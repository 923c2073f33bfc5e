// The session's side of the race: what the race tells the network, forwarded to the session's
// calls with the race's arguments; the session's answers to the race's queries; the race's
// log lines into the session's log, and a host's new weather to the clients. Kept apart from
// the session's own files, so each forwarded call stays a call into them.
#include "net/net_local.h"

#include "core/core_log.h"
#include "sim/data/data.h"
#include "sim/race/race.h"
#include "sim/race/race_net.h"

namespace {

// Gives the race a listener and a table of functions through which it reaches the network session.
// Race events arrive as virtual calls on this struct, which keeps no state of its own. Nearly all
// pass straight on with the same arguments, while lap records and setup blocks are first written
// into fixed-size message buffers. Queries are plain function pointers, and their answers go back
// to the race. netWireRace connects both, along with the log and weather hooks, so it has to run
// before any of this takes effect.
struct NetRaceEvents final : RaceEvents {
    void onNetCarEvent(RaceCar* car, int32_t code, int32_t value) override {
        multiSendCarEvent(car, code, value);
    }
    void onNetFlagEvent(RaceCar* car, int32_t value) override { multiSendFlagEvent(car, value); }
    void onNetFpTimer(RaceCar* car, int32_t value) override { multiSendFpTimer(car, value); }
    void onNetYieldFlag(RaceCar* car, int32_t value) override { multiSendYieldFlag(car, value); }
    void onNetInPit(int32_t state) override { multiSendInPit(state); }
    void onNetEventToHost(int32_t code, int32_t value) override {
        multiSendEventToHost(code, value);
    }
    void onNetCarUpdate(int32_t slot) override { multiQueueCarUpdate(slot); }
    void onNetCarImpact(RaceCar* car, int32_t frame, int32_t impulseX, int32_t impulseY,
                        int32_t yawChange) override {
        netCarRecordImpact(car, frame, impulseX, impulseY, yawChange);
    }
    void onNetWarpGrace(RaceCar* car) override { multiSetWarpGrace(car); }
    void onNetClearCarPitState(RaceCar* car) override { multiClearCarPitState(car); }
    void onNetRemoteCarCaution(RaceCar* car) override { multiRemoteCarTickCaution(car); }
    void onNetRemoteCarGreen(RaceCar* car) override { multiRemoteCarTickGreen(car); }
    void onNetLapHostCrossing(int32_t slot, int32_t time, int32_t lap) override {
        lapHostCrossing(slot, time, lap);
    }
    void onNetLapMark(int32_t slot, int32_t tick, int32_t lapsToGo) override {
        multiLapMarkSet(slot, tick, lapsToGo);
    }
    void onNetLapRecord(const LapRecord& record) override {
        // m must stay an array: sizeof m is then the full MSG_LAP_RECORD_BYTES, where a pointer
        // would give only its own size. The record is written first because arqSend is handed
        // nothing but these bytes.
        uint8_t m[MSG_LAP_RECORD_BYTES];
        lapRecordWrite(record, m);
        arqSend(0, m, MSG_LAP_RECORD, sizeof m, 1);
    }
    void onNetSetupBlock(int32_t channel, const SetupBlock& block) override {
        uint8_t m[MSG_SETUP_BLOCK_BYTES];
        setupBlockWrite(block, m);
        // The lap record goes out on the fixed channel 0, but a setup block goes to the channel
        // the race names.
        arqSend(channel, m, MSG_SETUP_BLOCK, sizeof m, 1);
    }
    void onNetQualifyTimes() override { multiSendQualifyTimes(); }
    void onNetRaceStatus() override { multiSendRaceStatus(); }
    void onNetSessionState(int32_t channel, int32_t answer) override {
        multiSendSessionState(channel, answer);
    }
    void onNetChannelLogout(int32_t channel) override { channelLogout(channel); }
    void onNetNewSessionTiming() override { multiNewSessionTiming(); }
    void onNetNewSessionCars() override { multiNewSessionCars(); }
    void onNetPlaces() override { ModemGeneratePlaces(); }
    void onNetLapValidateReset() override { lapValidateReset(); }
    void onNetCountdownSet(int32_t count) override { multiStartCountdownSet(count); }
    void onNetListingRefresh() override { netGameListingRefresh(); }
    void onNetChat(const char* text, int32_t kind) override { ChatPut(text, kind); }
    void onNetChatTo(int32_t channel, const char* text) override { chatSend(channel, text); }
};

// Static storage, because netWireRace hands out this object's address and later events arrive
// through it.
NetRaceEvents s_events;

// The designators must follow the member order of RaceNetQueries, so a new query has to be placed
// here where the struct declares it. A pointer left out is null unless the struct gives it a
// default.
const RaceNetQueries s_queries = {
    .startCountdown = multiStartCountdown,
    .carInWarpGrace = multiCarInWarpGrace,
    .carRemoteCoasting = carIsRemoteCoasting,
    .lapMatchPending = lapMatchPending,
    .playerHasBlackFlag = multiPlayerHasBlackFlag,
    .peerNextConnected = peerNextConnected,
    .slaveIncident = multiSlaveIncident,
    .collisionWeight = netCollisionWeight,
    .netTick = multiNetTick,
    .stepByte = netStepByte,
    .sessionRunning = multiSessionRunning,
};

} // namespace

void netWireRace(void) {
    raceEventsSubscribe(&s_events);
    raceSetNetQueries(s_queries);
    sessionLogSet({multiLogV, multiLogPuts});
    weatherSetShareHook(multiSendRaceOptions);
}
