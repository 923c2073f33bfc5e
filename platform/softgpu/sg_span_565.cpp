// The span loops of 5-6-5 targets.
#include "platform/softgpu/sg_span.h"

namespace sg {

// Instantiates the header's span, fringe and row-fill templates for Rgb565, with the `false`
// row-fill instance ahead of the `true` one.
const std::array<SpanFn, kSpanModes> kSpans565 = makeSpanTable<SgFormat::Rgb565>();
const std::array<FringeFn, kSpanModes> kFringes565 = makeFringeTable<SgFormat::Rgb565>();
const std::array<RowsFn, 2> kFillRows565 = {&fillRows<SgFormat::Rgb565, false>,
                                            &fillRows<SgFormat::Rgb565, true>};

} // namespace sg
