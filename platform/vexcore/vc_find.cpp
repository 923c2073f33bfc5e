// File searches: '*' and '?' without regard to case, names in sorted, stable order.
#include "platform/vexcore/vexcore_local.h"

#include <cstring>

namespace {

struct Search {
    std::vector<std::string> names;
    size_t next = 0;
};

Search plainFiles, libFiles, libDirs;

bool emit(Search& s, char* outName) {
    if (!outName || s.next >= s.names.size()) return false;
    std::snprintf(outName, VX_MAX_PATH, "%s", s.names[s.next++].c_str());
    return true;
}

// A pattern may carry a folder part ("TRACKS/*.trk"); the folder is resolved and only the
// last component is a pattern.
bool start(Search& s, const vc::CurrentDir& dir, const char* pattern, bool wantDirs,
           char* outName) {
    s.names.clear();
    s.next = 0;
    if (!pattern || !*pattern) return false;
    std::string p = pattern;
    size_t cut = p.find_last_of("/\\");
    std::string folder = dir.path;
    std::string leaf = p;
    if (cut != std::string::npos) {
        folder = vc::resolve(dir.path, p.substr(0, cut + 1), true);
        leaf = p.substr(cut + 1);
        if (folder.empty()) return false;
    }
    if (leaf == "*.*") leaf = "*"; // the old wildcard for every name, dotted or not
    for (const std::string& n : vc::listFolder(folder, wantDirs)) {
        if (vc::wildMatch(leaf.c_str(), n.c_str())) s.names.push_back(n);
    }
    return emit(s, outName);
}

} // namespace

extern "C" {

bool fileFindFirst(char* outName, const char* pattern) {
    return start(plainFiles, vc::plainDir(), pattern, false, outName);
}
bool fileFindNext(char* outName) {
    return emit(plainFiles, outName);
}
bool libfileFindFirst(char* outName, const char* pattern) {
    return start(libFiles, vc::libDir(), pattern, false, outName);
}
bool libfileFindNext(char* outName) {
    return emit(libFiles, outName);
}
bool libfileFindFirstDir(char* outName, const char* pattern) {
    return start(libDirs, vc::libDir(), pattern, true, outName);
}
bool libfileFindNextDir(char* outName) {
    return emit(libDirs, outName);
}

} // extern "C"
