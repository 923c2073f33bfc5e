// The cars folder below the home folder, where car files and car models live.
#include "world3d/world3d.h"

#include "platform/vexcore/vexcore.h"

bool carsChDir(void) {
    if (!libfileSetDrive(homedrivenum) || !libfileChDir(homedir)) {
        _Error("couldn't change to home directory\n");
        return false;
    }
    if (!libfileChDir("cars")) {
        _Error("couldn't change to CARS directory\n");
        return false;
    }
    return true;
}
