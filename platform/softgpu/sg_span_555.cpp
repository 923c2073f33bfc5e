// The span loops of 5-5-5 targets.
#include "platform/softgpu/sg_span.h"

namespace sg {

const std::array<SpanFn, kSpanModes> kSpans555 = makeSpanTable<SgFormat::Rgb555>();

} // namespace sg
