// vexd3d: the Direct3D rasteriser library, libvexd3d.so. The program loads it by absolute path
// ("Direct 3D" in the rasteriser list) and binds the raster API by name; that API
// (raster/api/raster.h) is the whole public interface.
//
// It draws through DirectDraw and Direct3D 5 (here the stand-in platform/ddraw): six display
// modes on a mode stack, a flip chain with a 16-bit back buffer that the game draws into,
// polygons as fans of transformed and lit vertices, and textures made from the mips in system
// memory and kept on the card while its memory allows. It reports itself as accelerated.
#ifndef RASTER_D3D_D3D_H
#define RASTER_D3D_D3D_H

#include "raster/api/raster.h"

#endif
