// "offline.cfg": the lines a final result's export copies (those starting with '*') and the
// ones that feed its integrity mark, read as the export of a final result with an empty
// field writes them.
#include "fuzz/fuzz.h"

#include "screens/standings/standings_local.h"

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginKernel();
    g_exportClock = [] { return std::string("Sat Jun 14 15:04:05 1997"); };
    if (fuzz::seedFolder()) {
        const char text[] = "\r\n*League night\r\n*Round 3\r\n\r\nkey 1234\r\n";
        const std::string path = std::string(fuzz::seedFolder()) + "/offline";
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(text, 1, sizeof text - 1, f) != sizeof text - 1) return 1;
        std::fclose(f);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::put("offline.cfg", data, size);
    fuzz::enter();
    standingsClear(0);
    standingsKind = STANDINGS_FINAL;
    file_tag* f = nullptr;
    if (libfileCreate(&f, "final.stn")) {
        standingsExportWrite(f);
        libfileClose(f);
    }
    return 0;
}
