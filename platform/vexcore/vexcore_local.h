// Internals shared by the kernel library's files.
#ifndef VEXCORE_VEXCORE_LOCAL_H
#define VEXCORE_VEXCORE_LOCAL_H

#include "platform/vexcore/vexcore.h"

#include <cstdio>
#include <string>
#include <vector>

struct file_tag {
    FILE* fp = nullptr;
    std::string name; // as the caller gave it
    std::string path; // resolved on disk
};

namespace vc {

// A folder the caller's relative names are taken from.
struct CurrentDir {
    std::string path;
};

// The plain-file and library-file current folders.
CurrentDir& plainDir();
CurrentDir& libDir();

// Re-reads $SORVIK_HOME (the start folder when unset) and $SORVIK_CD.
void refreshHome();

// Splits a caller's path on '/' and '\\', dropping a drive prefix such as "C:".
// absolute is set when it started at a root.
std::vector<std::string> splitPath(const std::string& path, bool& absolute);

// Resolves path below base without regard to case. Existing components are matched
// exactly first, then ignoring case (the first in sorted order wins); when mustExist is
// false the last component may be new and keeps its given spelling. Empty on failure.
std::string resolve(const std::string& base, const std::string& path, bool mustExist);

bool isDirectory(const std::string& path);
bool isFile(const std::string& path);

// Case-insensitive wildcard match of '*' and '?'.
bool wildMatch(const char* pattern, const char* name);

// Sorted, stable listing of a folder: ignoring case first, then by bytes.
std::vector<std::string> listFolder(const std::string& path, bool wantDirs);

// Little-endian 32-bit words as files hold them.
inline uint32_t get32le(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Why the calling thread's last resolve came back empty: ENOENT, or the error (EACCES...)
// that kept it from looking.
int resolveError();

// Opens a file for a mode of fopen; null on failure, with vxFileError set.
file_tag* openFile(const CurrentDir& dir, const char* name, const char* mode, bool mustExist);

// The calling thread's vxFileError.
void setError(int error);
// True, with the error to give, when a test armed a fault for the operation on the file
// whose caller's name (or path) is name.
bool faultFor(vxFaultOp op, const std::string& name, int* error);

} // namespace vc

#endif
