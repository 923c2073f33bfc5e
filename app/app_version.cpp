// The program's product name and version, read from the version resource.
#include "app/app_local.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

namespace {

char s_productName[64] = "unknown";
char s_version[64] = "unknown";
int32_t s_numbers[4];

// Before WinMain, as the version resource is read once at start.
struct VersionAtStart {
    VersionAtStart() { versionRead(); }
} s_versionAtStart;

} // namespace

void versionRead(void) {
    const char* name = osVersionResource("\\StringFileInfo\\040904B0\\ProductName");
    const char* version = osVersionResource("\\StringFileInfo\\040904B0\\ProductVersion");
    if (!name || !version) return;
    snprintf(s_productName, sizeof s_productName, "%s", name);
    // The version string: the product name, a dot, then the version without blanks and with
    // ',' as '.'.
    snprintf(s_version, 63, "%s", name);
    size_t n = strlen(s_version);
    if (n < 63) s_version[n++] = '.';
    for (const char* p = version; *p && n < 63; ++p) {
        if (*p == ' ') continue;
        s_version[n++] = *p == ',' ? '.' : *p;
    }
    s_version[n] = 0;
    // Up to four numbers: skip blanks, take the leading digits, skip to the next blank or
    // control character.
    const char* p = version;
    for (int i = 0; i < 4; ++i) {
        while (*p == ' ') ++p;
        if (!*p) break;
        int32_t value = 0;
        while (isdigit((unsigned char)*p)) value = value * 10 + (*p++ - '0');
        s_numbers[i] = value;
        while (*p && (unsigned char)*p > ' ') ++p;
    }
}

const char* versionString(void) {
    if (!s_version[0]) {
        snprintf(s_version, sizeof s_version, "%.16s.%d.%d.%d.%d", s_productName, s_numbers[0],
                 s_numbers[1], s_numbers[2], s_numbers[3]);
    }
    return s_version;
}

const char* versionProductName(void) {
    return s_productName;
}

void versionGetNumbers(int32_t* major, int32_t* minor, int32_t* third, int32_t* fourth) {
    if (major) *major = s_numbers[0];
    if (minor) *minor = s_numbers[1];
    if (third) *third = s_numbers[2];
    if (fourth) *fourth = s_numbers[3];
}

int32_t osPlatform(void) {
    int platform = 0, major = 0, minor = 0;
    // The OS layer answers in the game's own numbering.
    if (osGetVersion(&platform, &major, &minor) && platform >= 1 && platform <= 3) return platform;
    DebugPrintf("Unknown Windows Version = %d, %d.%d\n", platform, major, minor);
    return 0;
}
