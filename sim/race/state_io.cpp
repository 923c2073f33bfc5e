// The block transfer of the game-state save: each module hands its blocks to stateFileIO,
// which writes or reads them whole on the file the save or restore has open.
#include "sim/race/step_local.h"

#include "platform/vexcore/vexcore.h"

namespace {

file_tag* s_file = nullptr;

} // namespace

void stateFileUse(file_tag* f) {
    s_file = f;
}

bool stateFileIO(int32_t direction, const StateBlock* blocks) {
    if ((direction != 0 && direction != 1) || !blocks) return true;
    for (const StateBlock* b = blocks; b->data; ++b) {
        if (direction == 1) {
            if (!s_file || !libfileReadExact(s_file, b->data, b->size)) {
                _Error("Read error while restoring game state file\n");
                return false;
            }
        } else if (!s_file || !libfileWrite(s_file, b->data, b->size)) {
            _Error("Write error while saving game state file\n");
            return false;
        }
    }
    return true;
}
