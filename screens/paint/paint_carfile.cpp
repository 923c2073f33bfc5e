// The car file the paint shop edits: the texture and colour pairs it changes, the pit remap
// table, and the chunks it keeps as they were read. Saving goes through a temporary file,
// so a failed save leaves the old car file whole.
#include "screens/paint/paint_local.h"

#include <string.h>

#include <new>

#include "world3d/world3d.h"

// Holds one car at a time in g_car, which paintCarLoad fills and the functions after it read or
// change. Loading parses the container through one handler per chunk: the model is built as an
// object, the remap table goes into an array, and three chunks stay raw bytes. The texture, pairs
// and remap calls then work on g_car in memory and return false while no car is loaded.
// paintCarWrite builds the chunks again from the same state, so an edit is lost if paintCarFree or
// another load comes before the write.
PaintCarFile g_car;
// The detail shop shows its "area_tor" drawing when this is 3 and "area_sup" for other values.
int32_t g_paintCarType = 2;

namespace {

constexpr uint32_t ID_CAR = VIFF_ID('C', 'A', 'R', ' ');
constexpr uint32_t ID_COBJ = VIFF_ID('C', 'O', 'B', 'J');
constexpr uint32_t ID_INFO = VIFF_ID('I', 'N', 'F', 'O');
constexpr uint32_t ID_PLET = VIFF_ID('P', 'L', 'E', 'T');
constexpr uint32_t ID_BMAP = VIFF_ID('B', 'M', 'A', 'P');
constexpr uint32_t ID_PREP = VIFF_ID('P', 'R', 'E', 'P');

struct LoadContext {
    int32_t chassis;
    uint32_t words[3] = {}; // the kept chunks' header words
};

// The handlers run with the chunk's header still unread, so it is read here to bring the file to
// the body. The body is stored without being interpreted.
bool keepChunk(PaintChunk* c, uint32_t id, file_tag* f) {
    uint32_t rid, word;
    int32_t size;
    // A negative size would become a huge count in the cast to size_t below.
    if (!viffReadChunkHeader(&rid, &word, &size, f) || size < 0) {
        _Error("Couldn't read VIFF header\n");
        return false;
    }
    try {
        c->bytes.assign(size_t(size), 0);
    } catch (...) {
        _Error("Couldn't alloc chunk data\n");
        return false;
    }
    if (size && !libfileReadExact(f, c->bytes.data(), uint32_t(size))) {
        _Error("Couldn't read chunk data\n");
        return false;
    }
    c->id = id;
    // Set once the body is in. A chunk of size 0 counts as present too and is written back empty.
    c->present = true;
    return true;
}

bool handleInfo(void*, uint32_t id, uint32_t, int32_t, file_tag* f) {
    return keepChunk(&g_car.info, id, f);
}
bool handlePlet(void*, uint32_t id, uint32_t, int32_t, file_tag* f) {
    return keepChunk(&g_car.plet, id, f);
}
bool handleBmap(void*, uint32_t id, uint32_t, int32_t, file_tag* f) {
    return keepChunk(&g_car.bmap, id, f);
}

// Reads over the identity table that paintCarLoad lays down before parsing: a chunk of 64 bytes
// sets entries 0 to 63 and leaves 64 to 255 mapping to themselves. A longer chunk would run past
// g_car.remap.
bool handlePrep(void*, uint32_t, uint32_t, int32_t size, file_tag* f) {
    if (!viffReadChunkHeader(nullptr, nullptr, nullptr, f)) return false;
    // The table is 256 entries; a shorter chunk keeps identity entries for the rest.
    if (size > PAINT_REMAP) {
        _Error("PREP chunk of %d bytes is not a remap table\n", size);
        return false;
    }
    return size == 0 || libfileReadExact(f, g_car.remap, uint32_t(size));
}

// The display object keeps exactly the shop's 36 colour pairs.
bool widenRemap(CarModel* m) {
    // A refusal leaves the model unchanged for the caller to free. With n = 10, pairs 0 to 9 come
    // from the file and 10 to 35 map each index to itself.
    if (!m->remap || !m->texture) return false;
    const int32_t n = m->remap->pairCount;
    if (n > PAINT_PAIRS) {
        _Error("Too many colour pairs (%d) in CAR file\n", n);
        return false;
    }
    ObjMATERIAL* wide = nullptr;
    if (!ObjMATERIAL::Create(&wide, PAINT_PAIRS, false, false, false)) {
        _Error("Cannot create ColorObj\n");
        return false;
    }
    for (int32_t i = 0; i < PAINT_PAIRS; ++i) {
        uint8_t from = uint8_t(i), to = uint8_t(i);
        if (i < n) m->remap->GetRemapPair(i, &from, &to);
        wide->SetRemapPair(i, from, to);
        g_car.pairs[i][0] = from, g_car.pairs[i][1] = to;
    }
    // The count found in the file, not the widened one.
    g_car.pairCount = n;
    // The child is unlinked from the old object before that is freed, and the texture is then
    // pointed at the new one, or it would keep a freed child.
    wide->child = m->remap->child;
    m->remap->child = nullptr;
    ObjMATERIAL::Free(m->remap);
    m->remap = wide;
    m->texture->child = wide;
    return true;
}

bool handleCobj(void* context, uint32_t, uint32_t, int32_t, file_tag* f) {
    LoadContext* c = static_cast<LoadContext*>(context);
    CarModel* m = nullptr;
    if (!carLoad3D(&m, f, c->chassis)) {
        _Error("Couldn't parse container\n");
        return false;
    }
    if (!widenRemap(m)) {
        carModelFree(m);
        return false;
    }
    // A second COBJ chunk in the same file replaces the first model.
    if (g_car.model) carModelFree(g_car.model);
    g_car.model = m;
    // A second pointer to the model's own texture, not a copy, so the two must change together.
    g_car.mip = m->mip;
    g_car.mipFromFile = true;
    return true;
}

// An absent chunk counts as success and leaves no trace in the file.
bool writeKept(file_tag* f, const PaintChunk& c) {
    if (!c.present) return true;
    viffChunk chunk;
    if (!viffStartChunk(f, &chunk, c.id, 0)) {
        _Error("viffStartChunk failed\n");
        return false;
    }
    if (!c.bytes.empty() && !libfileWrite(f, c.bytes.data(), uint32_t(c.bytes.size()))) {
        _Error("Couldn't write to VIFF file\n");
        return false;
    }
    if (!viffEndChunk(f, &chunk)) {
        _Error("viffEndChunk failed\n");
        return false;
    }
    return true;
}

// The callback of libfileSave. The other chunks are nested in the CAR chunk, which is therefore
// ended last; a false return reports the save as failed.
bool writeCar(file_tag* f, void*) {
    viffChunk car, cobj, prep;
    if (!viffStartChunk(f, &car, ID_CAR, 0)) {
        _Error("Couldn't create car file\n");
        return false;
    }
    if (!writeKept(f, g_car.info)) {
        _Error("write_INFO failed\n");
        return false;
    }
    if (!viffStartChunk(f, &cobj, ID_COBJ, 0) || !writeCREP(f, g_car.model) ||
        !viffEndChunk(f, &cobj)) {
        _Error("write_COBJ failed\n");
        return false;
    }
    if (!writeKept(f, g_car.plet)) {
        _Error("write_PLET failed\n");
        return false;
    }
    if (!viffStartChunk(f, &prep, ID_PREP, 0) || !libfileWrite(f, g_car.remap, PAINT_REMAP) ||
        !viffEndChunk(f, &prep)) {
        _Error("write_PREP failed\n");
        return false;
    }
    if (!writeKept(f, g_car.bmap)) {
        _Error("write_BMAP failed\n");
        return false;
    }
    return viffEndChunk(f, &car);
}

} // namespace

void paintCarFree(void) {
    if (g_car.model) {
        // A texture the shop made is a plain mip, not one loaded with its file.
        if (!g_car.mipFromFile && g_car.model->mip) {
            mipFree(g_car.model->mip);
            // Cleared so that carModelFree does not meet the mip just freed.
            g_car.model->mip = nullptr;
        }
        carModelFree(g_car.model);
    }
    // The remap table is not reset here; paintCarLoad does that before it parses.
    g_car.info = {}, g_car.plet = {}, g_car.bmap = {};
    g_car.model = nullptr;
    g_car.mip = nullptr;
    g_car.mipFromFile = false;
    g_car.pairCount = 0;
    memset(g_car.pairs, 0, sizeof g_car.pairs);
}

// The car held before is dropped first, so after a failed load there is no car at all, not the
// previous one.
bool paintCarLoad(const char* file, const char* model) {
    paintCarFree();
    file_tag* f = nullptr;
    if (!file || !vxIsPlainName(file) || !libfileOpenRead(&f, file)) {
        _Error("Unable to open carfile\n");
        return false;
    }
    for (int32_t i = 0; i < PAINT_REMAP; ++i) g_car.remap[i] = uint8_t(i);
    // The chassis is 2 for "ta_norm.3do" in upper or lower case, and 0 for another name or null.
    LoadContext c{model && strcasecmp(model, "ta_norm.3do") == 0 ? 2 : 0};
    uint32_t id, word;
    int32_t size;
    // Peeking leaves the header in place for viffParseContainer.
    bool ok = viffPeekChunkHeader(&id, &word, &size, f);
    if (!ok) _Error("viffPeekChunkHeader failed for .car file\n");
    if (ok && id != ID_CAR) {
        _Error("Invalid file type in .car file\n");
        ok = false;
    }
    const viffParseEntry list[] = {{ID_COBJ, handleCobj},
                                   {ID_INFO, handleInfo},
                                   {ID_PLET, handlePlet},
                                   {ID_BMAP, handleBmap},
                                   {ID_PREP, handlePrep}};
    if (ok && !viffParseContainer(&c, list, 5, f)) {
        _Error("Unable to viffParseContainer .CAR file\n");
        ok = false;
    }
    // COBJ is the one chunk a car cannot do without; the others may be missing.
    if (ok && !g_car.model) {
        _Error("Car fields not all present in CAR file\n");
        ok = false;
    }
    libfileClose(f);
    if (!ok) paintCarFree();
    return ok;
}

bool paintCarWrite(const char* file) {
    if (!g_car.model) {
        _Error("No MIP loaded\n");
        return false;
    }
    if (!file || !vxIsPlainName(file) || !libfileSave(file, writeCar, nullptr, false)) {
        _Error("Couldn't create car file\n");
        return false;
    }
    return true;
}

bool paintTextureToBitmap(Bitmap* b) {
    if (!g_car.mip) {
        _Error("No MIP loaded\n");
        return false;
    }
    if (bitmapWidth(b) != mipWidth(g_car.mip)) {
        _Error("MIP & bitmap have different widths\n");
        return false;
    }
    if (bitmapHeight(b) != mipHeight(g_car.mip)) {
        _Error("MIP & bitmap have different heights\n");
        return false;
    }
    mipCopyBitmap(b, 0, 0, g_car.mip, 0);
    return true;
}

// The new mip is made before the old one is released, so a failure leaves the car with its old
// texture.
bool paintTextureFromBitmap(Bitmap* b) {
    if (!g_car.mip || !g_car.model) {
        _Error("No MIP to set\n");
        return false;
    }
    if (bitmapWidth(b) != mipWidth(g_car.mip)) {
        _Error("MIP and bitmap width mismatch\n");
        return false;
    }
    if (bitmapHeight(b) != mipHeight(g_car.mip)) {
        _Error("MIP and bitmap height mismatch\n");
        return false;
    }
    uint32_t mask[8] = {};
    // One bit for each palette index: index 37 is bit 5 of word 1.
    for (uint32_t i = PAINT_FIRST; i <= PAINT_LAST; ++i) mask[i / 32] |= 1u << (i % 32);
    Mip* m = nullptr;
    if (!mipCreateFromSubset(&m, b, 4, false, mask)) {
        _Error("Couldn't create MIP\n");
        return false;
    }
    // The release must match where the mip came from, which is what mipFromFile records.
    if (g_car.mipFromFile)
        mipUnload(g_car.mip);
    else
        mipFree(g_car.mip);
    // The three holders of the old pointer are moved to the new mip together, since the old one is
    // already gone.
    g_car.mip = m;
    g_car.mipFromFile = false;
    g_car.model->mip = m;
    g_car.model->texture->SetMip(m);
    return true;
}

bool paintPairsGet(uint8_t out[PAINT_PAIRS][2]) {
    if (!g_car.model) return false;
    memcpy(out, g_car.pairs, sizeof g_car.pairs);
    return true;
}

// The pairs go both into g_car, which paintPairsGet reads, and into the model's remap object,
// which is saved with the model.
bool paintPairsSet(const uint8_t in[PAINT_PAIRS][2]) {
    if (!g_car.model || !g_car.model->remap) return false;
    memcpy(g_car.pairs, in, sizeof g_car.pairs);
    for (int32_t i = 0; i < PAINT_PAIRS; ++i)
        g_car.model->remap->SetRemapPair(i, in[i][0], in[i][1]);
    return true;
}

bool paintRemapGet(uint8_t out[PAINT_REMAP]) {
    if (!g_car.model) return false;
    memcpy(out, g_car.remap, PAINT_REMAP);
    return true;
}

// Stored in g_car alone; writeCar takes the table from there.
bool paintRemapSet(const uint8_t in[PAINT_REMAP]) {
    if (!g_car.model) return false;
    memcpy(g_car.remap, in, PAINT_REMAP);
    return true;
}
