// vexsoft: the software rasteriser library, libvexsoft.so. The program loads it by absolute
// path ("None" in the rasteriser list, and the fall-back of every failed start) and binds
// the raster API by name; that API (raster/api/raster.h) is the whole public interface.
//
// It draws the way the Direct3D library does, over memory: six display modes (640x480,
// 800x600, 1024x768, each listed as 8 and 16 bits) that all get a 16-bit 5-6-5 back buffer
// and a front buffer, presented to the window given to ScreenBegin; polygons, lines and
// fills through softgpu; textures made from the mips in memory. It reports itself as not
// accelerated, so the game takes its software paths.
#ifndef RASTER_SOFT_SOFT_H
#define RASTER_SOFT_SOFT_H

#include "raster/api/raster.h"

#endif
