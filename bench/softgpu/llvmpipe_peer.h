// The benchmark's peer: Mesa's llvmpipe software OpenGL ES drawing the same triangles into a
// 5-6-5 renderbuffer of its own, through EGL with no window (surfaceless), one glFinish a frame.
#pragma once

#include "platform/softgpu/softgpu.h"

#include <string>
#include <vector>

namespace peer {

enum class Shading { Flat, Gouraud, Bilinear, Point, BilinearBlend };

// Opens llvmpipe on `threads` rasteriser threads (0: all on the calling thread; -1: its
// default, one a processor). False, with the reason in `error`, when EGL, Mesa's drivers or
// llvmpipe are not there.
bool open(int threads, std::string& error);
void close();
bool isOpen();
// The renderer's name as the driver gives it.
std::string renderer();

// The triangles (three vertices each, softgpu's screen positions and 1/w) on a width x height
// target, once as they are and once with each cell in its flat colour, and the texture's levels
// (0xAARRGGBB, square, each half the one before).
bool load(const std::vector<SgVertex>& triangles, const std::vector<SgVertex>& flatTriangles,
          int width, int height, const std::vector<std::vector<uint32_t>>& levels, int size);
void use(Shading shading);
// Draws the triangles once and waits for the pixels.
void frame();
// Pixels that differ from the cleared value (a check that something was drawn).
int drawnPixels();

} // namespace peer
