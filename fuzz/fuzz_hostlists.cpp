// What players, peers and a host's operator hand the network layer as text or blocks: a chat
// line from a peer, the dedicated host's settings text, a name-list file, a race-list block
// (PONG or HOST_INFO, then a game-info block) and the address book. The first byte picks one.
#include "fuzz/fuzz.h"

#include "net/host_local.h"
#include "net/net_local.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The byte string keeps embedded zeros, because the length written is bytes.size(). A failed open
// or a short write ends the process with status 1, so no seed is left out unnoticed.
void seed(const char* name, const std::string& bytes) {
    const std::string path = std::string(fuzz::seedFolder()) + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::exit(1);
    fclose(f);
}

void quietPut(const char*, int32_t) {}
void quietSend(int32_t, const char*) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (fuzz::seedFolder()) {
        // The length 1 is given because a string built from the literal alone would stop at the
        // zero and lose the byte that picks the case.
        seed("chat", std::string("\0", 1) + "\x1b\x03hello \x1b\x05there");
        seed("targets", std::string("\1", 1) + "#12 #7 hi");
        seed("settings", std::string("\2", 1) + "name \"Test host\" passw abc race 3 len 50");
        seed("names", std::string("\3", 1) + "zed\nAlpha\nalpha\n\nbob\n");
        PongInfo info{};
        snprintf(info.hostName, sizeof info.hostName, "%s", "Host");
        snprintf(info.leaderName, sizeof info.leaderName, "%s", "Leader");
        info.raceWord = 3u << 23;
        uint8_t pong[PONG_MAX_BYTES];
        const int32_t n = linkPongEncode(pong, info);
        seed("race", std::string("\4", 1) + std::string(reinterpret_cast<char*>(pong), n) +
                         "Host\0Player one\0Player two\0");
        seed("book", std::string("\5", 1) + "home 1 127.0.0.1\nlan=0 00000001:0a0b0c0d0e0f\n");
        // A run asked for seeds ends here and handles no inputs.
        std::exit(0);
    }
    fuzz::beginKernel();
    // With these empty hooks in place, chat text and lines handed to them are dropped.
    chatSetPutHook(quietPut);
    chatSetSendHook(quietSend);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An empty input has no byte to pick a case with. The upper limit also keeps the narrowing of
    // size - 1 to int32_t exact.
    if (size < 1 || size > 4096) return 0;
    const uint8_t kind = data[0];
    const uint8_t* body = data + 1;
    const int32_t n = static_cast<int32_t>(size - 1);
    switch (kind % 6) {
    // The quotient left over from picking the case chooses the sender, from -1 to 32, so values
    // just outside a seat range can turn up too. For example, byte 0 gives -1, byte 198 gives 33 -
    // 1 = 32, and byte 204 wraps round to -1.
    case 0: chatReceive(static_cast<int32_t>(kind / 6) % 34 - 1, body, n); break;
    case 1: {
        const std::string text = fuzz::text(body, size - 1);
        char out[CHAT_TARGETS_BYTES];
        chatParseTargets(text.c_str(), out);
        char shown[64];
        chatExpandCodes(text.c_str(), shown, sizeof shown);
        break;
    }
    case 2: {
        // The reset comes before the parse, so that settings from an earlier input do not mix with
        // this one's.
        serverArgsReset();
        const std::string text = fuzz::text(body, size - 1);
        serverArgsParse(text.c_str(), 0);
        serverArgsMasked(text.c_str());
        break;
    }
    case 3: {
        fuzz::put("names.txt", body, size - 1);
        NameList list;
        nameListLoad("names.txt", list);
        nameListContains(list, "alpha");
        break;
    }
    case 4: {
        const NetAddr from = netAddrIp(0x7F000001, 5000);
        // Bit 0x40 can be set or clear within this case: byte 4 passes 0 and byte 64 passes 1, as
        // both leave 4 when divided by 6.
        raceListUpdateFromPong(body, n, from, kind & 0x40 ? 1 : 0);
        // The same bytes from offset 26 on serve as the game-info block; the test keeps its length
        // at 1 or more.
        if (n > 26) raceListSetGameInfo(body + 26, n - 26, from, "Host");
        RaceEntry rows[RACE_LIST_ENTRIES];
        raceListSnapshot(rows);
        char cell[64];
        for (int32_t c = 0; c < RACE_COLUMNS; ++c) raceRowCell(rows[0], c, cell, sizeof cell);
        // Emptied so that the next input does not start with this one's rows.
        raceListClear();
        break;
    }
    case 5:
        fuzz::put("address.book", body, size - 1);
        fuzz::enter();
        // Cleared first, so that what the load leaves comes from this input's file.
        addressBookClear();
        addressBookLoad();
        break;
    }
    return 0;
}
