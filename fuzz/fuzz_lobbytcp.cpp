// lobbyd's TCP services as a client of the kit reaches them over loopback: the identity
// service's login, account creation and password change (the secret part sealed to the
// service's key as the kit seals it, its fields from the input), a raw first frame to the
// identity or factory service, and an arena's room after a connect with a certificate the
// service signed (registration, chat, room objects: frames from the input). The first byte
// picks the request; for the identity service the rest is user, password and new password,
// each ended by a zero; for the room the rest is frames, each a length byte and its bytes.
#include "fuzz/fuzz.h"

#include "platform/lobby/service/service.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace lobby;

lobbyd::LobbyService* s_service = nullptr;

void seed(const char* name, const std::string& bytes) {
    const std::string path = std::string(fuzz::seedFolder()) + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::exit(1);
    fclose(f);
}

std::string frame(uint8_t service, uint8_t type, const std::string& body) {
    Writer w({service, type, 7});
    w.raw(body.data(), body.size());
    const Bytes b = w.take();
    return std::string(1, static_cast<char>(b.size())) + std::string(b.begin(), b.end());
}

// The first field of text at *at, ended by a zero or the input's end.
std::string field(const uint8_t* data, size_t size, size_t* at) {
    std::string s;
    while (*at < size && data[*at]) s.push_back(static_cast<char>(data[(*at)++]));
    if (*at < size) ++*at;
    return s;
}

// Ends the connection and waits for the service to close its side: the service's thread
// for it has then freed what it held, so that the leak check after an input sees no
// allocation still in use by a connection being served.
void finish(const Socket& s) {
    shutdown(s.fd, SHUT_WR);
    char sink[256];
    for (int i = 0; i < 40; ++i) {
        pollfd p{s.fd, POLLIN, 0};
        if (poll(&p, 1, 50) < 0) return;
        if (p.revents == 0) continue;
        if (recv(s.fd, sink, sizeof sink, 0) <= 0) return;
    }
}

// Frames on a connection of their own: the first one's answer is waited for, the others'
// only a moment (a chat line has none).
void exchange(const ServerAddr& to, const std::vector<Bytes>& frames) {
    int32_t code = 0;
    Socket s = tcpConnect(to, 1000, &code);
    if (!s.valid()) return;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (!sendFrame(s.fd, frames[i])) break;
        Bytes reply;
        if (recvFrame(s.fd, &reply, i == 0 ? 1000 : 5) < 0) break;
    }
    finish(s);
}

Bytes identityRequest(uint8_t type, const std::string& user, const std::string& password,
                      const std::string& newPassword) {
    uint8_t replyKey[kReplyKeySize] = {};
    try {
        Writer secret({kSvcAuth, type, 9});
        secret.raw(replyKey, sizeof replyKey);
        secret.str(user, kMaxUserName).str(password, kMaxPassword);
        secret.str("", kMaxName).str(newPassword, kMaxPassword);
        Writer w({kSvcAuth, type, 9});
        w.blob(sealTo(s_service->signer().publicKey(), secret.take()), kMaxFrame - 64);
        return w.take();
    } catch (const BadMessage&) {
        return {};
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (fuzz::seedFolder()) {
        seed("login", std::string("\0ann\0pw-ann-1\0", 14));
        seed("create", std::string("\1newbie\0secret-1\0", 17));
        seed("change", std::string("\2ann\0pw-ann-1\0pw-ann-2\0", 23));
        seed("raw", std::string("\3", 1) + std::string("\x08\0\0\0\x02\x01\x07\0\0\0", 10));
        std::string room(1, '\5');
        room += frame(kSvcRouting, kRtRegister, std::string("\3\0ann\0\0", 7));
        room += frame(kSvcRouting, kRtChat8, std::string("\0\0\5\0hello", 9));
        room += frame(kSvcRouting, kRtObjectCreate, std::string("\4\0Game\3\0\0\0abc", 13));
        seed("room", room);
        std::exit(0);
    }
    fuzz::beginKernel();
    cryptoInit();
    static const std::string data = std::string(fuzz::home()) + "/lobbyd";
    mkdir(data.c_str(), 0700);
    lobbyd::Config cfg;
    cfg.dataDir = data;
    cfg.dirPort = 0;
    cfg.firewallPort = 0;
    cfg.fastHash = true;
    cfg.arenas = {"Alpha"};
    static lobbyd::LobbyService service(cfg, nullptr, [](const std::string&) {});
    std::string error;
    if (!service.start(&error)) {
        std::fprintf(stderr, "fuzz_lobbytcp: %s\n", error.c_str());
        std::exit(1);
    }
    uint32_t id = 0;
    service.accounts().create("ann", "pw-ann-1", &id);
    s_service = &service;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    size_t at = 1;
    switch (data[0] % 6) {
    case 0:
    case 1:
    case 2: {
        const std::string user = field(data, size, &at);
        const std::string password = field(data, size, &at);
        const std::string newPassword = data[0] % 6 == 2 ? field(data, size, &at) : "";
        const Bytes request = identityRequest(data[0] % 6 == 1 ? kAuthCreate : kAuthLogin, user,
                                              password, newPassword);
        if (!request.empty()) exchange(s_service->authAddr(), {request});
        break;
    }
    case 3:
    case 4: {
        // A first frame of the input's own, as a stranger sends it.
        int32_t code = 0;
        Socket s = tcpConnect(data[0] % 6 == 3 ? s_service->authAddr() : s_service->factoryAddr(),
                              1000, &code);
        if (!s.valid()) break;
        if (send(s.fd, data + 1, size - 1, MSG_NOSIGNAL) < 0) break;
        shutdown(s.fd, SHUT_WR);
        Bytes reply;
        recvFrame(s.fd, &reply, 200);
        finish(s);
        break;
    }
    default: {
        const Bytes cert = s_service->signer().issue(1, "ann", unixNow(), 600);
        Writer connect({kSvcRouting, kRtConnect, 1});
        connect.blob(cert, kMaxCertificate);
        std::vector<Bytes> frames{connect.take()};
        while (at < size) {
            const size_t n = data[at++];
            const size_t take = n < size - at ? n : size - at;
            frames.emplace_back(data + at, data + at + take);
            at += take;
        }
        exchange(s_service->arenaRoomAddr("Alpha"), frames);
        break;
    }
    }
    return 0;
}
