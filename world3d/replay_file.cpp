// Replay files (".rpl" in "REPLAYS"): the header, then the frames of the ring as they lie,
// oldest first. Files come from other players too, so a file is taken only as far as its
// frames check out, and every count in its header is bounded before use.
#include "world3d/replay_local.h"

#include "core/core_options.h"
#include "core/core_session.h"
#include "sim/data/data.h"
#include "sim/race/race.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

namespace {

constexpr uint32_t WRITE_PIECE = 500000;
constexpr const char* FOLDER = "REPLAYS";

// The whole field is zeroed first, so the bytes after the text are zero in the file and the last
// one is always a terminator. Text longer than size - 1 is cut, and a null source gives an empty
// field. The size must be at least 1.
void copyText(char* out, size_t size, const char* in) {
    memset(out, 0, size);
    if (in) memcpy(out, in, strnlen(in, size - 1));
}

int32_t headerCarCount(void) {
    return std::clamp<int32_t>(g_replay.header.carCount, 0, REPLAY_SLOTS);
}

// What writeRange hands to writeJob through libfileSave's context pointer. Both positions are ring
// offsets, and last is not included.
struct WriteJob {
    ReplayHeader header;
    int32_t first, last;
    bool split; // the range goes over the ring's end
};

// Hands the data over in pieces of at most WRITE_PIECE bytes: 1200000 bytes go out as 500000,
// 500000 and 200000. A count of 0 succeeds without writing, which happens when a split range ends
// exactly at offset 0.
bool writePiece(file_tag* f, const uint8_t* data, uint32_t count) {
    while (count > 0) {
        const uint32_t n = std::min(count, WRITE_PIECE);
        if (!libfileWrite(f, data, n)) {
            _Error("Failed replay:fileFrameArrayWrite");
            return false;
        }
        data += n;
        count -= n;
    }
    return true;
}

bool writeJob(file_tag* f, void* context) {
    const WriteJob& job = *static_cast<const WriteJob*>(context);
    if (!libfileWrite(f, &job.header, sizeof job.header)) {
        _Error("couldn't write replay header out");
        return false;
    }
    const uint8_t* d = g_replay.data;
    if (job.split) {
        // Of a split range the older frames lie between first and E, the newer ones from offset 0
        // up to last. Writing them in this order joins them in the file, so a reader never sees
        // the wrap.
        if (!writePiece(f, d + job.first, uint32_t(g_replay.E - job.first))) {
            _Error("couldn't write replay part 1");
            return false;
        }
        if (!writePiece(f, d, uint32_t(job.last))) {
            _Error("couldn't write replay part 2");
            return false;
        }
        return true;
    }
    if (!writePiece(f, d + job.first, uint32_t(job.last - job.first))) {
        _Error("couldn't write replay out");
        return false;
    }
    return true;
}

// Writes the frames from first up to (not including) last under name in the current folder.
bool writeRange(const char* name, int32_t first, int32_t last, bool range) {
    ReplayRing& r = g_replay;
    if (!r.data || !r.present) return false;
    // This walk also checks the range: it gives 0 for an empty one and -1 when last is not a frame
    // start reachable from first, and both are refused before a file is created.
    const int32_t frames = replayFramesBetween(first, last);
    if (frames <= 0) {
        _Error("couldn't write replay out");
        return false;
    }
    // Static because the header inside takes over 4 KB, which stays off the stack. Two saves must
    // therefore not run at the same time.
    static WriteJob job;
    job.split = last < first;
    job.first = first;
    job.last = last;
    // With E at 10000, first at 9000 and last at 500, the split range holds 1000 + 500 = 1500
    // bytes.
    const int32_t bytes = job.split ? (r.E - first) + last : last - first;
    // Only a ring still being recorded takes its header from the running race. After replayLoad
    // recording is off, so saving again keeps the names, track and options that came with the
    // file.
    if (r.recording) replayFillHeader();
    job.header = r.header;
    // The frames are written as this version lays them out, whatever was loaded.
    job.header.headerSize = REPLAY_HEADER_BYTES;
    job.header.version = 4;
    job.header.frameBytes = uint32_t(bytes);
    job.header.framesLessOne = frames - 1;
    if (range) {
        // A cut starts from the state before its first frame, not the ring's.
        replayStateBefore(first, &job.header.startState);
        // The state before last is the state after the final frame written, since last itself is
        // left out.
        replayStateBefore(last, &job.header.currentState);
        if (last == r.W) job.header.currentState = r.header.currentState;
        // The number of the earlier mark, which replayMarkRange keeps in order. replayRead loads
        // it into the frame counter, so a cut goes on counting as the full replay did.
        job.header.firstFrame = r.markAFrame;
    }
    if (!libfileSave(name, writeJob, &job, false)) {
        _Error("couldn't create replay save file");
        return false;
    }
    return true;
}

bool nameOk(const char* name) {
    if (name && vxIsPlainName(name)) return true;
    _Error("couldn't create replay save file");
    return false;
}

} // namespace

// Describes the running session in the ring's header. The byte and frame counts, firstFrame and
// both state blocks are left alone: writeRange sets the counts in its own copy, and the states
// must survive because playback starts from them.
void replayFillHeader(void) {
    ReplayHeader& h = g_replay.header;
    h.headerSize = REPLAY_HEADER_BYTES;
    h.carCount = std::clamp<int32_t>(raceCarCount(), 0, REPLAY_SLOTS);
    h.version = 4;
    h.unused = 0;
    const int t = trackCurrent();
    copyText(h.track, sizeof h.track, trackDirName(t));
    const char* title = trackFullName();
    if (!title || !*title) title = trackTitle(t);
    char text[160];
    const CalendarEvent* ev = calendarEvent(calendarCurrentEvent());
    if (sessionModeNumber() == 3 && ev)
        snprintf(text, sizeof text, "%s at %s", ev->name, title ? title : "");
    else
        snprintf(text, sizeof text, "%s", title ? title : "");
    copyText(h.description, sizeof h.description, text);
    const int32_t kind = sessionCurKind();
    // Kind 6 is stored as 5, the value replayRead tests when it chooses the race scenery.
    h.sessionKind = uint8_t(kind == 6 ? 5 : kind);
    h.cloudy = weatherIsCloudy() ? 1 : 0;
    // The file names the player who raced (the replay list's driver, and the car its playback
    // starts on), not the car the camera happened to be on; a dedicated host has none.
    const int32_t player = playerCarSlot();
    const bool raced =
        !sessionIsDedicatedHost() && player > 0 && player < h.carCount && player != paceCarSlot();
    h.viewedCar = uint8_t(raced ? player : g_replay.viewedCar);
    h.raceLaps = uint16_t(raceTotalLaps());
    h.qualLaps = uint16_t(qualLaps());
    memcpy(h.weather, &g_weather, sizeof h.weather);
    const RaceOptions& o = g_raceOptions;
    // From bit 0 up: yellows, pace lap, drive mode, two bits of damage, two bits of session index,
    // six bits of roster count plus one, double file, breakdowns and network play. A roster of 42
    // stores 43 << 7 = 5504.
    h.options0 = uint16_t((o.yellows ? 1 : 0) | (o.paceLap ? 2 : 0) | (o.driveMode ? 4 : 0) |
                          (o.damage & 3) << 3 | (sessionCurIndex() & 3) << 5 |
                          ((rosterCarCount() + 1) & 63) << 7 | (o.doubleFile ? 1 << 13 : 0) |
                          (o.breakdowns ? 1 << 14 : 0) | (netRole() != NET_SINGLE ? 1 << 15 : 0));
    h.options1 = uint16_t((g_gameOptions.allowAI ? 1 : 0) | (g_gameOptions.fixedSetup ? 2 : 0));
    // Entries past carCount stay zero, so names from an earlier and larger field cannot reach the
    // file.
    memset(h.cars, 0, sizeof h.cars);
    for (int32_t s = 0; s < h.carCount; ++s) {
        ReplayCarEntry& e = h.cars[s];
        copyText(e.driver, sizeof e.driver, rosterDriverName(s));
        const CDriver* d = rosterDriver(s);
        copyText(e.carFile, sizeof e.carFile, d ? d->GetFileName() : "");
        e.number = uint8_t(rosterCarNumber(s));
    }
}

// Starts from the home directory, so it works from whatever folder is current. On success REPLAYS
// stays the current folder, and the callers rely on that when they open files by plain name.
bool replayChDir(void) {
    if (!libfileChDir(homedir)) {
        _Error("couldn't change to home directory");
        _Error("unable to get to curr track dir");
        return false;
    }
    if (libfileChDir(FOLDER)) return true;
    // Saves go where the replay list looks for them: the folder is made when missing.
    if (libfileCreateDir(FOLDER) && libfileChDir(FOLDER)) return true;
    _Error("Couldn't change to REPLAYS directory");
    return false;
}

bool replaySave(const char* name) {
    if (!nameOk(name) || !replayChDir()) return false;
    return writeRange(name, g_replay.O, g_replay.W, false);
}

// The marks are cleared before anything can fail, so the player has to mark again even after a
// save that did not work. An offset a above b is valid: the range then crosses the ring's end.
bool replaySaveRange(const char* name) {
    ReplayRing& r = g_replay;
    const int32_t a = r.markA, b = r.markB;
    r.markA = r.markB = -1;
    if (a < 0 || b < 0 || !nameOk(name) || !replayChDir()) return false;
    return writeRange(name, a, b, true);
}

// Empties the ring first and sets present only once the frames have been checked, so a failure at
// any point leaves no replay to play. The first 16 bytes are read alone because they tell whether
// the rest of the header follows.
bool replayRead(file_tag* f) {
    ReplayRing& r = g_replay;
    ReplayHeader& h = r.header;
    memset(&h, 0, sizeof h);
    r.present = false;
    r.frames = 0;
    r.W = r.O = r.N = r.E = r.P = 0;
    if (!libfileReadExact(f, &h, 16)) {
        _Error("couldn't read replay size");
        return false;
    }
    // A roster of 30 limits the file to 30 cars; with a roster of one or none the limit is all 44
    // slots.
    const int32_t field = rosterCarCount() > 1 ? std::min(rosterCarCount(), int32_t(REPLAY_SLOTS))
                                               : int32_t(REPLAY_SLOTS);
    if (h.carCount < 0 || h.carCount > field) {
        _Error("couldn't read replay header");
        return false;
    }
    // A headerSize of 0 means the frames follow the first 16 bytes directly, and the other fields
    // keep the zeros set above. Any other value reads the remaining 4061 bytes, whatever size it
    // claims.
    if (h.headerSize != 0 &&
        !libfileReadExact(f, reinterpret_cast<uint8_t*>(&h) + 16, REPLAY_HEADER_BYTES - 16)) {
        _Error("replayRead: cannot read replay header.");
        return false;
    }
    if (!r.data) {
        _Error("Unable to load replay in fileFrameArrayRead");
        return false;
    }
    // A replay larger than the ring is cut here, and the walk below then drops the frame that was
    // cut through.
    const uint32_t length = std::min(h.frameBytes, uint32_t(r.size - 1));
    if (!libfileReadExact(f, r.data, length)) {
        _Error("Unable to load replay in fileFrameArrayRead");
        return false;
    }
    // Only whole frames whose sections and length word agree are taken.
    int32_t at = 0, newest = 0, frames = 0;
    ReplaySections s;
    // The walk stops at the first frame that does not check out and keeps those before it. At the
    // end, at is just past the last good frame and newest is where that frame starts.
    while (replayParseFrame(r.data + at, int32_t(length) - at, &s)) {
        newest = at;
        at += s.length;
        ++frames;
    }
    if (frames == 0) {
        _Error("Unable to load replay in fileFrameArrayRead");
        return false;
    }
    // Version 3 numbers the particle kinds above 5 three lower, so kind 6 becomes 9. Converting
    // them in the ring lets writeRange stamp version 4 on whatever it saves.
    if (h.version == 3) {
        for (int32_t p = 0; p < at; p += s.length) {
            replayParseFrame(r.data + p, at - p, &s);
            // The section pointer is const, so the same address is reached again through the
            // writable ring.
            uint8_t* rec = r.data + (s.particles - r.data);
            for (int32_t i = 0; i < s.particleCount; ++i, rec += REPLAY_PARTICLE_RECORD)
                if (rec[0] > 5) rec[0] = uint8_t(rec[0] + 3);
        }
    }
    replayRingLoaded(at, newest, frames);
    r.present = true;
    camMarkChanged(1);
    // A viewed car outside the file's field falls back to slot 1, because this value is later used
    // as a slot.
    r.viewedCar = h.viewedCar < h.carCount ? h.viewedCar : 1;
    r.frameCounter = h.firstFrame;
    g_replayRaceState = h.startState;
    replayApplyCarNames(reinterpret_cast<const uint8_t*>(h.cars), headerCarCount());
    if (h.sessionKind == 5)
        gfxRaceScenery();
    else
        gfxPracticeScenery();
    return true;
}

bool replayLoad(const char* name) {
    if (!name || !vxIsPlainName(name) || !replayChDir()) {
        _Error("couldn't open saved replay file");
        return false;
    }
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, name)) {
        _Error("couldn't open saved replay file");
        return false;
    }
    const bool ok = replayRead(f);
    // The ring has been reset by now whether or not the read worked, so recording stops in both
    // cases. A file that could not be opened leaves it running.
    g_replay.recording = false;
    libfileClose(f);
    return ok;
}

// Reads the header only and leaves the ring alone, so files can be listed while a replay is
// loaded. The caller must pass a valid out, which is zeroed before any check.
bool replayReadInfo(const char* name, ReplayInfo* out) {
    memset(out, 0, sizeof *out);
    if (!name || !vxIsPlainName(name) || !replayChDir()) {
        _Error("couldn't open saved replay file");
        return false;
    }
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, name)) {
        _Error("couldn't open saved replay file");
        return false;
    }
    static ReplayHeader h;
    const bool ok = libfileReadExact(f, &h, sizeof h);
    libfileClose(f);
    if (!ok) return false;
    // The last byte of each text field is left out, as a file's text may lack its terminator; the
    // memset above provides the zero.
    memcpy(out->track, h.track, 15);
    memcpy(out->description, h.description, 79);
    // The list reads every file in the folder: the count is bounded by the entries there are.
    const int32_t cars = std::clamp<int32_t>(h.carCount, 0, REPLAY_SLOTS);
    for (int32_t s = 0; s < cars; ++s) memcpy(out->drivers[s], h.cars[s].driver, 31);
    out->framesLessOne = h.framesLessOne;
    out->viewedCar = h.viewedCar;
    return true;
}
