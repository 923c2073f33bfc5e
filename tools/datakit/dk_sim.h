// The game's own libraries as the race-data steps of the kit use them: the kernel library
// on the home folder being built, and the image half of the raster API.
#ifndef TOOLS_DATAKIT_DK_SIM_H
#define TOOLS_DATAKIT_DK_SIM_H

#include "tools/datakit/datakit.h"

#include <string>
#include <vector>

namespace dksim {

struct SourceLine {
    int number; // 1-based
    std::string text;
};

// The lines of a readable source in data/: '#' starts a comment, trailing blanks and blank
// lines are dropped.
std::vector<SourceLine> sourceLines(const std::string& text);

// Starts vexcore with the kit's home folder as the game's home and binds the image half of
// the raster API; once per run.
bool gameBegin(const datakit::Context& ctx);
// Ends what gameBegin started (its log closed); nothing when it was not started.
void gameEnd();

} // namespace dksim

#endif
