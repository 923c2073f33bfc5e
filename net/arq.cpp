// The reliable message channels: per player channel a queue of whole messages, cut into
// pieces that fit a datagram, sent under a sliding window of 15 pieces, acknowledged piece
// by piece and cumulatively, resent after a latency-based time-out, and put together again
// into a 2000-byte buffer that holds one finished message until it is taken.
//
// The receiver trusts nothing the pieces claim: a message longer than its buffer is never
// started, an acknowledgement counts only inside the window it acknowledges, and a message
// whose check value does not match its bytes is dropped.
#include "net/net_local.h"

#include "core/core_math.h"
#include "core/core_text.h"
#include "platform/vexcore/vexcore.h"

#include <cstdlib>
#include <cstring>

namespace {

// Pieces carry 8-bit sequence numbers that run on from one message to the next. Sending queues a
// message and makes the head current; arqSendNextPiece then puts out at most one piece per call,
// and arqAckReceive moves the window until the head is finished and the next message starts. On
// the other side arqDataReceive collects pieces and queues acknowledgements for arqAckBuild, and a
// finished message waits for arqReceive. Both ends must start from base 0 and add the same piece
// count after each message, or their sequences stop matching.
struct QueuedMessage {
    // A pool buffer under ARQ_COPY, otherwise the caller's memory, which must stay valid and
    // unchanged until the message finishes or is dropped, because every resend reads it again.
    const void* data;
    ArqCallback callback;
    int32_t type;
    int32_t length;
    uint16_t check;
    uint8_t flags;
    uint32_t tick;
};

// The fields last, windowBase and next are piece indexes within the head message, and base is the
// sequence number of its piece 0. The per-piece arrays are rings indexed by piece modulo
// ARQ_QUEUE, so the window must stay smaller than the ring.
struct SendSide {
    QueuedMessage queue[ARQ_QUEUE];
    int32_t head, tail;
    int32_t queued, completed;
    bool inFlight;
    uint8_t base;
    int32_t last;
    int32_t windowBase;
    int32_t next;
    bool acked[ARQ_QUEUE];
    uint8_t sentTick[ARQ_QUEUE];
    uint8_t firstTick[ARQ_QUEUE]; // when the piece was first sent in this message
    uint8_t sentCount[ARQ_QUEUE];
    int32_t kickDeadline; // net tick after which a logout-after message is given up on
};

// The sequence is held in 16 bits so that the empty mark cannot equal a real 8-bit number.
struct AckEntry {
    uint16_t seq; // 0xFFFF empty
    uint8_t tick;
};

enum { RECV_IDLE = 0, RECV_RECEIVING = 1, RECV_COMPLETE = 2 };

// Holds one message at a time. The base moves on as soon as the last piece is in, while the buffer
// stays occupied until the message is taken.
struct RecvSide {
    int32_t state;
    uint8_t base;
    int32_t windowBase;
    int32_t last;
    bool got[ARQ_QUEUE];
    int32_t type, length;
    uint16_t check;
    uint8_t buffer[ARQ_MESSAGE_MAX];
};

struct Channel {
    SendSide send;
    RecvSide recv;
    AckEntry acks[ARQ_ACKS];
};

Channel s_arq[NET_CHANNELS];
uint8_t* s_pool = nullptr;
uint8_t* s_free = nullptr;

// How long a logout-after message may wait for its acknowledgement (ticks).
constexpr int32_t kKickDeadlineTicks = 150;

bool channelOk(int32_t c) {
    return c >= 0 && c < NET_CHANNELS;
}

// A free buffer stores the pointer to the next free one in its own first bytes, so the list needs
// no other memory. Null means that none is left.
uint8_t* poolTake(void) {
    uint8_t* b = s_free;
    if (b) memcpy(&s_free, b, sizeof s_free);
    return b;
}

void poolGive(const void* p) {
    if (!p || !s_pool) return;
    uint8_t* b = static_cast<uint8_t*>(const_cast<void*>(p));
    memcpy(b, &s_free, sizeof s_free);
    s_free = b;
}

void ackQueueClear(Channel& ch) {
    for (AckEntry& a : ch.acks) a = AckEntry{0xFFFF, 0};
}

// Does nothing while a message is in flight or the queue is empty, so it can be called after every
// enqueue. It only resets the piece state; no data goes out here.
void startHead(int32_t c) {
    SendSide& s = s_arq[c].send;
    if (s.inFlight || s.head == s.tail) return;
    const QueuedMessage& m = s.queue[s.head];
    s.last = arqLastPiece(m.length);
    s.windowBase = 0;
    s.next = 0;
    memset(s.acked, 0, sizeof s.acked);
    memset(s.sentTick, 0, sizeof s.sentTick);
    memset(s.firstTick, 0, sizeof s.firstTick);
    memset(s.sentCount, 0, sizeof s.sentCount);
    s.inFlight = true;
}

// The callback gets 0 for delivered and runs before the pool buffer is given back, so it can still
// read the data. The message is also still in flight then, so a send made from the callback only
// queues.
void finishHead(int32_t c) {
    SendSide& s = s_arq[c].send;
    const QueuedMessage m = s.queue[s.head];
    if ((m.flags & ARQ_CALLBACK) && m.callback) m.callback(c, m.data, 0);
    if (m.flags & ARQ_COPY) poolGive(m.data);
    s.queue[s.head] = QueuedMessage{};
    s.head = (s.head + 1) % ARQ_QUEUE;
    ++s.completed;
    // The next message's piece 0 follows this one's last piece, modulo 256: base 250 with last 9
    // gives 260, stored as 4.
    s.base = static_cast<uint8_t>(s.base + s.last + 1);
    s.inFlight = false;
    s.windowBase = s.next = 0;
    if (m.flags & ARQ_LOGOUT_AFTER) {
        s.kickDeadline = 0;
        channelLogout(c);
        return; // the logout dropped the rest of the queue
    }
    startHead(c);
}

// The ring position of a piece the window leaves is free for the piece 16 further on.
void passPiece(SendSide& s) {
    const int32_t ring = s.windowBase % ARQ_QUEUE;
    s.acked[ring] = false;
    s.sentCount[ring] = 0;
    s.sentTick[ring] = s.firstTick[ring] = 0;
    ++s.windowBase;
}

void advanceSendWindow(SendSide& s) {
    while (s.windowBase <= s.last && s.acked[s.windowBase % ARQ_QUEUE]) passPiece(s);
}

// A sequence already waiting just gets the newer tick. When the table is full the acknowledgement
// is dropped, and the sender's resend of the piece gives another chance to queue it.
void queueAck(Channel& ch, uint8_t seq, uint8_t tick) {
    for (AckEntry& a : ch.acks)
        if (a.seq == seq) {
            a.tick = tick;
            return;
        }
    int32_t free = -1;
    for (int32_t i = 0; i < ARQ_ACKS; ++i)
        if (ch.acks[i].seq == 0xFFFF) {
            free = i;
            break;
        }
    if (free < 0) {
        static LogFlood s_overflow{"ERR: ACK Buffer Overflow"};
        if (logFloodTake(&s_overflow)) multiLog("ERR: ACK Buffer Overflow");
        return;
    }
    // Used entries have no gaps, so the new one lands at their end and is swapped down: 7 added to
    // 4, 9 goes in third place and changes places with 9.
    ch.acks[free] = AckEntry{seq, tick};
    // Ascending by sequence, empty entries last.
    for (int32_t i = free; i > 0 && ch.acks[i - 1].seq > ch.acks[i].seq; --i) {
        const AckEntry t = ch.acks[i];
        ch.acks[i] = ch.acks[i - 1];
        ch.acks[i - 1] = t;
    }
}

// The scramble table: a fixed pseudo-random sequence both ends build alike.
const uint8_t* scrambleTable(void) {
    static uint8_t table[1024];
    static bool built = false;
    if (!built) {
        // The start value, the shifts and the byte taken are part of the wire format: a change
        // here makes pieces unreadable to an end that builds the old table.
        uint32_t x = 0x9E3779B9u;
        for (uint8_t& b : table) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<uint8_t>(x >> 11);
        }
        built = true;
    }
    return table;
}

} // namespace

// Index of the last piece, not the count. A length of exactly ARQ_FIRST_PIECE + ARQ_PIECE gives 2,
// so that message ends with an empty piece; both ends call this function and so agree on it.
int32_t arqLastPiece(int32_t length) {
    return length <= ARQ_FIRST_PIECE ? 0 : (length - ARQ_FIRST_PIECE) / ARQ_PIECE + 1;
}

// The type goes into the checksum with the bytes, so a message arriving under another type fails
// too. The type must fit the 16 bits it has in the first piece.
uint16_t arqCheckValue(const void* data, int32_t length, int32_t type) {
    return static_cast<uint16_t>(
        crc32Update(data, static_cast<uint32_t>(length), static_cast<uint32_t>(type)));
}

// XOR with the table, so a second call restores the piece. The first three bytes stay clear
// because they choose the start and step: 1, 2, 3 give position 131 + 62 + 21 = 214 and step 3, so
// byte 3 uses entry 214 and byte 4 entry 217. The step is odd, so all 1024 entries are used before
// one repeats.
void arqScramble(uint8_t* piece, int32_t length) {
    if (length <= 3) return;
    const uint8_t* table = scrambleTable();
    uint32_t pos =
        (static_cast<uint32_t>(piece[0]) * 131u + piece[1] * 31u + piece[2] * 7u) & 1023u;
    const uint32_t step = ((static_cast<uint32_t>(piece[0]) ^ piece[1]) | 1u) & 1023u;
    for (int32_t i = 3; i < length; ++i) {
        piece[i] ^= table[pos];
        pos = (pos + step) & 1023u;
    }
}

void arqPoolAlloc(void) {
    if (s_pool) return;
    s_pool = static_cast<uint8_t*>(malloc(ARQ_POOL_BUFFERS * ARQ_POOL_BYTES));
    if (!s_pool) {
        _Error("%s\n", "can't allocate arqBufMem!");
        return;
    }
    s_free = nullptr;
    // Given back from last to first, so the first buffer of the block is the first one taken.
    for (int32_t i = ARQ_POOL_BUFFERS - 1; i >= 0; --i) poolGive(s_pool + i * ARQ_POOL_BYTES);
}

void arqPoolFree(void) {
    // Queued messages may point into the pool and their callbacks may read it, so the channels are
    // emptied before the memory goes.
    for (int32_t c = 0; c < NET_CHANNELS; ++c) arqChannelDrop(c);
    free(s_pool);
    s_pool = s_free = nullptr;
}

void arqChannelInit(int32_t c) {
    if (!channelOk(c)) return;
    // Dropping first runs the callbacks and returns the pool buffers; clearing the queue straight
    // away would lose both.
    arqChannelDrop(c);
    Channel& ch = s_arq[c];
    memset(&ch.send, 0, sizeof ch.send);
    ch.recv.state = RECV_IDLE;
    ch.recv.base = 0;
    ch.recv.windowBase = ch.recv.last = 0;
    memset(ch.recv.got, 0, sizeof ch.recv.got);
    ackQueueClear(ch);
}

// Each message leaves the queue before its callback, which gets 1 for not delivered. The sequence
// bases and the two message counters are kept; arqChannelInit is what zeroes them.
void arqChannelDrop(int32_t c) {
    if (!channelOk(c)) return;
    Channel& ch = s_arq[c];
    SendSide& s = ch.send;
    while (s.head != s.tail) {
        const QueuedMessage m = s.queue[s.head];
        s.queue[s.head] = QueuedMessage{};
        s.head = (s.head + 1) % ARQ_QUEUE;
        if ((m.flags & ARQ_CALLBACK) && m.callback) m.callback(c, m.data, 1);
        if (m.flags & ARQ_COPY) poolGive(m.data);
    }
    s.head = s.tail = 0;
    s.inFlight = false;
    s.kickDeadline = 0;
    ch.recv.state = RECV_IDLE;
    ch.recv.windowBase = 0;
    memset(ch.recv.got, 0, sizeof ch.recv.got);
    ackQueueClear(ch);
}

// Returns the channel's running count of queued messages, or 0 when refused. The pool buffer is
// taken after the other checks, so a refusal leaves nothing to give back. One queue slot stays
// unused, since head equal to tail means empty.
static int32_t arqEnqueue(int32_t c, const void* data, int32_t type, int32_t length, int32_t flags,
                          ArqCallback callback) {
    if (!channelOk(c) || length < 0 || length > ARQ_MESSAGE_MAX || (!data && length > 0)) return 0;
    SendSide& s = s_arq[c].send;
    if ((s.tail + 1) % ARQ_QUEUE == s.head) {
        multiLog("ERR: ARQ SEND QUEUE_FULL[%d] %d:%d ", c, type, length);
        return 0;
    }
    const int32_t waiting = (s.tail - s.head + ARQ_QUEUE) % ARQ_QUEUE;
    if (waiting > 4) multiLog("ARQ PENDING[%d] == %d %d:%d ", c, waiting, type, length);
    const void* stored = data;
    if (flags & ARQ_COPY) {
        if (length > ARQ_POOL_BYTES) {
            multiLog("ERR: ARQ SEND DATA TOO LARGE[%d] %d:%d ", c, type, length);
            return 0;
        }
        uint8_t* b = poolTake();
        if (!b) {
            multiLog("ERR: ARQ SEND NO BUFFER[%d] %d:%d", c, type, length);
            return 0;
        }
        if (length) memcpy(b, data, length);
        stored = b;
    }
    QueuedMessage& m = s.queue[s.tail];
    m.data = stored;
    m.callback = callback;
    m.type = type;
    m.length = length;
    m.check = arqCheckValue(stored, length, type);
    m.flags = static_cast<uint8_t>(flags);
    m.tick = netTickNow();
    s.tail = (s.tail + 1) % ARQ_QUEUE;
    ++s.queued;
    // The first such message sets the deadline, and later ones do not extend it. Zero means that
    // no deadline is set.
    if ((flags & ARQ_LOGOUT_AFTER) && s.kickDeadline == 0)
        s.kickDeadline = static_cast<int32_t>(netTickNow()) + kKickDeadlineTicks;
    return s.queued;
}

int32_t arqSend(int32_t channel, const void* data, int32_t type, int32_t length, int32_t flags) {
    const int32_t r = arqEnqueue(channel, data, type, length, flags & 3, nullptr);
    if (r) startHead(channel);
    return r;
}

int32_t arqSendWithCallback(int32_t channel, const void* data, int32_t type, int32_t length,
                            int32_t flags, ArqCallback callback) {
    const int32_t r =
        arqEnqueue(channel, data, type, length, (flags & ARQ_COPY) | ARQ_CALLBACK, callback);
    if (r) startHead(channel);
    return r;
}

// Returns 0 when nothing is finished, so a finished message of type 0 looks the same as none.
int32_t arqPeekType(int32_t channel) {
    if (!channelOk(channel)) return 0;
    const RecvSide& r = s_arq[channel].recv;
    return r.state == RECV_COMPLETE ? r.type : 0;
}

// Type 0 takes whatever is there. Bytes beyond the capacity are lost, because the message counts
// as taken either way and the channel is then free for the next first piece.
int32_t arqReceive(int32_t channel, int32_t type, void* buffer, int32_t capacity) {
    if (!channelOk(channel)) return 0;
    RecvSide& r = s_arq[channel].recv;
    if (r.state != RECV_COMPLETE || (type != 0 && type != r.type)) return 0;
    int32_t n = r.length < capacity ? r.length : capacity;
    if (n < 0) n = 0;
    if (buffer && n) memcpy(buffer, r.buffer, n);
    r.state = RECV_IDLE;
    return n;
}

int32_t arqSendQueueCount(int32_t channel) {
    if (!channelOk(channel)) return 0;
    const SendSide& s = s_arq[channel].send;
    return (s.tail - s.head + ARQ_QUEUE) % ARQ_QUEUE;
}

int32_t arqQueuedCount(int32_t channel) {
    return channelOk(channel) ? s_arq[channel].send.queued : 0;
}

int32_t arqCompletedCount(int32_t channel) {
    return channelOk(channel) ? s_arq[channel].send.completed : 0;
}

bool arqInFlight(int32_t channel) {
    return channelOk(channel) && s_arq[channel].send.inFlight;
}

// Overdue starts one tick after the deadline: queued at tick 1000, the deadline is 1150 and 1151
// is the first overdue tick.
bool arqKickOverdue(int32_t channel, int32_t netTick) {
    if (!channelOk(channel)) return false;
    const int32_t d = s_arq[channel].send.kickDeadline;
    return d != 0 && netTick - d > 0;
}

// The caller must pass at least four bytes: byte 1 echoes the tick of the piece, byte 2 is its
// sequence and byte 3 the sequence the receiver expects next.
void arqAckReceive(int32_t c, const uint8_t* packet) {
    if (!channelOk(c)) return;
    SendSide& s = s_arq[c].send;
    if (!s.inFlight) {
        static LogFlood s_discard{"ERR: Discard ACK on channel with no send pending"};
        if (logFloodTake(&s_discard))
            multiLog("ERR: Discard ACK on channel with no send pending [%d]", c);
        return;
    }
    // Sequences are 8 bits: an acknowledgement counts only for a piece of this window that
    // was sent, echoing a tick at which it was sent, so a stale one from an earlier message
    // (or a forged one) marks nothing and moves nothing.
    const int32_t idx = static_cast<uint8_t>(packet[2] - s.base);
    if (idx < s.windowBase || idx >= s.windowBase + ARQ_WINDOW || idx > s.last) return;
    const int32_t ring = idx % ARQ_QUEUE;
    const uint8_t echo = packet[1];
    // Ticks are compared as signed 8-bit differences so that they work across the wrap: first sent
    // at 250, last at 4, an echo of 252 is 2 after the first and 8 before the last, so it counts.
    if (s.sentCount[ring] == 0 || static_cast<int8_t>(echo - s.firstTick[ring]) < 0 ||
        static_cast<int8_t>(s.sentTick[ring] - echo) < 0)
        return;
    s.acked[ring] = true;
    advanceSendWindow(s);
    // The receiver's next expected piece moves the window too, but never past what was sent.
    const int32_t cumulative = static_cast<uint8_t>(packet[3] - s.base);
    // This makes up for lost acknowledgements: with pieces 0 to 4 sent and only the one for piece
    // 3 arriving, a next expected piece of 4 moves the window from 0 to 4 at once.
    if (cumulative > s.windowBase && cumulative <= s.last + 1 &&
        cumulative <= s.windowBase + ARQ_WINDOW) {
        bool allSent = true;
        for (int32_t i = s.windowBase; i < cumulative; ++i)
            allSent = allSent && s.sentCount[i % ARQ_QUEUE] > 0;
        while (allSent && s.windowBase < cumulative) passPiece(s);
        advanceSendWindow(s);
    }
    if (s.windowBase > s.last) finishHead(c);
}

void arqDataReceive(int32_t c, const uint8_t* packet, int32_t size) {
    if (!channelOk(c) || size < 3) return;
    if (size > ARQ_PIECE_DATAGRAM) {
        static LogFlood s_oversize{"OVERSIZE ARQDATA PACKET", true};
        if (logFloodTake(&s_oversize))
            DebugPrintf("OVERSIZE ARQDATA PACKET, %d bytes (%d)\n", size, c);
        size = ARQ_PIECE_DATAGRAM;
    }
    uint8_t piece[ARQ_PIECE_DATAGRAM];
    // Unscrambling works in place, so it is done on a copy and the caller's packet stays as it
    // came.
    memcpy(piece, packet, size);
    arqScramble(piece, size);
    Channel& ch = s_arq[c];
    RecvSide& r = ch.recv;
    const uint8_t seq = piece[2];
    const int32_t idx = static_cast<uint8_t>(seq - r.base);
    if (r.state == RECV_IDLE && piece[0] == PKT_ARQ_FIRST && idx == 0) {
        if (size < 9) return;
        const int32_t length = rd16(piece + 3);
        if (length > ARQ_MESSAGE_MAX) {
            // No sender of ours makes one: a message that cannot be held is never begun.
            static LogFlood s_long{"ERR: ARQ message refused"};
            if (logFloodTake(&s_long))
                multiLog("ERR: ARQ message of %d bytes refused [%d]", length, c);
            return;
        }
        r.length = length;
        r.check = rd16(piece + 5);
        r.type = rd16(piece + 7);
        r.last = arqLastPiece(length);
        r.windowBase = 0;
        memset(r.got, 0, sizeof r.got);
        r.state = RECV_RECEIVING;
    }
    // No acknowledgement goes out while a finished message waits, so the sender keeps resending
    // the next message until arqReceive makes room.
    if (r.state == RECV_COMPLETE) return;
    const bool inWindow = r.state == RECV_RECEIVING && idx >= r.windowBase &&
                          idx < r.windowBase + ARQ_WINDOW && idx <= r.last;
    if (!inWindow) {
        // A piece already passed is acknowledged again, since its first acknowledgement may have
        // been lost. With base 10 and an idle channel, sequence 9 gives index 255 and so 1 behind.
        // A piece ahead of the window is ignored.
        const int32_t behind = static_cast<uint8_t>(r.windowBase - idx);
        if (behind >= 1 && behind <= 16) queueAck(ch, seq, piece[1]);
        return;
    }
    // The piece's bytes must be what its place in the message holds, nothing more.
    const int32_t offset = idx == 0 ? 0 : ARQ_PIECE * idx - 6;
    const int32_t header = idx == 0 ? 9 : 3;
    if ((idx == 0) != (piece[0] == PKT_ARQ_FIRST)) return;
    // Bytes expected at this place, at most a full piece; 0 for an empty closing piece. A shorter
    // piece is left unacknowledged so that it is sent again, and extra bytes are ignored.
    int32_t want = r.length - offset;
    const int32_t room = idx == 0 ? ARQ_FIRST_PIECE : ARQ_PIECE;
    if (want > room) want = room;
    if (want < 0) want = 0;
    if (size - header < want) return;
    queueAck(ch, seq, piece[1]);
    if (want) memcpy(r.buffer + offset, piece + header, want);
    r.got[idx % ARQ_QUEUE] = true;
    while (r.windowBase <= r.last && r.got[r.windowBase % ARQ_QUEUE]) {
        // Cleared on passing, because the piece one ring length further on uses the same position.
        r.got[r.windowBase % ARQ_QUEUE] = false;
        ++r.windowBase;
    }
    if (r.windowBase > r.last) {
        // Moved before the check, so the base keeps step with the sender even when the message is
        // dropped: its pieces are acknowledged by then and will not come again.
        r.base = static_cast<uint8_t>(r.base + r.last + 1);
        r.windowBase = 0;
        if (arqCheckValue(r.buffer, r.length, r.type) != r.check) {
            static LogFlood s_check{"ERR: ARQ check value bad"};
            if (logFloodTake(&s_check))
                multiLog("ERR: ARQ check value bad, type %d dropped [%d]", r.type, c);
            r.state = RECV_IDLE;
            return;
        }
        r.state = RECV_COMPLETE;
    }
}

// Takes out one entry per call and returns false once none is left. The next expected sequence is
// read now, not when the piece came, so it reports the newest window.
bool arqAckBuild(int32_t c, uint8_t out[4]) {
    if (!channelOk(c)) return false;
    Channel& ch = s_arq[c];
    if (ch.acks[0].seq == 0xFFFF) return false;
    out[0] = PKT_ACK;
    out[1] = ch.acks[0].tick;
    out[2] = static_cast<uint8_t>(ch.acks[0].seq);
    out[3] = static_cast<uint8_t>(ch.recv.base + ch.recv.windowBase);
    for (int32_t i = 1; i < ARQ_ACKS; ++i) ch.acks[i - 1] = ch.acks[i];
    ch.acks[ARQ_ACKS - 1] = AckEntry{0xFFFF, 0};
    return true;
}

// Starts at the piece after the last one tried, skips acknowledged ones and returns to the
// window's base when it runs off the window or the message. The base piece is unacknowledged, as
// the window would have passed it otherwise.
void arqSendNextPiece(int32_t c) {
    if (!channelOk(c)) return;
    SendSide& s = s_arq[c].send;
    if (!s.inFlight) return;
    const QueuedMessage& m = s.queue[s.head];
    int32_t i = s.next;
    while (i >= s.windowBase && i < s.windowBase + ARQ_WINDOW && i <= s.last &&
           s.acked[i % ARQ_QUEUE])
        ++i;
    if (i < s.windowBase || i >= s.windowBase + ARQ_WINDOW || i > s.last) i = s.windowBase;
    const int32_t ring = i % ARQ_QUEUE;
    const uint8_t now = static_cast<uint8_t>(netTickNow());
    // A piece sent too recently uses up the call, and the next call tries the following piece.
    // With a latency of 6, a resend waits at least 8 ticks.
    if (s.sentCount[ring] > 0 &&
        static_cast<int8_t>(now - s.sentTick[ring]) < g_sess.traffic[c].latency + 2) {
        s.next = i + 1;
        return;
    }
    uint8_t piece[ARQ_PIECE_DATAGRAM];
    int32_t size = 0;
    const uint8_t* data = static_cast<const uint8_t*>(m.data);
    piece[1] = now;
    piece[2] = static_cast<uint8_t>(s.base + i);
    if (i == 0) {
        piece[0] = PKT_ARQ_FIRST;
        wr16(piece + 3, static_cast<uint32_t>(m.length));
        wr16(piece + 5, m.check);
        wr16(piece + 7, static_cast<uint32_t>(m.type));
        const int32_t n = m.length < ARQ_FIRST_PIECE ? m.length : ARQ_FIRST_PIECE;
        if (n > 0) memcpy(piece + 9, data, n);
        size = 9 + n;
    } else {
        piece[0] = PKT_ARQ_MORE;
        // The first piece has six more header bytes than the others and so carries six fewer data
        // bytes, which shifts all later offsets back by six.
        const int32_t offset = ARQ_PIECE * i - 6;
        int32_t n = m.length - offset;
        if (n > ARQ_PIECE) n = ARQ_PIECE;
        if (n < 0) n = 0;
        if (n > 0) memcpy(piece + 3, data + offset, n);
        size = 3 + n;
    }
    arqScramble(piece, size);
    netSendCounted(c, piece, size);
    // The first and latest send ticks are the bounds that arqAckReceive sets for an echoed tick,
    // so the first must survive resends.
    if (s.sentCount[ring] == 0) s.firstTick[ring] = now;
    s.sentTick[ring] = now;
    // Stops at 255, because a wrap to 0 would make the piece look unsent.
    if (s.sentCount[ring] < 255) ++s.sentCount[ring];
    s.next = i + 1;
}
