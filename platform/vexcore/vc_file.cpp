// Plain files and library files. Both kinds are ordinary files on disk; they differ only
// in which current folder a relative name starts from.
#include "platform/vexcore/vexcore_local.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace vc {

// Opens, reads, seeks, writes and deletes files through two parallel sets of entry points, and
// replaces whole files by way of a temporary one. Both sets share the private helpers and differ
// in the CurrentDir they pass. A name goes through vc::resolve, openFile wraps the opened stream
// in a heap-allocated file_tag, and closeFile closes and frees it. Failed opens, transfers and
// saves leave their reason in the thread's error slot, read by vxFileError and libfileSaveFailure.
// Relative names need refreshHome first, which fileBegin calls, because it points both current
// folders at the home.
file_tag* openFile(const CurrentDir& dir, const char* name, const char* mode, bool mustExist) {
    if (!name || !*name) {
        setError(ENOENT);
        return nullptr;
    }
    std::string path = resolve(dir.path, name, mustExist);
    // An empty result means resolve gave up; resolveError tells a missing name (ENOENT) from a
    // folder that could not be searched.
    if (path.empty()) {
        setError(resolveError());
        return nullptr;
    }
    // On Linux fopen with "rb" succeeds on a folder and the first read fails, so a folder is
    // refused before the open.
    if (isDirectory(path)) {
        setError(EISDIR);
        return nullptr;
    }
    // This check comes before fopen because opening a FIFO for reading would block until a writer
    // came.
    if (mustExist && !isFile(path)) {
        // Devices (a printer port) are opened as they are; other special files are not files.
        struct stat st;
        if (stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) {
            setError(EINVAL);
            return nullptr;
        }
    }
    int error = 0;
    // faultFor has already stored its error for the thread, so this exit sets none.
    if (faultFor(VX_FAULT_OPEN, name, &error)) return nullptr;
    FILE* fp = std::fopen(path.c_str(), mode);
    if (!fp) {
        setError(errno);
        return nullptr;
    }
    file_tag* f = new file_tag;
    f->fp = fp;
    f->name = name;
    f->path = path;
    return f;
}

} // namespace vc

namespace {

bool changeDir(vc::CurrentDir& dir, const char* path) {
    if (!path) return false;
    // An empty path succeeds and leaves the folder as it is. A refused path below leaves it
    // unchanged too, since dir.path is assigned last.
    if (!*path) return true;
    std::string p = vc::resolve(dir.path, path, true);
    if (p.empty() || !vc::isDirectory(p)) return false;
    dir.path = p;
    return true;
}

// The tag is freed whether or not fclose succeeds, so f must not be used after the call. A false
// result matters after writes: fclose flushes the stream's buffer, and a full disk may show up no
// earlier than here.
bool closeFile(file_tag* f) {
    if (!f) return false;
    bool ok = std::fclose(f->fp) == 0;
    delete f;
    return ok;
}

bool deleteFile(const vc::CurrentDir& dir, const char* name) {
    if (!name || !*name) return false;
    std::string p = vc::resolve(dir.path, name, true);
    return !p.empty() && vc::isFile(p) && unlink(p.c_str()) == 0;
}

// What a read gets: all it asked for, or less with vxFileError set (0 at the end of the file).
size_t readSome(file_tag* f, void* buffer, size_t count) {
    int error = 0;
    if (vc::faultFor(VX_FAULT_READ, f->name, &error)) {
        // An armed error reads nothing and returns 0. An armed error of 0 plays a short file
        // instead: a request for 10 bytes reads at most 9, and vxFileError is 0 as at a real end
        // of file.
        if (error != 0 || count == 0) return 0;
        return std::fread(buffer, 1, count - 1, f->fp);
    }
    const size_t n = std::fread(buffer, 1, count, f->fp);
    // The slot is written on short reads alone, so after a full read it may still hold an older
    // error. Callers must compare the count first.
    if (n < count) vc::setError(std::ferror(f->fp) ? errno : 0);
    return n;
}

bool readExact(file_tag* f, void* buffer, uint32_t count) {
    if (!f || (!buffer && count)) return false;
    if (count == 0) return true;
    // A short read fails, but the bytes that did arrive are in the buffer and the position has
    // moved on.
    return readSome(f, buffer, count) == count;
}

bool readAtMost(uint32_t* outCount, file_tag* f, void* buffer, uint32_t maximum) {
    if (outCount) *outCount = 0;
    if (!f || (!buffer && maximum)) return false;
    size_t n = maximum ? readSome(f, buffer, maximum) : 0;
    if (outCount) *outCount = static_cast<uint32_t>(n);
    // Fewer bytes than asked is still success at the end of the file: with 3 bytes left and a
    // maximum of 8, outCount is 3 and the result true. readSome has just set the error for that
    // case, so no stale value is tested.
    return n == maximum || vxFileError() == 0;
}

bool writeBytes(file_tag* f, const void* data, uint32_t count) {
    if (!f || (!data && count)) return false;
    if (count == 0) return true;
    int error = 0;
    if (vc::faultFor(VX_FAULT_WRITE, f->name, &error)) return false;
    if (std::fwrite(data, 1, count, f->fp) == count) return true;
    vc::setError(errno);
    return false;
}

// Turns each kind of seek into an absolute position so that a target before the start can be
// refused before the stream moves. At position 10, an offset of -4 from the current position seeks
// to 6, while -12 gives -2 and returns false.
bool seekTo(file_tag* f, long offset, int whence) {
    if (!f) return false;
    long base;
    if (whence == SEEK_SET) {
        base = 0;
    } else if (whence == SEEK_CUR) {
        base = std::ftell(f->fp);
    } else {
        struct stat st;
        if (fstat(fileno(f->fp), &st) != 0) return false;
        base = static_cast<long>(st.st_size);
    }
    if (base < 0 || base + offset < 0) return false;
    return std::fseek(f->fp, base + offset, SEEK_SET) == 0;
}

} // namespace

extern "C" {

bool fileBegin(void) {
    // This also puts both current folders back to the home, undoing earlier folder changes.
    vc::refreshHome();
    return vc::isDirectory(homedir);
}

void fileEnd(void) {}

bool libfileBegin(uint8_t* foundCd) {
    if (foundCd) *foundCd = cdrom_dir_present ? 1 : 0;
    return vc::isDirectory(homedir);
}

void libfileEnd(void) {}

// There is one drive; every drive number names it.
bool fileSetDrive(int) {
    return true;
}
bool libfileSetDrive(int) {
    return true;
}

bool fileChDir(const char* path) {
    return changeDir(vc::plainDir(), path);
}
bool libfileChDir(const char* path) {
    return changeDir(vc::libDir(), path);
}

// The buffer must hold VX_MAX_PATH bytes. A longer path gives an empty string and false rather
// than a cut path that would name another folder.
bool libfileGetDir(char* out256) {
    if (!out256) return false;
    const std::string& p = vc::libDir().path;
    if (p.size() >= VX_MAX_PATH) {
        out256[0] = 0;
        return false;
    }
    std::snprintf(out256, VX_MAX_PATH, "%s", p.c_str());
    return true;
}

bool libfileCreateDir(const char* folder) {
    if (!folder || !*folder) return false;
    // mustExist is false so that the last component may be missing; missing parents still fail, as
    // one call makes one level. A folder that already exists counts as success.
    std::string p = vc::resolve(vc::libDir().path, folder, false);
    if (p.empty()) return false;
    if (vc::isDirectory(p)) return true;
    return mkdir(p.c_str(), 0755) == 0;
}

bool fileOpenRead(file_tag** out, const char* name) {
    if (!out) return false;
    *out = vc::openFile(vc::plainDir(), name, "rb", true);
    return *out != nullptr;
}

// "w+b" empties an existing file at once, before anything new is written. libfileSave keeps the
// old content until the new is complete.
bool fileCreate(file_tag** out, const char* name) {
    if (!out) return false;
    *out = vc::openFile(vc::plainDir(), name, "w+b", false);
    return *out != nullptr;
}

bool libfileOpenRead(file_tag** out, const char* name) {
    if (!out) return false;
    *out = vc::openFile(vc::libDir(), name, "rb", true);
    return *out != nullptr;
}

bool libfileOpenModify(file_tag** out, const char* name) {
    if (!out) return false;
    *out = vc::openFile(vc::libDir(), name, "r+b", true);
    return *out != nullptr;
}

bool libfileCreate(file_tag** out, const char* name) {
    if (!out) return false;
    *out = vc::openFile(vc::libDir(), name, "w+b", false);
    return *out != nullptr;
}

bool fileClose(file_tag* f) {
    return closeFile(f);
}
bool libfileClose(file_tag* f) {
    return closeFile(f);
}
bool fileDelete(const char* name) {
    return deleteFile(vc::plainDir(), name);
}
bool libfileDelete(const char* name) {
    return deleteFile(vc::libDir(), name);
}
const char* fileName(file_tag* f) {
    return f ? f->name.c_str() : "";
}
const char* libfileName(file_tag* f) {
    return f ? f->name.c_str() : "";
}

int32_t libfileGetCurrentPosition(file_tag* f) {
    if (!f) return -1;
    long p = std::ftell(f->fp);
    // Positions beyond INT32_MAX don't fit the result and give -1, the same as a failure.
    return p < 0 || p > INT32_MAX ? -1 : static_cast<int32_t>(p);
}

int32_t libfileSize(file_tag* f) {
    if (!f) return -1;
    // fstat sees what has reached the system, so bytes still in the stream's buffer must be pushed
    // out first to be counted.
    std::fflush(f->fp);
    struct stat st;
    if (fstat(fileno(f->fp), &st) != 0 || st.st_size > INT32_MAX) return -1;
    return static_cast<int32_t>(st.st_size);
}

bool fileSeekFromCurrent(file_tag* f, int32_t offset) {
    return seekTo(f, offset, SEEK_CUR);
}
bool libfileSeekFromStart(file_tag* f, int32_t offset) {
    return seekTo(f, offset, SEEK_SET);
}
bool libfileSeekFromCurrent(file_tag* f, int32_t offset) {
    return seekTo(f, offset, SEEK_CUR);
}
bool libfileSeekFromEnd(file_tag* f, int32_t offset) {
    return seekTo(f, offset, SEEK_END);
}

bool fileReadExact(file_tag* f, void* b, uint32_t n) {
    return readExact(f, b, n);
}
bool libfileReadExact(file_tag* f, void* b, uint32_t n) {
    return readExact(f, b, n);
}
bool fileReadAtMost(uint32_t* c, file_tag* f, void* b, uint32_t m) {
    return readAtMost(c, f, b, m);
}
bool libfileReadAtMost(uint32_t* c, file_tag* f, void* b, uint32_t m) {
    return readAtMost(c, f, b, m);
}

bool fileReadUint8(file_tag* f, uint8_t* out) {
    return out && readExact(f, out, 1);
}
bool libfileReadUint8(file_tag* f, uint8_t* out) {
    return out && readExact(f, out, 1);
}
bool libfileReadInt8(file_tag* f, int8_t* out) {
    return out && readExact(f, out, 1);
}

bool libfileReadUint32(file_tag* f, uint32_t* out) {
    uint8_t b[4];
    if (!out || !readExact(f, b, 4)) return false;
    *out = vc::get32le(b);
    return true;
}

bool libfileReadInt32(file_tag* f, int32_t* out) {
    uint32_t v;
    // The unsigned value is reinterpreted as two's complement: 0xFFFFFFFF becomes -1.
    if (!out || !libfileReadUint32(f, &v)) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

bool fileWrite(file_tag* f, const void* d, uint32_t n) {
    return writeBytes(f, d, n);
}
bool libfileWrite(file_tag* f, const void* d, uint32_t n) {
    return writeBytes(f, d, n);
}
bool libfileFlush(file_tag* f) {
    if (!f) return false;
    int error = 0;
    // Flushing answers to the write fault as well, since buffered data may meet its first system
    // write here.
    if (vc::faultFor(VX_FAULT_WRITE, f->name, &error)) return false;
    if (std::fflush(f->fp) == 0) return true;
    vc::setError(errno);
    return false;
}
bool fileWriteUint8(file_tag* f, uint8_t v) {
    return writeBytes(f, &v, 1);
}

bool fileWriteUint16(file_tag* f, uint16_t v) {
    // The low byte goes first whatever the host's byte order: 0x1234 is written as 34 12.
    uint8_t b[2] = {uint8_t(v & 0xFF), uint8_t(v >> 8)};
    return writeBytes(f, b, 2);
}

} // extern "C"

namespace {

// Syncs the folder that holds path, so that a rename into it is on the disk.
bool syncFolder(const std::string& path, const char* name) {
    int error = 0;
    if (vc::faultFor(VX_FAULT_SYNC_FOLDER, name, &error)) return false;
    const size_t slash = path.find_last_of('/');
    // The path must contain a slash, which saveAt's callers see to. "/a.biw" gives "/", and
    // "/home/x/a.biw" gives "/home/x".
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool ok = fd >= 0 && fsync(fd) == 0;
    // errno is taken before close, which could overwrite it.
    if (!ok) vc::setError(errno);
    if (fd >= 0) close(fd);
    return ok;
}

// The replacing save at a resolved path: a fresh temporary file beside it, written, flushed
// and synced, renamed over the path, and the folder synced.
bool saveAt(const std::string& path, const char* name, vxSaveWriter writer, void* context,
            bool ownerOnly) {
    // The temporary file lies in the same folder because rename can't cross file systems. Until
    // the rename, a failure leaves the file at path untouched.
    const std::string temp = path + ".tmp";
    int error = 0;
    if (vc::faultFor(VX_FAULT_OPEN, name, &error)) return false;
    // A fresh file, owner-only from the first byte when asked: whatever lay at the temporary
    // name (a left-over, a link to elsewhere) is removed, never written through.
    unlink(temp.c_str());
    int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  ownerOnly ? 0600 : 0644);
    if (fd < 0) {
        vc::setError(errno);
        return false;
    }
    FILE* fp = fdopen(fd, "w+b");
    if (!fp) {
        vc::setError(errno);
        close(fd);
        unlink(temp.c_str());
        return false;
    }
    file_tag* f = new file_tag;
    f->fp = fp;
    // The tag carries the final name, so a fault armed for "racesave.biw" also hits writes made to
    // "racesave.biw.tmp".
    f->name = name;
    f->path = temp;
    // Cleared so that a writer that refuses without a failed system call isn't credited with an
    // old errno.
    errno = 0;
    bool ok = writer(f, context);
    // The writer's refusal is this save's reason: the system's, or none (0).
    if (!ok) vc::setError(errno);
    if (ok && std::fflush(fp) != 0) {
        vc::setError(errno);
        ok = false;
    }
    // fflush hands the data to the system and fsync puts it on the disk, so this order matters. A
    // nonzero error means faultFor has already recorded it; otherwise the reason is in errno.
    if (ok && (vc::faultFor(VX_FAULT_SYNC, name, &error) || fsync(fileno(fp)) != 0)) {
        if (!error) vc::setError(errno);
        ok = false;
    }
    // closeFile stands first in the condition so that it runs after a failure too; with the
    // operands swapped, a failed save would leak the stream and the tag. The writer must not close
    // f itself.
    if (!closeFile(f) && ok) {
        vc::setError(errno);
        ok = false;
    }
    if (ok &&
        (vc::faultFor(VX_FAULT_RENAME, name, &error) || rename(temp.c_str(), path.c_str()) != 0)) {
        if (!error) vc::setError(errno);
        ok = false;
    }
    // The new content already stands under its name here, so a false from the folder sync doesn't
    // mean the old file is back.
    if (ok) return syncFolder(path, name);
    unlink(temp.c_str());
    return false;
}

bool writeWhole(file_tag* f, void* context) {
    const std::pair<const void*, size_t>* bytes =
        static_cast<const std::pair<const void*, size_t>*>(context);
    const uint8_t* p = static_cast<const uint8_t*>(bytes->first);
    for (size_t left = bytes->second; left > 0;) {
        // libfileWrite takes a 32-bit count, so larger data goes in pieces of at most 0x40000000
        // bytes: 0x50000000 bytes become 0x40000000 and then 0x10000000. A size of 0 skips the
        // loop and saves an empty file.
        const uint32_t n = left > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(left);
        if (!libfileWrite(f, p, n)) return false;
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

extern "C" bool libfileSave(const char* name, vxSaveWriter writer, void* context, bool ownerOnly) {
    if (!vxIsPlainName(name) || !writer) {
        vc::setError(EINVAL);
        return false;
    }
    // A file that exists in another letter case is found and replaced under its own spelling; a
    // new one takes the name as given.
    std::string path = vc::resolve(vc::libDir().path, name, false);
    if (path.empty()) {
        vc::setError(vc::resolveError());
        return false;
    }
    if (vc::isDirectory(path)) {
        vc::setError(EISDIR);
        return false;
    }
    return saveAt(path, name, writer, context, ownerOnly);
}

// Unlike libfileSave, the path is used as spelled, with no search that ignores case, and a
// relative one starts at the process's working folder.
extern "C" bool vxSaveBytesAt(const char* path, const void* data, size_t size, bool ownerOnly) {
    if (!path || !*path || (!data && size)) {
        vc::setError(EINVAL);
        return false;
    }
    const std::string p = path;
    const size_t slash = p.find_last_of('/');
    const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (!vxIsPlainName(name.c_str()) || vc::isDirectory(p)) {
        vc::setError(EINVAL);
        return false;
    }
    std::pair<const void*, size_t> bytes{data, size};
    // "a.biw" becomes "./a.biw" so that syncFolder finds a folder part.
    return saveAt(slash == std::string::npos ? "./" + p : p, name.c_str(), writeWhole, &bytes,
                  ownerOnly);
}

namespace {

// A save's temporary name: a file's name with its extension ("racesave.biw"), and ".tmp".
bool saveTemporaryName(const char* name) {
    const size_t n = strlen(name);
    // "racesave.biw.tmp" passes. "notes.tmp" has no inner extension, and ".biw.tmp" has nothing
    // before its dot, so both are left alone.
    if (n < 4 || strcmp(name + n - 4, ".tmp") != 0) return false;
    const std::string saved(name, n - 4);
    const size_t dot = saved.rfind('.');
    return dot != std::string::npos && dot > 0 && dot + 1 < saved.size() &&
           vxIsPlainName(saved.c_str());
}

int clearTemporaries(const std::string& folder, int depth) {
    DIR* d = opendir(folder.c_str());
    if (!d) return 0;
    int removed = 0;
    while (const dirent* e = readdir(d)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        const std::string path = folder + "/" + e->d_name;
        struct stat st;
        // lstat doesn't follow links, so a link to a folder is not entered, and a link at a
        // temporary name is itself removed, not its target.
        if (lstat(path.c_str(), &st) != 0) continue;
        // Linked folders belong elsewhere; a folder at a temporary name is no save's.
        if (S_ISDIR(st.st_mode)) {
            if (depth > 0) removed += clearTemporaries(path, depth - 1);
        } else if (saveTemporaryName(e->d_name) && unlink(path.c_str()) == 0) {
            ++removed;
        }
    }
    closedir(d);
    return removed;
}

} // namespace

// Returns how many files were removed. A depth of 0 covers the folder alone, 1 its direct
// subfolders too. It must not run while a save there is under way, as it would remove that save's
// temporary file.
extern "C" int vxSaveTemporariesClear(const char* folder, int depth) {
    return folder && *folder ? clearTemporaries(folder, depth) : 0;
}

// Call it on the thread that saved, before another file operation there changes the error.
extern "C" const char* libfileSaveFailure(void) {
    const int error = vxFileError();
    switch (error) {
    case 0: return ""; // not the system's refusal
    case ENOSPC:
    case EDQUOT: return "the disk is full";
    case EROFS: return "the disk is read-only";
    case EACCES:
    case EPERM: return "the folder may not be written to";
    default: break;
    }
    // The text stays valid until this thread's next call that gets this far.
    static thread_local char text[128];
    snprintf(text, sizeof text, "%s", strerror(error));
    if (text[0] >= 'A' && text[0] <= 'Z') text[0] = char(text[0] - 'A' + 'a');
    return text;
}
