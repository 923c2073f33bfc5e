// The block transfer of the game-state save: each module hands its blocks to stateFileIO,
// which writes or reads them whole, on the file the save or restore has open or on a copy
// in memory.
#include "sim/race/step_local.h"

#include "platform/vexcore/vexcore.h"

#include <string.h>

namespace {

file_tag* s_file = nullptr;
std::vector<uint8_t>* s_out = nullptr;
const uint8_t* s_in = nullptr;
size_t s_inSize = 0;
size_t* s_at = nullptr;

bool readBlock(void* data, uint32_t size) {
    if (s_at) {
        if (!s_in || *s_at > s_inSize || s_inSize - *s_at < size) return false;
        memcpy(data, s_in + *s_at, size);
        *s_at += size;
        return true;
    }
    return s_file && libfileReadExact(s_file, data, size);
}

bool writeBlock(const void* data, uint32_t size) {
    if (s_out) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        s_out->insert(s_out->end(), p, p + size);
        return true;
    }
    return s_file && libfileWrite(s_file, data, size);
}

} // namespace

void stateFileUse(file_tag* f) {
    s_file = f;
}

void stateMemoryUse(std::vector<uint8_t>* out, const uint8_t* data, size_t size, size_t* at) {
    s_out = out;
    s_in = data;
    s_inSize = size;
    s_at = at;
}

bool stateFileIO(int32_t direction, const StateBlock* blocks) {
    if ((direction != 0 && direction != 1) || !blocks) return true;
    for (const StateBlock* b = blocks; b->data; ++b) {
        if (direction == 1) {
            if (!readBlock(b->data, b->size)) {
                _Error("Read error while restoring game state file\n");
                return false;
            }
        } else if (!writeBlock(b->data, b->size)) {
            _Error("Write error while saving game state file\n");
            return false;
        }
    }
    return true;
}
