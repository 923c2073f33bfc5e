// Texture memory as one linear space over the texture units, filled in placement order like a
// ring: a texture goes after the one placed last, never across a 2 MB line or from one unit
// into the next, and pushes out what it overlaps; when the space runs out everything is
// dropped and placement starts again from the bottom, and after enough laps every texture
// loses one more of its largest levels.
#include "raster/glide/glide_local.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vg {

TextureMemory g_texmem;
Selected g_selected;

namespace {

constexpr int64_t kTwoMB = 2 << 20;
constexpr int32_t kMaxDrop = 4;

TextureSlot* slotAt(int32_t s) {
    TextureMemory& t = g_texmem;
    return t.initialised && s >= 0 && s <= t.slotCount ? &t.slots[s] : nullptr;
}

void makeNonResident(TextureSlot& s) {
    s.offset = -1;
    s.next = -1;
}

// Drops the largest levels of a texture that is not resident, by the drop count and the fill
// flag; with nothing to drop it gets its created range back.
void dropLevels(TextureSlot& s) {
    const TextureMemory& t = g_texmem;
    if (!s.info || s.offset >= 0) return;
    const int32_t d = t.dropCount + t.fillFlag;
    const int32_t e = s.info->smallLod - s.largeLodCreated;
    const uint8_t* data = static_cast<const uint8_t*>(s.dataCreated);
    if (d >= 1 && e >= 1) {
        const int32_t n = d < e ? d : e;
        uint32_t skipped = 0;
        for (FxLod lod = s.largeLodCreated; lod < s.largeLodCreated + n; ++lod) {
            int32_t w, h;
            fxTexLevelSize(lod, s.info->aspect, &w, &h);
            skipped += uint32_t(w * h * fxTexBytesPerTexel(s.info->format));
        }
        s.info->largeLod = s.largeLodCreated + n;
        s.info->data = data ? data + skipped : nullptr;
    } else {
        s.info->largeLod = s.largeLodCreated;
        s.info->data = data;
    }
    s.size =
        fxTexCalcMemRequired(s.info->smallLod, s.info->largeLod, s.info->aspect, s.info->format);
}

int64_t endOf(const TextureSlot& s) {
    return s.offset + s.size;
}

// Takes a resident texture out of the placement chain; the ring goes on after the one before.
void unlink(int32_t slot) {
    TextureMemory& t = g_texmem;
    for (int32_t i = 0; i <= t.slotCount; ++i) {
        if (i == slot || t.slots[i].next != slot || t.slots[i].offset < 0) continue;
        t.slots[i].next = t.slots[slot].next;
        if (t.lastPlaced == slot) t.lastPlaced = i;
        break;
    }
    if (t.lastPlaced == slot) t.lastPlaced = 0;
}

// The fill flag after a placement: set once the one placed before lies in the last chunks.
void updateFill(int32_t previous) {
    TextureMemory& t = g_texmem;
    const TextureSlot& p = t.slots[previous];
    t.fillFlag = p.offset > int64_t(t.total) - int64_t(t.chunk) * t.wrapCounter ? 1 : 0;
}

} // namespace

bool textureMemoryInit(const char* name, int32_t slots, int32_t units, uint32_t first0,
                       uint32_t last0, uint32_t first1, uint32_t last1) {
    TextureMemory& t = g_texmem;
    textureMemoryRelease();
    std::snprintf(t.name, sizeof t.name, "%s", name ? name : "");
    t.slots = static_cast<TextureSlot*>(std::calloc(size_t(slots) + 1, sizeof(TextureSlot)));
    if (!t.slots) return false;
    for (int32_t i = 0; i <= slots; ++i) t.slots[i] = TextureSlot{};
    t.slotCount = slots;
    t.initialised = true;
    textureMemoryConfigure(units, first0, last0, first1, last1);
    t.used = 1; // the anchor
    return true;
}

void textureMemoryConfigure(int32_t units, uint32_t first0, uint32_t last0, uint32_t first1,
                            uint32_t last1) {
    TextureMemory& t = g_texmem;
    if (!t.initialised) return;
    t.units = units < 1 ? 1 : units > 2 ? 2 : units;
    const uint32_t first[2] = {first0, first1}, last[2] = {last0, last1};
    t.total = 0;
    for (int32_t u = 0; u < 2; ++u) {
        if (u >= t.units) {
            t.first[u] = t.last[u] = t.size[u] = 0;
            continue;
        }
        t.first[u] = (first[u] + 7) & ~7u;
        t.last[u] = last[u];
        const uint32_t span = last[u] > t.first[u] ? last[u] - t.first[u] : 0;
        t.size[u] = (span + 1023) & ~1023u;
        t.total += t.size[u];
    }
    t.chunk = t.total > uint32_t(kTwoMB) ? uint32_t(kTwoMB) : uint32_t(kTwoMB / 2);
    textureMemoryReset(true);
}

void textureMemoryRelease(void) {
    TextureMemory& t = g_texmem;
    // The descriptions belong to the mips; only the table goes.
    std::free(t.slots);
    t = TextureMemory{};
}

void textureMemoryReset(bool resetDrop) {
    TextureMemory& t = g_texmem;
    if (!t.initialised) return;
    TextureSlot& anchor = t.slots[0];
    anchor.unit = 0;
    anchor.address = t.first[0];
    anchor.offset = t.base;
    anchor.size = 0;
    anchor.next = 0;
    t.lastPlaced = 0;
    if (resetDrop) t.dropCount = t.fillFlag = t.wrapCounter = 0;
    for (int32_t i = 1; i <= t.slotCount; ++i) makeNonResident(t.slots[i]);
}

int32_t textureRegister(FxTexInfo* info) {
    TextureMemory& t = g_texmem;
    if (!t.initialised || !info || t.used > t.slotCount) return -1;
    for (int32_t i = 1; i <= t.slotCount; ++i) {
        TextureSlot& s = t.slots[i];
        if (s.info || s.offset >= 0) continue;
        s = TextureSlot{};
        s.info = info;
        s.unit = 0;
        s.address = t.first[0];
        s.size = s.sizeCreated =
            fxTexCalcMemRequired(info->smallLod, info->largeLod, info->aspect, info->format);
        s.largeLodCreated = info->largeLod;
        s.dataCreated = info->data;
        ++t.used;
        return i;
    }
    return -1;
}

FxTexInfo* textureUnregister(int32_t slot) {
    TextureMemory& t = g_texmem;
    if (!t.initialised || slot < 1 || slot > t.slotCount || t.used <= 1) return nullptr;
    TextureSlot& s = t.slots[slot];
    if (!s.info) return nullptr;
    FxTexInfo* info = s.info;
    info->largeLod = s.largeLodCreated;
    info->data = s.dataCreated;
    if (s.offset >= 0) unlink(slot);
    s = TextureSlot{};
    --t.used;
    return info;
}

bool textureMakeResident(int32_t slot) {
    TextureMemory& t = g_texmem;
    TextureSlot* sp = slotAt(slot);
    if (!sp) return false;
    TextureSlot& s = *sp;
    if (s.offset >= 0) return true;
    if (!s.info) return false;
    dropLevels(s);
    const int64_t size = s.size;
    if (size > int64_t(t.total)) return false;

    int64_t start = (endOf(t.slots[t.lastPlaced]) + 7) & ~int64_t(7);
    const int64_t size0 = t.size[0];
    if (size0 > kTwoMB && start < size0 && start / kTwoMB != (start + size - 1) / kTwoMB)
        start = (start / kTwoMB + 1) * kTwoMB;
    if (start < size0 && start + size > size0) start = size0;
    if (start >= size0) {
        const int64_t rel = start - size0;
        if (rel / kTwoMB != (rel + size - 1) / kTwoMB) start = size0 + (rel / kTwoMB + 1) * kTwoMB;
    }
    if (start + size > int64_t(t.total)) {
        // The ring wraps: everything goes, and after enough laps one more level of each.
        if (int64_t(t.chunk) * ++t.wrapCounter >= int64_t(t.total)) {
            t.wrapCounter = 0;
            if (t.dropCount < kMaxDrop) ++t.dropCount;
        }
        textureMemoryReset(false);
        start = t.base;
    }

    int32_t unit = 0;
    int64_t rest = start;
    while (unit < t.units - 1 && rest >= int64_t(t.size[unit])) rest -= t.size[unit++];

    // Textures after the last placed one that the new one overlaps are pushed out.
    const int32_t last = t.lastPlaced;
    int32_t next = t.slots[last].next;
    while (next > 0) {
        TextureSlot& o = t.slots[next];
        if (o.offset < 0 || endOf(o) <= start || o.offset >= start + size) break;
        const int32_t after = o.next;
        makeNonResident(o);
        next = after;
    }
    s.next = next < 0 ? 0 : next;
    t.slots[last].next = slot;
    s.offset = start;
    s.unit = unit;
    s.address = t.first[unit] + uint32_t(rest);
    fxTexDownloadMipMap(unit, s.address, FxEvenOdd::Both, s.info);
    updateFill(last);
    t.lastPlaced = slot;
    return true;
}

bool textureSelect(int32_t slot, bool force) {
    TextureMemory& t = g_texmem;
    if (!textureMakeResident(slot)) return false;
    TextureSlot& s = t.slots[slot];
    if (!s.info) return false;
    if (force) {
        // Downloaded again at its place (a resident texture keeps its levels).
        dropLevels(s);
        fxTexDownloadMipMap(s.unit, s.address, FxEvenOdd::Both, s.info);
        updateFill(t.lastPlaced);
    }
    g_selected.aspect = s.info->aspect;
    g_selected.largeLod = s.info->largeLod;
    if (s.unit == 1) {
        fxTexCombine(0, FxFunc::ScaleOther, FxFactor::One, FxFunc::ScaleOther, FxFactor::One, false,
                     false);
        fxTexSource(1, s.address, FxEvenOdd::Both, s.info);
    } else {
        fxTexCombine(0, FxFunc::Local, FxFactor::Zero, FxFunc::Local, FxFactor::Zero, false, false);
        fxTexSource(0, s.address, FxEvenOdd::Both, s.info);
    }
    return true;
}

bool textureMemoryForBoard(bool first) {
    const int32_t units = g_glide.units;
    const uint32_t f0 = fxTexMinAddress(0), l0 = fxTexMaxAddress(0);
    const uint32_t f1 = units > 1 ? fxTexMinAddress(1) : 0, l1 = units > 1 ? fxTexMaxAddress(1) : 0;
    if (first || !g_texmem.initialised)
        return textureMemoryInit("Texture Cache", TEXTURE_SLOTS, units, f0, l0, f1, l1);
    textureMemoryConfigure(units, f0, l0, f1, l1);
    return true;
}

} // namespace vg
