// The driver and car record: texts, names, number, chassis and make, ratings.
#include "sim/data/data_local.h"

#include "core/core_session.h"
#include "core/core_text.h"

#include <cctype>
#include <strings.h>

namespace {

// Cuts a file name at its first full stop and keeps at most 8 characters.
void baseName(char (&out)[9], const char* name) {
    // A null name ends as an empty text. The count stops at 8, which leaves out[8] for the
    // terminator: "default1.car" becomes "default1".
    size_t n = 0;
    if (name)
        while (n < 8 && name[n] && name[n] != '.') ++n;
    // Skipped when nothing is to be copied, because name may be null here and memcpy must not be
    // given a null pointer.
    if (n) std::memcpy(out, name, n);
    out[n] = 0;
}

bool isSuffixWord(const char* w, size_t n) {
    // Exactly two characters in either case match, so a longer word such as "III" counts as an
    // ordinary word.
    return n == 2 && (!strncasecmp(w, "JR", 2) || !strncasecmp(w, "II", 2));
}

// The start pointers lead into the text given to splitName and the words are not terminated there.
// Use them with their lengths, and only while that text exists and is unchanged.
struct Words {
    const char* start[32];
    size_t length[32];
    int count = 0;
    int surname = -1; // the last word before a suffix word, or the last word
};

Words splitName(const char* name) {
    Words w;
    const char* p = name;
    while (*p && w.count < 32) {
        while (*p == ' ') ++p;
        // Trailing spaces end here; without this test they would be stored as an empty last word.
        if (!*p) break;
        const char* s = p;
        while (*p && *p != ' ') ++p;
        w.start[w.count] = s;
        w.length[w.count] = static_cast<size_t>(p - s);
        ++w.count;
    }
    // The first suffix word decides. "JOHN SMITH JR" gives suffix 2 and surname 1; "JOHN SMITH"
    // has none, so suffix stays at the count of 2 and the surname is again 1.
    int suffix = w.count;
    for (int i = 0; i < w.count; ++i)
        if (isSuffixWord(w.start[i], w.length[i])) {
            suffix = i;
            break;
        }
    // A suffix word in first place has nothing before it, so word 0 serves as the surname. A name
    // without words gives -1.
    w.surname = suffix > 0 ? suffix - 1 : (w.count ? 0 : -1);
    return w;
}

void clampRange(int32_t (&r)[2], int32_t low, int32_t high) {
    auto clamp = [](int32_t v) { return v < 1 ? 1 : v > 999 ? 999 : v; };
    low = clamp(low);
    high = clamp(high);
    // The arguments may come in either order. Both ends are already within 1 to 999 here, so the
    // swap cannot bring in a value out of range.
    if (low > high) {
        int32_t t = low;
        low = clamp(high);
        high = clamp(t);
    }
    // Equal ends are pulled apart by one so that low stays below high: 500 and 500 become 499 and
    // 500, while 1 and 1 become 1 and 2 because 0 is not allowed.
    if (low == high) {
        if (low == 1)
            high = 2;
        else
            low = high - 1;
    }
    r[0] = low;
    r[1] = high;
}

// low + (r + 5 c) (high - low) / 10000, with c drawn from the range the track type picks.
int32_t weightedDraw(const CDriver& d, int32_t low, int32_t high) {
    // The mask clears the top bit, so r lies between 0 and 4999.
    const uint32_t r = (randomNext() & 0x7FFFFFFF) % 5000;
    int32_t c;
    switch (trackDesc().trackType) {
    case 0: c = randomRange(d.GetRoadMin(), d.GetRoadMax()); break;
    case 3: c = randomRange(d.GetTracMin(), d.GetTracMax()); break;
    case 4: c = randomRange(d.GetSpeedMin(), d.GetSpeedMax()); break;
    default: c = randomRange(0, 999); break;
    }
    // With c held to 0 to 999 the weight is at most 4999 + 4995 = 9994, just under the divisor.
    // For low 400, high 600, r 2500 and c 500 the weight is 5000 and the result is 400 + 100 =
    // 500.
    c = c < 0 ? 0 : c > 999 ? 999 : c;
    return low + fixMulDiv(static_cast<int32_t>(r) + 5 * c, high - low, 10000);
}

} // namespace

void CDriver::Clear() {
    // The picture and car object are released by their owners before a record is cleared.
    std::memset(this, 0, sizeof *this);
}

void CDriver::SetName(const char* t) {
    dataCopyText(m_name, t);
}
void CDriver::SetShortName(const char* t) {
    dataCopyText(m_shortName, t);
}
void CDriver::SetOwner(const char* t) {
    dataCopyText(m_owner, t);
}
void CDriver::SetCarName(const char* t) {
    dataCopyText(m_carName, t);
}
void CDriver::SetHometown(const char* t) {
    dataCopyText(m_hometown, t);
}
void CDriver::SetExtraText(const char* t) {
    dataCopyText(m_extraText, t);
}
void CDriver::SetBirthdate(const char* t) {
    dataCopyText(m_birthdate, t);
}
void CDriver::SetBio(const char* t) {
    dataCopyText(m_bio, t);
}
void CDriver::SetBio2(const char* t) {
    dataCopyText(m_bio2, t);
}
void CDriver::SetStatistics(const char* t) {
    dataCopyText(m_statistics, t);
}

// Words before the surname shrink to their first letter, while the surname and what follows it
// stay whole: "JOHN SMITH JR" becomes "J SMITH JR". The caller's buffer must hold 32 bytes.
char* CDriver::GetAbbreviatedName(char* out) const {
    Words w = splitName(m_name);
    size_t o = 0;
    for (int i = 0; i < w.count; ++i) {
        if (i < w.surname) {
            if (o + 2 > 31) break;
            out[o++] = w.start[i][0];
            out[o++] = ' ';
            continue;
        }
        // Only words after the surname need a space put in front; an initial has already written
        // the one before the surname.
        if (i > w.surname) {
            if (o + 1 > 31) break;
            out[o++] = ' ';
        }
        size_t n = w.length[i];
        if (o + n > 31) n = o < 31 ? 31 - o : 0;
        std::memcpy(out + o, w.start[i], n);
        o += n;
    }
    out[o] = 0;
    return out;
}

// Copies the surname alone, so "JOHN SMITH JR" gives "SMITH" and an empty name gives an empty
// text. The buffer must hold 32 bytes.
char* CDriver::MakeShortName(char* out) const {
    Words w = splitName(m_name);
    size_t n = 0;
    if (w.surname >= 0) {
        n = w.length[w.surname] < 31 ? w.length[w.surname] : 31;
        std::memcpy(out, w.start[w.surname], n);
    }
    out[n] = 0;
    return out;
}

const char* CDriver::GetFileName() const {
    // The network name stands in for the record's own only outside single play, and only when one
    // was set and is not empty.
    if ((netRole() != NET_SINGLE) && m_netNamesPresent && m_netFileName[0]) return m_netFileName;
    return m_fileName;
}

void CDriver::SetFileName(const char* name) {
    baseName(m_fileName, name);
    // GetFileName prefers the network name, so an old one left here would hide the new file name
    // in a network game.
    ClearNetNames();
}

void CDriver::SetNetFileName(const char* name) {
    baseName(m_netFileName, name);
    // One flag covers both network names. Setting either makes both getters answer, and the one
    // not set reads as whatever it last held, empty after ClearNetNames.
    m_netNamesPresent = 1;
}

void CDriver::SetNetSecondFileName(const char* name) {
    baseName(m_netFileName2, name);
    m_netNamesPresent = 1;
}

const char* CDriver::GetNetFileName() const {
    return (netRole() != NET_SINGLE) && m_netNamesPresent ? m_netFileName : "";
}

const char* CDriver::GetNetSecondFileName() const {
    return (netRole() != NET_SINGLE) && m_netNamesPresent ? m_netFileName2 : "";
}

void CDriver::ClearNetNames() {
    m_netFileName[0] = 0;
    m_netFileName2[0] = 0;
    m_netNamesPresent = 0;
}

void CDriver::SetCarNumber(int number) {
    if (number < 0) number = 0;
    m_carNumber = static_cast<uint8_t>(number > CAR_NUMBER_MAX ? CAR_NUMBER_MAX : number);
}

// Numbers 100 to 109 stand for two-digit texts with a leading zero, so 7 gives "7" but 107 gives
// "07" and 100 gives "00". 0 and anything above 150 give an empty text. The buffer needs 4 bytes.
char* carNumberText(char* buffer, int32_t number) {
    if (!buffer) return buffer;
    if (number >= 1 && number <= 99)
        snprintf(buffer, 4, "%d", number);
    else if (number >= 100 && number <= 109)
        snprintf(buffer, 4, "0%d", number - 100);
    else if (number >= 110 && number <= 150)
        snprintf(buffer, 4, "%3d", number);
    else
        buffer[0] = 0;
    return buffer;
}

char* CDriver::FormatCarNumber(char* buffer) const {
    return carNumberText(buffer, m_carNumber);
}

bool CDriver::IsPaceCar() const {
    // The test is on the address, so a copy of the record in slot 0 is not the pace car.
    return this == rosterDriver(0);
}

void CDriver::SetCarChassis(int c) {
    // The pace car skips the make and body changes but still takes a valid chassis below.
    if (c != m_chassis && !IsPaceCar()) {
        if (c < 0 || c >= 4) {
            DebugPrintf("Invalid car chassis in CDriver::SetCarChassis(%d)\n", c);
            return;
        }
        // Chassis 0 and 1 go with makes 0 and 3, chassis 2 and 3 with makes 1 and 2. A make from
        // the wrong pair falls back to the first of the right one: chassis 2 with make 3 ends with
        // make 1.
        if (c <= 1 && m_make != 0 && m_make != 3) m_make = 0;
        if (c >= 2 && m_make != 1 && m_make != 2) m_make = 1;
        if (m_carObject && !m_carObjectBorrowed) carObjectSetBody(m_carObject, c);
    }
    // The range is tested again because the pace car bypasses the check above.
    if (c >= 0 && c < 4) m_chassis = static_cast<uint8_t>(c);
}

void CDriver::SetCarMake(int m) {
    // Bit 1 of the chassis follows the make and bit 0 is kept: chassis 1 with make 2 becomes
    // chassis 3.
    int chassis = m_chassis;
    if (m == 0 || m == 3)
        chassis = (m_chassis & 1);
    else if (m == 1 || m == 2)
        chassis = 2 | (m_chassis & 1);
    else {
        DebugPrintf("Invalid car make in CDriver::SetCarMake(%d)\n", m);
        return;
    }
    if (chassis != m_chassis) SetCarChassis(chassis);
    // Stored after SetCarChassis, which may put in its own default. Going from make 1 to make 3,
    // that call sets make 0 and this line then sets 3.
    m_make = m;
}

void CDriver::SetChassisForTrackLength(bool longTrack) {
    // Only bit 0 changes, clear for a long track and set for a short one, so the make still suits
    // the chassis.
    const int want = (m_chassis & ~1) | (longTrack ? 0 : 1);
    if (want != m_chassis) SetCarChassis(want);
}

void CDriver::SetHubSelect(int hub) {
    m_hub = hub < 0 ? 0 : hub > 9 ? 9 : hub;
}

void CDriver::SetPrepValue(int i, int32_t value) {
    // A bad index is ignored, while a bad value is clamped to 0 to 255 and stored.
    if (i < 0 || i >= 16) return;
    m_prep[i] = value < 0 ? 0 : value > 255 ? 255 : value;
}

// An unborrowed object belongs to the record and is freed when another replaces it. Passing the
// same object again frees nothing and only updates the borrowed flag.
void CDriver::SetCarObject(CarModel* object, bool borrowed) {
    if (m_carObject && m_carObject != object && !m_carObjectBorrowed) carObjectFree(m_carObject);
    m_carObject = object;
    m_carObjectBorrowed = borrowed ? 1 : 0;
    m_cachedModel = object;
}

void CDriver::SetAggRange(int32_t l, int32_t h) {
    clampRange(m_agg, l, h);
}
void CDriver::SetDragRange(int32_t l, int32_t h) {
    clampRange(m_drag, l, h);
}
void CDriver::SetPowerRange(int32_t l, int32_t h) {
    clampRange(m_power, l, h);
}
void CDriver::SetShortRange(int32_t l, int32_t h) {
    clampRange(m_short, l, h);
    // The stored ends are passed on, not the arguments, so the shared bounds see the clamped and
    // ordered values.
    driverShortBoundsWiden(m_short[0]);
    driverShortBoundsWiden(m_short[1]);
}
void CDriver::SetRoadRange(int32_t l, int32_t h) {
    clampRange(m_road, l, h);
}
void CDriver::SetSpeedRange(int32_t l, int32_t h) {
    clampRange(m_speed, l, h);
}
void CDriver::SetTracRange(int32_t l, int32_t h) {
    clampRange(m_trac, l, h);
}
void CDriver::SetQualRange(int32_t l, int32_t h) {
    clampRange(m_qual, l, h);
}

int32_t CDriver::RollAgg() const {
    return weightedDraw(*this, m_agg[0], m_agg[1]);
}

int32_t CDriver::RollPower() const {
    return weightedDraw(*this, m_power[0], m_power[1]);
}
