// vexcore: the kernel library. Files in the home folder, library files, chunked
// "viff" files, and error and debug output. Callable from C; every operation that can
// fail returns true on success and false on failure.
#ifndef VEXCORE_VEXCORE_H
#define VEXCORE_VEXCORE_H

#include <stdbool.h>
#include <stdint.h>
#include <stddef.h>

#if defined(__GNUC__)
#define VX_API __attribute__((visibility("default")))
#define VX_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define VX_API
#define VX_PRINTF(f, a)
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Longest path or name a caller's buffer must hold, terminator included.
#define VX_MAX_PATH 256

// An open file, owned by the library from open to close.
typedef struct file_tag file_tag;

// ---- lifetime: errBegin, fileBegin, libfileBegin; ended in reverse order ----
VX_API bool errBegin(void);
VX_API void errEnd(void);
VX_API bool fileBegin(void);
VX_API void fileEnd(void);
// foundCd (may be null) is set when the CD folder ($SORVIK_CD) exists.
VX_API bool libfileBegin(uint8_t* foundCd);
VX_API void libfileEnd(void);

// ---- error and debug output: "sorvik.log" in the home folder, _Error also to stderr ----
VX_API void _Error(const char* format, ...) VX_PRINTF(1, 2);
VX_API void DebugPrintf(const char* format, ...) VX_PRINTF(1, 2);
// Keeps the first error text (_Error) that the calling thread writes from now on in buffer
// (cut to size, trailing line breaks removed), so that a caller can show the cause of a
// failure it only sees as false; errCaptureEnd stops and answers whether one was kept.
VX_API void errCaptureBegin(char* buffer, size_t size);
VX_API bool errCaptureEnd(void);

// Outside text (a peer's name, a chat line) made fit for where it goes, into out (cut to
// size - 1, never inside an escape; the length written comes back). For a log line or a file:
// control bytes, DEL, '\\' and every byte that is not part of well-formed UTF-8 (or is a C1
// control) written as \xNN, and with VX_ESCAPE_QUOTES the quotes as well. For a screen
// (VX_ESCAPE_SCREEN): control bytes and DEL alone, every other byte being a glyph of the font.
// VX_ESCAPE_LINE keeps '\\' and tabs: a whole line of the program's own whose outside parts
// were escaped where they came in.
enum { VX_ESCAPE_QUOTES = 1, VX_ESCAPE_SCREEN = 2, VX_ESCAPE_LINE = 4 };
VX_API size_t vcEscapeText(char* out, size_t size, const char* text, size_t length, unsigned flags);

// ---- home folder: $SORVIK_HOME when set, else the current folder at start ----
VX_API extern char homedir[VX_MAX_PATH];
VX_API extern int homedrivenum;
// The CD's home folder: $SORVIK_CD when set, else empty and not present.
VX_API extern char cdrom_homedir[VX_MAX_PATH];
VX_API extern bool cdrom_dir_present;

// ---- plain files, relative to the plain-file current folder ----
VX_API bool fileSetDrive(int drive);
VX_API bool fileChDir(const char* path);
// '*' and '?' match without regard to case; names come in a sorted, stable order.
VX_API bool fileFindFirst(char* outName, const char* pattern);
VX_API bool fileFindNext(char* outName);
VX_API bool fileOpenRead(file_tag** out, const char* name);
VX_API bool fileCreate(file_tag** out, const char* name);
VX_API bool fileClose(file_tag* f);
VX_API bool fileDelete(const char* name);
VX_API const char* fileName(file_tag* f);
VX_API bool fileReadExact(file_tag* f, void* buffer, uint32_t count);
VX_API bool fileReadAtMost(uint32_t* outCount, file_tag* f, void* buffer, uint32_t maximum);
VX_API bool fileReadUint8(file_tag* f, uint8_t* out);
VX_API bool fileSeekFromCurrent(file_tag* f, int32_t offset);
VX_API bool fileWrite(file_tag* f, const void* data, uint32_t count);
VX_API bool fileWriteUint8(file_tag* f, uint8_t value);
VX_API bool fileWriteUint16(file_tag* f, uint16_t value);

// ---- library files: plain folders below the home folder, with their own current folder ----
VX_API bool libfileSetDrive(int drive);
// Absolute (from the root of the file system) or relative to the current library folder.
VX_API bool libfileChDir(const char* path);
VX_API bool libfileGetDir(char* out256);
VX_API bool libfileCreateDir(const char* folder);
VX_API bool libfileFindFirst(char* outName, const char* pattern);
VX_API bool libfileFindNext(char* outName);
VX_API bool libfileFindFirstDir(char* outName, const char* pattern);
VX_API bool libfileFindNextDir(char* outName);
VX_API bool libfileOpenRead(file_tag** out, const char* name);
// An existing file (or device) for reading and writing from its start, not truncated.
VX_API bool libfileOpenModify(file_tag** out, const char* name);
// Create, or empty an existing file.
VX_API bool libfileCreate(file_tag** out, const char* name);
VX_API bool libfileClose(file_tag* f);
VX_API bool libfileDelete(const char* name);
VX_API const char* libfileName(file_tag* f);
// -1 on failure.
VX_API int32_t libfileGetCurrentPosition(file_tag* f);
VX_API int32_t libfileSize(file_tag* f);
VX_API bool libfileSeekFromStart(file_tag* f, int32_t offset);
VX_API bool libfileSeekFromCurrent(file_tag* f, int32_t offset);
VX_API bool libfileSeekFromEnd(file_tag* f, int32_t offset);
// Fails unless all count bytes were read.
VX_API bool libfileReadExact(file_tag* f, void* buffer, uint32_t count);
// Succeeds with *outCount 0 at the end of the file.
VX_API bool libfileReadAtMost(uint32_t* outCount, file_tag* f, void* buffer, uint32_t maximum);
VX_API bool libfileReadInt8(file_tag* f, int8_t* out);
VX_API bool libfileReadUint8(file_tag* f, uint8_t* out);
VX_API bool libfileReadInt32(file_tag* f, int32_t* out);
VX_API bool libfileReadUint32(file_tag* f, uint32_t* out);
VX_API bool libfileWrite(file_tag* f, const void* data, uint32_t count);
// Hands what was written to the system (no sync to the disk): false when the system refused
// it (a full disk), with vxFileError set; a write fault of the file's name fails it too.
VX_API bool libfileFlush(file_tag* f);

// ---- saving a whole file so that a failed save never destroys what was there ----
// name is a plain base name (vxIsPlainName) in the current library folder. The writer gets
// a temporary file in the same folder; when it answers true and every byte
// reached the disk, the temporary file is renamed over name (over any existing spelling of
// it). Otherwise the temporary file is removed and the old file is left as it was.
// ownerOnly: the file is readable and writable by its owner only (it may hold passwords).
// After the rename the folder is synced too, so that a save reported done stays done through
// a power cut; a failure there answers false with the new file in place.
typedef bool (*vxSaveWriter)(file_tag* f, void* context);
VX_API bool libfileSave(const char* name, vxSaveWriter writer, void* context, bool ownerOnly);
// Removes what saves cut short (a kill, a power cut) left behind: the temporary files
// ("<name>.<ext>.tmp") in folder and in the folders below it to depth levels, not through
// linked folders. Only for a folder no other program saves into. The count removed.
VX_API int vxSaveTemporariesClear(const char* folder, int depth);
// The same save of size bytes at a path of the file system (for callers outside the home).
VX_API bool vxSaveBytesAt(const char* path, const void* data, size_t size, bool ownerOnly);

// ---- why a file operation failed ----
// The error number (errno) of the calling thread's last failed open, read, write or save:
// ENOENT when the name was not there, so a caller can tell a missing file from one it could
// not read.
VX_API int vxFileError(void);

// ---- injected faults, for tests ----
// The next count operations of the kind (all of them when count < 0) on a file whose last
// path component matches pattern ('*' and '?', case ignored) fail with error, as the system
// call would. A read fault with error 0 is a short read: one byte less than asked, no error.
// Sync faults are the file's fsync; folder-sync faults the folder's after a save's rename,
// matched by the saved file's name.
typedef enum vxFaultOp {
    VX_FAULT_OPEN = 1,
    VX_FAULT_READ,
    VX_FAULT_WRITE,
    VX_FAULT_SYNC,
    VX_FAULT_RENAME,
    VX_FAULT_SYNC_FOLDER,
} vxFaultOp;
VX_API void vxFaultSet(vxFaultOp op, const char* pattern, int error, int count);
VX_API void vxFaultClear(void);
// Why the last failed save of this thread failed, for the player: "the disk is full",
// "the disk is read-only", ... (the system's reason); "" when the system gave none.
VX_API const char* libfileSaveFailure(void);

// ---- chunked "viff" files ----
// A chunk id is four characters with the first in the most significant byte.
#define VIFF_ID(a, b, c, d)                                                                        \
    (((uint32_t)(uint8_t)(a) << 24) | ((uint32_t)(uint8_t)(b) << 16) |                             \
     ((uint32_t)(uint8_t)(c) << 8) | (uint32_t)(uint8_t)(d))

// Size of a chunk header on disk.
#define VIFF_HEADER_SIZE 12

// A chunk being written: where its header sits, so viffEndChunk can fill in the size.
typedef struct viffChunk {
    int32_t headerPos;
    uint32_t id;
    uint32_t word;
} viffChunk;

// Called with the file positioned at the child's header.
typedef bool (*viffHandler)(void* context, uint32_t id, uint32_t word, int32_t size, file_tag* f);

typedef struct viffParseEntry {
    uint32_t id;
    viffHandler handler;
} viffParseEntry;

// Reads one header and moves past it.
VX_API bool viffReadChunkHeader(uint32_t* outId, uint32_t* outWord, int32_t* outSize, file_tag* f);
// Reads one header and stays before it.
VX_API bool viffPeekChunkHeader(uint32_t* outId, uint32_t* outWord, int32_t* outSize, file_tag* f);
// Reads the container header at the file position, calls the handler of each listed
// child, skips the others and leaves the file after the container. Fails on a
// truncated header, a size past the container or the file, or a failing handler.
VX_API bool viffParseContainer(void* context, const viffParseEntry* list, int count, file_tag* f);
VX_API bool viffStartChunk(file_tag* f, viffChunk* chunk, uint32_t id, uint32_t word);
VX_API bool viffEndChunk(file_tag* f, viffChunk* chunk);
VX_API bool viffWriteChunk(file_tag* f, uint32_t id, uint32_t word, int32_t size, const void* data);

// ---- names from outside: files, replays, packets, players ----
// True when name is a plain base name: not empty, no separators, not "." or "..", no
// drive, not absolute, no control characters, and shorter than VX_MAX_PATH.
VX_API bool vxIsPlainName(const char* name);
// Resolves a plain base name below folder (without regard to case when it exists) into
// out; false, and out empty, when the name is not plain or the result does not fit.
VX_API bool vxPathBelow(char* out, size_t outSize, const char* folder, const char* name);

#ifdef __cplusplus
}
#endif

#endif
