// Saving a whole record file through the kernel library's replacing save.
#include "core/core_options.h"

#include "platform/vexcore/vexcore.h"

namespace {

struct Bytes {
    const void* data;
    uint32_t size;
};

bool writeBytes(file_tag* f, void* context) {
    const Bytes* b = static_cast<const Bytes*>(context);
    return libfileWrite(f, b->data, b->size);
}

} // namespace

bool coreSaveFile(const char* name, const void* data, uint32_t size, bool privateFile) {
    Bytes b{data, size};
    if (libfileSave(name, writeBytes, &b, privateFile)) return true;
    DebugPrintf("couldn't write %s out\n", name);
    return false;
}
