// What a stranger can send the lobby service's directory: every datagram is handled as the
// service would (reads, listings, removals), against a tree with arenas and listings.
#include "fuzz/fuzz.h"

#include "platform/lobby/service/service.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void seed(const char* name, const lobby::Bytes& b) {
    const std::string path = std::string(fuzz::seedFolder()) + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(b.data(), 1, b.size(), f) != b.size()) std::exit(1);
    fclose(f);
}

int64_t g_now = 1000;

lobbyd::Directory& tree() {
    static lobbyd::Config cfg;
    static lobbyd::Directory d(
        cfg, [] { return g_now; }, nullptr);
    static bool made = false;
    if (!made) {
        made = true;
        d.addDirectory("/", {{"Version", {'v', '\n'}}}, false, false);
        d.addDirectory("/VElderon", {{"Motd", {'h', 'i'}}}, true, false);
        d.addDirectory("/VElderon/Alpha", {}, false, true);
        d.addLasting("/VElderon/Alpha", "VantorRoutingServer", "Alpha", {0x7f000001, 4000});
    }
    return d;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (fuzz::seedFolder()) {
        using namespace OxloMsg;
        const OxloAPI::NetAddress a{};
        seed("get", SMsgDirG2GetEntity(1, 0x06000E32, "/VElderon/Alpha", {"GameInfo"}));
        seed("add", SMsgDirG2AddService(2, 8, "/VElderon/Alpha", "Veldro3", "host", a, 30,
                                        {{"GameInfo", lobby::Bytes(125, 1)}}));
        seed("modify", SMsgDirG2ModifyService(3, 0, "/VElderon/Alpha", "Veldro3", "host", a, 30,
                                              {{"PInfo", lobby::Bytes(12, 0)}}));
        seed("remove", SMsgDirG2RemoveEntity(4, "/VElderon/Alpha", "Veldro3"));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Two sources, so that a listing of one meets requests of the other.
    const OxloAPI::ServerAddr from{0x7f000001, static_cast<uint16_t>(5000 + (size & 1))};
    const lobby::Bytes reply =
        tree().handle(data, size, from, [](const lobby::Bytes& cert, int32_t* code) {
            *code = OxloAPI::kBadCertificate;
            return lobby::certificateDecode(cert.data(), cert.size()).has_value();
        });
    // Whatever the service answers, its own kit must read.
    if (!reply.empty()) OxloMsg::ParseSmallReply(reply.data(), reply.size());
    g_now += size & 7;
    return 0;
}
