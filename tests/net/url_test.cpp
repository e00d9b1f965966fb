// Percent-encoding and URL splitting for the WinHTTP pipeline.
#include "net/url.h"

#include <gtest/gtest.h>

#include <string>

#include "net/http_state.h"

namespace {

TEST(Url, EncodeAndDecode) {
    // The text is encoded byte by byte as UTF-8, so U+00E4 gives the two escapes C3 and A4. The
    // slash is escaped too, so the function suits one component, not a whole path.
    EXPECT_EQ(HTP_UrlEncode(L"a b&c/\u00E4"), "a%20b%26c%2F%C3%A4");
    EXPECT_EQ(HTP_UrlEncode(L"AZaz09-._~+"), "AZaz09-._~%2B");
    EXPECT_EQ(HTP_UrlEncode(L""), "");

    struct Case {
        const char* encoded;
        std::wstring decoded;
    };
    // A percent sign without two hex digits after it stays as text, and decoding goes on at the
    // next character: in %%41 the first sign is kept and %41 gives A. A plus is not turned into a
    // space.
    const Case cases[] = {
        {"%C3%A4", L"\u00E4"}, {"%c3%a4", L"\u00E4"}, {"a%2", L"a%2"}, {"100%", L"100%"},
        {"a+b", L"a+b"},       {"%zz%41", L"%zzA"},   {"%%41", L"%A"}, {"abc%2", L"abc%2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(HTP_UrlDecode(c.encoded), c.decoded);
    }
}

struct Parsed {
    bool ok = false;
    int scheme = 0;
    std::wstring host;
    int port = 0;
    std::wstring path;
};

// The checks inside run for each accepted URL. Host and path are copied by length before parts
// goes out of scope, so a Parsed does not depend on the parser's pointers.
Parsed Parse(const std::string& url) {
    HTP_UrlParts parts;
    Parsed p;
    p.ok = INT_ParseURL(url, parts);
    if (p.ok) {
        const URL_COMPONENTS& uc = parts.components;
        EXPECT_EQ(uc.dwStructSize, sizeof(URL_COMPONENTS));
        // The query is left in the path, so the extra-info fields must stay empty.
        EXPECT_EQ(uc.lpszExtraInfo, nullptr);
        EXPECT_EQ(uc.dwExtraInfoLength, 0u);
        EXPECT_EQ(uc.lpszUserName, nullptr);
        p.scheme = uc.nScheme;
        p.host.assign(uc.lpszHostName, uc.dwHostNameLength);
        p.port = uc.nPort;
        p.path.assign(uc.lpszUrlPath, uc.dwUrlPathLength);
    }
    return p;
}

TEST(Url, ParsesSchemeHostPortAndPath) {
    struct Case {
        const char* url;
        int scheme;
        const wchar_t* host;
        int port;
        const wchar_t* path;
    };
    // The first colon after the scheme's separator ends the host. In the bracketed case that
    // leaves [ as the host and :1]:8080 as port text, which is no number and gives 0. Without a
    // port, 80 or 443 follows from the scheme.
    const Case cases[] = {
        {"http://host", 1, L"host", 80, L"/"},
        {"HTTPS://Host:8443/a/b?x=1", 2, L"Host", 8443, L"/a/b?x=1"},
        {"https://host?x=1", 2, L"host", 443, L"/?x=1"},
        {"http://host?x=1/y", 1, L"host", 80, L"/?x=1/y"},  // a "/" inside the query does not end the host
        {"http://h:abc/", 1, L"h", 0, L"/"},                // port text that is not a number
        {"http://[::1]:8080/p", 1, L"[", 0, L"/p"},         // no special form for IPv6 literals
        {"http://u:pw@host/p", 1, L"u", 0, L"/p"},          // nor for user information
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Parsed p = Parse(c.url);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.scheme, c.scheme);
        EXPECT_EQ(p.host, c.host);
        EXPECT_EQ(p.port, c.port);
        EXPECT_EQ(p.path, c.path);
    }
}

TEST(Url, RefusalsAreRecorded) {
    struct Case {
        std::string url;
        int32_t code;
        const char* inText;
    };
    // The prefix has 9 characters, so the long URL is exactly 8192 and refused; the check after
    // the loop shows that 8191 still passes.
    const Case cases[] = {
        {"   ", 12005, "URL is empty"},
        {"ftp://host", 12006, "Unsupported scheme: ftp"},
        {"http://h/" + std::string(8192 - 9, 'a'), 122, "URL too long"},
        {"not a url", 0, "WinHttpCrackUrl"},  // no "://": the platform's parser refuses it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.substr(0, 20));
        HTP_ClearErrors(1);
        EXPECT_FALSE(Parse(c.url).ok);
        // Code 0 in the table means that the code is left unchecked.
        if (c.code != 0) {
            EXPECT_EQ(HTP_GetLastErrorCode(), c.code);
        }
        EXPECT_NE(HTP_GetLastErrorText().find(c.inText), std::string::npos) << HTP_GetLastErrorText();
    }
    EXPECT_TRUE(Parse("http://h/" + std::string(8191 - 9, 'a')).ok);
}

TEST(Url, SimpleParseAndStripQuery) {
    std::string host, path;
    int32_t port = 0;
    ASSERT_TRUE(INT_Htp_ParseUrlSimple("HTTPS://example.org:8443/v1/x?y", host, port, path));
    EXPECT_EQ(host, "example.org");
    EXPECT_EQ(port, 8443);
    EXPECT_EQ(path, "/v1/x?y");
    ASSERT_TRUE(INT_Htp_ParseUrlSimple("http://example.org", host, port, path));
    EXPECT_EQ(port, 80);
    EXPECT_EQ(path, "/");
    HTP_ClearErrors(1);
    EXPECT_FALSE(INT_Htp_ParseUrlSimple("ftp://x", host, port, path));
    EXPECT_FALSE(INT_Htp_ParseUrlSimple("http://:80/", host, port, path));
    // Port 0 is refused here, whereas INT_ParseURL accepts port text that is no number and reports
    // port 0.
    EXPECT_FALSE(INT_Htp_ParseUrlSimple("http://h:0/", host, port, path));
    EXPECT_EQ(HTP_GetLastErrorText(), "No errors recorded.");  // recorded with code 0: no message left

    EXPECT_EQ(HTP_StripQuery("/mcp?session_id=1"), "/mcp");
    EXPECT_EQ(HTP_StripQuery("/mcp"), "/mcp");
}

}  // namespace
