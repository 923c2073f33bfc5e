// The models around the track: the sky and the horizon of each track folder, the flagman
// ("flagger.3do", his arm and flag driven by "flaganim_frame" and "which_flag", the flag in
// colours 1 to 4 of his colormap), and the pit crews of "OBJS".
#include "tools/datakit/dk_models.h"

#include <algorithm>

namespace dkmodel {

namespace {

constexpr double PI = 3.14159265358979323846;

V3 up(double feet) {
    return V3{0, 0, feet * FOOT};
}

V3 polar(double radiusFeet, double azimuth, double zFeet) {
    return V3{radiusFeet * FOOT * std::cos(azimuth), radiusFeet * FOOT * std::sin(azimuth),
              zFeet * FOOT};
}

// Smooth, repeatable heights around the horizon.
double ridge(double azimuth, uint32_t seed) {
    double h = 0;
    for (int k = 1; k <= 5; ++k) h += std::sin(azimuth * (k * 2 + 1) + seed * 1.7 * k) / k;
    return h;
}

} // namespace

bool writeSkyModels(const datakit::Context& ctx, const std::filesystem::path& folder, int,
                    double groundZ) {
    Source s;
    if (!readSource(ctx, "scenery.txt", &s)) return false;
    const double gz = groundZ / FOOT;
    // The sky: a low dome of rings in the sky colours of the palette (which the cloudy
    // palette greys), a band of haze ("skyindex") along the horizon and patches of cloud
    // ("page03") above it; the track loader puts the cloudy textures under those names.
    {
        dk3do::Model m;
        const double R = 60000;
        const int segments = 16;
        const double rings[] = {3, 6, 10, 15, 21, 28, 36, 45, 55, 66, 78, 90};
        auto p = [&](double a, double e) {
            return polar(R * std::cos(e), a, gz + R * 0.35 * std::sin(e));
        };
        Mesh dome(m), haze(m), cloud(m);
        for (size_t r = 0; r + 1 < std::size(rings); ++r) {
            const double e0 = rings[r] * PI / 180, e1 = rings[r + 1] * PI / 180;
            const uint8_t colour = uint8_t(238 - int(r * 14 / 10));
            for (int i = 0; i < segments; ++i) {
                const double a0 = 2 * PI * i / segments, a1 = 2 * PI * (i + 1) / segments;
                if (rings[r + 1] >= 90)
                    dome.Add(dome.Flat({p(a0, e0), p(a1, e0), p(a0, e1)}, colour));
                else
                    dome.Add(dome.Flat({p(a0, e0), p(a1, e0), p(a1, e1), p(a0, e1)}, colour));
            }
        }
        for (int i = 0; i < segments; ++i) {
            const double a0 = 2 * PI * i / segments, a1 = 2 * PI * (i + 1) / segments;
            const double e0 = -2 * PI / 180, e1 = 3 * PI / 180;
            haze.Add(haze.Tex({p(a0, e0), p(a1, e0), p(a1, e1), p(a0, e1)},
                              {{0, 1}, {8, 1}, {8, 31}, {0, 31}}));
        }
        // Cloud patches spread round the sky, each a picture of puffs fading at its edges.
        for (int i = 0; i < 14; ++i) {
            const double a = 2 * PI * (i + 0.5 * ridge(i, 5)) / 14,
                         width = (0.28 + 0.08 * ridge(i * 2.0, 9)) * PI / 2;
            const double e0 = (7 + 4 * (i % 3)) * PI / 180, e1 = e0 + (6 + 3 * (i % 2)) * PI / 180;
            const double a0 = a - width / 2, a1 = a + width / 2;
            const double u0 = (i % 2) * 64, v0 = 0;
            cloud.Add(cloud.Tex({p(a0, e0), p(a1, e0), p(a1, e1), p(a0, e1)},
                                {{u0, v0 + 63}, {u0 + 128, v0 + 63}, {u0 + 128, v0}, {u0, v0}}));
        }
        const int32_t root = m.List({dome.List(), textured(m, "skyindex", haze.List()),
                                     textured(m, "page03", cloud.List())});
        m.SetRoot(root);
        if (!m.Write((folder / "sky.3do").string())) return false;
    }
    // The horizon: the land around the track, far hills and a near tree line.
    {
        dk3do::Model m;
        Mesh ground(m), hills(m), trees(m);
        const int segments = 48;
        const uint8_t land = uint8_t(s.Colour("ground"));
        for (int i = 0; i < segments; ++i) {
            const double a0 = 2 * PI * i / segments, a1 = 2 * PI * (i + 1) / segments;
            ground.Add(ground.Flat(
                {polar(0, 0, gz - 0.5), polar(40000, a0, gz - 0.5), polar(40000, a1, gz - 0.5)},
                land));
            const double h0 = 900 + 500 * ridge(a0, 3), h1 = 900 + 500 * ridge(a1, 3);
            hills.Add(hills.Flat({polar(30000, a0, gz - 1), polar(30000, a1, gz - 1),
                                  polar(30000, a1, gz + h1), polar(30000, a0, gz + h0)},
                                 uint8_t(a0 < PI ? 166 : 168)));
            const double t0 = 90 + 35 * ridge(a0 * 3, 7), t1 = 90 + 35 * ridge(a1 * 3, 7);
            trees.Add(trees.Flat({polar(9000, a0, gz - 1), polar(9000, a1, gz - 1),
                                  polar(9000, a1, gz + t1), polar(9000, a0, gz + t0)},
                                 uint8_t(148 + (i % 3))));
        }
        m.SetRoot(m.List({ground.List(), hills.List(), trees.List()}));
        if (!m.Write((folder / "horiz.3do").string())) return false;
    }
    return true;
}

namespace {

// A box between two points (its axis) with a square section.
void limb(Mesh& mesh, V3 from, V3 to, double widthFeet, uint8_t side, uint8_t end) {
    const V3 axis = to - from;
    const V3 a = unit(axis);
    V3 p = unit(cross(a, V3{0, 0, 1}));
    if (length(p) < 0.5) p = unit(cross(a, V3{1, 0, 0}));
    const V3 q = unit(cross(a, p));
    const double w = widthFeet * FOOT;
    box(mesh, from - p * (w / 2) - q * (w / 2), axis, p * w, q * w, side, end);
}

// The flagman's right arm for a frame, with or without the flag in his hand.
int32_t arm(dk3do::Model& m, int frame, bool flag) {
    const V3 shoulder{0, -0.75 * FOOT, 4.9 * FOOT};
    V3 dir;
    double wave = 0;
    if (frame <= 5) {
        // Coming down to rest (frames 0 to 3) and going up again (4, 5), at his side.
        static const double side[6] = {150, 110, 60, 12, 80, 150};
        const double phi = side[frame] * PI / 180;
        dir = V3{0.15, -std::sin(phi), -std::cos(phi)};
    } else if (frame <= 16) {
        // The wave: over his head, from one side to the other.
        wave = std::sin(2 * PI * (frame - 6) / 11);
        const double phi = (180 + 42 * wave) * PI / 180;
        dir = V3{0.25, -std::sin(phi), -std::cos(phi)};
    } else {
        // Held out over the track, turning slowly.
        const double lift = (70 + 10 * std::sin((frame - 16) * PI / 2)) * PI / 180;
        dir = V3{std::sin(lift), -0.2, -std::cos(lift)};
    }
    dir = unit(dir);
    Mesh mesh(m);
    const V3 hand = shoulder + dir * (2.5 * FOOT);
    limb(mesh, shoulder, hand, 0.42, 189, 141);
    if (flag) {
        const V3 tip = hand + dir * (3.2 * FOOT);
        limb(mesh, hand, tip, 0.12, 85, 85);
        // The cloth trails behind the swing, hanging from the stick's top half.
        V3 trail = unit(cross(dir, V3{1, 0, 0}));
        if (wave < 0) trail = trail * -1;
        if (frame > 16) trail = unit(cross(dir, V3{0, 1, 0}));
        const V3 droop{0, 0, -0.8 * FOOT};
        const V3 c0 = hand + dir * (1.2 * FOOT), c1 = tip;
        const V3 c2 = tip + trail * (3.2 * FOOT) + droop, c3 = c0 + trail * (3.2 * FOOT) + droop;
        Mesh cloth(m);
        cloth.Add(cloth.Tex({c0, c1, c2, c3}, {{0, 0}, {16, 0}, {16, 16}, {0, 16}}));
        mesh.Add(textured(m, "flag", cloth.List()));
    }
    return mesh.List();
}

} // namespace

bool writeFlagger(const datakit::Context&, const std::filesystem::path& folder) {
    dk3do::Model m;
    Mesh body(m);
    // He faces +x with his feet at the origin, six feet tall.
    limb(body, V3{0, 0.35 * FOOT, 0}, V3{0, 0.35 * FOOT, 2.9 * FOOT}, 0.5, 172, 85);
    limb(body, V3{0, -0.35 * FOOT, 0}, V3{0, -0.35 * FOOT, 2.9 * FOOT}, 0.5, 174, 85);
    box(body, V3{-0.45 * FOOT, -0.75 * FOOT, 2.9 * FOOT}, V3{0.9 * FOOT, 0, 0},
        V3{0, 1.5 * FOOT, 0}, V3{0, 0, 2.2 * FOOT}, 189, 51);
    limb(body, V3{0, 0.75 * FOOT, 4.9 * FOOT}, V3{0.2 * FOOT, 0.95 * FOOT, 2.6 * FOOT}, 0.42, 51,
         141);
    box(body, V3{-0.35 * FOOT, -0.35 * FOOT, 5.15 * FOOT}, V3{0.7 * FOOT, 0, 0},
        V3{0, 0.7 * FOOT, 0}, V3{0, 0, 0.75 * FOOT}, 141, 57);
    box(body, V3{-0.38 * FOOT, -0.38 * FOOT, 5.75 * FOOT}, V3{0.95 * FOOT, 0, 0},
        V3{0, 0.76 * FOOT, 0}, V3{0, 0, 0.25 * FOOT}, 99, 99);
    const int32_t frameVar = m.Name("flaganim_frame");
    std::vector<std::pair<int32_t, int32_t>> bare, flagged;
    for (int f = 0; f < 20; ++f) {
        bare.push_back({f, arm(m, f, false)});
        flagged.push_back({f, arm(m, f, true)});
    }
    const int32_t noFlag = m.Operation(4, frameVar, 3, bare);
    const int32_t withFlag = m.Operation(4, frameVar, 3, flagged);
    body.Add(m.Operation(4, m.Name("which_flag"), 3, {{0, noFlag}, {0, withFlag}}));
    dk3do::Material root;
    root.child = body.List();
    root.hasClass = true;
    root.renderClass = 26;
    m.SetRoot(m.Mat(root));
    return m.Write((folder / "flagger.3do").string());
}

namespace {

// The crew's colours: "pitcrew.mip" holds the sixteen 4-bit indices side by side, four
// texels each, so a face textured at index k takes the colour the pit material's colormap
// gives entry k: the colours the paint shop's pit-crew shop chose for the player's car.
constexpr int CHART_CELL = 4;

std::vector<std::pair<double, double>> chartCell(int index) {
    const double u0 = index * CHART_CELL + 1, u1 = u0 + CHART_CELL - 2;
    return {{u0, 1}, {u1, 1}, {u1, 3}, {u0, 3}};
}

// A box between two points (its axis) with a square section, its faces in one chart colour.
void chartLimb(Mesh& mesh, V3 from, V3 to, double widthFeet, int index) {
    const V3 axis = to - from;
    const V3 a = unit(axis);
    V3 p = unit(cross(a, V3{0, 0, 1}));
    if (length(p) < 0.5) p = unit(cross(a, V3{1, 0, 0}));
    const V3 q = unit(cross(a, p));
    const double w = widthFeet * FOOT;
    const V3 o = from - p * (w / 2) - q * (w / 2), b = p * w, u = q * w;
    const V3 c = o + axis * 0.5 + b * 0.5 + u * 0.5;
    auto face = [&](V3 p0, V3 p1, V3 p2, V3 p3) {
        const std::vector<V3> pts{p0, p1, p2, p3};
        mesh.Add(mesh.OneSided(mesh.Tex(pts, chartCell(index)), pts, (p0 + p2) * 0.5 - c));
    };
    face(o, o + axis, o + axis + u, o + u);
    face(o + b, o + b + u, o + axis + b + u, o + axis + b);
    face(o, o + u, o + b + u, o + b);
    face(o + axis, o + axis + b, o + axis + b + u, o + axis + u);
    face(o + u, o + axis + u, o + axis + b + u, o + b + u);
}

// A pit crew waiting beside the stall and the sign board on its pole, for one side of the
// track (the crew stands toward the track, across the car from the pits). Crew member n
// wears entries 3n (shirt), 3n - 1 (trousers) and 3n - 2 (cap and shoes), as the paint
// shop's picture of them does; the board shows the door of the car whose texture the pit
// material holds.
int32_t crew(dk3do::Model& m, double towardTrack) {
    Mesh suits(m), bare(m);
    for (int n = 1; n <= 5; ++n) {
        const double x = (-12 + 4 * n) * FOOT, y = towardTrack * (9 + (n % 2)) * FOOT;
        chartLimb(suits, V3{x, y, 0}, V3{x, y, 0.3 * FOOT}, 0.75, 3 * n - 2);
        chartLimb(suits, V3{x, y, 0.3 * FOOT}, V3{x, y, 3.0 * FOOT}, 0.7, 3 * n - 1);
        chartLimb(suits, V3{x, y, 3.0 * FOOT}, V3{x, y, 5.1 * FOOT}, 1.0, 3 * n);
        limb(bare, V3{x, y, 5.1 * FOOT}, V3{x, y, 5.75 * FOOT}, 0.6, 131, 131);
        chartLimb(suits, V3{x, y, 5.75 * FOOT}, V3{x, y, 6.0 * FOOT}, 0.65, 3 * n - 2);
    }
    const V3 pole{10 * FOOT, towardTrack * 12 * FOOT, 0};
    limb(bare, pole, pole + up(9), 0.2, 6, 6);
    // The board faces the track and pit road both: the door's texels on either face.
    const V3 b0 = pole + V3{-2.5 * FOOT, 0, 9 * FOOT}, along{5 * FOOT, 0, 0},
             high{0, 0, 2.5 * FOOT};
    const std::vector<std::pair<double, double>> door{{88, 202}, {152, 202}, {152, 159}, {88, 159}};
    const std::vector<V3> front{b0, b0 + along, b0 + along + high, b0 + high};
    const std::vector<V3> back{b0 + along, b0, b0 + high, b0 + along + high};
    bare.Add(bare.OneSided(bare.Tex(front, door), front, V3{0, towardTrack, 0}));
    bare.Add(bare.OneSided(bare.Tex(back, door), back, V3{0, -towardTrack, 0}));
    Mesh all(m);
    all.Add(textured(m, "pitcrew", suits.List()));
    all.Add(bare.List());
    const int32_t pose[6] = {0, 0, 0, 0, 0, 0};
    return m.Dynamic(dk3do::T_DYNAMIC, pose, 0x10000, all.List());
}

// The player's pit box painted on pit road: its outline, 14 feet along by 18 across, with
// the stall's centre line across it.
int32_t boxMarkers(dk3do::Model& m) {
    Mesh lines(m);
    const double L = 7 * FOOT, W = 9 * FOOT, w = 0.6 * FOOT, z = 0.05 * FOOT;
    auto strip = [&](double x0, double y0, double x1, double y1) {
        lines.Add(lines.Flat({V3{x0, y0, z}, V3{x1, y0, z}, V3{x1, y1, z}, V3{x0, y1, z}}, 110));
    };
    strip(-L, -W, L, -W + w);
    strip(-L, W - w, L, W);
    strip(-L, -W, -L + w, W);
    strip(L - w, -W, L, W);
    strip(-w / 2, -W, w / 2, -W + 3 * FOOT);
    strip(-w / 2, W - 3 * FOOT, w / 2, W);
    const int32_t pose[6] = {0, 0, 0, 0, 0, 0};
    return m.Dynamic(dk3do::T_DYNAMIC, pose, 0x10000, lines.List());
}

// Items 0 and 1 the crew for pits on the negative and on the positive side, item 2 the box.
bool writePits(const std::filesystem::path& folder, const char* name) {
    dk3do::Model m;
    const int32_t negative = crew(m, 1), positive = crew(m, -1), box = boxMarkers(m);
    m.SetRoot(m.Group(negative, {negative, positive, box}));
    return m.Write((folder / name).string());
}

bool buildPitModels(const datakit::Context& ctx) {
    const std::filesystem::path dir = ctx.homeDir / "OBJS";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return writePits(dir, "spits.3do") && writePits(dir, "tpits.3do") &&
           writeColourChart(dir / "pitcrew.mip", CHART_CELL);
}

} // namespace

} // namespace dkmodel

DATAKIT_STEP(26, "pit crews", dkmodel::buildPitModels);
