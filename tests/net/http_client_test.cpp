// The outgoing client on the real WinHTTP against a local Python server: the request pipeline, the front door and
// its GET cache, and the request-object registry.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "net/base64.h"
#include "net/charset.h"
#include "net/http_front_door.h"
#include "net/http_headers.h"
#include "net/http_internal.h"
#include "net/http_request.h"
#include "net/http_state.h"
#include "net/request_registry.h"
#include "tests/net/http_peer.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

HTP_HeaderArray Headers(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> pairs) {
    HTP_HeaderArray out;
    for (const auto& p : pairs) {
        HTP_HeaderEntry entry{};
        INT_HTP_FillHeaderEntry(entry, p.first, p.second);
        out.push_back(entry);
    }
    return out;
}

// The request body that /echo saw (its JSON carries it as Base64).
std::string EchoedBody(const std::string& echo) {
    const std::string marker = "\"body\": \"";
    const size_t at = echo.find(marker);
    if (at == std::string::npos) {
        return "<no body member>";
    }
    const size_t end = echo.find('"', at + marker.size());
    return HTP_Decode_Base64(echo.substr(at + marker.size(), end - at - marker.size()));
}

bool EchoHasHeader(const std::string& echo, const std::string& name, const std::string& value) {
    return echo.find("[\"" + name + "\", \"" + value + "\"]") != std::string::npos;
}

class HttpClient : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        HTP_Initialize();
        peer_ = std::make_unique<nettest::HttpPeer>();
        ASSERT_GT(peer_->port(), 0) << "python peer did not start";
    }
    static void TearDownTestSuite() { peer_.reset(); }
    void SetUp() override {
        ASSERT_TRUE(peer_ && peer_->port() > 0);
        HTP_ClearErrors(1);
        HTP_SetTimeouts(5000, 5000, 5000, 10000);
    }
    static std::string Url(const std::string& path) { return peer_->Url(path); }

    static std::unique_ptr<nettest::HttpPeer> peer_;
};

std::unique_ptr<nettest::HttpPeer> HttpClient::peer_;

TEST_F(HttpClient, PostCarriesBodyAndTrimmedHeaders) {
    const std::string body = "{\"q\":\"\xC3\xA4\"}";
    std::string response, type;
    HTP_HeaderArray headers = Headers({{L"X-Api-Key", L"  secret  "}, {L"", L"skipped"}, {L"X-Two", L"2"}});
    const int32_t status =
        HTP_Request(" post ", Url("/echo/p?x=1"), body.data(), body.size(), 0, 10, headers, response, type);
    EXPECT_EQ(status, 200) << HTP_GetLastErrorText();
    EXPECT_EQ(HTP_GetLastStatusCode(), 200);
    EXPECT_EQ(HTP_GetLastErrorCode(), 0);
    EXPECT_EQ(type, "application/json");
    EXPECT_NE(response.find("\"method\": \"POST\""), std::string::npos) << response;
    EXPECT_NE(response.find("\"path\": \"/echo/p?x=1\""), std::string::npos) << response;
    EXPECT_EQ(EchoedBody(response), body);
    EXPECT_TRUE(EchoHasHeader(response, "X-Api-Key", "secret")) << response;
    EXPECT_TRUE(EchoHasHeader(response, "X-Two", "2")) << response;
    EXPECT_TRUE(EchoHasHeader(response, "User-Agent", "curl/8.0.1")) << response;
    EXPECT_EQ(response.find("skipped"), std::string::npos);
}

TEST_F(HttpClient, BodylessMethodsAndHeadFlag) {
    std::string response, type;
    const std::string body = "dropped";
    ASSERT_EQ(HTP_Request("GET", Url("/echo"), body.data(), body.size(), 0, -1, {}, response, type), 200);
    EXPECT_EQ(EchoedBody(response), "");  // a GET never carries a body
    EXPECT_TRUE(EchoHasHeader(response, "User-Agent", "HTP_Lib/2.0 (Windows; Tallowmere)")) << response;
    ASSERT_EQ(HTP_Request("DELETE", Url("/echo"), body.data(), body.size(), 0, 0, {}, response, type), 200);
    EXPECT_NE(response.find("\"method\": \"DELETE\""), std::string::npos);
    EXPECT_EQ(EchoedBody(response), "");
    // Flag 2 sends HEAD whatever the method; the body read still runs and finds nothing.
    EXPECT_EQ(HTP_Request("GET", Url("/echo"), nullptr, 0, kHtpFlagHeadOnly, 0, {}, response, type), 200);
    EXPECT_EQ(response, "");
    EXPECT_EQ(type, "application/json");
}

TEST_F(HttpClient, FailuresAndStatusErrors) {
    struct Case {
        const char* method;
        std::string url;
        int32_t lastStatus;
        int32_t code;
        const char* inText;
    };
    const Case cases[] = {
        {"GET", "   ", 0, 12005, "(URL: URL is empty)"},
        {"OPTIONS", Url("/echo"), 0, 12006, "(URL: Invalid Request Type) (Type: OPTIONS)"},
        {"GET", "ftp://127.0.0.1/", 0, 12006, "Unsupported scheme: ftp"},
        {"GET", Url("/status/404?body=Not%20found%0D%0Amore"), 404, 404,
         "(Type: GET HTTP Status Error: 404 | Body: Not found more): Error ( 404): HTTP status code 404"},
        {"POST", Url("/status/500"), 500, 500, "(Type: POST HTTP Status Error: 500): Error ( 500)"},
        {"GET", "http://127.0.0.1:1/", 0, 12029, "Cannot connect to server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::string response = "stale", type = "stale";
        EXPECT_EQ(HTP_Request(c.method, c.url, nullptr, 0, 0, 0, {}, response, type), 0);
        EXPECT_EQ(HTP_GetLastStatusCode(), c.lastStatus);
        EXPECT_EQ(HTP_GetLastErrorCode(), c.code);
        EXPECT_NE(HTP_GetLastErrorText().find(c.inText), std::string::npos) << HTP_GetLastErrorText();
    }
    std::string response, type;
    EXPECT_EQ(HTP_Request("GET", Url("/status/404?body=Not%20found%0D%0Amore"), nullptr, 0, 0, 0, {}, response, type),
              0);
    EXPECT_EQ(response, "Not found\r\nmore");  // the whole body stays readable
    EXPECT_EQ(HTP_Request("GET", Url("/status/204"), nullptr, 0, 0, 0, {}, response, type), 204);
    EXPECT_EQ(response, "");
    EXPECT_EQ(HTP_GetLastErrorCode(), 0);
}

TEST_F(HttpClient, RedirectsAreFollowedUnlessFlagged) {
    std::string response, type;
    EXPECT_EQ(HTP_Request("GET", Url("/redirect"), nullptr, 0, 0, 0, {}, response, type), 200);
    EXPECT_NE(response.find("/echo/redirected"), std::string::npos) << response;
    EXPECT_EQ(HTP_Request("GET", Url("/redirect"), nullptr, 0, kHtpFlagNoRedirect, 0, {}, response, type), 0);
    EXPECT_EQ(HTP_GetLastStatusCode(), 302);
    EXPECT_EQ(response, "moved");
    // Flag 16 only touches HTTPS requests; on plain HTTP it changes nothing.
    EXPECT_EQ(HTP_Request("GET", Url("/echo"), nullptr, 0, kHtpFlagLegacyTls, 0, {}, response, type), 200);
}

TEST_F(HttpClient, BodyCodingsArriveAsSent) {
    std::string response, type;
    ASSERT_EQ(HTP_Request("GET", Url("/chunked"), nullptr, 0, 0, 0, {}, response, type), 200);
    EXPECT_EQ(response, "alpha-beta-gamma");
    // No decompression is asked for, so a compressed body is handed over as the server sent it.
    ASSERT_EQ(HTP_Request("GET", Url("/gzip"), nullptr, 0, 0, 0, {}, response, type), 200);
    ASSERT_GE(response.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(response[0]), 0x1F);
    EXPECT_EQ(static_cast<unsigned char>(response[1]), 0x8B);
    ASSERT_EQ(HTP_Request("GET", Url("/bytes/200000"), nullptr, 0, 0, 0, {}, response, type), 200);
    ASSERT_EQ(response.size(), 200000u);  // several 64 KiB reads
    for (size_t i = 0; i < response.size(); i += 9973) {
        EXPECT_EQ(static_cast<unsigned char>(response[i]), (i * 7) % 251);
    }
    // Past 16 MiB the body must still arrive whole (an early end of data is an error, never a short success).
    ASSERT_EQ(HTP_Request("GET", Url("/bytes/20000000"), nullptr, 0, 0, 0, {}, response, type), 200);
    ASSERT_EQ(response.size(), 20000000u);
    EXPECT_EQ(static_cast<unsigned char>(response[19999999]), (19999999ull * 7) % 251);
    ASSERT_EQ(HTP_Request("GET", Url("/notype"), nullptr, 0, 0, 0, {}, response, type), 200);
    EXPECT_EQ(type, "");
    EXPECT_EQ(HTP_GetLastErrorCode(), 0);  // a missing Content-Type is no error
}

TEST_F(HttpClient, ReceiveTimeoutEndsASilentServer) {
    HTP_SetReceiveTimeout(1000);
    std::string response, type;
    const auto start = Clock::now();
    EXPECT_EQ(HTP_Request("GET", Url("/hang"), nullptr, 0, 0, 0, {}, response, type), 0);
    EXPECT_LT(SecondsSince(start), 5.0);
    EXPECT_EQ(HTP_GetLastErrorCode(), 12002);  // also where WinHTTP reports the socket's 10060
    EXPECT_NE(HTP_GetLastErrorText().find("Request timed out"), std::string::npos) << HTP_GetLastErrorText();
}

TEST_F(HttpClient, TimeoutAndProxySetters) {
    std::thread([] {
        HTP_SetTimeouts(-1, 0, -5, 2500);
        EXPECT_EQ(HTP_GetResolveTimeout(), 0);
        EXPECT_EQ(HTP_GetConnectTimeout(), 10000);
        EXPECT_EQ(HTP_GetSendTimeout(), 15000);
        EXPECT_EQ(HTP_GetReceiveTimeout(), 2500);
        HTP_SetProxy(L"  proxy.local:8080 ", L" <local> ");
        EXPECT_EQ(HTP_GetProxyServer(), L"proxy.local:8080");
        EXPECT_EQ(HTP_GetProxyBypass(), L"<local>");
        EXPECT_EQ(INT_HTP_State().proxyOn, 1);
        HTP_SetProxyEnabled(0);
        EXPECT_EQ(INT_HTP_State().proxyOn, 0);
    }).join();
    EXPECT_EQ(HTP_GetUserAgentText(31), HTP_GetUserAgentText(0));
    EXPECT_EQ(HTP_GetUserAgentText(25), "HTP_Lib/2.0 (Windows; Tallowmere)");
    HTP_SetUserAgentAddresses("http://crawler.test/a", "http://crawler.test/b", "robot.test");
    EXPECT_EQ(HTP_GetUserAgentText(8), "Mozilla/5.0 (compatible; Googlebot/2.1; +http://crawler.test/a)");
    EXPECT_EQ(HTP_GetUserAgentText(20), "Quorvant (Win); robot.test");
}

// ---------------------------------------------------------------------------------------------------------------
// Front door and GET cache

uint32_t g_fakeTick = 0;
uint32_t FakeTick() {
    return g_fakeTick;
}

class FrontDoor : public HttpClient {
  protected:
    void SetUp() override {
        HttpClient::SetUp();
        static std::atomic<int> serial{0};
        key_ = "k" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
    }
    void TearDown() override { INT_HTP_SetCacheClock(nullptr); }
    std::string CountUrl() const { return Url("/count/" + key_); }
    std::string key_;
};

TEST_F(FrontDoor, RepeatedGetIsAnsweredFromTheCacheWithItsOwnOutcome) {
    std::string body;
    ASSERT_EQ(HTP_RequestWithCache("GET", CountUrl(), nullptr, 0, 0, -1, {}, body), 200);
    EXPECT_EQ(body, "hit 1");
    // Another request leaves a different outcome on the thread ...
    std::string other;
    EXPECT_EQ(HTP_RequestWithCache("GET", Url("/status/404"), nullptr, 0, 0, -1, {}, other), 0);
    ASSERT_EQ(HTP_GetLastStatusCode(), 404);
    // ... and a cache hit replaces it with the cached answer's, not leaving the 404 behind.
    body.clear();
    EXPECT_EQ(HTP_RequestWithCache(" get ", "  " + CountUrl() + " ", nullptr, 0, 0, -1, {}, body), 200);
    EXPECT_EQ(body, "hit 1");  // no second network request
    EXPECT_EQ(HTP_GetLastStatusCode(), 200);
    EXPECT_EQ(HTP_GetLastErrorCode(), 0);
    EXPECT_EQ(HTP_GetLastContentType(), "text/plain");
    EXPECT_EQ(HTP_GetResult(), "hit 1");
    EXPECT_EQ(HTP_GetWResult(), L"hit 1");
}

TEST_F(FrontDoor, CacheKeyTellsRequestsApart) {
    std::string body;
    HTP_HeaderArray keyA = Headers({{L"Authorization", L"Bearer A"}});
    HTP_HeaderArray keyB = Headers({{L"Authorization", L"Bearer B"}});
    ASSERT_EQ(HTP_RequestWithCache("GET", CountUrl(), nullptr, 0, 0, -1, keyA, body), 200);
    EXPECT_EQ(body, "hit 1");
    // An answer fetched with one credential is never served to a request that carries another.
    ASSERT_EQ(HTP_RequestWithCache("GET", CountUrl(), nullptr, 0, 0, -1, keyB, body), 200);
    EXPECT_EQ(body, "hit 2");
    ASSERT_EQ(HTP_RequestWithCache("GET", CountUrl(), nullptr, 0, 0, -1, keyA, body), 200);
    EXPECT_EQ(body, "hit 1");
    // Flags and preset are part of the key as passed, even when the defaults make the requests alike.
    ASSERT_EQ(HTP_RequestWithCache("GET", CountUrl(), nullptr, 0, 4, -1, keyA, body), 200);
    EXPECT_EQ(body, "hit 3");
    ASSERT_EQ(HTP_RequestWithCache("GET", CountUrl(), nullptr, 0, 0, 0, keyA, body), 200);
    EXPECT_EQ(body, "hit 4");
    EXPECT_NE(INT_HTP_CacheKey("GET", "http://h/", 0, -1, keyA), INT_HTP_CacheKey("GET", "http://h/", 0, -1, keyB));
    EXPECT_EQ(INT_HTP_CacheKey("get", " http://h/ ", 0, -1, {}), "GET|http://h/|0|-1|");
    EXPECT_NE(INT_HTP_CacheKey("GET", "http://H/", 0, -1, {}), INT_HTP_CacheKey("GET", "http://h/", 0, -1, {}));
    EXPECT_EQ(INT_HTP_CacheKey("GET", "http://h/", -1, -1, {}), "GET|http://h/|4294967295|-1|");
}

TEST_F(FrontDoor, WhatIsNotCached) {
    std::string body;
    const std::string post = "x";
    ASSERT_EQ(HTP_RequestWithCache("POST", CountUrl(), post.data(), post.size(), 0, -1, {}, body), 200);
    ASSERT_EQ(HTP_RequestWithCache("POST", CountUrl(), post.data(), post.size(), 0, -1, {}, body), 200);
    EXPECT_EQ(body, "hit 2");
    ASSERT_EQ(HTP_RequestWithCache("GET", Url("/status/204"), nullptr, 0, 0, -1, {}, body), 204);
    EXPECT_EQ(INT_HTP_CacheLookup(INT_HTP_CacheKey("GET", Url("/status/204"), 0, -1, {})), 0);  // empty 2xx body
    EXPECT_EQ(HTP_RequestWithCache("GET", Url("/status/404?body=n"), nullptr, 0, 0, -1, {}, body), 0);
    EXPECT_EQ(INT_HTP_CacheLookup(INT_HTP_CacheKey("GET", Url("/status/404?body=n"), 0, -1, {})), 0);
    ASSERT_EQ(HTP_RequestWithCache("GET", Url("/status/203?body=partial"), nullptr, 0, 0, -1, {}, body), 203);
    EXPECT_EQ(HTP_RequestWithCache("GET", Url("/status/203?body=partial"), nullptr, 0, 0, -1, {}, body), 200);
    EXPECT_EQ(HTP_GetLastStatusCode(), 203);  // the status the server gave, kept with the entry
}

TEST_F(FrontDoor, EntriesGoStaleAndTheOldestIsReplaced) {
    g_fakeTick = GetTickCount() + 1000000;  // newer than every entry other tests stored with the real clock
    INT_HTP_SetCacheClock(&FakeTick);
    std::string body;
    ASSERT_EQ(HTP_RequestWithCache("GET", CountUrl(), nullptr, 0, 0, -1, {}, body), 200);
    const std::string key = INT_HTP_CacheKey("GET", CountUrl(), 0, -1, {});
    g_fakeTick += 2999;
    EXPECT_GT(INT_HTP_CacheLookup(key), 0);
    g_fakeTick += 1;
    EXPECT_EQ(INT_HTP_CacheLookup(key), -1);
    ASSERT_EQ(HTP_RequestWithCache("GET", CountUrl(), nullptr, 0, 0, -1, {}, body), 200);
    EXPECT_EQ(body, "hit 2");  // stale: to the network, and the new answer replaces the entry
    EXPECT_GT(INT_HTP_CacheLookup(key), 0);
    g_fakeTick -= 10;  // a clock that went back: the entry's age cannot be told, so it is stale
    EXPECT_EQ(INT_HTP_CacheLookup(key), -1);

    // Fill the cache with newer entries; the next new key replaces the one stored earliest.
    g_fakeTick += 100;
    const std::string first = "fill|" + key_ + "|0";
    for (int i = 0; i < kHtpCacheEntries; ++i) {
        INT_HTP_CacheStore("fill|" + key_ + "|" + std::to_string(i), "b");
        ++g_fakeTick;
    }
    const std::string extra = "fill|" + key_ + "|extra";
    INT_HTP_CacheStore(extra, "b");
    EXPECT_EQ(INT_HTP_CacheLookup(first), 0);
    EXPECT_GT(INT_HTP_CacheLookup(extra), 0);
    EXPECT_GT(INT_HTP_CacheLookup("fill|" + key_ + "|1"), 0);
}

TEST_F(FrontDoor, SilentServerDoesNotHoldUpOtherThreads) {
    std::atomic<bool> hungDone{false};
    std::thread hung([this, &hungDone] {
        HTP_SetReceiveTimeout(2500);
        std::string body;
        HTP_RequestWithCache("GET", Url("/hang"), nullptr, 0, 0, -1, {}, body);
        hungDone = true;
    });
    Sleep(300);  // the hanging request is under way
    const auto start = Clock::now();
    std::string body;
    EXPECT_EQ(HTP_RequestWithCache("GET", CountUrl(), nullptr, 0, 0, -1, {}, body), 200);
    EXPECT_LT(SecondsSince(start), 2.0);
    EXPECT_FALSE(hungDone.load());
    hung.join();
}

TEST_F(FrontDoor, DefaultsApplyOnTheCallingThread) {
    std::thread([this] {
        HTP_SetUserAgentPreset(16);
        HTP_SetDefaultFlags(kHtpFlagNoRedirect);
        std::string body;
        EXPECT_EQ(HTP_RequestWithDefaults("GET", Url("/redirect"), nullptr, 0, 0, -1, {}, body), 0);
        EXPECT_EQ(HTP_GetLastStatusCode(), 302);  // default flags stopped the redirect
        EXPECT_EQ(HTP_GetResult(), "moved");
        EXPECT_EQ(HTP_RequestWithDefaults("GET", Url("/echo"), nullptr, 0, 0, -1, {}, body), 200);
        EXPECT_TRUE(EchoHasHeader(body, "User-Agent", "Go-http-client/1.1")) << body;
        EXPECT_EQ(HTP_GetLastContentType(), "application/json");
    }).join();
}

TEST_F(FrontDoor, SimpleSendsJsonWithBearerKey) {
    std::thread([this] {
        int32_t status = 0;
        std::wstring text;
        HTP_Simple("POST", Url("/echo"), status, text, "{\"a\":1}", "");
        EXPECT_EQ(status, 200);
        const std::string echo = HTP_GetResult();
        EXPECT_TRUE(EchoHasHeader(echo, "Content-Type", "application/json; charset=utf-8")) << echo;
        EXPECT_EQ(echo.find("Authorization"), std::string::npos);  // no key, no default: only Content-Type
        EXPECT_NE(text.find(L"\"method\": \"POST\""), std::wstring::npos);
        HTP_SetApiKey("  thread-key ");
        HTP_Simple("POST", Url("/echo"), status, text, "{}", "");
        EXPECT_TRUE(EchoHasHeader(HTP_GetResult(), "Authorization", "Bearer thread-key")) << HTP_GetResult();
        HTP_Simple("POST", Url("/echo"), status, text, "{}", "call-key");
        EXPECT_TRUE(EchoHasHeader(HTP_GetResult(), "Authorization", "Bearer call-key")) << HTP_GetResult();
        HTP_Simple("GET", Url("/charset/iso-8859-1"), status, text, "", "");
        EXPECT_EQ(text, L"caf\u00E9");  // decoded by the answer's charset
    }).join();
}

// ---------------------------------------------------------------------------------------------------------------
// Request-object registry

class Registry : public HttpClient {
  protected:
    void SetUp() override {
        HttpClient::SetUp();
        for (int32_t h = 1; h <= 8; ++h) {
            HTP_FreeRequest(h);  // earlier tests' objects
        }
    }
};

TEST_F(Registry, HandlesAreReusedLowestFirst) {
    const int32_t a = HTP_NewRequest();
    const int32_t b = HTP_NewRequest();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    HTP_FreeRequest(a);
    EXPECT_EQ(HTP_NewRequest(), 1);
    EXPECT_EQ(HTP_GetRequestStatus(0), 0);
    EXPECT_EQ(HTP_GetRequestStatus(99999), 0);
    EXPECT_FALSE(HTP_ExecuteRequest(0));
    EXPECT_FALSE(HTP_ExecuteRequest(7));  // beyond the table
    HTP_FreeRequest(1);
    HTP_FreeRequest(2);
}

TEST_F(Registry, ExecuteStoresStatusAndResponse) {
    const int32_t h = HTP_NewRequest();
    HTP_SetRequestMethod(h, "POST");
    HTP_SetRequestUrl(h, Url("/echo/\xC3\xA4"));
    HTP_SetRequestBody(h, "gr\xC3\xBC\xC3\x9F");
    HTP_AddRequestHeader(h, "X-Twice", "1");
    HTP_AddRequestHeader(h, "X-Twice", "2");
    ASSERT_TRUE(HTP_ExecuteRequest(h)) << HTP_GetLastErrorText();
    EXPECT_EQ(HTP_GetRequestStatus(h), 200);
    const std::string echo = HTP_GetRequestResponse(h);
    EXPECT_EQ(EchoedBody(echo), "gr\xC3\xBC\xC3\x9F");  // the same UTF-8 bytes reach the server
    EXPECT_TRUE(EchoHasHeader(echo, "X-Twice", "1")) << echo;
    EXPECT_TRUE(EchoHasHeader(echo, "X-Twice", "2")) << echo;
    EXPECT_EQ(HTP_GetLastContentType(), "application/json");

    HTP_SetRequestMethod(h, "GET");
    HTP_SetRequestUrl(h, Url("/status/401?body=denied"));
    EXPECT_TRUE(HTP_ExecuteRequest(h));  // a status was received
    EXPECT_EQ(HTP_GetRequestStatus(h), 401);
    EXPECT_EQ(HTP_GetRequestResponse(h), "denied");

    HTP_SetRequestUrl(h, "http://127.0.0.1:1/");
    EXPECT_FALSE(HTP_ExecuteRequest(h));
    EXPECT_EQ(HTP_GetRequestStatus(h), 0);
    HTP_FreeRequest(h);
    EXPECT_EQ(HTP_GetRequestStatus(h), 0);
    EXPECT_EQ(HTP_GetRequestResponse(h), "");
}

TEST_F(Registry, ResultNeverLandsInAnObjectThatReusedTheEntry) {
    const int32_t h = HTP_NewRequest();
    HTP_SetRequestMethod(h, "GET");
    HTP_SetRequestUrl(h, Url("/slow/600"));
    std::thread runner([h] { EXPECT_TRUE(HTP_ExecuteRequest(h)); });
    Sleep(200);
    HTP_FreeRequest(h);
    const int32_t reused = HTP_NewRequest();
    ASSERT_EQ(reused, h);  // the new object took the same entry while the first request was running
    runner.join();
    EXPECT_EQ(HTP_GetRequestStatus(reused), 0);
    EXPECT_EQ(HTP_GetRequestResponse(reused), "");
    HTP_FreeRequest(reused);
}

// ---------------------------------------------------------------------------------------------------------------
// Charset decoding

TEST(Charset, ContentTypeParsing) {
    struct Case {
        const char* contentType;
        const char* media;
        const char* charset;
    };
    const Case cases[] = {
        {"text/html; charset=ISO-8859-1", "text/html", "iso-8859-1"},
        {"application/json;charset=\"utf-8\"", "application/json", "utf-8"},
        {"text/plain; charset=\"", "text/plain", "\""},  // one quote alone is kept
        {"text/plain; format=flowed; charset=windows-1252; charset=utf-8", "text/plain", "windows-1252"},
        {"text/plain; charset", "text/plain", ""},
        {"TEXT/HTML", "text/html", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentType);
        std::string media, charset;
        INT_ParseContentType(c.contentType, media, charset);
        EXPECT_EQ(media, c.media);
        EXPECT_EQ(charset, c.charset);
    }
    EXPECT_EQ(INT_HTP_CharsetCodePage("utf8"), 65001);
    EXPECT_EQ(INT_HTP_CharsetCodePage("latin1"), 65001);
    EXPECT_EQ(INT_HTP_CharsetCodePage("iso-8859-15"), 28605);
    EXPECT_EQ(INT_HTP_CharsetFromContentType(L" text/html; Charset='UTF-8'; q=1"), "UTF-8");
    EXPECT_EQ(INT_HTP_CharsetFromContentType(L"text/html"), "");
}

TEST(Charset, DecodeBodyByCharsetAndKeepsTheRequestsError) {
    struct Case {
        std::string body;
        const char* contentType;
        std::wstring text;
    };
    const Case cases[] = {
        {"caf\xE9", "text/html; charset=ISO-8859-1", L"caf\u00E9"},
        {"\x80", "text/plain; charset=windows-1252", L"\u20AC"},
        {"caf\xC3\xA9", "", L"caf\u00E9"},
        {"caf\xC3\xA9", "text/plain; charset=latin1", L"caf\u00E9"},  // unknown names decode as UTF-8
        {"a\xFF"
         "b",
         "text/plain",
         L"a\uFFFD"
         L"b"},  // a bad byte becomes a replacement
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentType);
        EXPECT_EQ(HTP_DecodeBody(c.body, c.contentType), c.text);
    }
    // A request failed with 404; decoding its error body must not make the failure disappear.
    INT_HTP_RecordError("HTP_Request", 404, "http://x/", "GET HTTP Status Error: 404");
    EXPECT_EQ(HTP_DecodeBody("Not found", "text/plain"), L"Not found");
    EXPECT_EQ(HTP_GetLastErrorCode(), 404);
    EXPECT_EQ(HTP_DecodeBody("", "text/plain"), L"");
    EXPECT_EQ(HTP_GetLastErrorCode(), 404);
    HTP_ClearErrors(1);
}

}  // namespace
