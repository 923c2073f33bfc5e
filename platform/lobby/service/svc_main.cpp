// lobbyd: the lobby service in one command. "lobbyd --routing" is the room server the
// factory starts; "lobbyd --add-user NAME" makes an account, its password read from stdin.
#include "platform/lobby/service/service.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace lobbyd {
using namespace lobby;

namespace {
void usage() {
    fprintf(stderr, "usage: lobbyd [--config FILE] [--data DIR] [--port N] [--bind ADDR]\n"
                    "       lobbyd --data DIR --add-user NAME    (password on standard input)\n");
}
// sigwait needs its signals blocked, or their default action would end the process first. It
// returns the signal number, so a SIGTERM comes back as 15.
int waitForSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    int sig = 0;
    sigwait(&set, &sig);
    return sig;
}
// Call this before the first thread starts: new threads inherit the mask, and a thread with
// SIGTERM unblocked could take the signal and end the process before stop() runs.
void blockSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // Writing to a peer that has gone then returns an error instead of killing the process.
    signal(SIGPIPE, SIG_IGN);
}
// Reads until end of input or max + 1 bytes; the extra byte lets a password of exactly max
// characters arrive with its newline, which is then stripped.
std::string readStdin(size_t max) {
    std::string s;
    char c;
    while (s.size() <= max && read(0, &c, 1) == 1) s.push_back(c);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}
} // namespace

int routingMain(int argc, char** argv) {
    std::string name, key, bind = "127.0.0.1";
    size_t capacity = 64;
    // Options come in pairs after "--routing", hence the start at 2. A last flag without a value
    // and pairs with unknown names are passed over.
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        if (k == "--name")
            name = argv[i + 1];
        else if (k == "--key")
            key = argv[i + 1];
        else if (k == "--bind")
            bind = argv[i + 1];
        else if (k == "--capacity")
            capacity = static_cast<size_t>(atol(argv[i + 1]));
    }
    blockSignals();
    // Blocks until the starter closes its end of the pipe. Empty input gives an empty password,
    // which makes serve skip the password test.
    const std::string password = readStdin(kMaxPassword);
    FILE* f = fopen(key.c_str(), "rb");
    PublicKey pk{};
    const bool keyOk = f && fread(pk.data(), 1, pk.size(), f) == pk.size();
    if (f) fclose(f);
    bool addrOk = false;
    const ServerAddr at = parseAddr(bind, 1, &addrOk);
    if (!keyOk || !addrOk || !nameOk(name, kMaxName, true) || capacity == 0) {
        fprintf(stderr, "lobbyd: room server: bad arguments\n");
        return 2;
    }
    Log log = [](const std::string& s) { fprintf(stderr, "lobbyd: %s\n", s.c_str()); };
    RoutingServer room(name, password, pk, capacity, unixNow, log);
    // Port 0 lets the system choose a free port, so the real one is known only after start.
    if (!room.start({at.ip, 0})) return 1;
    printf("PORT %u\n", room.address().port);
    // Standard output is a pipe here and therefore buffered: without the flush the line would stay
    // in this process while startRoom waits for it, gives up and kills the room.
    fflush(stdout);
    waitForSignal();
    room.stop();
    return 0;
}

} // namespace lobbyd

int main(int argc, char** argv) {
    using namespace lobbyd;
    if (argc > 1 && strcmp(argv[1], "--routing") == 0) return routingMain(argc, argv);
    Config cfg;
    std::string error, addUser;
    // Settings apply from left to right: "--config f --data d" ends with d, while in the other
    // order a data line in f wins. The account is created after the loop, so --add-user may stand
    // anywhere.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--config" && more) {
            if (!configRead(argv[++i], &cfg, &error)) {
                fprintf(stderr, "lobbyd: %s\n", error.c_str());
                return 2;
            }
        } else if (a == "--data" && more) {
            cfg.dataDir = argv[++i];
        } else if (a == "--port" && more) {
            cfg.dirPort = static_cast<uint16_t>(atoi(argv[++i]));
        } else if (a == "--bind" && more) {
            bool ok = false;
            cfg.bindIp = lobby::parseAddr(argv[++i], 1, &ok).ip;
            if (!ok) {
                usage();
                return 2;
            }
        } else if (a == "--add-user" && more) {
            addUser = argv[++i];
        } else {
            usage();
            return 2;
        }
    }
    lobby::cryptoInit();
    if (!addUser.empty()) {
        Accounts acc([](const std::string& s) { fprintf(stderr, "lobbyd: %s\n", s.c_str()); });
        // The same file LobbyService::start opens, so an account made here can log in to a service
        // with the same data directory.
        if (!acc.open(cfg.dataDir + "/accounts.db")) return 1;
        uint32_t id = 0;
        const int32_t code = acc.create(addUser, readStdin(lobby::kMaxPassword), &id);
        if (code != OxloAPI::kOk) {
            fprintf(stderr, "lobbyd: %s\n", OxloAPI::ResultText(code));
            return 1;
        }
        return 0;
    }
    blockSignals();
    LobbyService service(cfg);
    if (!service.start(&error)) {
        fprintf(stderr, "lobbyd: %s\n", error.c_str());
        return 1;
    }
    const int sig = waitForSignal();
    fprintf(stderr, "lobbyd: signal %d, stopping\n", sig);
    service.stop();
    return 0;
}
