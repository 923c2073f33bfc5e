// The dedicated host's admin commands, typed as chat lines that start with "/". A player
// becomes admin with the admin password; a few wrong guesses lock that machine out for the
// rest of the session. The host's own console line (channel -1) is the operator's.
#include "net/host_local.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "core/core_lock.h"
#include "platform/vexcore/vexcore.h"
#include "sim/race/race.h"

namespace {

// Wrong admin passwords by machine, for the whole session: logging in again, from any
// port, does not wipe the count. The oldest machine gives way when the table is full.
struct Lockout {
    bool used;
    NetAddr host;
    int32_t failures;
    uint32_t last; // net tick of the last use
};
Lockout s_lockout[64];

bool validChannel(int32_t c) {
    return c >= 0 && c < NET_CHANNELS;
}

Lockout* lockoutFind(int32_t c) {
    for (Lockout& l : s_lockout)
        if (l.used && netAddrSameHost(l.host, g_link.peers[c].address)) return &l;
    return nullptr;
}

Lockout& lockoutOf(int32_t c) {
    if (Lockout* l = lockoutFind(c)) return *l;
    Lockout* oldest = &s_lockout[0];
    for (Lockout& l : s_lockout) {
        if (!l.used) {
            oldest = &l;
            break;
        }
        if (static_cast<int32_t>(l.last - oldest->last) < 0) oldest = &l;
    }
    *oldest = Lockout{true, g_link.peers[c].address, 0, netTickNow()};
    return *oldest;
}

const char* senderName(int32_t channel) {
    return channel < 0 ? serverArgsName() : netDriverName(channel + 2);
}

// The first word of the line is the command; rest gets what follows it after blanks.
bool commandIs(const char* line, const char* command, const char** rest) {
    const size_t n = strlen(command);
    if (strncasecmp(line, command, n) != 0) return false;
    const char* p = line + n;
    if (*p && *p != ' ' && *p != '\t') return false;
    while (*p == ' ' || *p == '\t') ++p;
    *rest = p;
    return true;
}

// A target car that is not the host's own and is in the field.
bool targetUsable(int32_t slot) {
    return slot >= 2 && slot < NET_CAR_SLOTS && slot < raceCarCount() && raceCarAt(slot);
}

void adminRequest(int32_t channel, const char* password) {
    multiLog("ADMIN REQUEST by %s[%d] ", senderName(channel), channel);
    if (channel < 0) return; // the operator needs no password
    if (!channelIsActive(channel)) return;
    Lockout& l = lockoutOf(channel);
    l.last = netTickNow();
    if (l.failures >= ADMIN_FAILURES_MAX) {
        multiLog("ADMIN LOCKED OUT: %s[%d]", senderName(channel), channel);
        return;
    }
    if (!adminPasswordMatches(password)) {
        ++l.failures;
        multiLog("ADMIN DENIED: %s[%d] (%d)", senderName(channel), channel, l.failures);
        return;
    }
    l.failures = 0;
    channelAuthorize(channel, 1);
    if (RaceCar* car = raceCarAt(channel + 2)) multiSendCarEvent(car, 45, 1);
    multiLog("ADMIN AUTHORIZED: %s", senderName(channel));
}

struct TargetCommand {
    const char* command;
    const char* done;  // with the sender and the target's driver
    const char* error; // with the sender
};

} // namespace

void adminLockoutReset(void) {
    memset(s_lockout, 0, sizeof s_lockout);
}

bool adminLockedOut(int32_t channel) {
    if (!validChannel(channel)) return false;
    const Lockout* l = lockoutFind(channel);
    return l && l->failures >= ADMIN_FAILURES_MAX;
}

bool adminCommand(int32_t channel, const char* text, int32_t target) {
    if (!isOxloServerContext() || !text) return false;
    if (channel != -1 && !validChannel(channel)) return false;
    const char* rest = nullptr;
    if (commandIs(text, "ADMIN", &rest)) {
        if (*rest) adminRequest(channel, rest);
        return channel < 0 || channelIsAuthorized(channel);
    }
    if (channel >= 0 && !channelIsAuthorized(channel)) return false;

    const char* who = senderName(channel);
    if (commandIs(text, "DRP_YELLOW", &rest) && !*rest) {
        gameLockEnter();
        cautionStart();
        gameLockLeave();
        multiLog("INFO: DROP_YELLOW by %s", who);
        return true;
    }
    if (commandIs(text, "HOLD", &rest) && !*rest) {
        gameLockEnter();
        sessionHoldByOfficial();
        gameLockLeave();
        multiLog("INFO: HOLD by %s", who);
        return true;
    }
    if (commandIs(text, "START", &rest) && !*rest) {
        gameLockEnter();
        sessionAdvanceByOfficial();
        gameLockLeave();
        multiLog("INFO: START by %s", who);
        return true;
    }

    static const TargetCommand kTargeted[] = {
        {"DRP_BLACK", "INFO: DROP_BLACK by %s for %s", "INFO: DROP_BLACK ERROR by %s"},
        {"EJECT", "INFO: EJECT by %s for %s", "INFO: EJECT ERROR by %s"},
        {"LAPADD", "INFO: LAP_ADD by %s for %s", "INFO: LAP_ADD ERROR by %s"},
        {"LAPREMOVE", "INFO: LAP_REMOVE by %s for %s", "INFO: LAP_REMOVE ERROR by %s"},
        {"CLR_BLACK", nullptr, "INFO: CLR_BLACK ERROR by %s"},
    };
    for (const TargetCommand& cmd : kTargeted) {
        if (!commandIs(text, cmd.command, &rest)) continue;
        const bool clear = strcmp(cmd.command, "CLR_BLACK") == 0;
        const bool eject = strcmp(cmd.command, "EJECT") == 0;
        if (*rest && !clear) break; // not this command: nothing after it is taken
        // Ejecting needs a player's car with its channel still there.
        const bool ok = targetUsable(target) &&
                        (!eject || (target - 2 < NET_CHANNELS && channelIsActive(target - 2)));
        if (!ok) {
            multiLog(cmd.error, who);
            return true;
        }
        const char* driver = netDriverName(target);
        RaceCar* car = raceCarAt(target);
        gameLockEnter();
        if (clear) {
            const bool some = *rest != 0;
            const uint32_t bits = some ? static_cast<uint32_t>(strtoul(rest, nullptr, 10)) : ~0u;
            blackConditionClear(car, bits);
            gameLockLeave();
            multiLog("INFO: CLR_BLACK by %s for %s (%d)", who, driver,
                     some ? static_cast<int32_t>(bits) : -1);
            return true;
        }
        if (eject) {
            const int32_t c = target - 2;
            channelAuthorize(c, 0);
            multiEject(c, "You have been ejected from this race server.");
        } else if (strcmp(cmd.command, "DRP_BLACK") == 0) {
            blackConditionSet(car, BLACK_PITS_CLOSED);
        } else if (strcmp(cmd.command, "LAPADD") == 0) {
            carLapAdd(target);
        } else {
            carLapRemove(target);
        }
        gameLockLeave();
        multiLog(cmd.done, who, driver);
        return true;
    }
    return true;
}
