// The reliable channel over a scripted lossy link: pieces and acknowledgements are dropped,
// repeated, reordered and replayed long after, and every message still arrives once, whole
// and in order.
#include "tests/net/net_fixture.h"

#include <cstring>
#include <random>

namespace {

// Both ends live in one process: what is sent on one channel is handed in as received on the
// other.
constexpr int32_t kSender = 1, kReceiver = 2;

// Nothing arrives by itself: sent datagrams wait until a test takes them with sent(), and the test
// then decides which to deliver, drop or repeat.
class ArqTest : public NetSessionTest {
protected:
    void SetUp() override {
        NetSessionTest::SetUp();
        connectPeer(kSender, "a");
        connectPeer(kReceiver, "b");
    }
    // The other end of a channel in this one-process link.
    static int32_t peerOf(int32_t c) { return c == kSender ? kReceiver : kSender; }
    void deliver(const Datagram& d) {
        multiDispatch(peerOf(d.channel), d.bytes.data(), static_cast<int32_t>(d.bytes.size()));
    }
    // Builds acknowledgements until none is owed and puts them on the same wire as the pieces, so
    // that they can be lost or reordered too.
    void sendAcks() {
        uint8_t ack[4];
        while (arqAckBuild(kReceiver, ack)) s_wire.push_back(Datagram{kReceiver, {ack, ack + 4}});
    }
};

// The seed shifts the whole pattern, so messages of equal length differ: byte 3 is 52 with seed 1
// and 83 with seed 2.
std::vector<uint8_t> message(int32_t length, int32_t seed) {
    std::vector<uint8_t> m(length);
    for (int32_t i = 0; i < length; ++i) m[i] = static_cast<uint8_t>(i * 7 + seed * 31);
    return m;
}

TEST_F(ArqTest, PiecesOfAMessage) {
    // The first piece has 9 bytes of header and later ones 3, in datagrams of 52. So 43 bytes fill
    // one piece, the 44th goes into a second of 3 + 1 bytes, and 92 (43 + 49) fill two and are
    // closed by an empty third.
    struct Case {
        int32_t length, pieces, lastBytes;
    } cases[] = {{43, 1, 52}, {44, 2, 4}, {92, 3, 3}, {0, 1, 9}};
    for (const Case& c : cases) {
        const auto m = message(c.length, 1);
        ASSERT_TRUE(arqSend(kSender, m.data(), 21, c.length, ARQ_COPY));
        for (int32_t i = 0; i < c.pieces; ++i) arqSendNextPiece(kSender);
        const auto out = sent();
        ASSERT_EQ(static_cast<int32_t>(out.size()), c.pieces) << c.length;
        EXPECT_EQ(out[0].bytes[0], PKT_ARQ_FIRST);
        EXPECT_EQ(static_cast<int32_t>(out.back().bytes.size()), c.lastBytes) << c.length;
        for (const Datagram& d : out) EXPECT_LE(d.bytes.size(), size_t{ARQ_PIECE_DATAGRAM});
        // Nothing was acknowledged, so the channel is reset or this message would still be ahead
        // of the next case.
        arqChannelDrop(kSender);
        arqChannelInit(kSender);
    }
}

TEST_F(ArqTest, QueueAndCopyLimits) {
    const auto big = message(257, 2);
    EXPECT_EQ(arqSend(kSender, big.data(), 21, 257, ARQ_COPY), 0);
    EXPECT_NE(arqSend(kSender, big.data(), 21, 256, ARQ_COPY), 0);
    // Fourteen more join the 256-byte message, which makes the 15 the queue holds.
    for (int32_t i = 1; i < 15; ++i) EXPECT_NE(arqSend(kSender, big.data(), 21, 10, ARQ_COPY), 0);
    EXPECT_EQ(arqSend(kSender, big.data(), 21, 10, ARQ_COPY), 0) << "the 16th waits for none";
    EXPECT_EQ(arqSendQueueCount(kSender), 15);
}

TEST_F(ArqTest, EveryMessageArrivesOnceInOrderOverALossyLink) {
    // Lengths at the piece edges (43, 44, 92), at the copy limit (256), an empty message and some
    // too long to copy; three rounds make 36 messages.
    const int32_t lengths[] = {1, 43, 44, 92, 200, 256, 700, 2000, 0, 49, 130, 1500};
    std::vector<std::vector<uint8_t>> sentMessages;
    for (int32_t round = 0; round < 3; ++round)
        for (int32_t len : lengths) sentMessages.push_back(message(len, round * 13 + len));
    // The fixed seed repeats the same losses in each run, so a failure can be traced again.
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int32_t> percent(0, 99);
    std::vector<Datagram> replay; // everything ever sent, for stale repeats
    size_t queued = 0, received = 0;
    std::vector<uint8_t> in(ARQ_MESSAGE_MAX);
    // Receiving everything is not enough: the last acknowledgements must also get back to the
    // sender. The step limit turns a stalled link into a failed check instead of an endless loop.
    for (int32_t step = 0;
         step < 20000 && (received < sentMessages.size() ||
                          arqCompletedCount(kSender) < static_cast<int32_t>(sentMessages.size()));
         ++step) {
        while (queued < sentMessages.size() && arqSendQueueCount(kSender) < 4) {
            const auto& m = sentMessages[queued];
            // Large messages stay in the caller's buffer, small ones are copied.
            const int32_t flags = m.size() <= ARQ_POOL_BYTES ? ARQ_COPY : 0;
            ASSERT_NE(arqSend(kSender, m.data(), 21, static_cast<int32_t>(m.size()), flags), 0);
            ++queued;
        }
        tick();
        arqSendNextPiece(kSender);
        sendAcks();
        std::vector<Datagram> out = sent();
        for (const Datagram& d : out) replay.push_back(d);
        if (out.size() > 1 && percent(rng) < 30) std::swap(out[0], out[1]);
        for (const Datagram& d : out) {
            if (percent(rng) < 25) continue;
            deliver(d);
            if (percent(rng) < 10) deliver(d);
        }
        // A late copy of something from the last hundred datagrams.
        if (!replay.empty() && percent(rng) < 15) {
            // With 250 datagrams sent so far, the late copy comes from indexes 150 to 249.
            const size_t from = replay.size() > 100 ? replay.size() - 100 : 0;
            deliver(replay[std::uniform_int_distribution<size_t>(from, replay.size() - 1)(rng)]);
        }
        if (arqPeekType(kReceiver) == 21) {
            const int32_t n = arqReceive(kReceiver, 21, in.data(), ARQ_MESSAGE_MAX);
            ASSERT_LT(received, sentMessages.size());
            const auto& want = sentMessages[received];
            ASSERT_EQ(n, static_cast<int32_t>(want.size())) << "message " << received;
            ASSERT_TRUE(std::equal(want.begin(), want.end(), in.begin())) << "message " << received;
            ++received;
        }
    }
    EXPECT_EQ(received, sentMessages.size());
    EXPECT_EQ(arqCompletedCount(kSender), static_cast<int32_t>(sentMessages.size()));
}

// The receiver holds one finished message at a time: until the first is read, the second is not
// completed, however many rounds pass.
TEST_F(ArqTest, AWaitingMessageHoldsTheNextOne) {
    const auto a = message(10, 1), b = message(10, 2);
    arqSend(kSender, a.data(), 21, 10, ARQ_COPY);
    arqSend(kSender, b.data(), 22, 10, ARQ_COPY);
    for (int32_t i = 0; i < 40; ++i) {
        tick(3);
        arqSendNextPiece(kSender);
        sendAcks();
        for (const Datagram& d : sent()) deliver(d);
    }
    EXPECT_EQ(arqPeekType(kReceiver), 21);
    EXPECT_EQ(arqCompletedCount(kSender), 1);
    uint8_t in[16];
    EXPECT_EQ(arqReceive(kReceiver, 22, in, sizeof in), 0) << "a different type is left waiting";
    // Type 0 takes whatever message is waiting.
    EXPECT_EQ(arqReceive(kReceiver, 0, in, sizeof in), 10);
    for (int32_t i = 0; i < 40; ++i) {
        tick(3);
        arqSendNextPiece(kSender);
        sendAcks();
        for (const Datagram& d : sent()) deliver(d);
    }
    EXPECT_EQ(arqPeekType(kReceiver), 22);
}

// What a peer's pieces claim is not trusted: a length beyond the buffer starts nothing, and a
// message whose bytes do not match its check value is not delivered.
TEST_F(ArqTest, ForgedPiecesDeliverNothing) {
    uint8_t piece[ARQ_PIECE_DATAGRAM] = {PKT_ARQ_FIRST, 1, 0};
    // In a first piece the length stands at byte 3, the check value at 5 and the type at 7. The
    // piece is scrambled last, as the receiver expects it.
    wr16(piece + 3, 2001);
    wr16(piece + 7, 21);
    arqScramble(piece, 52);
    arqDataReceive(kReceiver, piece, 52);
    EXPECT_EQ(arqPeekType(kReceiver), 0);
    uint8_t ack[4];
    EXPECT_FALSE(arqAckBuild(kReceiver, ack));

    uint8_t bad[20] = {PKT_ARQ_FIRST, 1, 0};
    wr16(bad + 3, 5);
    // Flipping one bit makes the check value wrong while length and type stay valid, so the check
    // value alone decides.
    wr16(bad + 5, arqCheckValue("hello", 5, 21) ^ 1);
    wr16(bad + 7, 21);
    memcpy(bad + 9, "hello", 5);
    arqScramble(bad, 14);
    arqDataReceive(kReceiver, bad, 14);
    EXPECT_EQ(arqPeekType(kReceiver), 0);
}

TEST_F(ArqTest, AnAcknowledgementOutsideTheWindowMarksNothing) {
    const auto m = message(300, 3);
    // Without ARQ_COPY the channel reads from `m` itself, which must outlive the sending.
    arqSend(kSender, m.data(), 21, 300, 0);
    arqSendNextPiece(kSender);
    sent();
    // A cumulative value far ahead (a stale one from an earlier message) must not finish it.
    const uint8_t stale[4] = {PKT_ACK, 0, 200, 100};
    arqAckReceive(kSender, stale);
    EXPECT_TRUE(arqInFlight(kSender));
    EXPECT_EQ(arqCompletedCount(kSender), 0);
}

TEST_F(ArqTest, AKickIsGivenUpOnAfterItsDeadline) {
    uint8_t kick[81] = {2};
    arqSend(kReceiver, kick, 22, sizeof kick, ARQ_COPY | ARQ_LOGOUT_AFTER);
    // The deadline lies between these two probes, 10 and 1000 ticks from now.
    EXPECT_FALSE(arqKickOverdue(kReceiver, static_cast<int32_t>(netTickNow()) + 10));
    EXPECT_TRUE(arqKickOverdue(kReceiver, static_cast<int32_t>(netTickNow()) + 1000));
}

} // namespace
