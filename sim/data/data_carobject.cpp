// The cars folder, and a record's car object through the hooks the 3D world installs.
#include "sim/data/data_local.h"

namespace {

// The hooks start out null. Until carModelSetHooks fills them, loading and writing return false
// and the body and free calls do nothing.
CarModelHooks g_hooks{};

} // namespace

bool carsChDir(void) {
    // The drive and home folder come first because "cars" is looked up relative to them.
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

void carModelSetHooks(const CarModelHooks& hooks) {
    g_hooks = hooks;
}

bool carObjectLoad(CarModel** out, file_tag* f, int32_t chassis) {
    *out = nullptr;
    // The out pointer is already null here, so a missing hook cannot leave a stale pointer with
    // the caller.
    return g_hooks.load && g_hooks.load(out, f, chassis);
}

bool carObjectWrite(file_tag* f, CarModel* model) {
    return g_hooks.write && g_hooks.write(f, model);
}

void carObjectSetBody(CarModel* model, int32_t chassis) {
    if (g_hooks.setBody) g_hooks.setBody(model, chassis);
}

void carObjectFree(CarModel* model) {
    if (g_hooks.free) g_hooks.free(model);
}
