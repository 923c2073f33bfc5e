// What a sender must prove before the link layer acts on its word: that it receives at the
// address it sends from (the host's cookie, echoed in the LOGIN), and that it is the peer of
// an accepted link (the link's secret, at the end of every game datagram). A source address
// alone anyone on the way can write; neither of these.
#include "net/net_local.h"

#include "platform/os/os.h"

#include <sodium.h>

#include <cstring>
#include <mutex>

namespace {

// The cookie key, made once a program; the fixed stream of the tests, when set.
std::once_flag s_begun;
uint8_t s_cookieKey[crypto_shorthash_KEYBYTES];
bool s_fixed = false;
uint8_t s_fixedKey[crypto_shorthash_KEYBYTES];
uint64_t s_fixedCount = 0;

constexpr uint32_t kCookieMs = 20000; // a cookie's period: good for this one and the next

void begin(void) {
    std::call_once(s_begun, [] {
        if (sodium_init() < 0) abort(); // no random source: nothing here could be kept secret
        randombytes_buf(s_cookieKey, sizeof s_cookieKey);
    });
}

void randomBytes(void* out, size_t n) {
    begin();
    if (!s_fixed) {
        randombytes_buf(out, n);
        return;
    }
    uint8_t* o = static_cast<uint8_t*>(out);
    while (n > 0) {
        uint8_t block[crypto_shorthash_BYTES], count[8];
        memcpy(count, &s_fixedCount, sizeof count);
        ++s_fixedCount;
        crypto_shorthash(block, count, sizeof count, s_fixedKey);
        const size_t k = n < sizeof block ? n : sizeof block;
        memcpy(o, block, k);
        o += k;
        n -= k;
    }
}

// The bytes that tell one sender from another (as netAddrSame compares them), and the period.
void cookieFor(const NetAddr& from, uint32_t period, uint8_t out[LINK_COOKIE_BYTES]) {
    begin();
    uint8_t in[16] = {};
    const size_t n = netAddrFamily(from) == FAMILY_IPX ? 12 : 8;
    memcpy(in, from.b, n);
    memcpy(in + 12, &period, 4);
    static_assert(crypto_shorthash_BYTES == LINK_COOKIE_BYTES);
    crypto_shorthash(out, in, sizeof in, s_fixed ? s_fixedKey : s_cookieKey);
}

// Fixed for the tests that record the wire.
uint32_t periodNow(void) {
    return s_fixed ? 0 : osTickCount() / kCookieMs;
}

} // namespace

void linkCookieOf(const NetAddr& from, uint8_t out[LINK_COOKIE_BYTES]) {
    cookieFor(from, periodNow(), out);
}

bool linkCookieValid(const NetAddr& from, const uint8_t cookie[LINK_COOKIE_BYTES]) {
    const uint32_t period = periodNow();
    for (uint32_t back = 0; back < 2; ++back) {
        uint8_t want[LINK_COOKIE_BYTES];
        cookieFor(from, period - back, want);
        if (sodium_memcmp(want, cookie, LINK_COOKIE_BYTES) == 0) return true;
    }
    return false;
}

void linkKeyMake(uint8_t out[LINK_KEY_BYTES]) {
    static const uint8_t kNone[LINK_KEY_BYTES] = {};
    do {
        randomBytes(out, LINK_KEY_BYTES);
    } while (memcmp(out, kNone, LINK_KEY_BYTES) == 0);
}

uint32_t linkNonceMake(void) {
    uint32_t n = 0;
    randomBytes(&n, sizeof n);
    return n;
}

void linkSecretsFix(const uint8_t seed[16]) {
    begin();
    s_fixed = seed != nullptr;
    s_fixedCount = 0;
    if (seed) memcpy(s_fixedKey, seed, sizeof s_fixedKey);
}

int32_t netFrame(int32_t channel, const void* data, int32_t length, uint8_t* out,
                 int32_t capacity) {
    if (channel < 0 || channel >= NET_CHANNELS || length <= 0 || length + LINK_KEY_BYTES > capacity)
        return 0;
    memcpy(out, data, length);
    memcpy(out + length, g_link.key[channel], LINK_KEY_BYTES);
    return length + LINK_KEY_BYTES;
}

int32_t linkForgedCount(void) {
    return g_link.forged;
}
