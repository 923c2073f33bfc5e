// bitmapLoad and bitmapUnload: the reference-counted cache of loaded pictures, and the
// loader that tells PCX, TGA and "BMAP" files apart.
#include "raster/image/image_local.h"

#include <cstdio>
#include <strings.h>

using namespace img;

namespace {

struct DirNode {
    DirNode* next;
    char name[VX_MAX_PATH];
    int32_t count; // bitmap nodes that refer to this directory
};

struct BitmapNode {
    BitmapNode* next;
    Bitmap* bitmap;
    char key[16];     // the first 16 characters of the file's name, not always terminated
    int32_t position; // where the picture starts in its file
    DirNode* dir;
    int32_t count;
};

DirNode* g_dirs;
BitmapNode* g_bitmaps;

const char* baseName(const char* name) {
    const char* base = name;
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

// A directory node that no cached bitmap refers to is let go.
void dropIfUnused(DirNode* dir) {
    if (!dir || dir->count > 0) return;
    DirNode** d = &g_dirs;
    while (*d && *d != dir) d = &(*d)->next;
    if (*d) *d = dir->next;
    std::free(dir);
}

bool loadPcx(Bitmap** out, file_tag* f, bool transparent) {
    PcxHeader h;
    Bitmap* b;
    if (!pcxLoad(&b, &h, f, transparent ? PIXEL_PAL8_KEY : PIXEL_PAL8, true, "bitmapLoad"))
        return false;
    if (!pcxReadPalette(paletteOf(b), &h)) {
        debug("pcxReadPalette() failed in bitmapLoad()");
        bitmapFree(b);
        return false;
    }
    *out = b;
    return true;
}

bool loadTga(Bitmap** out, file_tag* f) {
    TgaHeader h;
    if (!tgaSetup(&h, f)) {
        debug("tgaSetup() failed in bitmapLoad()");
        return false;
    }
    Bitmap* b;
    if (!bitmapAlloc(&b, PIXEL_1555, h.width, h.height, false)) {
        debug("bitmapAlloc() failed in bitmapLoad()");
        return false;
    }
    if (!tgaReadBitmap(b, &h)) {
        debug("tgaReadBitmap() failed in bitmapLoad()");
        bitmapFree(b);
        return false;
    }
    *out = b;
    return true;
}

bool loadFile(Bitmap** out, file_tag* f, bool transparent) {
    if (pcxFileIsPcx(f)) return loadPcx(out, f, transparent);
    if (tgaFileIsTga(f)) return loadTga(out, f);
    return bmapRead(out, nullptr, f, "bitmapLoad");
}

} // namespace

extern "C" {

bool bitmapLoad(Bitmap** out, file_tag* f, bool transparent) {
    if (!out) return false;
    *out = nullptr;
    char dirName[VX_MAX_PATH] = "";
    if (!libfileGetDir(dirName)) debug("libfileGetDir(%s) failed in BitmapLoad", dirName);
    DirNode* dir = g_dirs;
    while (dir && strncasecmp(dir->name, dirName, VX_MAX_PATH) != 0) dir = dir->next;
    if (!dir) {
        dir = static_cast<DirNode*>(std::calloc(1, sizeof(DirNode)));
        if (dir) {
            std::snprintf(dir->name, sizeof dir->name, "%s", dirName);
            dir->next = g_dirs;
            g_dirs = dir;
        }
    }
    // The key holds the position too: two pictures read from one open file (a driver
    // file holds several) are two entries.
    const char* name = baseName(libfileName(f));
    int32_t position = libfileGetCurrentPosition(f);
    for (BitmapNode* n = g_bitmaps; n && dir; n = n->next) {
        if (n->dir == dir && n->position == position && strncasecmp(n->key, name, 16) == 0) {
            ++n->count;
            *out = n->bitmap;
            return true;
        }
    }
    if (!loadFile(out, f, transparent)) {
        debug("Couldn't load bitmap.");
        dropIfUnused(dir);
        return false;
    }
    BitmapNode* node = dir ? static_cast<BitmapNode*>(std::calloc(1, sizeof(BitmapNode))) : nullptr;
    if (!node) {
        debug("Couldn't cache bitmap.");
        dropIfUnused(dir);
        return true;
    }
    node->bitmap = *out;
    std::memcpy(node->key, name, strnlen(name, sizeof node->key)); // node is zeroed
    node->position = position;
    node->dir = dir;
    node->count = 1;
    node->next = g_bitmaps;
    g_bitmaps = node;
    ++dir->count;
    return true;
}

void bitmapUnload(Bitmap* bitmap) {
    if (!bitmap) return;
    BitmapNode** link = &g_bitmaps;
    while (*link && (*link)->bitmap != bitmap) link = &(*link)->next;
    BitmapNode* node = *link;
    if (!node) {
        bitmapFree(bitmap);
        return;
    }
    if (--node->count > 0) return;
    *link = node->next;
    bitmapFree(bitmap);
    DirNode* dir = node->dir;
    std::free(node);
    --dir->count;
    dropIfUnused(dir);
}

} // extern "C"
