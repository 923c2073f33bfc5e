// Operations of the 3D world that are not built yet: each does the least that keeps its
// caller on its documented failure or empty path. The 3D world's own files replace them.
#include "world3d/world3d.h"
