#include <gtest/gtest.h>

#include "config/hmac_base64.h"

namespace {

TEST(Hmac, KnownAnswerVectors) {
    struct Case {
        std::string key;
        std::string message;
        const char* hex;
    };
    const Case cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        // a key longer than the hash's block is hashed first
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"", "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UTL_HmacSha256Hex(c.key, c.message), c.hex);
        EXPECT_EQ(UTL_HmacSha256(c.key, c.message).size(), 32u);
    }
}

TEST(Base64, EncodeDecodeRoundTrip) {
    std::string data;
    for (int n = 0; n < 40; ++n) {
        const std::string text = UTL_Base64Encode(data);
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
        EXPECT_EQ(UTL_Base64Decode(text), data);
        data.push_back(static_cast<char>(n * 37 + 200));
    }
    EXPECT_EQ(UTL_Base64Encode("abc"), "YWJj");
    EXPECT_EQ(UTL_Base64Encode("ab"), "YWI=");
    EXPECT_EQ(UTL_Base64Encode("a"), "YQ==");
}

TEST(Base64, DecoderRules) {
    struct Case {
        const char* text;
        std::string bytes;
    };
    const Case cases[] = {
        {"YW\r\nJj\t ", "abc"},  // white space anywhere is ignored
        {"YWJ", ""},             // not a multiple of 4
        {"YW-j", ""},            // URL-safe alphabet is not accepted
        {"YW_j", ""},
        {"YQ==YWJj", "a"},  // a padded group ends the decoding
        {"YWJjYW!j", ""},   // an invalid character empties everything
        {"=QQQ", ""},       // padding in the first or second place is invalid
        {"Q=QQ", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UTL_Base64Decode(c.text), c.bytes);
    }
}

}  // namespace
