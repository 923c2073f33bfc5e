// The pit-stop requests: owned by the race, which reads them at the stop and saves them with
// the pits; the in-car blackbox pages only fill them in.
#include "sim/race/race.h"

PitRequestBlock pitRequests = {};
uint32_t pitRequestSideWord = 0;
