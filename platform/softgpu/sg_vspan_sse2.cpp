// The vector span loops on SSE2, which every x86-64 processor has.
#if defined(__x86_64__)
#define SG_VEC_AVX2 0
#define SG_VEC_NS sse2
#include "platform/softgpu/sg_vspan.h"

namespace sg {
const std::array<SpanFn, kVecModes> kVecSpansSse2 =
    sse2::vecSpanTable(std::make_index_sequence<kVecModes>());
const std::array<RowsFn, kVecModes> kVecRowsSse2 =
    sse2::vecRowsTable(std::make_index_sequence<kVecModes>());
} // namespace sg
#endif
