// The lobby's side of the name lists: the lobby lock (the lists' own), the users whose identity
// the lobby service vouched for, the host's login filter over the lists, and the invited users'
// LOGINs held while the service is asked who sent them.
#include "net/host_local.h"
#include "net/net_local.h"
#include "net/oxlo_local.h"

#include "core/core_options.h"
#include "platform/os/os.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace {
// Lower-case name and the IPv4 address it was vouched for, under the lobby lock.
std::set<std::pair<std::string, uint32_t>> g_verified;

// An invited user's LOGIN that waits for the service's answer.
struct HeldLogin {
    std::string name; // lower case
    uint32_t ip = 0;
    uint32_t serial = 0;
    uint32_t since = 0;
    int32_t state = 0;   // 0 asking, 1 settled, 2 handed back
    int32_t outcome = 0; // 0 no word, 1 vouched, 2 not vouched
    uint8_t login[LOGIN_BYTES] = {};
    int32_t slot = 0;
    NetAddr from{};
};
std::vector<HeldLogin> g_held; // under the lobby lock
uint32_t g_serial = 0;

constexpr size_t kHeldMax = 8;
// How long a LOGIN may wait for the service (a joining player gives up after about 4 s), and
// how long a settled answer is kept so the sender's repeated LOGINs get the same one.
constexpr uint32_t kHoldMs = 3000;
constexpr uint32_t kSettledKeepMs = 30000;
constexpr uint32_t kAskMs = 2500;

std::string lower(const char* name) {
    char buffer[255];
    nameLower(name, buffer, sizeof buffer);
    return buffer;
}

void settle(uint32_t serial, bool vouched) {
    std::lock_guard<OxloLobbyLock> g(oxloLobbyLock());
    for (auto& h : g_held)
        if (h.serial == serial && h.state == 0) {
            h.state = 1;
            h.outcome = vouched ? 1 : 2;
            if (vouched) g_verified.insert({h.name, h.ip});
        }
}
} // namespace

void OxloLobbyLock::lock() {
    nameListsLock();
}
void OxloLobbyLock::unlock() {
    nameListsUnlock();
}
OxloLobbyLock& oxloLobbyLock(void) {
    static OxloLobbyLock l;
    return l;
}

void oxloSetVerifiedUser(const char* name, uint32_t ip, bool verified) {
    std::lock_guard<OxloLobbyLock> g(oxloLobbyLock());
    if (verified)
        g_verified.insert({lower(name), ip});
    else
        g_verified.erase({lower(name), ip});
}

int32_t oxloUserFilter(const char* user, const NetAddr& from) {
    if (!user) return 0;
    // The name in a login is only what the peer says: cut it to the login field's size.
    char name[32];
    snprintf(name, sizeof name, "%s", user);
    const uint32_t ip = netAddrFamily(from) == FAMILY_IP ? netAddrIpHost(from) : 0;
    std::lock_guard<OxloLobbyLock> g(oxloLobbyLock());
    if (muzzleContains(name)) return 1;
    // The invite list lets a user past the host's password only when the lobby service
    // vouched that this user is logged in from this address; a bare name proves nothing.
    if (ip && inviteContains(name) && g_verified.count({lower(name), ip})) return 2;
    return 0;
}

bool oxloInviteHold(const uint8_t* login, int32_t slot, const NetAddr& from) {
    char name[32], password[12];
    netFieldText(name, sizeof name, login + 4, 32);
    netFieldText(password, sizeof password, login + 36, 12);
    const char* need = g_gameOptions.hostPassword;
    const bool passwordOk = !need[0] || strcmp(password, need) == 0;
    memset(password, 0, sizeof password);
    if (passwordOk || netAddrFamily(from) != FAMILY_IP || !oxloLoggedIn()) return false;
    const uint32_t ip = netAddrIpHost(from);
    const std::string key = lower(name);
    const uint32_t now = osTickCount();
    uint32_t serial = 0;
    {
        std::lock_guard<OxloLobbyLock> g(oxloLobbyLock());
        if (muzzleContains(name) || !inviteContains(name) || g_verified.count({key, ip}))
            return false;
        std::erase_if(g_held, [now](const HeldLogin& h) {
            return h.state == 2 && now - h.since > kSettledKeepMs;
        });
        for (auto& h : g_held) {
            if (h.name != key || h.ip != ip) continue;
            if (h.state != 0) return false; // settled: the usual rules answer
            memcpy(h.login, login, LOGIN_BYTES);
            memset(h.login + 36, 0, 12);
            h.slot = slot;
            h.from = from;
            return true;
        }
        if (g_held.size() >= kHeldMax) return false;
        HeldLogin h;
        h.name = key;
        h.ip = ip;
        h.serial = serial = ++g_serial;
        h.since = now;
        memcpy(h.login, login, LOGIN_BYTES);
        memset(h.login + 36, 0, 12); // the wrong password is of no further use
        h.slot = slot;
        h.from = from;
        g_held.push_back(h);
    }
    // Asked outside the lock: the kit may answer at once on this thread.
    multiLog("Invited user %s without the race password: asking the lobby service", name);
    if (!oxloAskVouch(name, ip, kAskMs, [serial](bool vouched) { settle(serial, vouched); }))
        settle(serial, false);
    return true;
}

bool oxloInviteSettled(uint8_t* login, int32_t* slot, NetAddr* from) {
    const uint32_t now = osTickCount();
    std::lock_guard<OxloLobbyLock> g(oxloLobbyLock());
    for (auto& h : g_held) {
        if (h.state == 0 && now - h.since > kHoldMs) h.state = 1;
        if (h.state != 1) continue;
        static const char* const kSaid[3] = {"gave no word on", "vouched for", "did not vouch for"};
        multiLog("The lobby service %s invited user %s", kSaid[h.outcome], h.name.c_str());
        h.state = 2;
        h.since = now;
        memcpy(login, h.login, LOGIN_BYTES);
        *slot = h.slot;
        *from = h.from;
        return true;
    }
    return false;
}

void oxloInviteReset(void) {
    std::lock_guard<OxloLobbyLock> g(oxloLobbyLock());
    g_held.clear();
    g_verified.clear();
}
