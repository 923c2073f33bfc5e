// ".lyt" files: the header, the 370-byte records and the conversion of the older 338-byte
// form. Records are checked against the data read and end with their terminator record.
#include "ui/ui_local.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// Larger layout files are not layouts.
enum { MAX_LAYOUT_FILE = 16 << 20 };

uint32_t readU32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// The record's fields in the 370-byte form from an old 338-byte record; the bytes the old
// form lacks are zero.
void convertOld(uint8_t* out, const uint8_t* in) {
    std::memset(out, 0, LAYOUT_RECORD_SIZE);
    std::memcpy(out, in, 257);
    if (in[LR_TYPE] == WT_TABLE)
        std::memcpy(out + 257, in + 257, 33);
    else
        std::memcpy(out + 273, in + 257, 33);
    std::memcpy(out + 322, in + 290, 48);
}

// The texts of each record, by offset and size (the table kind keeps its long text at 257).
const struct {
    int32_t offset, size;
} kTexts[] = {{LR_NAME, 17}, {38, 17},      {55, 17},         {72, 17},
              {89, 17},      {106, 17},     {123, 17},        {140, 17},
              {157, 17},     {LR_FONT, 17}, {LR_TEXT207, 17}, {LR_TEXT224, 17}};

// A widget's rectangle must be one a screen can hold, so that its sums stay in range.
bool rectangleFits(const LayoutRecord& r) {
    for (int32_t v : {r.X(), r.Y(), r.Width(), r.Height()})
        if (v < -UI_MAX_EXTENT || v > UI_MAX_EXTENT) return false;
    return true;
}

} // namespace

void layoutTerminateTexts(LayoutRecord* r) {
    // A table keeps its column specs where other kinds keep their caption: no text there.
    const bool table = r->Type() == WT_TABLE;
    for (const auto& t : kTexts)
        if (!(table && t.offset == LR_TEXT224)) r->bytes[t.offset + t.size - 1] = 0;
    if (table)
        r->bytes[LR_DATA257 + 32] = 0;
    else
        r->bytes[LR_LONGTEXT + 32] = 0;
}

bool layoutParseImage(const uint8_t* data, size_t size, LayoutRecords* out) {
    out->records = nullptr;
    out->count = 0;
    if (size <= LAYOUT_HEADER_SIZE) {
        uiError("inconceivably small layout file!");
        return false;
    }
    const uint32_t version = readU32(data);
    const uint32_t recordSize = readU32(data + 4);
    if (version != LAYOUT_VERSION ||
        (recordSize != LAYOUT_RECORD_SIZE && recordSize != LAYOUT_OLD_RECORD_SIZE)) {
        uiError("Incompatible layout version");
        return false;
    }
    const size_t rest = size - LAYOUT_HEADER_SIZE;
    if (rest % recordSize != 0) {
        uiError("Layout file is wrong length");
        return false;
    }
    const size_t n = rest / recordSize;
    const uint8_t* first = data + LAYOUT_HEADER_SIZE;
    // Only the records up to the terminator count; a layout without one is refused.
    size_t used = 0;
    while (used < n && first[used * recordSize] != 0) ++used;
    if (used == n) {
        uiError("Layout file has no end record");
        return false;
    }
    ++used;
    auto* recs = static_cast<LayoutRecord*>(std::calloc(used, sizeof(LayoutRecord)));
    if (!recs) {
        uiError("Unable to allocate memory for layout");
        return false;
    }
    uint8_t full[LAYOUT_RECORD_SIZE];
    for (size_t i = 0; i < used; ++i) {
        const uint8_t* src = first + i * recordSize;
        if (recordSize == LAYOUT_OLD_RECORD_SIZE) {
            convertOld(full, src);
            src = full;
        }
        std::memcpy(recs[i].bytes, src, LAYOUT_FIELDS_SIZE);
        recs[i].actions = nullptr;
        recs[i].widget = nullptr;
        layoutTerminateTexts(&recs[i]);
        // The end record makes no widget: its rectangle is not read.
        if (i + 1 < used && !rectangleFits(recs[i])) {
            _Error("Bad rectangle in layout record (%s)\n", recs[i].Name());
            std::free(recs);
            return false;
        }
    }
    out->records = recs;
    out->count = (int32_t)used;
    return true;
}

bool layoutReadFile(const char* name, LayoutRecords* out) {
    out->records = nullptr;
    out->count = 0;
    file_tag* f = nullptr;
    if (!uiOpenPlain(&f, name)) {
        _Error("Unable to open layout file (%s)\n", name ? name : "");
        return false;
    }
    const int32_t size = libfileSize(f);
    if (size <= LAYOUT_HEADER_SIZE) {
        uiError("inconceivably small layout file!");
        libfileClose(f);
        return false;
    }
    if (size > MAX_LAYOUT_FILE) {
        uiError("Layout file is wrong length");
        libfileClose(f);
        return false;
    }
    auto* data = static_cast<uint8_t*>(std::malloc((size_t)size));
    if (!data) {
        uiError("Unable to allocate memory for layout");
        libfileClose(f);
        return false;
    }
    bool ok = true;
    if (!libfileReadExact(f, data, LAYOUT_HEADER_SIZE)) {
        uiError("Can't read layout header");
        ok = false;
    } else if (!libfileReadExact(f, data + LAYOUT_HEADER_SIZE,
                                 (uint32_t)(size - LAYOUT_HEADER_SIZE))) {
        uiError("Problem reading layout file");
        ok = false;
    }
    libfileClose(f);
    if (ok) ok = layoutParseImage(data, (size_t)size, out);
    std::free(data);
    return ok;
}

bool layoutLoad(Workspace* ws, const char* lytName, const ActionEntry* actions,
                LayoutRecords* out) {
    out->records = nullptr;
    out->count = 0;
    if (!uiToHomeFolder("LAYOUT", "Unable to change to layout directory")) return false;
    if (!layoutReadFile(lytName, out)) return false;
    return layoutBuild(ws, out->records, actions);
}
