// Golden frames: the back buffer saved as a PNG beside the test for a person to look at and
// compared with its stored hash in tests/world3d/golden.txt; with SORVIK_UPDATE_GOLDEN=1 the
// hash of this run is stored instead.
#ifndef TESTS_WORLD3D_W3D_GOLDEN_H
#define TESTS_WORLD3D_W3D_GOLDEN_H

#include "tests/world3d/w3d_scene.h"

namespace w3dgolden {

// Adds a test failure when the frame differs.
void check(const char* name, const w3dscene::Scene& scene);

} // namespace w3dgolden

#endif
