// The span loops of 5-6-5 targets.
#include "platform/softgpu/sg_span.h"

namespace sg {

const std::array<SpanFn, kSpanModes> kSpans565 = makeSpanTable<SgFormat::Rgb565>();

} // namespace sg
