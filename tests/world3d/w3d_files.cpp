// The scratch folder of the 3D world's file tests (see w3d_files.h).
#include "tests/world3d/w3d_files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace w3dtest {

// Makes a unique temporary directory, starts the file libraries on it and fills it with resources
// for tests. SORVIK_HOME is set before fileBegin and libfileBegin run, and the current library
// folder is the same directory, so raw files written by full path and resources created by bare
// name sit together. The texture, colormap and sprite writers build their object in memory, write
// it through a library file and free it whether or not the write succeeded.
Folder::Folder() {
    char tmpl[] = "/tmp/sorvik-world3d-XXXXXX";
    path_ = mkdtemp(tmpl);
    setenv("SORVIK_HOME", path_.c_str(), 1);
    fileBegin();
    libfileBegin(nullptr);
    libfileChDir(path_.c_str());
}

Folder::~Folder() {
    // The error_code overload reports failure through ec instead of throwing, which a destructor
    // must not do.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

bool Folder::Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path_ + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

bool Folder::WriteModel(const std::string& name, const dk3do::Model& m) const {
    return Write(name, m.Image());
}

namespace {

Mip* makeMip(int32_t w, int32_t h) {
    Bitmap* b = nullptr;
    if (!bitmapAlloc(&b, PIXEL_PAL8, w, h, false)) return nullptr;
    Mip* m = nullptr;
    mipCreate(&m, b, 1, false);
    bitmapFree(b);
    return m;
}

} // namespace

bool Folder::WriteMip(const std::string& name, int32_t w, int32_t h) const {
    Mip* m = makeMip(w, h);
    file_tag* f = nullptr;
    // The chain stops at the first failure: without a mip no file is created, and f stays null for
    // the close below.
    const bool ok = m && libfileCreate(&f, name.c_str()) && mipWrite(f, m, nullptr, nullptr);
    if (f) libfileClose(f);
    if (m) mipFree(m);
    return ok;
}

bool Folder::WriteColormap(const std::string& name) const {
    Colormap* c = nullptr;
    if (!colormapAlloc(&c)) return false;
    for (int i = 0; i < 16; ++i) colormapSetEntry(c, i, uint32_t(100 + i));
    file_tag* f = nullptr;
    const bool ok = libfileCreate(&f, name.c_str()) && colormapWrite(f, c);
    if (f) libfileClose(f);
    colormapFree(c);
    return ok;
}

bool Folder::WriteSprite(const std::string& name, const std::vector<uint32_t>& header, int32_t w,
                         int32_t h, bool second) const {
    Mip* m = makeMip(w, h);
    file_tag* f = nullptr;
    viffChunk srb;
    std::string words;
    // Each word is stored low byte first whatever the host's order: 0x01020304 becomes 04 03 02
    // 01, so six words give a 24-byte chunk.
    for (uint32_t v : header)
        for (int i = 0; i < 4; ++i) words.push_back(char((v >> (8 * i)) & 0xFF));
    bool ok =
        m && libfileCreate(&f, name.c_str()) &&
        viffStartChunk(f, &srb, VIFF_ID('S', 'R', 'B', ' '), 0) &&
        viffWriteChunk(f, VIFF_ID('S', 'R', 'H', 'D'), 0, int32_t(words.size()), words.data());
    if (ok && second) ok = viffWriteChunk(f, VIFF_ID('S', 'R', 'H', '2'), 0, 3, "abc");
    // The SRB chunk opened above stays open until here, so the header chunks and the image are
    // nested inside it.
    ok = ok && mipWrite(f, m, nullptr, nullptr) && viffEndChunk(f, &srb);
    if (f) libfileClose(f);
    if (m) mipFree(m);
    return ok;
}

Obj3d* reference(const char* name) {
    void* o = nullptr;
    return ObjReference::ReferenceByName(&o, OBJREF_MODEL, name, nullptr) ? static_cast<Obj3d*>(o)
                                                                          : nullptr;
}

} // namespace w3dtest
