// The byte images of the game packets: hello, the client's car state (short and extended)
// and the host's position updates (old and new form). Decoders read only what the datagram
// holds: a short packet, a record that runs past the end or a slot outside the field is
// refused or skipped, never read beyond.
#include "net/net_local.h"

#include <cstring>

namespace {

// The text with its terminator takes 34 bytes and is written from byte 9 of the hello.
// pktHelloDecode does not look at it, so the wording has no effect on whether a peer is
// recognised.
const char kHelloText[] = "Sorvik racing network, keep-alive";

// Takes the low bits of v as a two's complement number and drops whatever neighbouring fields lie
// above them, so callers can pass a shifted word unmasked. Flipping the sign bit and subtracting
// it again extends the sign: with 6 bits, 63 becomes 31 and then -1, while 31 becomes 63 and then
// 31. The width must be 1 to 31, since a shift by 32 is undefined.
int32_t signExtend(uint32_t v, int32_t bits) {
    const uint32_t m = 1u << (bits - 1);
    v &= (1u << bits) - 1;
    return static_cast<int32_t>((v ^ m) - m);
}

} // namespace

void pktHelloEncode(uint8_t out[HELLO_BYTES], const char tag[4], bool host, uint8_t tick,
                    uint8_t second, uint8_t state) {
    memset(out, 0, HELLO_BYTES);
    out[0] = PKT_HELLO;
    out[1] = tick;
    out[2] = second;
    out[3] = host ? 'S' : 'R';
    memcpy(out + 4, tag, 4);
    // The state mark is for the wire only: pktHelloDecode stops before byte 8 and each end keeps
    // its own state.
    out[8] = state == 0 ? ' ' : (state == 1 ? '+' : 'X');
    static_assert(sizeof kHelloText <= 39);
    memcpy(out + 9, kHelloText, sizeof kHelloText);
}

bool pktHelloDecode(const uint8_t* p, int32_t length, HelloInfo* out) {
    // Eight bytes cover the fields read below, so a hello that lacks the mark and the text is
    // still accepted.
    if (!p || length < 8 || p[0] != PKT_HELLO) return false;
    out->tick = p[1];
    out->second = p[2];
    out->role = static_cast<char>(p[3]);
    memcpy(out->tag, p + 4, 4);
    return true;
}

bool pktCarStateDecode(const uint8_t* p, int32_t length, CarStateInfo* out) {
    if (!p || length < 1) return false;
    // The short form carries no velocity, acceleration or yaw rate. Clearing first makes those
    // fields read as zero and leaves full false.
    memset(out, 0, sizeof *out);
    if (p[0] == PKT_CAR_STATE) {
        if (length < CAR_STATE_BYTES) return false;
        out->step = p[1];
        out->echo = p[2];
        out->flags = p[3];
        out->distance = static_cast<int32_t>(rd32(p + 4));
        out->lateral = static_cast<int32_t>(rd32(p + 8));
        // Sixteen bits of heading become the top half of a 32-bit angle, so 0x4000 gives
        // 0x40000000. The shift is done unsigned because it may reach the sign bit.
        out->heading = static_cast<int32_t>(static_cast<uint32_t>(rd16(p + 12)) << 16);
        out->speed = static_cast<int16_t>(rd16(p + 14)) * 16;
        out->ackSlot = p[16];
        return true;
    }
    if (p[0] == PKT_CAR_STATE_FULL) {
        if (length < CAR_STATE_FULL_BYTES) return false;
        out->full = true;
        out->step = p[1];
        out->echo = p[2];
        out->flags = p[3];
        const uint32_t w = rd32(p + 4);
        out->distance = static_cast<int32_t>(w & 0xFFFFFF) << 3;
        out->yawRate = static_cast<int8_t>(w >> 24) * 16;
        out->lateral = static_cast<int16_t>(rd16(p + 8)) * 32;
        out->vx = static_cast<int16_t>(rd16(p + 10)) * 4;
        out->vy = static_cast<int16_t>(rd16(p + 12)) * 4;
        // One word holds three fields: ax in bits 0 to 10, ay in bits 11 to 21 and the top ten
        // bits of the heading in bits 22 to 31, which already stand in their final place.
        const uint32_t a = rd32(p + 14);
        out->ax = signExtend(a, 11) * 4;
        out->ay = signExtend(a >> 11, 11) * 4;
        out->heading = static_cast<int32_t>((a >> 22) << 22);
        out->ackSlot = p[18];
        return true;
    }
    return false;
}

// Returns the number of records stored, or -1 for a refused packet, in which case step and
// estimate are not written. A bare three-byte header is valid and gives 0. Records beyond capacity
// are parsed but dropped.
int32_t pktPositionDecode(const uint8_t* p, int32_t length, PositionRecord* records,
                          int32_t capacity, uint8_t* step, uint8_t* estimate) {
    if (!p || length < 3 || (p[0] != PKT_POSITION && p[0] != PKT_CLOCK)) return -1;
    *step = p[1];
    *estimate = p[2];
    int32_t n = 0;
    int32_t at = 3;
    if (p[0] == PKT_CLOCK) {
        // Seven records of seven bytes; the slot field tells positions from car data.
        for (int32_t r = 0; r < 7 && at + 7 <= length; ++r, at += 7) {
            const uint8_t* q = p + at;
            const uint32_t word = rd32(q + 3);
            const int32_t slot = static_cast<int32_t>(word >> 24 & 0x3F);
            PositionRecord rec{};
            if (slot < NET_CAR_SLOTS) {
                rec.type = 0;
                rec.slot = slot;
                rec.lateral = static_cast<int16_t>(rd16(q)) * 32;
                // The heading has ten bits split over two places: q[2] supplies bits 22 to 29 and
                // the top of the word bits 30 and 31. With q[2] at 0xFF and top bits 01 the result
                // is 0x7FC00000.
                rec.heading =
                    static_cast<int32_t>(static_cast<uint32_t>(q[2]) << 22 | (word >> 30) << 30);
                rec.distance = static_cast<int32_t>(word & 0xFFFFFF) << 3;
            } else if (q[6] == 60 || q[6] == 188 || q[6] == 61) {
                // 188 is 60 with bit 7 set, the bit read below as out. 61 is accepted only without
                // that bit.
                rec.type = q[6] == 61 ? 5 : 4;
                rec.slot = q[4] & 0x3F;
                if (rec.slot >= NET_CAR_SLOTS) continue;
                rec.value = static_cast<int32_t>(rd32(q));
                rec.position = static_cast<int32_t>(rd32(q) >> 26);
                // Laps are a ten-bit signed number: eight bits from q[5], bit 8 from 0x40 and the
                // sign from 0x80. All ten bits set give 511 - 512 = -1.
                int32_t laps = q[5] | (q[4] & 0x40 ? 256 : 0);
                if (q[4] & 0x80) laps -= 512;
                rec.laps = laps;
                rec.out = (q[6] & 0x80) != 0;
            } else {
                continue; // padding
            }
            if (n < capacity) records[n++] = rec;
        }
        return n;
    }
    static const int32_t kBytes[4] = {7, 8, 16, 12};
    while (at + 4 <= length) {
        const uint32_t w0 = rd32(p + at);
        const int32_t type = static_cast<int32_t>(w0 & 3);
        const int32_t size = kBytes[type];
        if (at + size > length) break; // a record cut by the datagram's end is not read
        const uint8_t* q = p + at;
        // The position moves on before the slot test, so a record with a bad slot is stepped over
        // and the next one still decodes.
        at += size;
        PositionRecord rec{};
        rec.type = type;
        rec.slot = static_cast<int32_t>(w0 >> 2 & 0x3F);
        if (rec.slot >= NET_CAR_SLOTS) continue;
        switch (type) {
        case 0:
            // Here 22 bits count in steps of 32, where types 1 and 2 use 24 bits in steps of 8.
            // Both span the same range, with type 0 coarser.
            rec.distance = static_cast<int32_t>(w0 >> 8 & 0x3FFFFF) << 5;
            rec.lateral = static_cast<int16_t>(rd16(q + 4)) * 32;
            rec.heading =
                static_cast<int32_t>(static_cast<uint32_t>(q[6]) << 24 | (w0 >> 30) << 22);
            break;
        case 1: {
            const uint32_t w1 = rd32(q + 4);
            rec.distance = static_cast<int32_t>(w0 >> 8) << 3;
            rec.tickOffset = signExtend(w1, 6);
            rec.lateral = signExtend(w1 >> 6, 16) * 32;
            rec.heading = static_cast<int32_t>((w1 >> 22) << 22);
            break;
        }
        case 2: {
            const uint32_t w1 = rd32(q + 4);
            const uint32_t w3 = rd32(q + 12);
            rec.tickOffset = signExtend(w0 >> 8, 6);
            rec.lateral = signExtend(w0 >> 14, 16) * 32;
            rec.distance = static_cast<int32_t>(w1 & 0xFFFFFF) << 3;
            // Multiplied rather than shifted because the byte may be negative.
            rec.yawRate = static_cast<int8_t>(w1 >> 24) * (1 << 20);
            rec.vx = static_cast<int16_t>(rd16(q + 8)) * 4;
            rec.vy = static_cast<int16_t>(rd16(q + 10)) * 4;
            rec.heading = static_cast<int32_t>((w3 & 0x3FF) << 22);
            rec.ax = signExtend(w3 >> 10, 11) * 4;
            rec.ay = signExtend(w3 >> 21, 11) * 4;
            break;
        }
        // Only type 3 arrives here, as the type was masked to two bits.
        default:
            rec.laps = signExtend(w0 >> 8, 10);
            rec.out = (w0 >> 18 & 1) != 0;
            rec.pit = (w0 >> 19 & 1) != 0;
            rec.position = static_cast<int32_t>(w0 >> 20 & 0x3F);
            rec.damage = rd32(q + 4);
            rec.value = signExtend(rd32(q + 8), 26);
            break;
        }
        // A raw lateral of -32767 is a marker, compared here after scaling as -1048544. The field
        // keeps that number, so offTrack has to be tested before lateral is used as a place.
        if (rec.lateral == static_cast<int16_t>(32769) * 32) rec.offTrack = true;
        if (n < capacity) records[n++] = rec;
    }
    return n;
}
