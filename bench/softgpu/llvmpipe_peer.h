// The benchmark's peer: Mesa's llvmpipe drawing the same triangles into a 5-6-5 renderbuffer
// of its own, through EGL with no window (surfaceless), one glFinish a frame. It is opened
// twice, as OpenGL ES 2 and as desktop OpenGL 3.3 core, since the same llvmpipe is not equally
// fast through both: the benchmark measures both and compares with the faster.
#pragma once

#include "platform/softgpu/softgpu.h"

#include <string>
#include <vector>

namespace peer {

enum class Shading { Flat, Gouraud, Bilinear, Point, BilinearBlend };
enum class Api { Gles2, Gl33Core };
constexpr Api kApis[] = {Api::Gles2, Api::Gl33Core};
const char* name(Api api);

// Opens llvmpipe on `threads` rasteriser threads (0: all on the calling thread), with a context
// of each API it offers. False, with the reason in `error`, when EGL, Mesa's drivers or
// llvmpipe are not there or neither context can be made.
bool open(int threads, std::string& error);
void close();
bool isOpen();
bool has(Api api);

// The triangles (three vertices each, softgpu's screen positions and 1/w) on a width x height
// target, once as they are and once with each cell in its flat colour, and the texture's levels
// (0xAARRGGBB, square, each half the one before), loaded into every context.
bool load(const std::vector<SgVertex>& triangles, const std::vector<SgVertex>& flatTriangles,
          int width, int height, const std::vector<std::vector<uint32_t>>& levels, int size);
// Makes the API's context current and sets it up for the shading.
void use(Api api, Shading shading);
// Draws the triangles once in the current context and waits for the pixels.
void frame();
// Pixels of the current context that differ from the cleared value (a check that something
// was drawn).
int drawnPixels();

} // namespace peer
