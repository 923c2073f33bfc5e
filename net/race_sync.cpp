// The race synchronisation of each driving step: a client sends its own car's state and its
// damage to the host; the host prepares every car's position record, polices backward
// driving, and sends each client the cars around it and, in turn, each car's race data. A
// client applies what arrives: samples to the remote cars, race data to the running order.
#include "net/net_local.h"

#include "core/core_lock.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Cannot clash with a real position: the limits of ±1020000 shift down to ±31875, while this value
// read as signed 16-bit is -32767.
constexpr int32_t kOffTrackLateral = 32769;

// A car's records of this step: the compact forms carry no tick of their own, so they take
// the car as this machine shows it now; the longer form takes the newest sample and its tick.
struct Prepared {
    // False keeps the car out of the position records, as for an empty slot or a dedicated host's
    // own car.
    bool present;
    int32_t d, l, h;    // the sample
    int32_t tickOffset; // its tick against this step's
    int32_t sd, sl, sh; // as shown now
};
Prepared s_prep[NET_CAR_SLOTS];
// Slot of the last race data record received, 255 for none. pktCarDataApply sets it and clientSend
// returns it to the host.
uint8_t s_ackSlot = 255;
int32_t s_nextData = 1; // the car whose race data goes out next in turn

int32_t clampInt(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

bool offTrack(int32_t lateral) {
    return lateral == LATERAL_OFF_WORLD || lateral > 1020000 || lateral < -1020000;
}

// Drops five bits to fit 16: 3200 becomes 100 and -3200 becomes 65436, the two's complement of
// -100.
uint16_t lateralField(int32_t lateral) {
    return offTrack(lateral) ? kOffTrackLateral : static_cast<uint16_t>(lateral >> 5);
}

void chatTo(int32_t c, const char* text) {
    chatSend(c, text);
}

// Capped to the slot arrays, so loops up to this count may index s_prep and g_slots directly.
int32_t carCount(void) {
    const int32_t n = raceCarCount();
    return n < NET_CAR_SLOTS ? n : NET_CAR_SLOTS;
}

// ---- backward driving ----

void disqualifyBackwards(int32_t c, RaceCar* car) {
    multiLog("INFO: Disqualify %s for backwards driving", netDriverName(c + 2));
    multiPlaceAtStall(c, true);
    // Only in a race is the player also sent away, which is why multiRaceSyncSend tests the
    // channel again after the backwards check.
    if (sessionCurKind() == KIND_RACE)
        multiEject(c, "You have been disqualified for driving backwards.");
    g_slots.backwards[c + 2] = 0;
    (void)car;
}

// Backward driving in qualifying, the same for the host's own car and a client's: a car in
// the field whose run is not over counts its steps of backward motion; a warning at 15 (pit
// road) or 75 steps, and the run ends at once below the speed limit or after 45 or 150.
enum QualBackwards { QB_NONE, QB_WARN, QB_END };
QualBackwards qualBackwards(RaceCar* car, int32_t speed, int32_t* count) {
    // One step at zero or forward speed clears the count, so only an unbroken stretch of backward
    // motion adds up.
    if (!g_slots.entered[raceCarSlot(car)] || qualCarIsRunDone(car) ||
        car->status == CAR_DISQUALIFIED || speed >= 0) {
        *count = 0;
        return QB_NONE;
    }
    const bool pit = carOnPitRoad(car);
    ++*count;
    // At -3000 a car on pit road ends its run at once, while on the track it would go on until its
    // 151st backward step.
    if (speed < (pit ? -2930 : -23440) || *count > (pit ? 45 : 150)) {
        *count = 0;
        qualCarRunDone(car);
        return QB_END;
    }
    // Equality rather than a threshold gives one warning per stretch.
    return *count == (pit ? 15 : 75) ? QB_WARN : QB_NONE;
}

void backwardsRemote(int32_t c, RaceCar* car) {
    const int32_t slot = c + 2;
    if (car->status == CAR_DISQUALIFIED) {
        // Renewed on each check, so the countdown in multiRaceSyncSend does not bring a
        // disqualified car back into view.
        g_slots.hide[slot] = 60;
        return;
    }
    const int32_t speed = g_slots.reportedSpeed[slot];
    int32_t& count = g_slots.backwards[slot];
    if (sessionCurKind() == KIND_QUAL) {
        const QualBackwards q = qualBackwards(car, speed, &count);
        if (q == QB_WARN) chatTo(c, "WARNING - NO BACKWARDS DRIVING");
        if (q == QB_END) {
            chatTo(c, "You got a provisional for driving backwards");
            if (!g_raceOptions.yellows) g_slots.hide[slot] = 60;
        }
        return;
    }
    // Outside qualifying, slow reversing is tolerated: anything from -2930 upwards also clears the
    // count.
    if (speed >= -2930) {
        count = 0;
        return;
    }
    ++count;
    if (count == 60 || count == 180 || count == 315) chatTo(c, "WARNING - NO BACKWARDS DRIVING");
    // A steady -10000 is disqualified on step 451, a steady -30000 already on step 151.
    if (count > 450 || (count > 150 && speed < -26370)) {
        disqualifyBackwards(c, car);
        return;
    }
    // From the 30th step, with yellows off, the car is left out of what other clients are sent.
    // Each further step renews the 60.
    if (count > 29 && !g_raceOptions.yellows) g_slots.hide[slot] = 60;
}

// The host's own car in qualifying.
void backwardsOwn(void) {
    // Kept between calls because the count spans steps; leaving qualifying or having no car clears
    // it.
    static int32_t s_count = 0;
    RaceCar* car = g_playerCar;
    if (!car || sessionCurKind() != KIND_QUAL) {
        s_count = 0;
        return;
    }
    const QualBackwards q = qualBackwards(car, car->speed, &s_count);
    if (q == QB_WARN) ChatPut("WARNING - NO BACKWARDS DRIVING", 1);
    if (q == QB_END) {
        ChatPut("You got a provisional for driving backwards", 1);
        flagShowCheckered();
    }
}

// ---- records ----

void putCarData(uint8_t* q, int32_t slot, int32_t receiver) {
    const RaceCar* car = raceCarAt(slot);
    const int32_t laps = car ? carLaps(car) : 0;
    const int32_t* places = runningOrderPlaces();
    const int32_t pos = places && places[slot] >= 0 ? places[slot] : 0;
    const bool out = car && car->status != CAR_RUNNING;
    const bool pit = pitStopState(slot) != 0;
    // One field serves three uses: the status of a car that is out, another car's best lap before
    // the race, otherwise the line crossing stamp. pktCarDataApply must choose by matching tests,
    // so change both together.
    int32_t value;
    if (out)
        value = car->status;
    else if (car && sessionCurKind() < KIND_RACE && slot != receiver)
        value = car->bestLap;
    else
        value = car ? car->crossTime : 0;
    // Type 3 in the low two bits, then slot, ten bits of laps, the out and pit flags and the
    // position. Slot 5 with 40 laps in position 3, running and not in the pit, gives 3155991.
    const uint32_t w0 = 3u | static_cast<uint32_t>(slot) << 2 |
                        (static_cast<uint32_t>(laps) & 0x3FF) << 8 | (out ? 1u << 18 : 0) |
                        (pit ? 1u << 19 : 0) | (static_cast<uint32_t>(pos) & 0x3F) << 20;
    wr32(q, w0);
    wr32(q + 4, car ? car->damage : 0);
    // Cut to 26 bits; the receiver extends the sign again.
    wr32(q + 8, static_cast<uint32_t>(value) & 0x3FFFFFF);
}

// Seven bytes with type 0 in the low two bits. Distance loses five bits, and there is no tick, so
// the values shown now are used.
void putCompact(uint8_t* q, int32_t slot) {
    const Prepared& p = s_prep[slot];
    // The ten heading bits are split: the low two fill the top of the first word, the upper eight
    // go in the last byte. A heading of 0x40000000 gives 256, stored as 0 and 64.
    const uint32_t h10 = static_cast<uint32_t>(p.sh) >> 22;
    wr32(q, static_cast<uint32_t>(slot) << 2 | (static_cast<uint32_t>(p.sd >> 5) & 0x3FFFFF) << 8 |
                (h10 & 3) << 30);
    wr16(q + 4, lateralField(p.sl));
    q[6] = static_cast<uint8_t>(h10 >> 2);
}

// Eight bytes with type 1. Distance loses only three bits, and the sample's tick offset goes along
// so the receiver can date it.
void putPrepared(uint8_t* q, int32_t slot) {
    const Prepared& p = s_prep[slot];
    wr32(q,
         1u | static_cast<uint32_t>(slot) << 2 | (static_cast<uint32_t>(p.d >> 3) & 0xFFFFFF) << 8);
    // The offset is stored in six bits of two's complement, -3 becoming 61; pktPositionPrepare has
    // already limited it to -32 to 31.
    const uint32_t w1 = (static_cast<uint32_t>(p.tickOffset) & 0x3F) |
                        static_cast<uint32_t>(lateralField(p.l)) << 6 |
                        (static_cast<uint32_t>(p.h) >> 22) << 22;
    wr32(q + 4, w1);
}

// Seven bytes without a type. The heading is split the other way round from putCompact: its lower
// eight bits in byte 2, its top two at the end of the last word.
void putOldPosition(uint8_t* q, int32_t slot) {
    const Prepared& p = s_prep[slot];
    wr16(q, lateralField(p.sl));
    q[2] = static_cast<uint8_t>(static_cast<uint32_t>(p.sh) >> 22);
    wr32(q + 3, (static_cast<uint32_t>(p.sd >> 3) & 0xFFFFFF) | static_cast<uint32_t>(slot) << 24 |
                    (static_cast<uint32_t>(p.sh) >> 30) << 30);
}

// Repacks the longer record into seven bytes, so both forms choose value, laps and position alike.
// Damage and the pit flag have no room here.
void putOldCarData(uint8_t* q, int32_t slot, int32_t receiver) {
    uint8_t n[12];
    putCarData(n, slot, receiver);
    const uint32_t w0 = rd32(n);
    const bool out = (w0 >> 18 & 1) != 0;
    // Restores the sign of the ten-bit count: 1020 becomes -4.
    const int32_t laps = static_cast<int32_t>(w0 >> 8 & 0x3FF) - ((w0 >> 17 & 1) ? 1024 : 0);
    const uint32_t value = rd32(n + 8) & 0x3FFFFFF;
    wr32(q, value | (w0 >> 20 & 0x3F) << 26);
    // The count is stored as nine bits and a sign mark. -4 becomes 508, sent as 252 with both
    // upper bits of byte 4 set; 300 is sent as 44 with only 0x40 set.
    const int32_t a = laps < 0 ? laps + 512 : laps;
    q[4] = static_cast<uint8_t>((slot & 0x3F) | (a & 256 ? 0x40 : 0) | (laps < 0 ? 0x80 : 0));
    q[5] = static_cast<uint8_t>(a & 0xFF);
    // The low six bits are 60 either way, in the place where a position record has its slot; the
    // top bit marks a car that is out.
    q[6] = out ? 188 : 60;
}

void putOldPadding(uint8_t* q) {
    memset(q, 0, 7);
    // Puts 63 in the byte where a position record keeps its slot.
    wr32(q + 3, 63u << 24);
}

// Slot 0 is never chosen: four cars give 1, 2, 3, 1 and so on. The turn is shared by all clients,
// so calls for different clients in one step advance the same sequence.
int32_t nextCarInTurn(void) {
    const int32_t cars = carCount();
    if (cars < 2) return -1;
    if (s_nextData < 1 || s_nextData >= cars) s_nextData = 1;
    return s_nextData++;
}

// The cars to add for a reference car: nearest along the track first.
int32_t carsAround(int32_t ref, int32_t own, bool withPit, int32_t* out) {
    const RaceCar* r = raceCarAt(ref);
    const int32_t base = r ? r->distance : 0;
    int32_t n = 0;
    for (int32_t s = 0; s < carCount(); ++s) {
        // The receiver's own car is left out even when the reference is another car.
        if (s == own || !s_prep[s].present || g_slots.hide[s] > 0) continue;
        const RaceCar* car = raceCarAt(s);
        if (!car || (!withPit && carOnPitRoad(car))) continue;
        out[n++] = s;
    }
    // Cars out of sight go last: they only need telling now and then.
    std::stable_sort(out, out + n, [&](int32_t a, int32_t b) {
        const bool offA = offTrack(s_prep[a].sl), offB = offTrack(s_prep[b].sl);
        // When just one of the two is off the track, the other sorts first whatever the distances.
        // Equal distances keep slot order because the sort is stable.
        if (offA != offB) return offB;
        return std::abs(trackDeltaSigned(base, s_prep[a].sd)) <
               std::abs(trackDeltaSigned(base, s_prep[b].sd));
    });
    return n;
}

// ---- the client's side ----

void clientSend(void) {
    RaceCar* car = g_playerCar;
    if (!car || !channelIsActive(0)) return;
    const int32_t slot = raceCarSlot(car);
    const int32_t now = static_cast<int32_t>(netTickNow());
    // Damage goes out on change, at least 30 ticks after the last report. Both marks move only
    // when the message was accepted, so a refused one is tried again on a later step.
    if (car->damage != g_slots.damageSent && now - g_slots.damageNextTick >= 0) {
        uint8_t m[MSG_VALUE_BYTES];
        valueWrite(car->damage, m);
        if (arqSend(0, m, MSG_DAMAGE, sizeof m, ARQ_COPY)) {
            g_slots.damageSent = car->damage;
            g_slots.damageNextTick = now + 30;
        }
    }
    // Taken and cleared before the send check, so an echo leaves with this step's packet or not at
    // all.
    const uint8_t echo = pktPendingEcho();
    pktClearPendingEcho();
    if (!netSendAllowed(0, 3)) return;
    // The low four bits hold the trouble class, hence its clamp to 15; 0x10 reports warp grace.
    uint8_t flags = 0;
    if (g_sess.frameContext == 6)
        flags = static_cast<uint8_t>(clampInt(carTroubleClass(car), 0, 15));
    if (slot >= 0 && slot < NET_CAR_SLOTS && g_slots.warpGrace[slot]) flags |= 0x10;
    uint8_t p[CAR_STATE_FULL_BYTES] = {};
    p[1] = netStepByte();
    p[2] = echo;
    p[3] = flags;
    int32_t length = CAR_STATE_BYTES;
    // The full form adds yaw rate and velocities but trims distance and heading; the other sends
    // the distance whole and a single speed.
    if (g_sess.newExtrapolation) {
        // The rate must fit one signed byte beside the 24-bit distance: 3200 becomes 200 and is
        // held at 127.
        int32_t yaw = car->yawRate / 16;
        if (yaw > 127 || yaw < -127) {
            DebugPrintf("Clamped yaw speed (%d)\n", yaw);
            yaw = clampInt(yaw, -127, 127);
        }
        p[0] = PKT_CAR_STATE_FULL;
        wr32(p + 4, (static_cast<uint32_t>(car->distance >> 3) & 0xFFFFFF) |
                        static_cast<uint32_t>(yaw & 0xFF) << 24);
        wr16(p + 8, lateralField(car->lateral));
        wr16(p + 10, static_cast<uint32_t>(car->prevVelX / 4));
        wr16(p + 12, static_cast<uint32_t>(car->prevVelY / 4));
        // Only the top ten bits of the heading are kept, the same precision as the host's position
        // records.
        wr32(p + 14, (static_cast<uint32_t>(car->heading) >> 22) << 22);
        p[18] = s_ackSlot;
        length = CAR_STATE_FULL_BYTES;
    } else {
        p[0] = PKT_CAR_STATE;
        wr32(p + 4, static_cast<uint32_t>(car->distance));
        wr32(p + 8, static_cast<uint32_t>(car->lateral));
        wr16(p + 12, static_cast<uint32_t>(car->heading) >> 16);
        wr16(p + 14, static_cast<uint32_t>(clampInt(car->speed / 16, -32768, 32767)));
        p[16] = s_ackSlot;
    }
    // Cleared only once the packet has gone, so an acknowledgement is not lost when the send
    // fails.
    if (netSendCounted(0, p, length)) s_ackSlot = 255;
}

} // namespace

// ---- the host's records ----

void pktPositionPrepare(void) {
    // Must run before any position packet of the step is built: the build functions read s_prep
    // and do not refresh it.
    const uint8_t step = netStepByte();
    for (int32_t s = 0; s < NET_CAR_SLOTS; ++s) {
        Prepared& p = s_prep[s];
        // Cleared first, so a slot skipped below does not keep last step's record.
        p = Prepared{};
        const RaceCar* car = raceCarAt(s);
        if (!car || s >= carCount()) continue;
        const bool remote = s >= 2 && channelIsActive(s - 2);
        if (remote) {
            int32_t vx, vy, ax, ay, yaw;
            // Starting from this step's number gives a car without a packed state an offset of 0.
            uint8_t tick = step;
            if (!netCarPackState(s, &p.d, &p.l, &p.h, &vx, &vy, &ax, &ay, &yaw) ||
                !netCarSampleTick(s, &tick)) {
                // No sample yet: where the host shows it.
                p.d = car->distance;
                p.l = car->lateral;
                p.h = car->heading;
            }
            // The byte difference survives the counter's wrap: tick 254 against step 2 gives -4.
            // The clamp fits the six bits of putPrepared.
            p.tickOffset = clampInt(static_cast<int8_t>(tick - step), -32, 31);
        } else {
            // A dedicated host has no car of its own to show.
            if (car == g_playerCar && isOxloServerContext()) continue;
            p.d = car->distance;
            p.l = car->lateral;
            p.h = car->heading;
        }
        p.sd = car->distance;
        p.sl = car->lateral;
        p.sh = car->heading;
        // Both laterals change, so each record form reports the car as off the track and
        // carsAround sorts it last.
        if (g_slots.warpGrace[s]) p.l = p.sl = LATERAL_OFF_WORLD;
        p.present = true;
    }
}

// Writes three header bytes, at most one extra record, then nearby cars until the record budget is
// spent. Returns the length in bytes, 0 for a bad channel.
int32_t pktPositionBuild(int32_t c, uint8_t* buffer, int32_t limit) {
    if (c < 0 || c >= NET_CHANNELS) return 0;
    limit = clampInt(limit, 1, 19);
    const uint8_t step = netStepByte();
    const int32_t own = c + 2;
    int32_t ref = own;
    // A valid slot here moves the centre of the neighbour search from the client's own car to that
    // one.
    if (g_sess.value18[c] >= 0 && g_sess.value18[c] < carCount()) ref = g_sess.value18[c];
    buffer[0] = PKT_POSITION;
    buffer[1] = step;
    buffer[2] = g_sess.traffic[c].latency;
    int32_t at = 3, records = 0;
    // Two steps in four carry an extra record. A pending update comes first; otherwise steps
    // ending 2 and 3 of each eight send race data in turn, and 6 and 7 send slot 0 under caution
    // or the leader.
    if (step & 2) {
        // 255 means nothing is waiting.
        const int32_t pending = multiPendingUpdateTake(c);
        if (pending != 255 && pending < carCount()) {
            putCarData(buffer + at, pending, own);
            at += 12;
            records += 2;
        } else if (!(step & 4)) {
            const int32_t next = nextCarInTurn();
            if (next > 0) {
                putCarData(buffer + at, next, own);
                at += 12;
                records += 1;
            }
        } else if (cautionActive() && paceCarLightsState() != 0 && !(step & 0x18) &&
                   s_prep[0].present) {
            putCompact(buffer + at, 0);
            at += 7;
            records += 2;
        } else if ((step & 0x38) != 0x38) {
            const RaceCar* leader = raceOrderHead();
            const int32_t ls = leader ? raceCarSlot(leader) : -1;
            // The leader gets a record of its own because it may be too far away to fit among the
            // nearest cars.
            if (ls >= 0 && ls != own && s_prep[ls].present && g_slots.hide[ls] == 0) {
                putPrepared(buffer + at, ls);
                at += 8;
                records += 1;
            }
        }
    }
    // In qualifying clients are not sent the cars around them, only the header and the extra
    // record.
    if (sessionCurKind() == KIND_QUAL) return at;
    const RaceCar* r = raceCarAt(ref);
    // Cars on pit road are included every time while the reference car is there too, otherwise
    // only on the steps with bit 1 set.
    const bool withPit = (step & 2) || (r && carOnPitRoad(r));
    int32_t around[NET_CAR_SLOTS];
    const int32_t n = carsAround(ref, own, withPit, around);
    for (int32_t i = 0; i < n && records < limit; ++i) {
        // The nearest cars take the compact form and the last five places the dated one. A limit
        // of 12 with nothing used yet gives seven compact records, then five longer ones.
        if (limit - records > 5) {
            putCompact(buffer + at, around[i]);
            at += 7;
        } else {
            putPrepared(buffer + at, around[i]);
            at += 8;
        }
        ++records;
    }
    return at;
}

int32_t pktOldPositionBuild(int32_t c, uint8_t* buffer) {
    // Cleared before the channel is checked, so the buffer must have the full size in every case.
    memset(buffer, 0, OLD_POSITION_BYTES);
    if (c < 0 || c >= NET_CHANNELS) return 0;
    buffer[0] = PKT_CLOCK;
    buffer[1] = netStepByte();
    buffer[2] = g_sess.traffic[c].latency;
    const int32_t own = c + 2;
    int32_t around[NET_CAR_SLOTS];
    const int32_t n = carsAround(own, own, false, around);
    int32_t r = 0;
    // At most six cars, which keeps the last of the seven records free for race data.
    for (; r < 6 && r < n; ++r) putOldPosition(buffer + 3 + 7 * r, around[r]);
    int32_t data = multiPendingUpdateTake(c);
    // Without a usable pending update the record goes to the next car in turn; with fewer than two
    // cars it becomes padding.
    if (data == 255 || data >= carCount()) data = nextCarInTurn();
    if (data > 0) putOldCarData(buffer + 3 + 7 * r++, data, own);
    for (; r < 7; ++r) putOldPadding(buffer + 3 + 7 * r);
    return OLD_POSITION_BYTES;
}

// Unlike multiRaceSyncSend, this neither takes the game lock nor checks the role.
void pktClientSend(void) {
    clientSend();
}

// One driving step of sending. A client only sends its own state; the host prepares the records
// once, ages the hide counters, checks for backward driving and then builds each client's packet.
void multiRaceSyncSend(void) {
    if (!g_sess.active || netRole() == NET_SINGLE) return;
    gameLockEnter();
    if (netIsClient()) {
        clientSend();
        gameLockLeave();
        return;
    }
    pktPositionPrepare();
    // Counted down before the backwards checks set new values, so a fresh 60 covers the rest of
    // this step and the next 59.
    for (uint8_t& h : g_slots.hide)
        if (h) --h;
    backwardsOwn();
    for (int32_t c = channelNextActive(0); c >= 0; c = channelNextActive(c + 1)) {
        // This stands before the backwards check, so a client's count advances only on steps when
        // a packet may go to it.
        if (c + 2 >= NET_CAR_SLOTS || !netSendAllowed(c, 2)) continue;
        RaceCar* car = raceCarAt(c + 2);
        if (!car) continue;
        backwardsRemote(c, car);
        if (!channelIsActive(c)) continue; // sent away just now
        const uint32_t bits = blackConditions(car);
        // Sent on change only, and remembered per slot.
        if (bits != g_slots.blackSent[c + 2]) {
            g_slots.blackSent[c + 2] = bits;
            multiSendCarEvent(car, 35, static_cast<int32_t>(bits));
        }
        uint8_t p[POSITION_MAX_BYTES + 16];
        const PeerLink& peer = g_link.peers[c];
        // The peer's connection type and limit select the packet form; without both it gets the
        // fixed old one.
        const int32_t n = peer.connType && peer.connLimit > 0
                              ? pktPositionBuild(c, p, peer.connLimit)
                              : pktOldPositionBuild(c, p);
        if (n > 0) netSendCounted(c, p, n);
    }
    gameLockLeave();
}

// ---- the client's apply ----

void pktPositionApply(const PositionRecord* records, int32_t count, uint8_t step) {
    if (!g_sess.sessionRunning) return;
    for (int32_t i = 0; i < count; ++i) {
        const PositionRecord& r = records[i];
        // The slot comes from the packet and indexes the arrays below, so it is bounded first.
        if (r.slot < 0 || r.slot >= NET_CAR_SLOTS) continue;
        RaceCar* car = raceCarAt(r.slot);
        if (!car || r.slot >= carCount()) continue;
        switch (r.type) {
        case 0:
        case 1:
        case 2: {
            // Undoes the host's subtraction with the same wrap: step 2 and offset -4 give tick
            // 254.
            const uint8_t tick = static_cast<uint8_t>(step + r.tickOffset);
            const int32_t lateral = r.offTrack ? LATERAL_OFF_WORLD : r.lateral;
            if (r.type == 2)
                netCarSampleInFull(car, tick, r.distance, lateral, r.heading, r.vx, r.vy, r.ax,
                                   r.ay, r.yawRate);
            else
                netCarSampleIn(car, tick, r.distance, lateral, r.heading);
            break;
        }
        case 3:
            g_slots.damage[r.slot] = r.damage;
            // The host's figure becomes the last one sent, so clientSend reports again if this
            // machine's damage differs from it.
            if (car == g_playerCar) g_slots.damageSent = r.damage;
            pktCarDataApply(r.slot, r.value, r.position, r.laps, r.out, r.pit, true);
            break;
        case 4:
            // This form has no pit flag, so pktCarDataApply works out the pit state from the value
            // instead.
            pktCarDataApply(r.slot, r.value & 0x3FFFFFF, r.position, r.laps, r.out, false, false);
            break;
        case 5: g_slots.damage[r.slot] = r.damage; break;
        default: break;
        }
    }
}

void pktCarDataApply(int32_t slot, int32_t value, int32_t position, int32_t laps, bool out,
                     bool pit, bool newForm) {
    const int32_t cars = carCount();
    if (slot < 0 || slot >= NET_CAR_SLOTS) return;
    // Noted before the checks below, so a record dropped for its position is still acknowledged.
    s_ackSlot = static_cast<uint8_t>(slot);
    RaceCar* car = raceCarAt(slot);
    if (car && newForm && car != g_playerCar) pitStopSetState(slot, pit ? 1 : 0);
    if (!car || slot >= cars || position < 0 || position >= cars) return;
    const bool own = car == g_playerCar;
    const int32_t kind = sessionCurKind();
    // Read before the new stamp overwrites it; a completed lap needs it as the previous crossing.
    const int32_t stampBefore = car->crossTime;
    // Values are signed 26-bit on the wire.
    value = (value << 6) >> 6;
    if (out) {
        // For a car that is out, 96 is not stored as a status: it puts another player's car in the
        // pit state.
        if (value == 96) {
            if (!own) pitStopSetState(slot, 1);
        } else if (value > CAR_RUNNING && value <= CAR_DID_NOT_START) {
            car->status = value;
        }
    } else {
        // A lap stamp: the race clock at the car's last line crossing (for the others before the
        // race, their best lap).
        if (kind >= 2 && kind < KIND_RACE && !own && value > 0 && value < RACE_NO_TIME) {
            car->bestLap = value;
            if (kind == KIND_QUAL) {
                qualOrderInsert(car);
                qualTableSetTime(slot, value);
            }
        }
        car->crossTime = value;
        // The old form reports a pit stop only through 96, so a record of a running car ends that
        // state.
        if (!newForm && !own) pitStopSetState(slot, 0);
    }
    // The car moves to its place in the running order; the cars between shift by one.
    const int32_t* order = runningOrderSlots();
    // The car is taken out, then inserted: moving car 2 to position 1 in 1, 4, 3, 2 gives 1, 2, 4,
    // 3. A zero ends the list.
    int32_t slots[NET_CAR_SLOTS];
    int32_t n = 0;
    for (int32_t i = 0; order && i < NET_CAR_SLOTS && order[i] && n < NET_CAR_SLOTS; ++i)
        if (order[i] != slot) slots[n++] = order[i];
    if (slot != 0) {
        // A position past the end appends the car.
        const int32_t at = position < n ? position : n;
        for (int32_t i = n; i > at; --i) slots[i] = slots[i - 1];
        slots[at] = slot;
        ++n;
    }
    runningOrderSetSlots(slots, n);
    // Laps: the host's count holds unless this machine counted a crossing the host has not
    // seen yet (within two seconds).
    const int32_t now = static_cast<int32_t>(netTickNow());
    for (int32_t s = 0; s < NET_CAR_SLOTS; ++s)
        if (g_slots.lapMark[s] && now - g_slots.lapMarkTick[s] > 60) g_slots.lapMark[s] = false;
    const int32_t had = car->lapsToGo;
    bool completed = false;
    if (g_slots.lapMark[slot]) {
        // With a mark at 9 laps, a host count of 10 is merely late and is ignored. A 9 confirms
        // the crossing and completes the lap; another number is adopted and clears the mark,
        // completing a lap only if it equals the count already held.
        if (laps != g_slots.lapMarkCounter[slot] + 1) {
            car->lapsToGo = laps;
            g_slots.lapMark[slot] = false;
            completed = laps == had;
        }
    } else if (laps != had) {
        car->lapsToGo = laps;
        completed = true;
    }
    RaceCar* leader = runningOrderLeader();
    const bool leaderMarked = leader && g_slots.lapMark[raceCarSlot(leader)];
    // Gaps are worked out only while neither lap count awaits the host, as a count one lap off
    // would spoil them.
    if (leader && !leaderMarked && !g_slots.lapMark[slot] && !leader->offTrack && !car->offTrack) {
        car->timeBehind = carGapMs(leader, car);
        car->lapsBehind = carLapsBehind(leader, car);
    }
    if (completed && !out) {
        car->prevCrossTime = stampBefore;
        if (own && kind == KIND_RACE) {
            // For the player's own car in a race the locally measured lap wins: a crossing at
            // 90000 with a lap of 30000 puts the previous crossing at 60000.
            const int32_t measured = clientLastLapTime();
            if (measured != RACE_NO_TIME) car->prevCrossTime = car->crossTime - measured;
        }
        g_clientLaps.confirmedTick[slot] = now;
        // At a completed lap the difference of the two crossing stamps replaces the gap estimated
        // above.
        if (leader && !leaderMarked) {
            car->timeBehind = std::abs(car->crossTime - leader->crossTime);
            car->lapsBehind = std::abs(car->lapsToGo - leader->lapsToGo);
        }
        const int32_t lapTime = car->crossTime - car->prevCrossTime;
        // Other cars before the race are left out, because their stamp holds a best lap and the
        // difference would be no lap time.
        if ((kind >= KIND_RACE || kind < 2 || own) && lapTime > 0) {
            rulesBestLapUpdate(car);
            if (kind >= 2 && kind <= KIND_QUAL) rulesQualTimeUpdate(car);
            if (kind == KIND_QUAL) {
                qualOrderInsert(car);
                qualTableSetTime(slot, car->bestLap);
            }
        }
        if (own) {
            multiLog("MASTER LAP %d, %d, %d", car->lapsToGo, car->crossTime, lapTime);
            flagStandLeave(car);
        }
    }
    ModemGeneratePlaces();
}

// Records a crossing counted here before the host has confirmed it. Until the mark expires or is
// cleared, pktCarDataApply ignores a host count one higher than lapsToGo.
void multiLapMarkSet(int32_t slot, int32_t tick, int32_t lapsToGo) {
    if (slot < 0 || slot >= NET_CAR_SLOTS) return;
    g_slots.lapMark[slot] = true;
    g_slots.lapMarkTick[slot] = tick;
    g_slots.lapMarkCounter[slot] = lapsToGo;
}

void ModemGeneratePlaces(void) {
    if (!netIsClient()) return;
    const int32_t* order = runningOrderSlots();
    if (!order) return;
    const RaceCar* first = raceCarAt(order[0]);
    // The head of the order must be a real car other than slot 0. Failing that, slot 1 is put in
    // front and the rest keep their sequence; an order that begins with 0 becomes slot 1 alone.
    if (!first || raceCarSlot(first) != order[0] || order[0] == 0) {
        DebugPrintf("ModemGeneratePlaces: ZAP raceleader was %d(%d) set to 1\n", order[0],
                    first ? raceCarSlot(first) : -1);
        int32_t slots[NET_CAR_SLOTS];
        int32_t n = 0;
        slots[n++] = 1;
        for (int32_t i = 0; i < NET_CAR_SLOTS && order[i] && n < NET_CAR_SLOTS; ++i)
            if (order[i] != 1) slots[n++] = order[i];
        runningOrderSetSlots(slots, n);
        return;
    }
    runningOrderIndex();
}
