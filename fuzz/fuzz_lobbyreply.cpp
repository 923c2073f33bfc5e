// What a stranger can send the lobby kit: directory replies (the game reads them from its own
// socket, and its glue takes each listed race into the race browser's list) and certificates
// as a login reply would carry them.
#include "fuzz/fuzz.h"

#include "net/oxlo_local.h"
#include "platform/lobby/lobby_local.h"

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (fuzz::seedFolder()) {
        lobby::Writer w({lobby::kSvcDirectory, lobby::kDirMulti, 7});
        OxloAPI::DirEntry e;
        e.name = "Veldro3";
        e.displayName = "host";
        e.hasAddress = true;
        e.address = OxloAPI::NetAddress::from({0x7F000001u, 5000});
        e.objects = {{"GameInfo", lobby::Bytes(20, 3)}};
        w.i32(0).u16(2).entry(e).entry(e);
        const lobby::Bytes b = w.take();
        const std::string path = std::string(fuzz::seedFolder()) + "/multi";
        FILE* f = fopen(path.c_str(), "wb");
        if (!f || fwrite(b.data(), 1, b.size(), f) != b.size()) std::exit(1);
        fclose(f);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const auto r = OxloMsg::ParseSmallReply(data, size);
        size_t total = 0;
        for (const auto& e : r.entries)
            for (const auto& o : e.objects) total += o.bytes.size();
        if (total > size) std::abort(); // more data read than the datagram held
        for (const auto& e : r.entries) oxloProcessGameInfo(e);
    } catch (const OxloMsg::BadMessage&) {
    }
    lobby::certificateDecode(data, size);
    return 0;
}
