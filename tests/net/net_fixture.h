// A network session without sockets: the channels' datagrams go into a scripted link that
// the test delivers, drops, repeats or reorders, and the net tick is advanced by hand.
#ifndef TESTS_NET_NET_FIXTURE_H
#define TESTS_NET_NET_FIXTURE_H

#include "net/net_local.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

struct Datagram {
    int32_t channel; // the channel it was sent on
    std::vector<uint8_t> bytes;
};

// The LOGIN a client at ip:port (host order) sends once the host's cookie came back: its
// cookie is the host's own for that address.
LoginPacket provenLogin(const char* user, const char* password, uint32_t ip, uint16_t port,
                        uint32_t nonce = 7, uint32_t tick = 77);
// The port a socket is bound to (host order).
uint16_t boundPort(int fd);

class NetSessionTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Every datagram sent since the last call.
    std::vector<Datagram> sent();
    void tick(int32_t n = 1);
    // A peer record connected on channel c with an IP address of its own.
    void connectPeer(int32_t c, const char* user);

public:
    static std::deque<Datagram> s_wire;
};

#endif
