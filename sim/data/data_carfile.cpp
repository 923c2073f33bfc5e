// The ".car" file of a driver record: INFO, COBJ, PREP and the driver picture.
#include "sim/data/data_local.h"

#include "raster/api/raster.h"

#include <cstdio>

namespace {

// Reads and writes a driver's car file: a CAR container with the INFO, COBJ and PREP chunks and
// the picture. Reading parses into a scratch record through one handler per chunk and moves the
// result into the driver only when the whole parse succeeded, so a bad file leaves the driver as
// it was. Writing runs writeCarBody inside libfileSave. The driver owns its picture, palette and,
// unless borrowed, its car object, so each replacement has to release the old one. INFO is written
// and read by two methods that must agree field by field.
constexpr int INFO_RESERVED_WORDS = 17;

// Pictures need the image half of a bound rasteriser.
bool rasterImagesBound(void) {
    return g_rasterProcs.bitmapLoad && g_rasterProcs.bitmapUnload && g_rasterProcs.bitmapWrite &&
           g_rasterProcs.paletteLoad && g_rasterProcs.paletteUnload && g_rasterProcs.paletteWrite;
}

// limit leaves out the terminator, so each field needs room for limit + 1 bytes.
struct InfoText {
    char* (*field)(CDriver&);
    int32_t limit;
};

// The ten texts of INFO, in file order, with their longest lengths.
const InfoText s_infoTexts[] = {
    {[](CDriver& d) { return d.m_name; }, 31},
    {[](CDriver& d) { return d.m_shortName; }, 31},
    {[](CDriver& d) { return d.m_carName; }, 63},
    {[](CDriver& d) { return d.m_hometown; }, 31},
    {[](CDriver& d) { return d.m_extraText; }, 31},
    {[](CDriver& d) { return d.m_birthdate; }, 31},
    {[](CDriver& d) { return d.m_owner; }, 31},
    {[](CDriver& d) { return d.m_bio; }, 767},
    {[](CDriver& d) { return d.m_bio2; }, 767},
    {[](CDriver& d) { return d.m_statistics; }, 511},
};

// The file name of a record's car file; false unless it is a plain base name.
bool carFileNameOf(const CDriver& d, char* out, size_t size) {
    // "my car" gives "my_car.car". out is filled even when the result is false, since callers
    // print it in their error messages.
    std::snprintf(out, size, "%s.car", d.GetFileName());
    for (char* p = out; *p; ++p)
        if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') *p = '_';
    return d.GetFileName()[0] && vxIsPlainName(out);
}

// Stores the length and then the characters without a terminator; an empty text is just the length
// 0.
bool writeText(file_tag* f, const char* text) {
    const int32_t n = static_cast<int32_t>(std::strlen(text));
    return dataWriteInt32(f, n) && (n == 0 || libfileWrite(f, text, static_cast<uint32_t>(n)));
}

// Collects what the handlers read. The car object in scratch belongs to ReadCarFile, which must
// free it or hand it over.
struct ReadContext {
    CDriver scratch;
    int modelChassis = -1; // chassis the car object was built for
};

bool handleInfo(void* ctx, uint32_t, uint32_t, int32_t size, file_tag* f) {
    ReadContext* c = static_cast<ReadContext*>(ctx);
    // The header is consumed first because ReadInfoChunk expects to start at the chunk's data.
    return viffReadChunkHeader(nullptr, nullptr, nullptr, f) && c->scratch.ReadInfoChunk(f, size);
}

bool handleCobj(void* ctx, uint32_t, uint32_t, int32_t, file_tag* f) {
    ReadContext* c = static_cast<ReadContext*>(ctx);
    CarModel* model = nullptr;
    if (!carObjectLoad(&model, f, c->scratch.m_chassis)) {
        _Error("readDCarObject failed.\n");
        return false;
    }
    // A second COBJ replaces the first without leaking it.
    if (c->scratch.m_carObject) carObjectFree(c->scratch.m_carObject);
    c->scratch.m_carObject = model;
    c->scratch.m_carObjectBorrowed = 0;
    // The chassis is only right if INFO came before COBJ; the value is kept so that ReadCarFile
    // can tell and correct the body.
    c->modelChassis = c->scratch.m_chassis;
    return true;
}

bool handlePrep(void* ctx, uint32_t, uint32_t, int32_t size, file_tag* f) {
    ReadContext* c = static_cast<ReadContext*>(ctx);
    if (!viffReadChunkHeader(nullptr, nullptr, nullptr, f)) return false;
    uint8_t prep[CAR_PREP_BYTES] = {};
    // A shorter chunk leaves the remaining bytes 0; of a longer one only CAR_PREP_BYTES are read.
    uint32_t want = static_cast<uint32_t>(size < CAR_PREP_BYTES ? size : CAR_PREP_BYTES);
    uint32_t got = 0;
    if (want && !libfileReadAtMost(&got, f, prep, want)) return false;
    for (int i = 0; i < 16; ++i) c->scratch.m_prep[i] = prep[i];
    return true;
}

// Owns what the two picture handlers load until ReadDriverPicture passes it to the driver or
// unloads it.
struct PictureContext {
    Palette* palette = nullptr;
    Bitmap* bitmap = nullptr;
};

bool handlePlet(void* ctx, uint32_t, uint32_t, int32_t, file_tag* f) {
    PictureContext* c = static_cast<PictureContext*>(ctx);
    Palette* p = nullptr;
    if (!paletteLoad(&p, f)) return false;
    // The old palette goes only after the new one has loaded, so a repeated chunk replaces it
    // without a leak.
    if (c->palette) paletteUnload(c->palette);
    c->palette = p;
    return true;
}

bool handleBmap(void* ctx, uint32_t, uint32_t, int32_t, file_tag* f) {
    PictureContext* c = static_cast<PictureContext*>(ctx);
    Bitmap* b = nullptr;
    if (!bitmapLoad(&b, f, false)) return false;
    if (c->bitmap) bitmapUnload(c->bitmap);
    c->bitmap = b;
    return true;
}

struct WriteContext {
    CDriver* driver;
};

// INFO goes before COBJ so that a reader knows the chassis when it builds the car object. Any
// false return marks the save as failed.
bool writeCarBody(file_tag* f, void* ctx) {
    CDriver& d = *static_cast<WriteContext*>(ctx)->driver;
    viffChunk car, cobj;
    if (!viffStartChunk(f, &car, CHUNK_CAR, 0)) {
        _Error("viffStartChunk() failed.\n");
        return false;
    }
    if (!d.WriteInfoChunk(f)) {
        _Error("writeDInfo failed.\n");
        return false;
    }
    // A driver without a car object can't be saved, as ReadCarFile refuses a file that lacks one.
    if (!d.GetCarObject() || !viffStartChunk(f, &cobj, CHUNK_COBJ, 0) ||
        !carObjectWrite(f, d.GetCarObject()) || !viffEndChunk(f, &cobj)) {
        _Error("writeCarObject failed.\n");
        return false;
    }
    if (!d.WritePrepChunk(f)) {
        _Error("writeDPrep failed.\n");
        return false;
    }
    // The picture is fetched before the palette because loading it may set the palette too. It may
    // come from this driver's existing car file, which is still in place while the new one is
    // written.
    Bitmap* picture = d.GetDriverPicture();
    Palette* palette = d.GetPicturePalette();
    // The picture is required, the palette optional.
    if (!picture || (palette && !paletteWrite(f, palette)) || !bitmapWrite(f, picture)) {
        _Error("writeDPicture failed.\n");
        return false;
    }
    if (!viffEndChunk(f, &car)) {
        _Error("viffEndChunk() failed.\n");
        return false;
    }
    return true;
}

} // namespace

bool CDriver::WriteInfoChunk(file_tag* f) const {
    // Works on a copy: the method is const, while the default below changes a field and the text
    // accessors need a non-const driver.
    CDriver d = *this;
    if (d.m_qual[1] < 1) d.m_qual[0] = 400, d.m_qual[1] = 600;
    viffChunk c;
    if (!viffStartChunk(f, &c, CHUNK_INFO, 0)) return false;
    uint8_t bytes[3] = {d.m_carNumber, d.m_chassis, d.m_infoByte3};
    bool ok = dataWriteInt32(f, d.m_infoFlags) && libfileWrite(f, bytes, 3);
    // The order is the file format: ReadInfoChunk finds these values as w[0] to w[17], for example
    // m_hub as w[14] and m_make as w[15].
    const int32_t ranges[] = {d.m_power[0], d.m_power[1], d.m_short[0], d.m_short[1], d.m_drag[0],
                              d.m_drag[1],  d.m_agg[0],   d.m_agg[1],   d.m_road[0],  d.m_road[1],
                              d.m_speed[0], d.m_speed[1], d.m_trac[0],  d.m_trac[1],  d.m_hub,
                              d.m_make,     d.m_qual[0],  d.m_qual[1]};
    for (int32_t v : ranges) ok = ok && dataWriteInt32(f, v);
    // Zeros keep the place of words that ReadInfoChunk skips. Flags, three bytes, 18 values and 17
    // words make 4 + 3 + 72 + 68 = 147 bytes before the first text.
    for (int i = 0; i < INFO_RESERVED_WORDS; ++i) ok = ok && dataWriteInt32(f, 0);
    for (const InfoText& t : s_infoTexts) ok = ok && writeText(f, t.field(d));
    return ok && viffEndChunk(f, &c);
}

bool CDriver::WritePrepChunk(file_tag* f) const {
    uint8_t prep[CAR_PREP_BYTES] = {};
    for (int i = 0; i < 16; ++i) prep[i] = static_cast<uint8_t>(m_prep[i]);
    return viffWriteChunk(f, CHUNK_PREP, 0, CAR_PREP_BYTES, prep);
}

bool CDriver::ReadInfoChunk(file_tag* f, int32_t size) {
    // Reads from the chunk's data; nothing past the chunk is taken.
    // The record is cleared, but what it owns (file name, picture, car object) stays.
    const CDriver keep = *this;
    // From here on a failure leaves the record cleared or partly filled, which is why handleInfo
    // runs this on a scratch record.
    Clear();
    std::memcpy(m_fileName, keep.m_fileName, sizeof m_fileName);
    m_picture = keep.m_picture;
    m_picturePalette = keep.m_picturePalette;
    m_carObject = keep.m_carObject;
    m_carObjectBorrowed = keep.m_carObjectBorrowed;
    m_cachedModel = keep.m_cachedModel;

    int32_t left = size;
    CarFileStream s{1, f};
    // Books n bytes against the chunk before they are read. With size 10, the flags leave 6, the
    // three bytes leave 3, and the next 4-byte value is refused.
    auto take = [&](int32_t n) {
        if (n < 0 || n > left) return false;
        left -= n;
        return true;
    };
    // Numbers wait in locals until the range checks and all the texts have passed.
    int32_t w[18];
    uint8_t b[3];
    if (!take(4) || !carStreamReadInt32(&s, &m_infoFlags)) return false;
    if (!take(3) || carStreamRead(&s, b, 3) != 3) return false;
    for (int32_t& v : w)
        if (!take(4) || !carStreamReadInt32(&s, &v)) return false;
    for (int i = 0; i < INFO_RESERVED_WORDS; ++i) {
        int32_t r;
        if (!take(4) || !carStreamReadInt32(&s, &r)) return false;
    }
    // Chassis, make and hub index tables elsewhere: out-of-range values refuse the file.
    if (b[1] > 3 || w[15] < 0 || w[15] > 3 || w[14] < 0 || w[14] > 9) {
        _Error("Bad chassis, make or hub in CAR %s\n", m_fileName);
        return false;
    }
    for (const InfoText& t : s_infoTexts) {
        int32_t len;
        if (!take(4) || !carStreamReadInt32(&s, &len)) return false;
        // The length comes from the file and must fit the field: a name of 31 characters is
        // accepted, one of 32 refused. The text is read straight into the record, so a larger
        // length would overwrite its neighbours.
        if (len < 0 || len > t.limit || !take(len)) {
            _Error("Bad text length %d in CAR %s\n", len, m_fileName);
            return false;
        }
        char* out = t.field(*this);
        if (len && carStreamRead(&s, out, static_cast<uint32_t>(len)) != static_cast<uint32_t>(len))
            return false;
        out[len] = 0;
    }
    m_carNumber = b[0] > CAR_NUMBER_MAX ? CAR_NUMBER_MAX : b[0];
    m_chassis = b[1];
    m_infoByte3 = b[2];
    m_road[0] = w[8], m_road[1] = w[9];
    m_speed[0] = w[10], m_speed[1] = w[11];
    m_trac[0] = w[12], m_trac[1] = w[13];
    m_hub = w[14];
    m_make = w[15];
    m_qual[0] = w[16], m_qual[1] = w[17];
    // The same default as in WriteInfoChunk: an upper value below 1 turns the pair into 400 and
    // 600.
    if (m_qual[1] < 1) m_qual[0] = 400, m_qual[1] = 600;
    // Has to follow the text loop, which may have filled the short name from the file.
    if (!m_shortName[0]) MakeShortName(m_shortName);
    SetPowerRange(w[0], w[1]);
    SetShortRange(w[2], w[3]);
    SetDragRange(w[4], w[5]);
    SetAggRange(w[6], w[7]);
    return true;
}

// On success the caller gets an open file and must close it; on failure out is null and nothing
// stays open.
bool CDriver::OpenReadViff(file_tag** out) {
    *out = nullptr;
    char name[VX_MAX_PATH];
    if (!carFileNameOf(*this, name, sizeof name)) {
        // A record without a file name fails silently, as it has no car file to miss.
        if (m_fileName[0]) _Error("Could not read .car file '%s'\n", name);
        return false;
    }
    file_tag* f = nullptr;
    if (!carsChDir() || !libfileOpenRead(&f, name)) {
        if (m_fileName[0]) _Error("Could not read .car file '%s'\n", name);
        return false;
    }
    uint32_t id;
    // The header is only peeked at, so viffParseContainer still finds the container's start.
    if (!viffPeekChunkHeader(&id, nullptr, nullptr, f)) {
        _Error("viffPeekChunkHeader() failed in CDriver::OpenReadViff()\n");
        libfileClose(f);
        return false;
    }
    if (id != CHUNK_CAR) {
        _Error("Invalid file type in CDriver::OpenReadViff()\n");
        libfileClose(f);
        return false;
    }
    *out = f;
    return true;
}

bool CDriver::ReadCarFile() {
    file_tag* f = nullptr;
    if (!OpenReadViff(&f)) return false;
    ReadContext* c = new ReadContext;
    c->scratch.Clear();
    // The name is set before parsing because ReadInfoChunk prints it in its messages and keeps it
    // through its clearing.
    std::memcpy(c->scratch.m_fileName, m_fileName, sizeof m_fileName);
    const viffParseEntry list[] = {
        {CHUNK_COBJ, handleCobj}, {CHUNK_INFO, handleInfo}, {CHUNK_PREP, handlePrep}};
    bool parsed = viffParseContainer(c, list, 3, f);
    libfileClose(f);
    if (!parsed) _Error("viffParseContainer failed reading CAR %s\n", m_fileName);
    CarModel* model = c->scratch.m_carObject;
    // A parse can fail after COBJ was loaded, so the model is freed here in both cases.
    if (!parsed || !model) {
        if (parsed) _Error("Car fields not all present in CAR file\n");
        if (model) carObjectFree(model);
        delete c;
        return false;
    }
    // An object built before INFO named the chassis takes the chassis INFO gave.
    if (c->modelChassis != c->scratch.m_chassis) carObjectSetBody(model, c->scratch.m_chassis);
    // The driver's old resources are released only now, when nothing can fail any more. A borrowed
    // car object belongs to someone else and is left alone.
    if (m_picture) bitmapUnload(m_picture);
    if (m_picturePalette) paletteUnload(m_picturePalette);
    if (m_carObject && !m_carObjectBorrowed) carObjectFree(m_carObject);
    // The network names belong to this record, not to the file.
    std::memcpy(c->scratch.m_netFileName, m_netFileName, sizeof m_netFileName);
    std::memcpy(c->scratch.m_netFileName2, m_netFileName2, sizeof m_netFileName2);
    c->scratch.m_netNamesPresent = m_netNamesPresent;
    *this = c->scratch;
    // With no picture held, the next GetDriverPicture reads it from the file. m_carObject is
    // emptied because the copy already put the new model there, and SetCarObject must not take it
    // for an old one to release.
    m_picture = nullptr;
    m_picturePalette = nullptr;
    m_carObject = nullptr;
    SetCarObject(model, false);
    delete c;
    return true;
}

bool rosterEntryReload(int slot, bool longTrack) {
    CDriver* d = rosterDriver(slot);
    // Slot 0 and negative slots are refused.
    if (!d || slot <= 0) return false;
    // Clear wipes the file name, so it is saved here and set again before the read.
    char base[sizeof d->m_fileName];
    std::memcpy(base, d->m_fileName, sizeof base);
    // What the record owns is released before the record is cleared.
    d->SetCarObject(nullptr, false);
    d->SetPicture(nullptr);
    // SetPicture releases only the bitmap; the palette has to be unloaded separately.
    if (d->m_picturePalette) paletteUnload(d->m_picturePalette);
    d->Clear();
    d->SetFileName(base);
    const bool read = d->ReadCarFile();
    // Done even when the read failed; the result tells only whether the file was read.
    d->SetChassisForTrackLength(longTrack);
    return read;
}

// Takes just the name and car number from the file; the driver's other data, car object and
// picture stay untouched.
bool CDriver::ReadDriverInfo() {
    file_tag* f = nullptr;
    if (!OpenReadViff(&f)) return false;
    ReadContext* c = new ReadContext;
    c->scratch.Clear();
    std::memcpy(c->scratch.m_fileName, m_fileName, sizeof m_fileName);
    const viffParseEntry list[] = {{CHUNK_INFO, handleInfo}};
    bool ok = viffParseContainer(c, list, 1, f);
    libfileClose(f);
    if (!ok) {
        _Error("viffParseContainer failed reading CAR %s driver info\n", m_fileName);
    } else {
        SetName(c->scratch.m_name);
        SetCarNumber(c->scratch.m_carNumber);
    }
    delete c;
    return ok;
}

bool CDriver::ReadDriverPicture() {
    file_tag* f = nullptr;
    // The rasteriser is tested first, so no file is opened when pictures can't be loaded.
    if (!rasterImagesBound() || !OpenReadViff(&f)) return false;
    PictureContext c;
    const viffParseEntry list[] = {{CHUNK_PLET, handlePlet}, {CHUNK_BMAP, handleBmap}};
    bool ok = viffParseContainer(&c, list, 2, f);
    libfileClose(f);
    if (!ok)
        _Error("viffParseContainer failed in CDriver::ReadDriverPicture()\n");
    else if (!c.bitmap)
        _Error("Driver picture not present in CAR file.\n");
    // A handler may have loaded its part before the parse failed, so both are checked and
    // unloaded.
    if (!ok || !c.bitmap) {
        if (c.bitmap) bitmapUnload(c.bitmap);
        if (c.palette) paletteUnload(c.palette);
        return false;
    }
    SetPicture(c.bitmap);
    // A file without a palette leaves the driver's present one in place.
    if (c.palette) {
        if (m_picturePalette && m_picturePalette != c.palette) paletteUnload(m_picturePalette);
        m_picturePalette = c.palette;
    }
    return true;
}

void CDriver::SetPicture(Bitmap* bitmap) {
    // Takes over the bitmap. Passing the one already held must not unload it, and null just drops
    // the picture.
    if (m_picture && m_picture != bitmap) bitmapUnload(m_picture);
    m_picture = bitmap;
}

Bitmap* CDriver::GetDriverPicture() {
    // Tries the held picture, then the car file, then the stock image. Whatever loads is kept, so
    // later calls return it at once, and a later save writes even the stock image into the car
    // file. The driver still owns the returned bitmap.
    if (m_picture) return m_picture;
    if (ReadDriverPicture()) return m_picture;
    if (!rasterImagesBound()) return nullptr;
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, "t_player.tga")) return nullptr;
    Bitmap* b = nullptr;
    if (bitmapLoad(&b, f, false)) SetPicture(b);
    libfileClose(f);
    return m_picture;
}

bool CDriver::LoadPictureFile(const char* path) {
    if (!vxIsPlainName(path) || !rasterImagesBound() || !carsChDir()) return false;
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, path)) return false;
    Bitmap* b = nullptr;
    bool ok = bitmapLoad(&b, f, false);
    libfileClose(f);
    // The old picture is replaced only after the new one has loaded.
    if (ok) SetPicture(b);
    return ok;
}

bool CDriver::WriteCarFile() {
    char name[VX_MAX_PATH];
    // The name is built first, so the message can show it even when the folder change is what
    // failed.
    if (!carFileNameOf(*this, name, sizeof name) || !carsChDir()) {
        _Error("Could not save .car file '%s'\n", name);
        return false;
    }
    WriteContext c{this};
    // The old file stays whole until the new one is complete.
    if (!libfileSave(name, writeCarBody, &c, false)) {
        _Error("Could not save .car file '%s'\n", name);
        return false;
    }
    return true;
}
