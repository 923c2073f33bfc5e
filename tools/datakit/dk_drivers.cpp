// The sample drivers and their cars: one ".car" file per line of data/drivers/drivers.txt,
// with a painted car texture (a simple livery with the car number) and a driver picture,
// and the player's "default1.car", "default2.car" and "t_player.car".
#include "tools/datakit/dk_cars.h"
#include "tools/datakit/dk_sim.h"

#include "raster/api/raster.h"
#include "sim/data/data.h"
#include "world3d/world3d.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <set>
#include <vector>

namespace {

constexpr uint32_t CHUNK_CREP = VIFF_ID('C', 'R', 'E', 'P');
constexpr int PICTURE_SIZE = 64;

// The cars' sample palette: black, the four body slots and greys, a 6x6x6 colour cube at
// 16..231 and a grey ramp at 232..255.
uint32_t paletteEntry(int i) {
    auto rgb = [](int r, int g, int b) {
        return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    };
    if (i < 16) return rgb(i * 17, i * 17, i * 17);
    if (i < 232) {
        const int c = i - 16;
        return rgb(c / 36 * 51, c / 6 % 6 * 51, c % 6 * 51);
    }
    const int g = 8 + (i - 232) * 10;
    return rgb(g, g, g);
}

constexpr int WHITE = 231, BLACK = 16, GREY = 248, DARK = 236;

int luma(int i) {
    const uint32_t c = paletteEntry(i);
    return (299 * ((c >> 16) & 255) + 587 * ((c >> 8) & 255) + 114 * (c & 255)) / 1000;
}

// The number colour on a background: the car's own when it stands out, else black or white.
int inkOn(int background, int wanted) {
    if (std::abs(luma(background) - luma(wanted)) >= 96) return wanted;
    return luma(background) > 128 ? BLACK : WHITE;
}

// Digits of 5 x 7 dots, rows top first, bit 4 the left column.
const uint8_t DIGITS[10][7] = {{14, 17, 19, 21, 25, 17, 14}, {4, 12, 4, 4, 4, 4, 14},
                               {14, 17, 1, 2, 4, 8, 31},     {31, 2, 4, 2, 1, 17, 14},
                               {2, 6, 10, 18, 31, 2, 2},     {31, 16, 30, 1, 1, 17, 14},
                               {6, 8, 16, 30, 17, 17, 14},   {31, 1, 2, 4, 8, 8, 8},
                               {14, 17, 17, 14, 17, 17, 14}, {14, 17, 17, 15, 1, 2, 12}};

struct DriverLine {
    std::string file;
    int number = 0;
    std::string name, shortName, owner, carName, hometown, birth, bio;
    int make = 0, chassis = 0, hub = 0, prep = 128;
    int ranges[8][2] = {}; // Power, Short, Drag, Agg, Road, Speed, Trac, Qual
    int colours[3] = {WHITE, BLACK, WHITE};
    int32_t flags = 0;
};

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    std::istringstream in(s);
    while (std::getline(in, cur, sep)) out.push_back(cur);
    return out;
}

bool parseDrivers(const std::string& text, std::vector<DriverLine>& out) {
    for (const dksim::SourceLine& l : dksim::sourceLines(text)) {
        const int n = l.number;
        std::vector<std::string> f = split(l.text, '|');
        if (f.size() != 22) {
            datakit::fail("drivers.txt:%d: %zu fields, 22 expected", n, f.size());
            return false;
        }
        DriverLine d;
        d.file = f[0];
        d.number = std::atoi(f[1].c_str());
        d.name = f[2];
        d.shortName = f[3];
        d.owner = f[4];
        d.carName = f[5];
        d.hometown = f[6];
        d.birth = f[7];
        d.make = std::atoi(f[8].c_str());
        d.chassis = std::atoi(f[9].c_str());
        d.hub = std::atoi(f[10].c_str());
        for (int r = 0; r < 8; ++r)
            if (std::sscanf(f[11 + r].c_str(), "%d-%d", &d.ranges[r][0], &d.ranges[r][1]) != 2) {
                datakit::fail("drivers.txt:%d: bad rating range %s", n, f[11 + r].c_str());
                return false;
            }
        if (std::sscanf(f[19].c_str(), "%d,%d,%d", &d.colours[0], &d.colours[1], &d.colours[2]) !=
            3) {
            datakit::fail("drivers.txt:%d: bad colours", n);
            return false;
        }
        d.prep = std::atoi(f[20].c_str());
        d.bio = f[21];
        if (d.file.empty() || d.file.size() > 8 || d.name.size() > 31 || d.carName.size() > 63) {
            datakit::fail("drivers.txt:%d: a name is too long", n);
            return false;
        }
        out.push_back(d);
    }
    return true;
}

// A canvas of palette indices; it becomes a bitmap through a "BMAP" chunk that the image
// half reads back.
struct Canvas {
    int size;
    std::vector<uint8_t> pixels;
    explicit Canvas(int n) : size(n), pixels(size_t(n) * n, 0) {}
    void rect(int colour, int x, int y, int w, int h) {
        for (int j = std::max(0, y); j < std::min(size, y + h); ++j)
            for (int i = std::max(0, x); i < std::min(size, x + w); ++i)
                pixels[size_t(j) * size + i] = static_cast<uint8_t>(colour);
    }
    void disc(int colour, int cx, int cy, int r) {
        for (int j = -r; j <= r; ++j)
            for (int i = -r; i <= r; ++i)
                if (i * i + j * j <= r * r) rect(colour, cx + i, cy + j, 1, 1);
    }
    void number(int n, int x, int y, int scale, int colour) {
        char text[8];
        if (n >= 100 && n <= 109)
            std::snprintf(text, sizeof text, "0%d", n - 100);
        else
            std::snprintf(text, sizeof text, "%d", n);
        for (const char* p = text; *p; ++p) {
            const uint8_t* g = DIGITS[*p - '0'];
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (g[row] & (16 >> col))
                        rect(colour, x + col * scale, y + row * scale, scale, scale);
            x += 6 * scale;
        }
    }
};

Bitmap* toBitmap(const Canvas& c) {
    const char* tmp = "paint.tmp";
    file_tag* f = nullptr;
    if (!libfileCreate(&f, tmp)) return nullptr;
    uint8_t bmhd[14] = {PIXEL_PAL8};
    for (int k = 0; k < 3; ++k) {
        const uint32_t v = static_cast<uint32_t>(c.size);
        for (int b = 0; b < 4; ++b) bmhd[1 + 4 * k + b] = static_cast<uint8_t>(v >> (8 * b));
    }
    uint8_t plet[1024];
    for (int i = 0; i < 256; ++i)
        for (int b = 0; b < 4; ++b)
            plet[4 * i + b] = static_cast<uint8_t>(paletteEntry(i) >> (8 * b));
    viffChunk chunk;
    bool ok = viffStartChunk(f, &chunk, CHUNK_BMAP, 0) &&
              viffWriteChunk(f, VIFF_ID('B', 'M', 'H', 'D'), 0, sizeof bmhd, bmhd) &&
              viffWriteChunk(f, CHUNK_PLET, 0, sizeof plet, plet) &&
              viffWriteChunk(f, VIFF_ID('D', 'A', 'T', 'A'), 0,
                             static_cast<int32_t>(c.pixels.size()), c.pixels.data()) &&
              viffEndChunk(f, &chunk);
    ok = libfileClose(f) && ok;
    Bitmap* b = nullptr;
    if (ok && libfileOpenRead(&f, tmp)) {
        ok = bitmapAlloc(&b, PIXEL_PAL8, c.size, c.size, true) && bitmapRead(b, f);
        libfileClose(f);
    } else {
        ok = false;
    }
    libfileDelete(tmp);
    if (!ok && b) {
        bitmapFree(b);
        b = nullptr;
    }
    return b;
}

// The driver picture: a helmet in the car's colours with the number below.
Bitmap* paintPicture(const DriverLine& d) {
    Canvas c(PICTURE_SIZE);
    c.rect(GREY, 0, 0, PICTURE_SIZE, PICTURE_SIZE);
    c.disc(d.colours[0], 32, 26, 20);
    c.rect(d.colours[1], 12, 20, 40, 4);
    c.rect(DARK, 18, 26, 28, 9);
    c.number(d.number, d.number >= 10 ? 21 : 27, 50, 2, inkOn(GREY, d.colours[2]));
    return toBitmap(c);
}

dkmodel::Rgb cubeColour(int i) {
    const uint32_t c = paletteEntry(i);
    return dkmodel::rgb(int((c >> 16) & 255), int((c >> 8) & 255), int(c & 255));
}

// The car's livery on the body of its chassis family: the texture and the remap pairs of
// the body's plain faces.
dkcars::Livery liveryOf(const DriverLine& d, const std::vector<dkcars::BodyDims>& bodies) {
    dkcars::Livery l;
    l.primary = cubeColour(d.colours[0]);
    l.secondary = cubeColour(d.colours[1]);
    l.ink = cubeColour(d.colours[2]);
    l.number = d.number;
    const size_t cut = d.carName.rfind(' ');
    l.make = cut == std::string::npos ? d.carName : d.carName.substr(cut + 1);
    l.sponsor = cut == std::string::npos ? d.carName : d.carName.substr(0, cut);
    const size_t family = d.chassis >= 2 ? 2 : 0;
    if (family < bodies.size()) dkcars::liveryLayout(bodies[family], &l);
    // The paint shop shows the car on the body of its make.
    l.torino = d.make == 1 || d.make == 2;
    return l;
}

bool writeCar(const DriverLine& d, const std::vector<dkcars::BodyDims>& bodies) {
    CDriver* drv = new CDriver;
    drv->Clear();
    drv->SetFileName(d.file.c_str());
    drv->SetName(d.name.c_str());
    drv->SetShortName(d.shortName.c_str());
    drv->SetOwner(d.owner.c_str());
    drv->SetCarName(d.carName.c_str());
    drv->SetHometown(d.hometown.c_str());
    drv->SetBirthdate(d.birth.c_str());
    drv->SetBio(d.bio.c_str());
    drv->SetCarNumber(d.number);
    drv->m_chassis = static_cast<uint8_t>(d.chassis);
    drv->SetCarMake(d.make);
    drv->SetHubSelect(d.hub);
    drv->SetInfoFlags(d.flags);
    drv->SetPowerRange(d.ranges[0][0], d.ranges[0][1]);
    drv->SetShortRange(d.ranges[1][0], d.ranges[1][1]);
    drv->SetDragRange(d.ranges[2][0], d.ranges[2][1]);
    drv->SetAggRange(d.ranges[3][0], d.ranges[3][1]);
    drv->SetRoadRange(d.ranges[4][0], d.ranges[4][1]);
    drv->SetSpeedRange(d.ranges[5][0], d.ranges[5][1]);
    drv->SetTracRange(d.ranges[6][0], d.ranges[6][1]);
    drv->SetQualRange(d.ranges[7][0], d.ranges[7][1]);
    // The pit crew wears the car's colours: member n's cap, trousers and shirt (entries
    // 3n - 2, 3n - 1 and 3n, as the paint shop's pit-crew shop numbers them) in the number
    // colour, the second colour and the main colour; entry 0, no suit's, keeps the
    // preparation value.
    drv->SetPrepValue(0, d.prep);
    for (int n = 1; n <= 5; ++n) {
        drv->SetPrepValue(3 * n - 2, d.colours[2]);
        drv->SetPrepValue(3 * n - 1, d.colours[1]);
        drv->SetPrepValue(3 * n, d.colours[0]);
    }

    const dkcars::Livery livery = liveryOf(d, bodies);
    Mip* mip = carsChDir() ? dkcars::liveryMip(livery) : nullptr;
    Bitmap* picture = mip ? paintPicture(d) : nullptr;
    Palette* palette = nullptr;
    bool ok = mip && picture && paletteAlloc(&palette);
    if (ok)
        for (int i = 0; i < 256; ++i) paletteSetEntry(palette, i, paletteEntry(i));

    const std::string name = d.file + ".car";
    file_tag* f = nullptr;
    ok = ok && carsChDir() && libfileCreate(&f, name.c_str());
    viffChunk car, cobj;
    std::vector<uint8_t> pairs;
    for (const auto& [from, to] : dkcars::liveryPairs(livery))
        pairs.push_back(from), pairs.push_back(to);
    ok = ok && viffStartChunk(f, &car, CHUNK_CAR, 0) && drv->WriteInfoChunk(f) &&
         viffStartChunk(f, &cobj, CHUNK_COBJ, 0) && mipWrite(f, mip, nullptr, nullptr) &&
         viffWriteChunk(f, CHUNK_CREP, 0, int32_t(pairs.size()), pairs.data()) &&
         viffEndChunk(f, &cobj) && drv->WritePrepChunk(f) && paletteWrite(f, palette) &&
         bitmapWrite(f, picture) && viffEndChunk(f, &car);
    if (f) ok = libfileClose(f) && ok;
    if (!ok) datakit::fail("cannot write cars/%s", name.c_str());
    if (mip) mipFree(mip);
    if (palette) paletteFree(palette);
    if (picture) bitmapFree(picture);
    delete drv;
    return ok;
}

bool buildCars(const datakit::Context& ctx) {
    std::vector<dkcars::BodyDims> bodies;
    if (!dksim::gameBegin(ctx) || !dkmodel::loadPalette3d(ctx) || !dkcars::readBodies(ctx, &bodies))
        return false;
    std::string text;
    std::vector<DriverLine> drivers;
    if (!datakit::readText(ctx.dataDir / "drivers" / "drivers.txt", text) ||
        !parseDrivers(text, drivers))
        return false;
    if (drivers.size() < 50) {
        datakit::fail("drivers.txt holds %zu drivers, 50 or more expected", drivers.size());
        return false;
    }
    // The player's own car files, not part of any entry list, and "t_player", the player's
    // driver that a new entry list starts with. Their numbers are free in the sample field:
    // a field the player builds with them has no number twice.
    for (int k = 1; k <= 3; ++k) {
        DriverLine p = drivers[0];
        p.file = k == 3 ? std::string("t_player") : "default" + std::to_string(k);
        p.number = k == 1 ? 3 : k == 2 ? 5 : 6;
        // Every driver is named apart, the new lists' own player too.
        p.name = k == 1 ? "Player One" : k == 2 ? "Player Two" : "New Player";
        p.shortName = k == 1 ? "One" : k == 2 ? "Two" : "Player";
        p.owner = "Player";
        p.carName = "Veldro Special";
        p.hometown = "";
        p.bio = "Your own car and driver.";
        p.colours[0] = k == 2 ? 27 : 196;
        p.colours[1] = WHITE;
        p.colours[2] = BLACK;
        p.flags = 1;
        for (auto& r : p.ranges) r[0] = 500, r[1] = 600;
        drivers.push_back(p);
    }
    // Every car carries a number of its own.
    std::set<int> numbers;
    for (const DriverLine& d : drivers)
        if (!numbers.insert(d.number).second) {
            datakit::fail("drivers.txt: %s carries number %d, which another car has",
                          d.file.c_str(), d.number);
            return false;
        }
    for (const DriverLine& d : drivers)
        if (!writeCar(d, bodies)) return false;
    return true;
}

} // namespace

DATAKIT_STEP(30, "drivers and cars", buildCars);
