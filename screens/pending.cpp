// Operations of the game screens that are not built yet: each does the least that keeps its
// caller on its documented failure or empty path. The screens' own files replace them.
#include "screens/screens_local.h"

PitRequestBlock pitRequests = {};
uint32_t pitRequestSideWord = 0;

bool alwaysTrue(void) {
    return true;
}

