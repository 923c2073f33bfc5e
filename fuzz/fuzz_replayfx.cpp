// The particle and skid-mark records of a replay frame (or of the network): decoded for
// drawing and added to and taken off the replay's skid marks.
#include "fuzz/fuzz.h"

#include "raster/api/raster.h"
#include "sim/data/data.h"
#include "world3d/world3d.h"

namespace {

Obj3d* s_model = nullptr;

// The seed home's oval with its scenery, so that marks are filed by sub-section.
void loadTrack() {
    if (!fuzz::copySeed("TRACKS/CRESTON")) return;
    fuzz::enter("TRACKS", "CRESTON");
    void* m = nullptr;
    if (trackLoadTrk("CRESTON.trk") &&
        ObjReference::ReferenceByName(&m, OBJREF_MODEL, "CRESTON.3do", nullptr)) {
        s_model = static_cast<Obj3d*>(m);
        trackSetRoot(s_model->Root());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginKernel();
    rasterImageFillProcs(&g_rasterProcs);
    loadTrack();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte splits the input: particle records, then skid records.
    if (size < 1) return 0;
    const size_t particles = size_t(data[0]) * REPLAY_PARTICLE_BYTES;
    const uint8_t* rest = data + 1;
    const size_t left = size - 1;
    const size_t p = particles < left ? particles : left;
    drawQueueBegin(0, 0, 100000, 0);
    replayParticlesDraw(rest, int32_t(p / REPLAY_PARTICLE_BYTES));
    const int32_t skids = int32_t((left - p) / SKID_RECORD_BYTES);
    replaySkidsApply(rest + p, skids, 7);
    replaySkidsApply(rest + p, skids / 2, 8);
    replaySkidsRemove(8);
    replaySkidsRemove(7);
    skidmarksReset(1);
    return 0;
}
