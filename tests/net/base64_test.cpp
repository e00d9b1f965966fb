// Cleaning of Base64 texts pasted by users (exchange secrets) before they are decoded.
#include "net/base64.h"

#include <gtest/gtest.h>

#include <string>

TEST(Base64Normalize, WhiteSpaceAlphabetAndPadding) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"", ""},
        {"QUJD", "QUJD"},                   // already standard: unchanged
        {" QU\tJD\r\nRA\v\f", "QUJDRA=="},  // every kind of white space goes, then padding
        {"a-b_", "a+b/"},                   // URL-safe alphabet
        {"abcde", "abcde==="},              // padding counts what is left, even an impossible length
        {"ab=", "ab=="},                    // existing padding is kept and completed
        {"\xC3\xA9", "\xC3\xA9=="},         // other bytes pass as they are
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MCPV_NormalizeBase64(c.text), c.expected);
    }
    EXPECT_EQ(HTP_Decode_Base64(MCPV_NormalizeBase64("SGVs bG8_Pz8")), "Hello???");
}
