// The span loops of 5-5-5 targets.
#include "platform/softgpu/sg_span.h"

namespace sg {

// Instantiates the header's span, fringe and row-fill templates for Rgb555, with the `false`
// row-fill instance ahead of the `true` one.
const std::array<SpanFn, kSpanModes> kSpans555 = makeSpanTable<SgFormat::Rgb555>();
const std::array<FringeFn, kSpanModes> kFringes555 = makeFringeTable<SgFormat::Rgb555>();
const std::array<RowsFn, 2> kFillRows555 = {&fillRows<SgFormat::Rgb555, false>,
                                            &fillRows<SgFormat::Rgb555, true>};

} // namespace sg
