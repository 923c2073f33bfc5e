// The host's listing in the arena directory: the refresh asked for by a race's start, and
// the removal when the host ends.
#include "net/net_local.h"
#include "net/oxlo_local.h"

#include "platform/vexcore/vexcore.h"

#include <atomic>
#include <string>

namespace {
std::atomic<bool> g_directoryUse{false};
// Ticks to the next listing send; the listing update (with the host's frame) counts it down.
std::atomic<int32_t> g_listingCountdown{0};
std::atomic<uint32_t> g_requestId{1};
const char* const kGameService = "Veldro3";
} // namespace

void netDirectoryUseSet(bool on) {
    g_directoryUse = on;
}

bool netGameListingRefresh(void) {
    if (!g_directoryUse) return false;
    g_listingCountdown = 0;
    return true;
}

int32_t netListingCountdown(void) {
    return g_listingCountdown;
}

void netHostListingRemove(void) {
    if (netRole() == NET_MASTER && g_directoryUse) {
        OxloAPI::ServerAddr servers[5];
        const int32_t n = netDirServers(servers, 5);
        OxloMsg::Bytes msg;
        try {
            msg = OxloMsg::SMsgDirG2RemoveEntity(
                g_requestId++, std::string("/VElderon/") + arenaCurrent(), kGameService);
        } catch (const OxloMsg::BadMessage&) {
            DebugPrintf("FAIL build RemoveGame packet for OXLO\n");
        }
        if (n == 0) DebugPrintf("No OXLO server\n");
        for (int32_t i = 0; i < n && !msg.empty(); ++i) {
            const NetAddr to = netAddrIp(servers[i].ip, servers[i].port);
            if (!socketSend(SOCKET_IP, &to, msg.data(), static_cast<int32_t>(msg.size())))
                DebugPrintf("No OXLO server\n");
        }
    }
    oxloArenaChatLeave();
    oxloLogout();
}
