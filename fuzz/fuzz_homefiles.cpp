// Small files of the home folder that a damaged disk or a hand edit can leave in any state:
// "arena.cfg" (the arena list), "net.cfg" (the lobby servers), "kver.pub" (the lobby's
// certificate key) and "WCALIB.VAL" (the joystick calibration, read against a port with
// every axis attached). The first byte picks the file, the rest is its content.
#include "fuzz/fuzz.h"

#include "app/app.h"
#include "platform/input/joyport_local.h"
#include "net/net.h"
#include "net/oxlo_local.h"
#include "platform/lobby/lobby.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void seed(const char* name, uint8_t pick, const void* data, size_t size) {
    const std::string path = std::string(fuzz::seedFolder()) + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(&pick, 1, 1, f) != 1 || (size && std::fwrite(data, 1, size, f) != size))
        std::exit(1);
    std::fclose(f);
}

void joyportAllAxes(void) {
    g_joy = JoyPort{};
    g_joy.open = true;
    g_joy.cal.rowCount = JOY_ROWS;
    g_joy.cal.deviceAxisMask = 0xFFFF;
    for (int32_t r = 0; r < JOY_ROWS; ++r) {
        g_joy.rowAxis[r] = r;
        g_joy.raw[r] = 1000 * r;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginKernel();
    if (fuzz::seedFolder()) {
        const char arena[] = "Daytona\nDaytona\nTalladega\nCharlotte\n";
        seed("arena", 0, arena, sizeof arena - 1);
        const char net[] = "LOBBY = 127.0.0.1:15100\nlobby lobby.example:15100\n";
        seed("net", 1, net, sizeof net - 1);
        uint8_t key[32];
        for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(i * 7);
        seed("kver", 2, key, sizeof key);
        joyportAllAxes();
        JoyCalibration cal = g_joy.cal;
        cal.magic = JOY_CALIBRATION_MAGIC;
        cal.version = JOY_CALIBRATION_VERSION;
        for (int32_t r = 0; r < JOY_ROWS; ++r) {
            cal.minimum[r] = cal.lowEdge[r] = 0;
            cal.rest[r] = 32768;
            cal.maximum[r] = cal.highEdge[r] = 65535;
        }
        seed("wcalib", 3, &cal, sizeof cal);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const char* const names[] = {"arena.cfg", "net.cfg", "kver.pub", "WCALIB.VAL"};
    const int pick = data[0] % 4;
    fuzz::put(names[pick], data + 1, size - 1);
    fuzz::enter();
    switch (pick) {
    case 0: arenaCfgRead(); break;
    case 1: {
        OxloAPI::ServerAddr servers[8];
        const int32_t n = netDirServers(servers, 8);
        for (int32_t i = 0; i < n; ++i) OxloAPI::AddrText(servers[i]);
        break;
    }
    case 2: OxloAPI::LoadVerifierKey(std::string(fuzz::home()) + "/kver.pub"); break;
    case 3:
        joyportAllAxes();
        joyportReadCalibration("WCALIB.VAL");
        break;
    }
    std::remove((std::string(fuzz::home()) + "/" + names[pick]).c_str());
    return 0;
}
