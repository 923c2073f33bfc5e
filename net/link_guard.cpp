// What keeps strangers from wearing a host down through its game port: the players it
// refuses, the pace at which one address may guess the race password, and the lines a peer
// can make it write, held to one a second with a count of the rest.
#include "net/net_local.h"

#include "platform/vexcore/vexcore.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr uint32_t kSecond = 30; // net ticks
// Wrong passwords an address may send before it has to wait; the wait doubles with each
// further one, up to a minute, and a quarter of an hour without one forgets the address.
constexpr int32_t kFreeFailures = 3;
constexpr uint32_t kLongestWait = 64 * kSecond;
constexpr uint32_t kForget = 15 * 60 * kSecond;

struct Guard {
    bool used;
    NetAddr host;
    int32_t failures;
    uint32_t last;     // tick of the last failure
    uint32_t until;    // no password is tested before this tick
    uint32_t answered; // tick of the last denial sent while it waits
    bool answeredOnce;
};
// Each machine that guessed wrong keeps its record until it is forgotten: a full table does
// not push anyone out (whoever guesses from more machines than it holds would start afresh
// with each), it sends every machine beyond it to one record they all share.
Guard s_guards[256];
Guard s_overflow;

uint32_t now(void) {
    return netTickNow();
}

Guard* guardOf(const NetAddr& from, bool make) {
    Guard* free = nullptr;
    for (Guard& g : s_guards) {
        if (g.used && now() - g.last > kForget) g.used = false;
        if (g.used && netAddrSameHost(g.host, from)) return &g;
        if (!free && !g.used) free = &g;
    }
    if (!free) {
        if (s_overflow.used && now() - s_overflow.last > kForget) s_overflow = Guard{};
        if (!make && !s_overflow.used) return nullptr;
        s_overflow.used = true;
        return &s_overflow;
    }
    if (!make) return nullptr;
    *free = Guard{};
    free->used = true;
    free->host = from;
    free->last = now();
    return free;
}

struct Refusal {
    NetAddr host;
    char user[32];
};
Refusal s_refused[64];
int32_t s_refusedCount = 0, s_refusedNext = 0;

LogFlood* s_floods[32];
int32_t s_floodCount = 0;

// The lines held all came within the second the first one opened.
void writeHeld(LogFlood* f) {
    if (f->held == 0) return;
    if (f->debug)
        DebugPrintf("%s: %d more within that second\n", f->what, f->held);
    else
        multiLog("%s: %d more within that second", f->what, f->held);
    f->held = 0;
}

} // namespace

bool netAddrSameHost(const NetAddr& a, const NetAddr& b) {
    if (netAddrFamily(a) != netAddrFamily(b)) return false;
    if (netAddrFamily(a) == FAMILY_IP) return memcmp(a.b + 4, b.b + 4, 4) == 0;
    return netAddrSame(a, b);
}

// ---- password guesses ----

int32_t linkGuardWait(const NetAddr& from) {
    const Guard* g = guardOf(from, false);
    if (!g || static_cast<int32_t>(g->until - now()) <= 0) return 0;
    return static_cast<int32_t>((g->until - now() + kSecond - 1) / kSecond);
}

void linkGuardFailure(const NetAddr& from) {
    Guard* g = guardOf(from, true);
    g->last = now();
    if (++g->failures <= kFreeFailures) return;
    const int32_t doublings = g->failures - kFreeFailures - 1;
    const uint32_t wait = doublings >= 6 ? kLongestWait : kSecond << doublings;
    g->until = now() + wait;
}

void linkGuardSuccess(const NetAddr& from) {
    // The shared record is not anyone's to clear.
    if (Guard* g = guardOf(from, false); g && g != &s_overflow) g->used = false;
}

bool linkGuardAnswer(const NetAddr& from) {
    Guard* g = guardOf(from, false);
    if (!g) return true;
    if (g->answeredOnce && now() - g->answered < kSecond) return false;
    g->answeredOnce = true;
    g->answered = now();
    return true;
}

// ---- players refused ----

void linkRefuse(const NetAddr& address, const char* user) {
    if (linkRefused(address, user)) return;
    const int32_t n = static_cast<int32_t>(sizeof s_refused / sizeof s_refused[0]);
    Refusal& r = s_refused[s_refusedNext];
    if (s_refusedCount == n)
        multiLog("Refusals full: %s no longer refused", r.user[0] ? r.user : "(no name)");
    r.host = address;
    snprintf(r.user, sizeof r.user, "%s", user ? user : "");
    s_refusedNext = (s_refusedNext + 1) % n;
    if (s_refusedCount < n) ++s_refusedCount;
}

bool linkRefused(const NetAddr& from, const char* user) {
    for (int32_t i = 0; i < s_refusedCount; ++i) {
        const Refusal& r = s_refused[i];
        if (netAddrFamily(r.host) && netAddrSameHost(r.host, from)) return true;
        if (user && user[0] && r.user[0] && strcasecmp(r.user, user) == 0) return true;
    }
    return false;
}

void linkGuardReset(void) {
    memset(s_guards, 0, sizeof s_guards);
    s_overflow = Guard{};
    memset(s_refused, 0, sizeof s_refused);
    s_refusedCount = s_refusedNext = 0;
}

// ---- lines a peer can make this machine write ----

bool logFloodTake(LogFlood* f) {
    if (!f->registered &&
        s_floodCount < static_cast<int32_t>(sizeof s_floods / sizeof s_floods[0])) {
        s_floods[s_floodCount++] = f;
        f->registered = true;
    }
    if (f->begun && now() - f->windowStart < kSecond) {
        ++f->held;
        return false;
    }
    writeHeld(f);
    f->begun = true;
    f->windowStart = now();
    return true;
}

void logFloodFlush(void) {
    for (int32_t i = 0; i < s_floodCount; ++i) {
        LogFlood* f = s_floods[i];
        if (f->held && now() - f->windowStart >= kSecond) {
            writeHeld(f);
            f->begun = false;
        }
    }
}
