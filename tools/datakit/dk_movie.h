// The intro movies' parts: the pictures (dk_movie.cpp) and the sound track
// (dk_movie_sound.cpp) that follows the same cars.
#ifndef TOOLS_DATAKIT_DK_MOVIE_H
#define TOOLS_DATAKIT_DK_MOVIE_H

#include <cstdint>
#include <functional>
#include <vector>

namespace datakit {
struct Context;
}

namespace dkmovie {

// A car's path across the picture, in metres from the camera's line of sight (negative to
// the left) at seconds into the movie, between `from` and `to`.
struct CarPath {
    std::function<double(double t)> x;
    double from, to;
    double depth;  // how far from the camera it passes, in metres
    double racing; // the speed at which its engine is at full pitch, metres a second
    double level;  // how loud it is
};

// The movie's track at rate: the engines of the cars along their paths over the crowd. False
// (with a message) when the loops cannot be read.
bool soundTrack(const datakit::Context& ctx, const std::vector<CarPath>& cars, double seconds,
                uint32_t rate, std::vector<int16_t>& out);

} // namespace dkmovie

#endif
