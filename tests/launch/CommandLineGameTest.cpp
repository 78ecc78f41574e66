/*
 * Checks, from a table of texts, how a join address is split into a host and a port and which
 * texts are refused.
 */
#include <gtest/gtest.h>

#include "launch/CommandLineGame.h"

namespace {

TEST(CommandLineGameTest, JoinAddressesSplitIntoHostAndPort) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        // 7777 is expected wherever the text names no port. A bare "::1" is all host, so an IPv6
        // address needs brackets to carry a port.
        uint16_t port;
    } cases[] = {
        {"127.0.0.1", true, "127.0.0.1", 7777},
        {"127.0.0.1:9000", true, "127.0.0.1", 9000},
        {"phone.local:1", true, "phone.local", 1},
        {"[::1]:7000", true, "::1", 7000},
        {"[::1]", true, "::1", 7777},
        {"::1", true, "::1", 7777},
        {"host:", false, "", 0},
        {":7777", false, "", 0},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:77x", false, "", 0},
        {"[::1", false, "", 0},
        {"[::1]x", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        std::string host;
        uint16_t port = 0;
        EXPECT_EQ(CommandLineGame::SplitAddress(c.text, host, port), c.ok) << c.text;
        // For a refused text only the return value is checked, not host and port.
        if (!c.ok) continue;
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

}  // namespace
