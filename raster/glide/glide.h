// vexglide: the Glide rasteriser library, libvexglide.so ("3dfx Glide" in the rasteriser
// list). The program loads it by absolute path and binds the raster API by name; that API
// (raster/api/raster.h) is the whole public interface.
//
// It drives a Voodoo-class board through the Glide stand-in (platform/glide): five display
// modes limited by the board's frame-buffer memory, a full-screen Glide window per mode that
// is closed while the game is inactive, the frame buffer reached by locks and drawn into with
// triangles, and the mips' textures kept in the board's texture memory as a ring.
#ifndef RASTER_GLIDE_GLIDE_H
#define RASTER_GLIDE_GLIDE_H

#include "raster/api/raster.h"

#endif
