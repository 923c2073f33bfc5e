// Span selection: the loop for a call's target layout and state.
#include "platform/softgpu/sg_span.h"

namespace sg {

const uint8_t kDither[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

SpanFn selectSpan(SgFormat format, TexMode tex, bool gouraud, bool modulate, bool specular,
                  bool blend, bool wrap) {
    if (tex == TexNone) modulate = wrap = false;
    size_t i = spanMode(tex, gouraud, modulate, specular, blend, wrap);
    return format == SgFormat::Rgb555 ? kSpans555[i] : kSpans565[i];
}

} // namespace sg
