// The lobby's side of the name lists: the lobby lock (the lists' own), the users whose identity
// the lobby service vouched for, and the host's login filter over the lists.
#include "net/host_local.h"
#include "net/net_local.h"
#include "net/oxlo_local.h"

#include <cstdio>
#include <set>

namespace {
std::set<std::string> g_verified; // lower case, under the lobby lock

std::string lower(const char* name) {
    char buffer[255];
    nameLower(name, buffer, sizeof buffer);
    return buffer;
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

void oxloSetVerifiedUser(const char* name, bool verified) {
    std::lock_guard<OxloLobbyLock> g(oxloLobbyLock());
    if (verified)
        g_verified.insert(lower(name));
    else
        g_verified.erase(lower(name));
}

int32_t oxloUserFilter(const char* user) {
    if (!user) return 0;
    // The name in a login is only what the peer says: cut it to the login field's size.
    char name[32];
    snprintf(name, sizeof name, "%s", user);
    std::lock_guard<OxloLobbyLock> g(oxloLobbyLock());
    if (muzzleContains(name)) return 1;
    // The invite list lets a user past the host's password only when the lobby service
    // vouched for who the user is; a bare name in a login proves nothing.
    if (inviteContains(name) && g_verified.count(lower(name))) return 2;
    return 0;
}
