// The kit's record of what it wrote into a home folder ("datakit.stamp"), and the install of a
// new build into a home that the player has been using: a file is written where it is missing,
// or where it still holds what an earlier run of the kit wrote; a file the player changed (or
// made) is never touched.
#ifndef TOOLS_DATAKIT_DK_STAMP_H
#define TOOLS_DATAKIT_DK_STAMP_H

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace datakit {

// A file's contents as the stamp names them: a hash and a size.
struct FileMark {
    std::string hash; // hex
    uint64_t size = 0;
    bool operator==(const FileMark&) const = default;
};

struct HomeStamp {
    std::string inputs;                    // what the kit was made from; see inputsMark
    std::map<std::string, FileMark> files; // by name relative to the home, '/' separated
    bool present = false;                  // read from a file
};

// The stamp's file, in the home folder.
inline constexpr const char* kStampName = "datakit.stamp";
// The kit's own log, in the home folder (the game's is "sorvik.log").
inline constexpr const char* kLogName = "datakit.log";
// The folder a build is made in before it is installed, in the home folder.
inline constexpr const char* kBuildFolder = ".datakit-build";

// The file's mark; false when it cannot be read.
bool markFile(const std::filesystem::path& path, FileMark& out);
// The mark of everything the output depends on: the sources in the data folder, the kit's own
// program and the game libraries it writes with (by their build ids: an installed copy of the
// same build marks the same), and the font folder it is told of.
std::string inputsMark(const std::filesystem::path& dataDir);

// A missing or unreadable stamp reads as an empty one (present false).
HomeStamp readStamp(const std::filesystem::path& home);
bool writeStamp(const std::filesystem::path& home, const HomeStamp& stamp);

// Whether the file in the home still holds what the stamp says the kit wrote there.
bool untouched(const std::filesystem::path& home, const HomeStamp& stamp, const std::string& name);

// Whether a build is needed: the inputs changed, or a file the kit made is gone.
bool needsBuild(const std::filesystem::path& home, const HomeStamp& stamp,
                const std::string& inputs);

struct InstallReport {
    int added = 0, updated = 0, same = 0;
    std::vector<std::string> kept;   // changed by the player, left as they are
    std::vector<std::string> failed; // could not be written, with why
};

// Moves the files of a build (made in `built`) into `home` as the header says, and returns the
// new stamp (inputs set) through `next`. `built` is left with what was not moved.
InstallReport installBuild(const std::filesystem::path& built, const std::filesystem::path& home,
                           const HomeStamp& previous, const std::string& inputs, HomeStamp& next);

} // namespace datakit

#endif
