// The session's weather, the sun's light vector, and the weather and compass texts.
#include "sim/data/data_local.h"

#include "core/core_math.h"
#include "core/core_options.h"
#include "core/core_text.h"
#include "core/core_session.h"

#include <cstdio>

WeatherRecord g_weather;

namespace {

int32_t s_cloudy;
// A host shares its new weather with the clients (the race options); the shell points it at
// the network session.
void (*s_share)(void) = nullptr;

// base + (r1 mod m) - (r2 mod m); both numbers are drawn even when the modulus is 0 (a zero
// spread, or one whose double wraps), so the sequence never depends on the spreads.
uint32_t rollSpread(uint32_t base, uint64_t modulus) {
    const uint32_t r1 = randomNext();
    const uint32_t r2 = randomNext();
    if (modulus == 0) return base;
    return base + static_cast<uint32_t>(r1 % modulus) - static_cast<uint32_t>(r2 % modulus);
}

uint64_t magnitude(int32_t v) {
    return v < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(v)) : static_cast<uint64_t>(v);
}

} // namespace

void weatherSetup(int selector, bool chooseSky) {
    TrackDescription& d = trackDescWritable();
    const BinaryAngle h = d.sunHeading + d.northAngle;
    const BinaryAngle e = d.sunElevation;
    d.sunVector[0] = fixMul30(fixCos(h), fixCos(e)) >> 14;
    d.sunVector[1] = fixMul30(fixSin(h), fixCos(e)) >> 14;
    d.sunVector[2] = fixSin(e) >> 14;
    // A client's weather is the host's, as it arrives (weatherReceive).
    if ((netRole() == NET_SLAVE)) return;

    const int sel = selector == 0 ? 0 : 1;
    const int mode = g_raceOptions.weather;
    if (mode == 1 || mode == 2) {
        s_cloudy = mode == 2 ? 1 : 0;
        g_weather.temperature = g_raceOptions.temperature;
        g_weather.windDirection = static_cast<BinaryAngle>(g_raceOptions.windDir);
        g_weather.windSpeed = g_raceOptions.windSpeed;
        g_weather.extra = g_raceOptions.weatherExtra;
    } else if (mode == 0) {
        if (chooseSky) s_cloudy = (randomNext() & 0xFF0) < 0x400 ? 1 : 0;
        g_weather.extra = 0;
        // A direction spread is an angle: twice 180 degrees is the whole turn.
        const uint64_t dirModulus =
            2 * static_cast<uint64_t>(static_cast<uint32_t>(d.wind[sel][1]));
        g_weather.windDirection = rollSpread(static_cast<uint32_t>(d.wind[sel][0]), dirModulus);
        g_weather.windSpeed = static_cast<int32_t>(
            rollSpread(static_cast<uint32_t>(d.wind[sel][2]), 2 * magnitude(d.wind[sel][3])));
        // A spread wider than the speed can roll below zero: the same wind from the other
        // side, as the weather line shows it ("E -2mph" read as nothing).
        if (g_weather.windSpeed < 0) {
            g_weather.windSpeed = static_cast<int32_t>(magnitude(g_weather.windSpeed));
            g_weather.windDirection += 0x80000000u;
        }
        g_weather.temperature = static_cast<int32_t>(
            rollSpread(static_cast<uint32_t>(d.temp[sel][0]), magnitude(d.temp[sel][1])));
    }
    const int32_t v = fixMulDiv(g_weather.windSpeed, 586, 10);
    const BinaryAngle angle = g_weather.windDirection + d.northAngle + 0x40000000u;
    g_weather.windX = fixMul30(v, fixCos(angle));
    g_weather.windY = fixMul30(v, fixSin(angle));
    d.windX = g_weather.windX;
    d.windY = g_weather.windY;
    if ((netRole() == NET_MASTER) && s_share) s_share();
}

void weatherReceive(const WeatherRecord& w, int32_t cloudy) {
    g_weather = w;
    weatherSetCloudy(cloudy);
    TrackDescription& d = trackDescWritable();
    d.windX = w.windX;
    d.windY = w.windY;
}

void weatherSetShareHook(void (*share)(void)) {
    s_share = share;
}

void weatherSetCloudy(int32_t flag) {
    s_cloudy = flag & 0xFF;
}

bool weatherIsCloudy(void) {
    return s_cloudy != 0;
}

int32_t weatherCloudyFlag(void) {
    return s_cloudy;
}

char* compassText(char* buffer, BinaryAngle angle) {
    const int32_t a = static_cast<int32_t>(angle);
    const char* t;
    if (a <= -0x70000000)
        t = "W";
    else if (a <= -0x50000000)
        t = "SW";
    else if (a <= -0x30000000)
        t = "S";
    else if (a <= -0x10000000)
        t = "SE";
    else if (a <= 0x10000000)
        t = "E";
    else if (a <= 0x30000000)
        t = "NE";
    else if (a <= 0x50000000)
        t = "N";
    else if (a <= 0x70000000)
        t = "NW";
    else
        t = "W";
    std::strcpy(buffer, t);
    return buffer;
}

char* weatherTextFromRecord(char* buffer, const WeatherRecord* r, bool cloudy) {
    char compass[4];
    compassText(compass, r->windDirection);
    std::sprintf(buffer, msgText(370), msgText(cloudy ? 371 : 372), r->temperature / 10, 94,
                 compass, r->windSpeed / 10);
    return buffer;
}

char* weatherText(char* buffer) {
    return weatherTextFromRecord(buffer, &g_weather, weatherIsCloudy());
}

// Weather no track or race option gives: the wind's and the car's arithmetic is sized for
// real weather (a few hundred degrees, a few hundred miles an hour at most).
bool weatherInRange(const WeatherRecord& w, int32_t cloudy) {
    constexpr int32_t TEMPERATURE_LIMIT = 3000, WIND_LIMIT = 3000;
    constexpr int32_t WIND_STEP_LIMIT = WIND_LIMIT * 586 / 10 + 1;
    const auto within = [](int32_t v, int32_t limit) { return v >= -limit && v <= limit; };
    return within(w.temperature, TEMPERATURE_LIMIT) && within(w.windSpeed, WIND_LIMIT) &&
           within(w.windX, WIND_STEP_LIMIT) && within(w.windY, WIND_STEP_LIMIT) &&
           (cloudy == 0 || cloudy == 1);
}
