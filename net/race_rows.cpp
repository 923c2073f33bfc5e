// What the race browser shows of a race: the cells of its row, and the limits that keep a
// player from flooding a race with pings.
#include "net/host_local.h"

#include <stdio.h>
#include <string.h>

#include "core/core_text.h"
#include "sim/race/race.h"

namespace {

// The word holds flags and two small figures: bits 0 to 3, 6, 7 and 15 are flags, bits 4 and 5 the
// damage choice, bits 8 to 13 the first number of column 4.
uint16_t settingsOf(const RaceEntry& e) {
    return rd16(e.image + 8);
}
// From the low end: seven bits of percentage, seven of minutes left, two of session phase, five of
// latency, and the dedicated mark at bit 30.
uint32_t raceWordOf(const RaceEntry& e) {
    return rd32(e.image + 12);
}
bool dedicated(const RaceEntry& e) {
    return (raceWordOf(e) >> 30) & 1;
}

} // namespace

bool raceEntryAccepting(const RaceEntry& e) {
    return e.lifetime > 0 && (settingsOf(e) & 0x80) != 0;
}

// With a usable buffer the cell ends up terminated: an expired entry or an unknown column leaves
// it empty.
void raceRowCell(const RaceEntry& e, int32_t column, char* out, size_t size) {
    if (!out || !size) return;
    out[0] = 0;
    if (e.lifetime <= 0) return;
    const uint16_t s = settingsOf(e);
    char host[33], leader[33], track[33];
    raceEntryNames(e, host, leader, track);
    switch (column) {
    case 0:
        snprintf(out, size, "%s%s", host[0] ? host : msgText(562), dedicated(e) ? " *" : "");
        break;
    case 1: snprintf(out, size, "%s", track); break;
    case 2:
        if (e.listed) {
            snprintf(out, size, "Internet");
        } else {
            char kind[8], text[48];
            netAddressText(&e.address, kind, text);
            snprintf(out, size, "%s", text);
        }
        break;
    case 3: {
        // The top three bits of the word. Only 1 and 2 have marks of their own; 0 and 3 to 7 all
        // show "C".
        const int32_t edition = rd16(e.image + 2) >> 13;
        snprintf(out, size, "%s", edition == 1 ? " " : (edition == 2 ? "T" : "C"));
        break;
    }
    // The word at 16 is shared with raceInfoRows: 3210 gives 10 here from its low six bits and 50
    // laps there from the upper ten.
    case 4: snprintf(out, size, "%d/%d", (s >> 8) & 0x3F, rd16(e.image + 16) & 0x3F); break;
    case 5: {
        const int32_t damage = (s >> 4) & 3;
        snprintf(out, size, "%s", damage == 0 ? " " : (damage == 1 ? "A" : "D"));
        break;
    }
    case 6: snprintf(out, size, "%s", (s & 1) ? "Y" : " "); break;
    case 7: snprintf(out, size, "%s", (s & 2) ? "P" : " "); break;
    case 8: snprintf(out, size, "%s", (s & 8) ? "F" : " "); break;
    case 9: snprintf(out, size, "%s", (s & 4) ? "A" : " "); break;
    case 10: snprintf(out, size, "%u%%", raceWordOf(e) & 0x7F); break;
    case 11: snprintf(out, size, "%s", dedicated(e) ? "*" : ""); break;
    case 12: snprintf(out, size, "%s", (s & 0x8000) ? "P" : ""); break;
    case 13:
        // Half the round trip is shown, so 180 reads " 90"; zero or less means no figure yet.
        if (e.roundTrip <= 0)
            snprintf(out, size, " ?");
        else if (e.roundTrip >= 2000)
            snprintf(out, size, "bad!");
        else
            snprintf(out, size, "%3d", e.roundTrip / 2);
        break;
    case 14: {
        // Latency travels in steps of 25, so 4 shows 100; zero leaves the cell empty.
        const uint32_t latency = (raceWordOf(e) >> 16) & 0x1F;
        if (latency) snprintf(out, size, "%u", latency * 25);
        break;
    }
    default: break;
    }
}

int32_t raceInfoRows(const RaceEntry& e, char rows[][64], int32_t capacity) {
    int32_t n = 0;
    // Rows past the capacity are dropped, so n never exceeds it and callers may pass a short
    // table.
    auto row = [&](const char* format, auto... values) {
        if (n < capacity) snprintf(rows[n++], 64, format, values...);
    };
    if (e.lifetime <= 0) return 0;
    const uint16_t s = settingsOf(e);
    const uint32_t word = raceWordOf(e);
    char host[33], leader[33], track[33];
    raceEntryNames(e, host, leader, track);
    switch ((word >> 14) & 3) {
    case 1: row("Qualifying"); break;
    case 2: row("Warmup"); break;
    case 3:
        row("Race: %d Laps", rd16(e.image + 16) >> 6);
        row("%s", leader);
        break;
    default:
        row("Practice Session");
        if (dedicated(e)) row("%d Minutes Left", static_cast<int32_t>((word >> 7) & 0x7F));
        break;
    }
    if (s & 0x40) row("Forced smoke");
    // The test also guards the division: 3 pongs for 4 pings show 75%.
    if (e.pingsSent > 0)
        row("Ping: %d (%d%%)", e.roundTrip / 2, e.pongsCounted * 100 / e.pingsSent);
    // One field, three meanings: 0 adds no row, 1 is the yellow flag, and another value is scaled
    // by ten for lapTimeText, 2534 becoming 25340.
    const int32_t lap = rd16(e.image + 18);
    if (lap == 1) {
        row("Yellow Flag");
    } else if (lap != 0) {
        char text[32];
        lapTimeText(text, "", lap * 10, true);
        row("%s", text);
    }
    row("");
    char players[255][33];
    const int32_t count = raceEntryPlayers(e, players, 255);
    for (int32_t i = 0; i < count; ++i) row("%.32s", players[i]);
    return n;
}

int32_t raceEntryPlayers(const RaceEntry& e, char names[][33], int32_t capacity) {
    if (!e.hasGameInfo || e.gameInfoLength <= 11) return 0;
    // The block: the count at 4, then that many terminated names from 11.
    const int32_t end = e.gameInfoLength < GAME_INFO_BYTES ? e.gameInfoLength : GAME_INFO_BYTES;
    int32_t at = 11, n = 0;
    // An empty name ends the list even when the count byte promises more.
    for (int32_t i = 0; i < e.gameInfo[4] && n < capacity && at < end && e.gameInfo[at]; ++i) {
        int32_t len = 0;
        while (at + len < end && e.gameInfo[at + len]) ++len;
        // The explicit precision keeps the read inside the block when the last name has no
        // terminator.
        snprintf(names[n++], 33, "%.*s", len < 32 ? len : 32,
                 reinterpret_cast<const char*>(e.gameInfo + at));
        // Steps over the full name, not the 32 characters kept, so a long name cannot shift the
        // next.
        at += len + 1;
    }
    return n;
}

// Smaller races allow fewer pings. With 8 connections the first five need no spacing, the next six
// must wait 500 ms each, and the twelfth is refused; from 32 connections there is no limit.
bool raceBrowserPingAllowed(int32_t maxConnections, int32_t pingsSent, uint32_t msSinceLast) {
    if (maxConnections >= 32) return true;
    if (maxConnections <= 4) return pingsSent < 6 && msSinceLast >= 750;
    if (maxConnections <= 9) return pingsSent < 11 && (pingsSent < 5 || msSinceLast >= 500);
    return pingsSent < 21 && (pingsSent < 10 || msSinceLast >= 500);
}
