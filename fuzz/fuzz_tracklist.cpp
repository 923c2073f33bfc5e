// The track list's own files in a track's folder: the title file ("<track>.txt", its TNAME
// line) read as the list is built, and the set-up link file ("setup.lnk", a folder under
// "TRACKS") followed from the track. The first byte picks the file.
#include "fuzz/fuzz.h"

#include "sim/data/data.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginKernel();
    for (const char* t : {"CRESTON", "MILLBROK"}) {
        fuzz::copySeed(std::string("TRACKS/") + t + "/" + t + ".DAT");
        fuzz::copySeed(std::string("TRACKS/") + t + "/" + t + ".txt");
    }
    if (fuzz::seedFolder()) {
        const std::string title = std::string("\x00", 1) + "TNAME Creston Raceway\r\n";
        const std::string link = std::string("\x01", 1) + "CRESTON\r\n";
        for (const auto& [name, bytes] : {std::pair{"title", title}, {"link", link}}) {
            const std::string path = std::string(fuzz::seedFolder()) + "/" + name;
            FILE* f = std::fopen(path.c_str(), "wb");
            if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) return 1;
            std::fclose(f);
        }
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool link = data[0] & 1;
    if (link) {
        fuzz::put("TRACKS/MILLBROK/setup.lnk", data + 1, size - 1);
    } else {
        // The title file of a track of its own, beside the sample ones.
        fuzz::put("TRACKS/FUZZ/FUZZ.DAT", nullptr, 0);
        fuzz::put("TRACKS/FUZZ/FUZZ.txt", data + 1, size - 1);
    }
    trackListBuild();
    for (int i = 0; i < trackCount(); ++i) {
        trackSetCurrent(i);
        trackDirName(i);
        trackTitleExists(trackTitle(i));
        trackChDirLinked();
    }
    const std::string home = fuzz::home();
    std::remove((home + (link ? "/TRACKS/MILLBROK/setup.lnk" : "/TRACKS/FUZZ/FUZZ.txt")).c_str());
    return 0;
}
