// Chunk files: the kernel library's "viff" container parser, walked as the game's readers
// walk it (nested containers, handlers that read all, part or none of a chunk).
#include "fuzz/fuzz.h"

#include "platform/vexcore/vexcore.h"

#include <vector>

namespace {

struct Walk {
    int depth = 0;
};

bool container(void* ctx, uint32_t, uint32_t, int32_t, file_tag* f);

// Reads the header, then the whole chunk.
bool whole(void*, uint32_t id, uint32_t, int32_t size, file_tag* f) {
    uint32_t rid = 0;
    int32_t rsize = 0;
    if (!viffReadChunkHeader(&rid, nullptr, &rsize, f) || rid != id || rsize != size) return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    return size == 0 || libfileReadExact(f, bytes.data(), static_cast<uint32_t>(size));
}

// Reads the header and at most four bytes.
bool part(void*, uint32_t, uint32_t, int32_t size, file_tag* f) {
    uint8_t b[4];
    uint32_t got = 0;
    return viffReadChunkHeader(nullptr, nullptr, nullptr, f) &&
           libfileReadAtMost(&got, f, b, size < 4 ? static_cast<uint32_t>(size) : 4);
}

// Reads nothing: the parser must find the next chunk by itself.
bool none(void*, uint32_t, uint32_t, int32_t, file_tag*) {
    return true;
}

const viffParseEntry kList[] = {
    {VIFF_ID('C', 'A', 'R', ' '), container}, {VIFF_ID('C', 'O', 'B', 'J'), container},
    {VIFF_ID('M', 'I', 'P', ' '), container}, {VIFF_ID('B', 'M', 'A', 'P'), container},
    {VIFF_ID('I', 'N', 'F', 'O'), whole},     {VIFF_ID('P', 'L', 'E', 'T'), whole},
    {VIFF_ID('B', 'M', 'H', 'D'), whole},     {VIFF_ID('D', 'A', 'T', 'A'), part},
    {VIFF_ID('C', 'M', 'A', 'P'), part},      {VIFF_ID('P', 'R', 'E', 'P'), none},
    {VIFF_ID('C', 'R', 'E', 'P'), none},      {VIFF_ID('M', 'P', 'H', 'D'), whole}};

bool container(void* ctx, uint32_t, uint32_t, int32_t, file_tag* f) {
    Walk* w = static_cast<Walk*>(ctx);
    if (w->depth >= 16) return false;
    ++w->depth;
    const bool ok = viffParseContainer(ctx, kList, sizeof kList / sizeof kList[0], f);
    --w->depth;
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::beginKernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::put("t.viff", data, size);
    fuzz::enter();
    file_tag* f = nullptr;
    if (!libfileOpenRead(&f, "t.viff")) return 0;
    uint32_t id = 0, word = 0;
    int32_t chunk = 0;
    if (viffPeekChunkHeader(&id, &word, &chunk, f)) {
        Walk w;
        container(&w, id, word, chunk, f);
    }
    libfileClose(f);
    return 0;
}
