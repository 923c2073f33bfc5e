// The command line's online words: the client and dedicated-host contexts, the directory
// server address and the arena.
#include "net/net_local.h"
#include "net/oxlo_local.h"

#include "platform/lobby/lobby_local.h"
#include "platform/vexcore/vexcore.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <string>

namespace {
// Keeps the online settings given on the command line and builds the list of directory servers
// from them and "net.cfg". netSetOxloServerAddr parses its address once, and netCmdServerAddress
// and netDirServers use the stored result. The arena word is only held here; arenaCfgRead picks it
// up, so netSetOxloArena must be called before that.
std::string g_programPath;
std::string g_addrText;
// g_addr counts only while this is true. A later address that fails to parse clears it, so the
// earlier one is no longer used.
bool g_addrParsed = false;
OxloAPI::ServerAddr g_addr;
std::string g_arenaWord;
} // namespace

void setProgramPath(const char* path) {
    g_programPath = path ? path : "";
}
// The run's context words are the host settings' (host_args.cpp).

void netSetOxloServerAddr(const char* address) {
    g_addrText = address ? address : "";
    g_addrParsed = false;
    // The game's own port (6001 for the directory) unless the word gives one.
    const OxloAPI::ServerAddr a =
        lobby::parseAddr(g_addrText, OxloAPI::kDirectoryPort, &g_addrParsed);
    if (g_addrParsed) g_addr = a;
    DebugPrintf("Set OXLO addr: %s\n", g_addrText.c_str());
}

const char* oxloServerAddrText(void) {
    return g_addrText.c_str();
}

// On false, *out is left untouched.
bool netCmdServerAddress(OxloAPI::ServerAddr* out) {
    if (!g_addrParsed) return false;
    *out = g_addr;
    return true;
}

void netSetOxloArena(const char* name) {
    // A name that would become a path or break "arena.cfg" is refused.
    if (!name || !arenaNameOk(name)) {
        DebugPrintf("Bad OXLO arena name refused\n");
        return;
    }
    g_arenaWord.assign(name, strnlen(name, ARENA_NAME_MAX));
    DebugPrintf("Set OXLO arena: %s\n", g_arenaWord.c_str());
}

// Empty when no word was accepted, which arenaCfgRead tests for. The pointer holds only until the
// word is next set.
const char* oxloArenaWord(void) {
    return g_arenaWord.c_str();
}

// Fills out with the command line's address first, then up to three from "net.cfg", and returns
// how many were stored, at most capacity. Without the file, only the first can be present.
int32_t netDirServers(OxloAPI::ServerAddr* out, int32_t capacity) {
    netDirectoryUseSet(true);
    int32_t n = 0;
    if (g_addrParsed && n < capacity) out[n++] = g_addr;
    FILE* f = fopen((std::string(homedir) + "/net.cfg").c_str(), "rb");
    if (!f) return n;
    char line[256];
    int32_t found = 0;
    while (fgets(line, sizeof line, f)) {
        line[strcspn(line, "\r\n")] = '\0';
        const size_t k = strcspn(line, " \t=");
        std::string key(line, k);
        for (auto& c : key) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        if (key != "OXLOSERV") continue;
        // Skips blanks and "=" alike: "oxloserv = lobby:6010" gives the key OXLOSERV and the value
        // "lobby:6010", later split into host "lobby" and port 6010.
        const char* v = line + k + strspn(line + k, " \t=");
        if (found >= 3) {
            DebugPrintf("Exceeded max OXLO servers - ignoring\n");
            continue;
        }
        std::string host = v;
        uint16_t port = OxloAPI::kDirectoryPort;
        const size_t colon = host.rfind(':');
        if (colon != std::string::npos) {
            port = static_cast<uint16_t>(atoi(host.c_str() + colon + 1));
            // The port is read first, because this cuts it off the string.
            host.resize(colon);
        }
        bool ok = false;
        OxloAPI::ServerAddr a = lobby::parseAddr(host, port, &ok);
        if (ok) {
            DebugPrintf("Found OXLO dot format address: %s\n", v);
        } else {
            addrinfo hints{}, *res = nullptr;
            // IPv4 only, which is what makes the sockaddr_in cast below valid. The first result is
            // used.
            hints.ai_family = AF_INET;
            hints.ai_socktype = SOCK_DGRAM;
            if (getaddrinfo(host.c_str(), nullptr, &hints, &res) == 0 && res) {
                a.ip = ntohl(reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr);
                a.port = port;
                ok = port != 0;
                freeaddrinfo(res);
                if (ok) DebugPrintf("Found OXLO DNS address: %s\n", v);
            }
        }
        // A port that is not a number comes out of atoi as 0 and is dropped here, without counting
        // towards the three.
        if (!ok || port == 0) continue;
        ++found;
        if (n < capacity) out[n++] = a;
    }
    fclose(f);
    return n;
}
