// Host and Origin trust: only loopback authorities and loopback web origins pass; the accepted Origin is echoed in
// the CORS lines with the client's letter case.
#include "net/origin_trust.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(OriginTrust, LoopbackHostForms) {
    struct Case {
        const char* host;
        bool ok;
    };
    // Spaces around the whole value are tolerated, but a trailing tab or a space before the colon
    // is not. Once a colon follows the host, a port from 1 to 65535 must come after it: 65535
    // passes, 65536 and an empty port fail. IPv6 loopback passes only in brackets and in its short
    // spelling.
    const Case cases[] = {
        {"localhost", true},
        {"LocalHost", true},
        {"127.0.0.1", true},
        {"localhost:5555", true},
        {"127.0.0.1:1", true},
        {"127.0.0.1:65535", true},
        {"localhost:080", true},
        {"[::1]", true},
        {"[::1]:5555", true},
        {"  127.0.0.1  ", true},
        {"localhost:0", false},
        {"localhost:65536", false},
        {"localhost:123456", false},
        {"localhost:", false},
        {"localhost:abc", false},
        {"localhost:5555:1", false},
        {"::1", false},
        {"[::1]5555", false},
        {"[::1]:", false},
        {"[0:0:0:0:0:0:0:1]", false},
        {"[::2]", false},
        {"127.0.0.2", false},
        {"0.0.0.0", false},
        {"example.com", false},
        {"localhost.", false},
        {"user@localhost", false},
        {"localhost/mcp", false},
        {"localhost,127.0.0.1", false},
        {"", false},
        {"local host", false},
        {"127.0.0.1 :80", false},
        {"localhost\t", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(INT_HTP_IsLoopbackHost(c.host), c.ok);
    }
    // The explicit length of 10 keeps the NUL after the nine letters. Built from a plain C string,
    // the value would end at "localhost", which is accepted, and the embedded NUL would go
    // untested.
    EXPECT_FALSE(INT_HTP_IsLoopbackHost(std::string("localhost\0", 10)));
}

TEST(OriginTrust, OriginForms) {
    struct Case {
        const char* origin;
        bool ok;
        // Exact header text expected after the check; empty both for a refusal and for an accepted
        // request with an empty Origin.
        const char* cors;
    };
    // An origin is http or https plus a loopback authority and nothing more, so even a lone
    // trailing slash is refused.
    const Case cases[] = {
        {"", true, ""},
        {"http://localhost:3000", true, "Access-Control-Allow-Origin: http://localhost:3000\r\nVary: Origin\r\n"},
        {"https://127.0.0.1", true, "Access-Control-Allow-Origin: https://127.0.0.1\r\nVary: Origin\r\n"},
        {"HTTP://LocalHost:8080", true, "Access-Control-Allow-Origin: HTTP://LocalHost:8080\r\nVary: Origin\r\n"},
        {"http://[::1]:5173", true, "Access-Control-Allow-Origin: http://[::1]:5173\r\nVary: Origin\r\n"},
        {"http://localhost/", false, ""},
        {"http://localhost:3000/app", false, ""},
        {"http://localhost?x", false, ""},
        {"http://localhost#x", false, ""},
        {"null", false, ""},
        {"file://", false, ""},
        {"ws://localhost", false, ""},
        {"http://user@localhost", false, ""},
        {"http://localhost:0", false, ""},
        {"http://evil.example", false, ""},
        {"http://localhost,http://evil.example", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin);
        HTP_HeaderList names = {"Host", "Origin"};
        // Host stays a loopback value in each row, so the Origin alone decides the result.
        HTP_HeaderList values = {"localhost:5555", c.origin};
        EXPECT_EQ(INT_HTP_IsTrustedOriginAndHost(names, values), c.ok);
        // Takes no arguments and reports on the check just made, so it has to follow that call.
        EXPECT_EQ(INT_HTP_CorsOriginLines(), c.cors);
    }
}

TEST(OriginTrust, HostDecidesFirst) {
    // A loopback Origin does not make up for a missing Host; a refused check clears the Origin of the one before.
    HTP_HeaderList names = {"Host", "Origin"};
    HTP_HeaderList values = {"127.0.0.1", "http://localhost"};
    ASSERT_TRUE(INT_HTP_IsTrustedOriginAndHost(names, values));
    // Proves an Origin was stored; otherwise the empty result expected after the refusal below
    // would show nothing.
    ASSERT_NE(INT_HTP_CorsOriginLines(), "");
    EXPECT_FALSE(INT_HTP_IsTrustedOriginAndHost({"Origin"}, {"http://localhost"}));
    EXPECT_EQ(INT_HTP_CorsOriginLines(), "");

    // Only the first Host header counts, in either order of trust.
    EXPECT_TRUE(INT_HTP_IsTrustedOriginAndHost({"host", "HOST"}, {"localhost", "evil.example"}));
    // A later loopback Host must not rescue an untrusted first one.
    EXPECT_FALSE(INT_HTP_IsTrustedOriginAndHost({"HOST", "host"}, {"evil.example", "localhost"}));
    // An empty Host is refused, unlike an empty Origin, which passes in OriginForms.
    EXPECT_FALSE(INT_HTP_IsTrustedOriginAndHost({"Host"}, {""}));
}

TEST(OriginTrust, PortTexts) {
    struct Case {
        const char* port;
        bool ok;
    };
    // Leading zeros count towards the length: "080" passes, while the six digits of "000080" fail
    // although the number is also 80.
    const Case cases[] = {{"1", true},      {"65535", true},   {"080", true}, {" 80 ", true}, {"0", false},
                          {"65536", false}, {"000080", false}, {"", false},   {"-1", false},  {"8a", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(INT_HTP_IsValidPort(c.port), c.ok);
    }
}

}  // namespace
