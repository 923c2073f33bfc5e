// Operations of the race data that are not built yet: each does the least that keeps its
// caller on its documented failure or empty path. The race data's own files replace them.
#include "sim/data/data.h"

bool trackChDir(void) {
    return false;
}
bool weatherIsCloudy(void) {
    return false;
}
