// The vector span loops on AVX2, chosen at run time where the processor has it.
#if defined(__x86_64__)
#define SG_VEC_AVX2 1
#define SG_VEC_NS avx2
#include "platform/softgpu/sg_vspan.h"

namespace sg {
const std::array<SpanFn, kVecModes> kVecSpansAvx2 =
    avx2::vecSpanTable(std::make_index_sequence<kVecModes>());
const std::array<RowsFn, kVecModes> kVecRowsAvx2 =
    avx2::vecRowsTable(std::make_index_sequence<kVecModes>());
} // namespace sg
#endif
