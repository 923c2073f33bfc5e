// The lobby service's own files: its configuration ("key value" lines) and its signing key,
// then a certificate issued and checked with the key read. The first byte picks the file.
#include "fuzz/fuzz.h"

#include "platform/lobby/service/service.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// pick goes in front of the bytes as the selector the target strips off again: 0 for the
// configuration, 1 for the key.
void seed(const char* name, uint8_t pick, const std::string& bytes) {
    const std::string path = std::string(fuzz::seedFolder()) + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(&pick, 1, 1, f) != 1 ||
        std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        std::exit(1);
    std::fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginKernel();
    if (fuzz::seedFolder()) {
        seed("config", 0,
             "motd Welcome\narena Daytona\narena Talladega\nversion VElderon:1.0.0.0\n"
             "bind 127.0.0.1\nport 15100\nauth_port 15101\ncert_lifetime 600\n"
             "room_capacity 8\n");
        seed("key", 1, std::string(64, '\x11'));
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string folder = fuzz::home();
    // Only the lowest bit counts, so 0 and 2 both mean the configuration, 1 and 3 the key.
    const bool key = data[0] & 1;
    const std::string name = key ? "lobbyd.key" : "lobbyd.cfg";
    fuzz::put(name, data + 1, size - 1);
    if (key) {
        lobbyd::Signer signer;
        std::string error;
        // A key that is refused ends the matter here, with no certificate issued.
        if (signer.loadOrCreate(folder, &error)) {
            // Issued at time 1000 for 600 and checked at 1100, so the check falls 100 into the
            // certificate's life.
            const auto cert = signer.issue(7, "driver", 1000, 600);
            signer.check(cert, 1100);
        }
        // The public key file beside the signing key goes too, so that it does not stay for the
        // next input. The result is ignored, as the file may not exist.
        std::remove((folder + "/kver.pub").c_str());
    } else {
        lobbyd::Config cfg;
        std::string error;
        lobbyd::configRead(folder + "/" + name, &cfg, &error);
    }
    std::remove((folder + "/" + name).c_str());
    return 0;
}
