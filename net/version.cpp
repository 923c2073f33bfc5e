// The version text of the handshake: the product tag and a release from the list of valid
// releases, parsed into a revision value (16 x list index + variant).
#include "net/net_local.h"

#include "platform/vexcore/vexcore.h"

#include <cstdio>
#include <cstring>

namespace {

const char kTag[] = "ELDRON V";
// Leaves out the terminator, so the comparison covers the tag alone and text + kTagLength is where
// the release begins.
constexpr size_t kTagLength = sizeof kTag - 1;
// A release's position is part of its revision value, so reordering the list changes the meaning
// of values; kReleaseCount must match its length.
const char* const kReleases[] = {"3.01B"};
constexpr int32_t kReleaseCount = 1;

// Starts as zeros, and 0 is itself a valid revision: the first release with no variant.
int32_t s_channelRevision[NET_CHANNELS];

} // namespace

bool versionHasProductTag(const char* text) {
    return text && strncmp(text, kTag, kTagLength) == 0;
}

int32_t versionRevisionOf(const char* release) {
    if (!release) return -1;
    int32_t index = -1;
    for (int32_t i = 0; i < kReleaseCount && index < 0; ++i)
        if (strncmp(release, kReleases[i], strlen(kReleases[i])) == 0) index = i;
    if (index < 0) return -1;
    // Scans back to the last letter, skipping digits and signs. "3.01B" ends in a capital and
    // gives 0, "3.01Br" gives 1, "3.01Bf" gives 2, and another small letter gives -1.
    for (size_t n = strlen(release); n > 0; --n) {
        const char c = release[n - 1];
        if (c >= 'A' && c <= 'Z') return 16 * index;
        if (c >= 'a' && c <= 'z') {
            if (c == 'r') return 16 * index + 1;
            if (c == 'f') return 16 * index + 2;
            return -1;
        }
    }
    return -1;
}

int32_t versionParse(const char* text) {
    return versionHasProductTag(text) ? versionRevisionOf(text + kTagLength) : -1;
}

bool versionIsValid(int32_t value) {
    return value != -1;
}

// On success out must hold 20 bytes; value 2 gives "ELDRON V3.01Bf". On failure it is emptied, and
// may be null.
bool versionText(int32_t value, char* out) {
    if (value < 0 || value / 16 >= kReleaseCount) {
        if (out) out[0] = 0;
        return false;
    }
    const int32_t variant = value % 16;
    snprintf(out, 20, "%s%s%s", kTag, kReleases[value / 16],
             variant == 1 ? "r" : (variant == 2 ? "f" : ""));
    return true;
}

// The buffer is static: callers share it and must not free it.
const char* versionFullStringMake(void) {
    static char text[20];
    if (netIsHost()) {
        multiLog("Error: versionFullStringMake() called from server");
        return text;
    }
    snprintf(text, sizeof text, "%s%s", kTag, kReleases[0]);
    return text;
}

void versionSetChannel(int32_t channel, int32_t value) {
    if (netIsHost() && channel >= 0 && channel < NET_CHANNELS) s_channelRevision[channel] = value;
}

// Gives -1 on a client or for a channel out of range, which versionIsValid rejects.
int32_t versionOfChannel(int32_t channel) {
    if (!netIsHost() || channel < 0 || channel >= NET_CHANNELS) return -1;
    return s_channelRevision[channel];
}
