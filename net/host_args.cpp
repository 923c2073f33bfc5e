// The dedicated host's settings text: pairs of a key and a value from the command line and
// from the settings files it names. Every number is clamped to what the race can take, and no
// password is echoed.
#include "net/host_local.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>

#include "core/core_options.h"
#include "platform/vexcore/vexcore.h"
#include "sim/data/data.h"

namespace {

// Turns the host's settings text into stored values and answers queries about them.
// setOxloServerContext only keeps a copy of the text; serverArgsDefaults later puts the built-in
// values back, parses that copy over them and then runs its callback. Parsing looks up one key at
// a time through serverArgGet, and a "file" key feeds each line of the named file back into
// serverArgsParse one level deeper. Results land partly in s_host, which the small query functions
// read, and partly in the global race, game and preference options. Passwords are masked before
// the text or a key is logged.
enum OxloContext : int32_t { CONTEXT_NONE = 0, CONTEXT_CLIENT = 1, CONTEXT_SERVER = 2 };

// serverArgsReset clears this with memset, so it must hold plain data only: a std::string member
// would be corrupted. All zero means unset, which several query functions report as null.
struct HostSettings {
    char name[20];
    char admin[20];
    bool adminSet;
    char banner[256];
    bool open, noLogin, replay, display;
    char results[64];
    char userId[20], userPassword[20];
    char muzzleFile[64], inviteFile[64];
    // Minutes by session index: "pr" sets 1, "qu" 2, "wu" 3 and "ro" 4. Index 0 has no key and
    // keeps its default.
    int32_t durations[5];
};

OxloContext s_context = CONTEXT_NONE;
// An own copy, because the text is parsed later than it is handed over, and may be parsed again by
// another serverArgsDefaults.
std::string s_settingsText;
bool s_haveSettings = false;
HostSettings s_host;
// Null means realClock; stnBuild makes the choice each time it meets a star.
ServerArgsClock s_clock = nullptr;

// A new password key must be added here, or setOxloServerContext would write its value to the
// debug log.
const char* const kSecretKeys[] = {"admin", "passw", "upw"};

// Carriage return counts as blank, so an unquoted value at the end of a CR LF line does not pick
// up the CR.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// One pair from p: key and value spans; false at the end of the text.
bool nextPair(const char*& p, std::string* key, const char** valueStart, const char** valueEnd,
              bool* quoted) {
    while (*p && isBlank(*p)) ++p;
    if (!*p) return false;
    // A key is a run of letters and digits. The next word is its value whatever it looks like: in
    // "replay open 1" the value of replay is "open", and "1" is then read as a key. So every key
    // needs a value.
    const char* k = p;
    while (*p && isalnum(static_cast<unsigned char>(*p)) && p - k < 255) ++p;
    if (p == k) {
        // Not a key: skip the stray character so the walk goes on.
        ++p;
        // An empty key marks a skipped character. The result is still true, since false would end
        // the caller's loop early; callers must test for the empty key.
        key->clear();
        *valueStart = *valueEnd = p;
        *quoted = false;
        return true;
    }
    key->assign(k, p);
    while (*p && isBlank(*p)) ++p;
    *quoted = *p == '\'';
    // Quotes let a value hold blanks, or be empty before another pair. The span leaves the quotes
    // out, and a missing closing quote makes the value run to the end of the text.
    if (*quoted) {
        *valueStart = ++p;
        while (*p && *p != '\'') ++p;
        *valueEnd = p;
        if (*p) ++p;
    } else {
        *valueStart = p;
        while (*p && !isBlank(*p)) ++p;
        *valueEnd = p;
    }
    return true;
}

int32_t clampInt(int32_t v, int32_t low, int32_t high) {
    return v < low ? low : (v > high ? high : v);
}

// A decimal number; bad text reads as 0, and huge values stop at the int range.
int32_t numberOf(const char* text) {
    char* end = nullptr;
    const long long v = strtoll(text, &end, 10);
    if (end == text) return 0;
    // Limited while still 64 bits wide, so the cast below cannot wrap a huge number round to a
    // small or negative one.
    if (v > 1000000000LL) return 1000000000;
    if (v < -1000000000LL) return -1000000000;
    return static_cast<int32_t>(v);
}

// The key's value as a clamped number; false when the key is absent.
bool numberArg(const char* text, const char* key, char* value, size_t size, int32_t low,
               int32_t high, int32_t* out) {
    // An absent key leaves out untouched, so the earlier setting or default stays. When the key is
    // there, value also keeps the raw text for the log line.
    if (!serverArgGet(text, key, value, size)) return false;
    *out = clampInt(numberOf(value), low, high);
    return true;
}

// Any nonzero number gives 1, so "2" and "-1" both switch on, while a word such as "yes" reads as
// 0 and switches off.
bool flagArg(const char* text, const char* key, char* value, size_t size, int32_t* out) {
    if (!serverArgGet(text, key, value, size)) return false;
    *out = numberOf(value) != 0 ? 1 : 0;
    return true;
}

// Month is moved from 0-11 to 1-12, and the year is cut to two digits: tm_year 105 (2005) becomes
// 5.
bool realClock(int32_t* month, int32_t* day, int32_t* year, int32_t* hour, int32_t* minute) {
    const time_t now = time(nullptr);
    struct tm t;
    if (now == static_cast<time_t>(-1) || !localtime_r(&now, &t)) return false;
    *month = t.tm_mon + 1;
    *day = t.tm_mday;
    *year = t.tm_year % 100;
    *hour = t.tm_hour;
    *minute = t.tm_min;
    return true;
}

// Each '*' in the value becomes a time stamp. With the clock at 3 July 2005, 14:07, "race*" gives
// "race07-03-05_1407"; if the clock fails it gives "raceFuture".
void stnBuild(const char* value) {
    char built[256];
    size_t n = 0;
    for (const char* p = value; *p && n < sizeof built - 1; ++p) {
        if (*p != '*') {
            built[n++] = *p;
            continue;
        }
        char stamp[32];
        int32_t mo, d, y, h, mi;
        if ((s_clock ? s_clock : realClock)(&mo, &d, &y, &h, &mi))
            snprintf(stamp, sizeof stamp, "%02d-%02d-%02d_%02d%02d", mo, d, y, h, mi);
        else
            snprintf(stamp, sizeof stamp, "Future");
        for (const char* s = stamp; *s && n < sizeof built - 1; ++s) built[n++] = *s;
    }
    built[n] = 0;
    DebugPrintf("Set STN file: %s\n", built);
    // Cuts the name to the 63 characters results can hold, so the fixed-size copy below always
    // ends in a zero.
    built[sizeof s_host.results - 1] = 0;
    memcpy(s_host.results, built, sizeof s_host.results);
    _Error("STN to file: %s\n", s_host.results);
}

// The settings file's lines, each parsed one level deeper.
bool parseFile(const char* name, int32_t depth) {
    // The settings text is depth 0, so a file it names opens at 0 and a file named inside that one
    // at 1. The lines of the second are parsed at depth 2, where another "file" key is refused.
    if (depth > ARGS_FILE_DEPTH_MAX) {
        _Error("ERROG PROCESSING ARGS - FILE %s depth %dc\n", name, depth);
        return false;
    }
    file_tag* f = nullptr;
    // The name is checked before anything is opened, and the file is then looked for in homedir.
    if (!vxIsPlainName(name) || !libfileChDir(homedir) || !libfileOpenRead(&f, name)) {
        _Error("ERROR: COULD NOT FIND ARGS FILE %s\n", name);
        // True although nothing was read: a missing file must not stop serverArgsParse from
        // applying the other keys of the same text.
        return true;
    }
    std::string content;
    char chunk[1024];
    uint32_t got = 0;
    while (libfileReadAtMost(&got, f, chunk, sizeof chunk) && got > 0) {
        content.append(chunk, got);
        // Tested after the append, so content can pass 1 MiB by up to one chunk; the rest of the
        // file is ignored.
        if (content.size() > (1u << 20)) break; // a settings file is a few lines
    }
    libfileClose(f);
    // A line that nests too deep stops only its own parse.
    size_t at = 0;
    // Lines are applied in order, so a value set again on a later line replaces the earlier one.
    // Within a single line the first matching pair wins. The last line needs no newline.
    while (at < content.size()) {
        size_t end = content.find('\n', at);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(at, end - at);
        if (line.size() > ARGS_FILE_LINE_MAX) line.resize(ARGS_FILE_LINE_MAX);
        serverArgsParse(line.c_str(), depth + 1);
        at = end + 1;
    }
    return true;
}

} // namespace

bool serverArgKeyIsSecret(const char* key) {
    for (const char* k : kSecretKeys)
        if (strcasecmp(k, key) == 0) return true;
    return false;
}

bool serverArgGet(const char* text, const char* key, char* value, size_t size) {
    if (!text || !key) return false;
    const char* p = text;
    std::string k;
    const char *vs, *ve;
    bool quoted;
    while (nextPair(p, &k, &vs, &ve, &quoted)) {
        if (k.empty() || strcasecmp(k.c_str(), key) != 0) continue;
        // With no buffer the call only tells whether the key is present.
        if (value && size) {
            size_t n = static_cast<size_t>(ve - vs);
            if (n > size - 1) n = size - 1;
            memcpy(value, vs, n);
            value[n] = 0;
        }
        return true;
    }
    return false;
}

std::string serverArgsMasked(const char* text) {
    std::string out;
    if (!text) return out;
    const char* p = text;
    std::string k;
    const char *vs, *ve;
    bool quoted;
    const char* copied = text;
    while (nextPair(p, &k, &vs, &ve, &quoted)) {
        // Walks the same pairs as the parser, so a password is found wherever the parser would
        // find it. Only the value span is replaced: "admin 'abc' open 1" becomes "admin 'xxxxx'
        // open 1". An empty value is left as it is.
        if (!k.empty() && serverArgKeyIsSecret(k.c_str()) && ve > vs) {
            out.append(copied, vs);
            out += "xxxxx";
            copied = ve;
        }
    }
    out.append(copied);
    return out;
}

bool serverArgsParse(const char* text, int32_t depth) {
    if (!text) return true;
    char v[256];
    // The file goes first, so keys in this text override the same keys in the file. If the depth
    // limit is hit, none of this text's other keys are applied.
    if (serverArgGet(text, "file", v, sizeof v) && !parseFile(v, depth)) return false;

    RaceOptions& ro = g_raceOptions;
    GameOptions& go = g_gameOptions;
    int32_t n;
    if (numberArg(text, "race", v, sizeof v, 1, CALENDAR_EVENTS, &n)) {
        // Typed from 1 but stored from 0. Unreadable text reads as 0, is clamped to 1 and so picks
        // event 0.
        go.raceNumber = n - 1;
        _Error("racenum: %s ==> %d  \n", v, go.raceNumber);
    }
    // The comma expression stores n and then yields true, so the line is logged even when the
    // stored value is 0. The same form is used for many keys below.
    if (numberArg(text, "len", v, sizeof v, 1, 100, &n) && ((ro.raceLength = n), true))
        _Error("racelen: %s ==> %d %%  \n", v, ro.raceLength);
    if (flagArg(text, "mode", v, sizeof v, &n) && ((ro.driveMode = n), true))
        _Error("drvmode: %s ==> %d  %s  \n", v, ro.driveMode,
               ro.driveMode ? "arcade" : "simulation");
    if (flagArg(text, "d", v, sizeof v, &n)) ro.damage = n;
    if (flagArg(text, "p", v, sizeof v, &n) && ((ro.paceLap = n), true))
        _Error("pacflag: %s ==> %d  %space lap  \n", v, ro.paceLap, ro.paceLap ? "" : "no ");
    if (flagArg(text, "y", v, sizeof v, &n) && ((ro.yellows = n), true))
        _Error("yelflag: %s ==> %d  %scaution flags  \n", v, ro.yellows, ro.yellows ? "" : "no ");
    if (flagArg(text, "df", v, sizeof v, &n) && ((ro.doubleFile = n), true))
        _Error("doubleFile: %s ==> %d\n", v, ro.doubleFile);
    if (flagArg(text, "ai", v, sizeof v, &n) && ((go.allowAI = n), true))
        _Error("allowAI: %s ==> %d\n", v, go.allowAI);
    if (flagArg(text, "fix", v, sizeof v, &n) && ((go.fixedSetup = n), true))
        _Error("fixed: %s ==> %d  \n", v, go.fixedSetup);
    if (flagArg(text, "sm", v, sizeof v, &n)) {
        // Only switches smoke on; "sm 0" leaves the preference as it was.
        if (n) g_prefs.forceSmoke = 1;
        _Error("smoke: %s ==> %d  \n", v, n);
    }
    int32_t* d = s_host.durations;
    if (numberArg(text, "pr", v, sizeof v, 1, 200, &d[1]))
        _Error("lenpr  : %s ==> %d minute(s)  \n", v, d[1]);
    if (numberArg(text, "qu", v, sizeof v, 2, 20, &d[2]))
        _Error("lenqu  : %s ==> %d minute(s)  \n", v, d[2]);
    if (numberArg(text, "wu", v, sizeof v, 0, 100, &d[3]))
        _Error("lenwu  : %s ==> %d minutes(s)  \n", v, d[3]);
    if (numberArg(text, "ro", v, sizeof v, 3, 300, &d[4]))
        _Error("lenro  : %s ==> %d minutes(s)  \n", v, d[4]);
    // Kept in tenths, within what the weather model takes.
    if (numberArg(text, "temp", v, sizeof v, -40, 140, &n)) {
        // 72 degrees is stored as 720; the default of 700 is 70 degrees. Wind speed below is
        // scaled the same way.
        ro.temperature = n * 10;
        _Error("temp   : %s ==> %d degrees farenheit  \n", v, n);
    }
    if (numberArg(text, "windspd", v, sizeof v, 0, 99, &n)) {
        ro.windSpeed = n * 10;
        _Error("windspd: %s ==> %d mph  \n", v, n);
    }
    if (numberArg(text, "winddir", v, sizeof v, 0, 7, &n) && ((ro.windDir = n), true))
        _Error("winddir: %s ==> %d  \n", v, ro.windDir);
    if (numberArg(text, "weather", v, sizeof v, 0, 2, &n) && ((ro.weather = n), true))
        _Error("weather: %s ==> %d  %s weather  \n", v, ro.weather,
               ro.weather == 0 ? "random" : (ro.weather == 1 ? "clear" : "cloudy"));
    if (numberArg(text, "maxp", v, sizeof v, 2, 44, &n) && ((ro.numCars = n), true))
        _Error("maxplay: %s ==> %d  \n", v, ro.numCars);
    if (numberArg(text, "str", v, sizeof v, 50, 125, &n) && ((ro.oppStrength = n), true))
        _Error("oppstr: %s ==> %d  \n", v, ro.oppStrength);
    if (numberArg(text, "maxc", v, sizeof v, 1, NET_CHANNELS, &n) && ((go.maxPlayers = n), true))
        _Error("maxConn: %s ==> %d  \n", v, go.maxPlayers);
    if (serverArgGet(text, "name", s_host.name, sizeof s_host.name)) {
        _Error("name: %s  \n", s_host.name);
    }
    if (flagArg(text, "replay", v, sizeof v, &n)) {
        s_host.replay = n != 0;
        _Error("replay: %d  \n", n);
    }
    // An empty admin password would let anyone in: it leaves admin unset.
    if (serverArgGet(text, "admin", s_host.admin, sizeof s_host.admin)) {
        s_host.adminSet = s_host.admin[0] != 0;
        _Error("admin: xxxxx\n");
    }
    if (numberArg(text, "open", v, sizeof v, 0, 1, &n)) {
        s_host.open = n != 0;
        _Error("open: %d  \n", n);
    }
    if (numberArg(text, "nologin", v, sizeof v, 0, 1, &n)) {
        s_host.noLogin = n != 0;
        _Error("noLogin: %d  \n", n);
    }
    if (serverArgGet(text, "banner", v, sizeof v)) {
        snprintf(s_host.banner, sizeof s_host.banner, "%s", v);
        _Error("banner: %s\n", s_host.banner);
    }
    // A LOGIN carries 11 characters of password: a longer one could never be matched.
    static_assert(sizeof go.hostPassword > HOST_PASSWORD_MAX);
    if (serverArgGet(text, "passw", go.hostPassword, HOST_PASSWORD_MAX + 1)) {
        _Error("passw: xxxxx\n");
    }
    if (serverArgGet(text, "muzzle", s_host.muzzleFile, sizeof s_host.muzzleFile)) {
        oxloSetMuzzleFile(s_host.muzzleFile);
        DebugPrintf("muzzle file: %s  \n", s_host.muzzleFile);
    }
    if (serverArgGet(text, "invite", s_host.inviteFile, sizeof s_host.inviteFile)) {
        oxloSetInviteFile(s_host.inviteFile);
        DebugPrintf("invite file: %s  \n", s_host.inviteFile);
    }
    if (numberArg(text, "lat", v, sizeof v, 0, 2000, &n) && ((go.latencyLimit = n), true))
        _Error("Max Latency: %d\n", go.latencyLimit);
    // Goes through v because the stars must be expanded first. The stamp is taken at parse time,
    // so parsing the settings again gives a new one.
    if (serverArgGet(text, "stn", v, sizeof v)) stnBuild(v);
    if (flagArg(text, "disp", v, sizeof v, &n)) {
        s_host.display = n != 0;
        _Error("disp  : %s ==> %d \n", v, n);
    }
    if (numberArg(text, "log", v, sizeof v, 0, 99, &n) && ((g_prefs.multiLog = n), true))
        _Error("multi log  : %s ==> %d \n", v, g_prefs.multiLog);
    if (serverArgGet(text, "uid", s_host.userId, sizeof s_host.userId)) {
        _Error("uid: %s  \n", s_host.userId);
    }
    if (serverArgGet(text, "upw", s_host.userPassword, sizeof s_host.userPassword)) {
        _Error("upw: xxxxx\n");
    }
    return true;
}

void serverArgsReset(void) {
    memset(&s_host, 0, sizeof s_host);
    snprintf(s_host.name, sizeof s_host.name, "SERVER");
    // In the order of the durations indexes, so only the last, set by "ro", starts at 15 minutes.
    static const int32_t kDurations[5] = {5, 5, 5, 5, 15};
    memcpy(s_host.durations, kDurations, sizeof kDurations);
    RaceOptions& ro = g_raceOptions;
    g_gameOptions.raceNumber = 4;
    ro.raceLength = 10;
    ro.driveMode = 0;
    ro.damage = 1;
    ro.paceLap = 1;
    ro.yellows = 1;
    ro.doubleFile = 0;
    g_gameOptions.allowAI = 0;
    g_gameOptions.fixedSetup = 0;
    ro.temperature = 700;
    ro.windSpeed = 0;
    ro.windDir = 0;
    ro.weather = 0;
    ro.numCars = 32;
    ro.oppStrength = 100;
    // The wrong-guess counts go too, so each serverArgsDefaults call lets locked-out machines try
    // again.
    adminLockoutReset();
}

void serverArgsDefaults(void (*callback)(void)) {
    serverArgsReset();
    if (!s_haveSettings) {
        _Error("No server args supplied\n");
    } else {
        // Must follow the reset, which would otherwise wipe what was parsed; the callback comes
        // last and sees the final values.
        serverArgsParse(s_settingsText.c_str(), 0);
    }
    if (callback) callback();
}

void serverArgsSetClock(ServerArgsClock clock) {
    s_clock = clock;
}

const char* serverArgsName(void) {
    return s_host.name;
}
const char* serverArgsHostName(void) {
    return s_host.name;
}
bool serverArgsOpen(void) {
    return s_host.open;
}
bool serverArgsRaceOpen(void) {
    return s_host.open;
}
const char* serverArgsBanner(void) {
    return s_host.banner[0] ? s_host.banner : nullptr;
}
const char* serverArgsStnFile(void) {
    return s_host.results[0] ? s_host.results : nullptr;
}
const char* serverArgsResultsName(void) {
    return serverArgsStnFile();
}
const char* serverArgsReplayName(void) {
    // One shared buffer, overwritten by the next call. 79 characters, ".rpl" and the ending zero
    // fill its 84 bytes exactly.
    static char name[84];
    if (!isOxloServerContext() || !s_host.replay || !s_host.results[0]) return nullptr;
    snprintf(name, sizeof name, "%.79s.rpl", s_host.results);
    return name;
}
int32_t serverArgsTrackOpenMinutes(void) {
    return s_host.durations[4];
}
int32_t serverArgsSessionMinutes(int32_t step) {
    // Any step outside 0 to 4 gives 0 minutes. OxloSessionDuration does the same but also logs the
    // bad index.
    return step >= 0 && step <= 4 ? s_host.durations[step] : 0;
}
int32_t OxloSessionDuration(int32_t index) {
    if (index < 0 || index > 4) {
        DebugPrintf("Bad session passed to OxloSessionDuration: %d\n", index);
        return 0;
    }
    return s_host.durations[index];
}
bool serverArgsDisplayOn(void) {
    return s_host.display;
}
bool serverArgsNoLogin(void) {
    return s_host.noLogin;
}
const char* serverArgsUserId(void) {
    return s_host.userId[0] ? s_host.userId : nullptr;
}
const char* serverArgsUserPassword(void) {
    return s_host.userPassword[0] ? s_host.userPassword : nullptr;
}
const char* serverArgsMuzzleFile(void) {
    return s_host.muzzleFile;
}
const char* serverArgsInviteFile(void) {
    return s_host.inviteFile;
}
bool adminPasswordSet(void) {
    return s_host.adminSet;
}
// Compared in full, without stopping at the first difference.
bool adminPasswordMatches(const char* given) {
    if (!s_host.adminSet || !given) return false;
    const size_t a = strlen(s_host.admin), b = strlen(given);
    // Starts from the length check, since the loop covers only the shorter text: "ab" against
    // "abc" shows no differing character and is refused by its length alone.
    unsigned diff = a != b;
    for (size_t i = 0; i < a && i < b; ++i)
        diff |= static_cast<unsigned>(s_host.admin[i] ^ given[i]);
    return diff == 0;
}

// ---- the context of the run ----

void setOxloClientContext(void) {
    s_context = CONTEXT_CLIENT;
    sessionDedicatedHostSet(false);
    DebugPrintf("Setting OXLO context\n");
}
void setOxloServerContext(const char* settings) {
    s_context = CONTEXT_SERVER;
    sessionDedicatedHostSet(true);
    s_settingsText = settings ? settings : "";
    s_haveSettings = settings != nullptr && settings[0] != 0;
    DebugPrintf("Set OXLO server context, args: %s\n",
                serverArgsMasked(s_settingsText.c_str()).c_str());
}
bool isOxloClientContext(void) {
    return s_context == CONTEXT_CLIENT;
}
bool isOxloServerContext(void) {
    // Asks the session's own flag, not s_context, so the functions that change the context must
    // set both.
    return sessionIsDedicatedHost();
}

// Back to no context (tests).
void oxloContextReset(void) {
    // Forgets the context and the stored text only; values already parsed stay until
    // serverArgsReset.
    s_context = CONTEXT_NONE;
    sessionDedicatedHostSet(false);
    s_settingsText.clear();
    s_haveSettings = false;
}
