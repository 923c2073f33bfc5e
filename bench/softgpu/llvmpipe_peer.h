// The benchmark's peer: Mesa's llvmpipe drawing the same triangles into renderbuffers of its
// own (5-6-5 and 8-8-8-8), through EGL with no window (surfaceless), one glFinish a frame. It is
// opened as OpenGL ES 2 and as desktop OpenGL 3.3 core, since the same llvmpipe is not equally
// fast through both, nor into both layouts: the benchmark measures each pairing and compares
// with the fastest. Colours are interpolated along the screen as softgpu's are, textures in
// perspective.
#pragma once

#include "platform/softgpu/softgpu.h"

#include <string>
#include <vector>

namespace peer {

enum class Shading { Flat, Gouraud, Bilinear, Point, BilinearBlend };
enum class Api { Gles2, Gl33Core };
constexpr Api kApis[] = {Api::Gles2, Api::Gl33Core};
const char* name(Api api);
enum class Target { Rgb565, Rgba8 };
constexpr Target kTargets[] = {Target::Rgb565, Target::Rgba8};
const char* name(Target target);

// Opens llvmpipe on `threads` rasteriser threads (0: all on the calling thread), with a context
// of each API it offers. False, with the reason in `error`, when EGL, Mesa's drivers or
// llvmpipe are not there or neither context can be made.
bool open(int threads, std::string& error);
void close();
bool isOpen();
bool has(Api api);
// Whether the API's context draws into the target (after load).
bool has(Api api, Target target);

// The triangles (three vertices each, softgpu's screen positions and 1/w) on a width x height
// target, once as they are and once with each cell in its flat colour, and the texture's levels
// (0xAARRGGBB, square, each half the one before), loaded into every context.
bool load(const std::vector<SgVertex>& triangles, const std::vector<SgVertex>& flatTriangles,
          int width, int height, const std::vector<std::vector<uint32_t>>& levels, int size);
// Makes the API's context current, drawing into the target, and sets it up for the shading.
void use(Api api, Target target, Shading shading);
// Draws the triangles once in the current context and waits for the pixels.
void frame();
// Pixels of the current context that differ from the cleared value (a check that something
// was drawn).
int drawnPixels();

} // namespace peer
