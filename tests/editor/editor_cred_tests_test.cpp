// The editor's credential tests against local fakes of the services (which check each request the way the
// service does) and the real SMTP peer: verdicts into the slots, the messages, the diagnostics lines of the OpenAI,
// OpenRouter and Kraken tests (lengths and shapes, never key text), nothing sent for a value this computer could not
// decipher, the SMTP login with its password store and retries, and the OAuth token checks.
#include "editor/editor_cred_tests.h"

#include <gtest/gtest.h>

#include <string>

#include "editor/editor_cloud_creds.h"
#include "config/config_file.h"
#include "editor/editor_cred_fields.h"
#include "editor/editor_diag.h"
#include "editor/editor_settings.h"
#include "tools/mail/gmail_fixture.h"
#include "tools/mail/mail_channel.h"
#include "tools/mail/mail_fixture.h"
#include "tools/mail/smtp_settings.h"
#include "tools/mail/teams_m365_graph_fixture.h"
#include "trading/exchanges/exch_fixture.h"
#include "ui/cloud/cred_fixture.h"

namespace {

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The diagnostics log in a scratch folder that stands for the program's folder, for the life of the object.
class DiagLogFolder {
  public:
    DiagLogFolder() : dir_(testenv::MakeScratchDir(L"editor diag")) {
        Path() = dir_ + L"\\";
        UTL_SetProgramFolderSource(&Folder);
    }
    ~DiagLogFolder() {
        UTL_SetProgramFolderSource(nullptr);
        testenv::RemoveTree(dir_);
    }
    DiagLogFolder(const DiagLogFolder&) = delete;
    DiagLogFolder& operator=(const DiagLogFolder&) = delete;
    // The messages of the lines written so far, without their time stamps ("MM-DD-YYYY hh:mm:ss | ").
    std::vector<std::string> Messages() const {
        const std::string log = testenv::ReadBytes(Diag_LogPath());
        std::vector<std::string> out;
        for (size_t at = 0; at < log.size();) {
            const size_t end = log.find("\r\n", at);
            const std::string line = log.substr(at, end - at);
            out.push_back(line.size() > 22 && line.compare(19, 3, " | ") == 0 ? line.substr(22) : "unstamped: " + line);
            at = end == std::string::npos ? log.size() : end + 2;
        }
        return out;
    }
    // True when the log holds any six characters in a row of the secret.
    bool HoldsPartOf(const std::string& secret) const {
        const std::string log = testenv::ReadBytes(Diag_LogPath());
        for (size_t i = 0; i + 6 <= secret.size(); ++i) {
            if (Has(log, secret.substr(i, 6))) {
                return true;
            }
        }
        return false;
    }

  private:
    static std::wstring& Path() {
        static std::wstring folder;
        return folder;
    }
    static std::wstring Folder() { return Path(); }
    std::wstring dir_;
};

class EditorKeyTests : public credfix::CredServiceTest {
  protected:
    void SetUp() override {
        credfix::CredServiceTest::SetUp();
        UI_Creds() = EditorCredentials{};
        UI_CloudTestStatus().fill(kCloudNotTested);
    }
};

TEST_F(EditorKeyTests, VerdictsGoIntoTheSlotsAndEveryTestReachesTheService) {
    UI_Creds().SerperAPIKey = credfix::kKey;
    UI_CloudTestSerper(nullptr);
    EXPECT_EQ(UI_GetCloudTestStatus(kSlotSerper), 1);
    // OpenAI asks with GET: a wrong key straight after a good one is asked again, not answered from a cache
    UI_Creds().OpenAIAPIKey = credfix::kKey;
    UI_CloudTestOpenAI(nullptr);
    EXPECT_EQ(UI_GetCloudTestStatus(kSlotOpenAI), 1);
    UI_Creds().OpenAIAPIKey = "wrong-key";
    UI_CloudTestOpenAI(nullptr);
    EXPECT_EQ(UI_GetCloudTestStatus(kSlotOpenAI), -1);
    UI_Creds().IGAPIKey = credfix::kKey;
    UI_Creds().IGUsername = credfix::kUser;
    UI_Creds().IGPassword = "not-it";
    UI_CloudTestIG(nullptr);
    EXPECT_EQ(UI_GetCloudTestStatus(kSlotIG), -1);
    EXPECT_EQ(Verdicts(), (std::vector<std::string>{"ok", "ok", "bad key", "bad login"}));
}

TEST_F(EditorKeyTests, MissingAndUndecipheredValuesSendNothing) {
    UI_CloudTestOpenAI(nullptr);  // no key
    EXPECT_EQ(UI_GetCloudTestStatus(kSlotOpenAI), 0);
    EXPECT_EQ(UI_CloudStatusWord(UI_GetCloudTestStatus(kSlotOpenAI)), "unknown");
    UI_Creds().PolygonAPIKey = "crypted-QUJDREVGR0hJSktMTU5PUA==";  // another computer's protected value
    UI_CloudTestPolygon(nullptr);
    EXPECT_EQ(UI_GetCloudTestStatus(kSlotPolygon), 0);
    UI_Creds().IBGatewayHost = "evil.example/x?";
    UI_Creds().IBGatewayPort = "5000";
    UI_Creds().IBSessionToken = "tok";
    UI_CloudTestIBGateway(nullptr);
    EXPECT_EQ(UI_GetCloudTestStatus(kSlotIBGateway), 0);
    EXPECT_TRUE(fake().TakeLog().empty());
}

// Before the live test the key's length and shape; after it the verdict, the HTTP status and the message.
TEST_F(EditorKeyTests, OpenAIAndOpenRouterLogLengthsShapesAndVerdictsButNoKey) {
    const DiagLogFolder log;
    const std::string openAI = "sk-proj-7a41c9e2d5";
    const std::string openRouter = "sk-or-v1-5d02be77f3";
    fake().Accept(openAI, credfix::kUser, credfix::kPassword);
    UI_Creds().OpenAIAPIKey = "  " + openAI + " ";  // the length is the trimmed key's
    UI_CloudTestOpenAI(nullptr);
    fake().Accept(openRouter, credfix::kUser, credfix::kPassword);
    UI_Creds().OpenRouterAPIKey = openRouter;
    UI_CloudTestOpenRouter(nullptr);
    UI_Creds().OpenRouterAPIKey = openRouter + "x";
    UI_CloudTestOpenRouter(nullptr);
    UI_Creds().OpenAIAPIKey = "";
    UI_CloudTestOpenAI(nullptr);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{
                                  "UI_CloudTestOpenAI: input_len=18, shape=sk-*",
                                  "UI_CloudTestOpenAI: status=VALID, http=200, detail=OpenAI API test OK (HTTP 200).",
                                  "UI_CloudTestOpenRouter: input_len=19, shape=sk-or-*",
                                  "UI_CloudTestOpenRouter: status=VALID, http=200, "
                                  "detail=OpenRouter API test OK (HTTP 200).",
                                  "UI_CloudTestOpenRouter: input_len=20, shape=sk-or-*",
                                  "UI_CloudTestOpenRouter: status=INVALID, http=401, "
                                  "detail=OpenRouter API test: key invalid (HTTP 401).",
                                  "UI_CloudTestOpenAI: input_len=0, shape=empty",
                                  // the missing-key message, before the row's default text would apply
                                  "UI_CloudTestOpenAI: status=UNKNOWN, http=0, detail=OpenAI key missing.",
                              }));
    // nothing beyond the prefix that the shape class names
    EXPECT_FALSE(log.HoldsPartOf(openAI.substr(3)));
    EXPECT_FALSE(log.HoldsPartOf(openRouter.substr(6)));
}

TEST_F(EditorKeyTests, EveryKeyServiceRowAcceptsTheGoodKeyAndRejectsAWrongOne) {
    struct Row {
        std::string EditorCredentials::*field;
        void (*test)(HWND);
        int32_t slot;
    };
    const Row rows[] = {
        {&EditorCredentials::SerperAPIKey, &UI_CloudTestSerper, kSlotSerper},
        {&EditorCredentials::OpenAIAPIKey, &UI_CloudTestOpenAI, kSlotOpenAI},
        {&EditorCredentials::OpenRouterAPIKey, &UI_CloudTestOpenRouter, kSlotOpenRouter},
        {&EditorCredentials::PolygonAPIKey, &UI_CloudTestPolygon, kSlotPolygon},
        {&EditorCredentials::BitpandaAPIKey, &UI_CloudTestBitpanda, kSlotBitpanda},
        {&EditorCredentials::AlphaVantageAPIKey, &UI_CloudTestAlphaVantage, kSlotAlphaVantage},
        {&EditorCredentials::CryptoCompareAPIKey, &UI_CloudTestCryptoCompare, kSlotCryptoCompare},
        {&EditorCredentials::CoinGeckoAPIKey, &UI_CloudTestCoinGecko, kSlotCoinGecko},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.slot);
        UI_Creds().*(r.field) = credfix::kKey;
        r.test(nullptr);
        EXPECT_EQ(UI_GetCloudTestStatus(r.slot), 1) << UI_CloudLastMessage();
        UI_Creds().*(r.field) = "wrong-key";
        r.test(nullptr);
        EXPECT_EQ(UI_GetCloudTestStatus(r.slot), -1) << UI_CloudLastMessage();
        EXPECT_EQ(Verdicts(), (std::vector<std::string>{"ok", "bad key"}));
    }
}

class EditorExchangeTests : public ::testing::Test {
  protected:
    static constexpr const char* kExchanges[] = {"BINANCE", "OKX", "KUCOIN", "BITGET", "BYBIT", "KRAKEN"};
    void SetUp() override {
        testenv::InitJson();
        ASSERT_TRUE(exchfix::FakeExchanges::Get().Start());
        for (const char* e : kExchanges) {
            MCPV_SetServiceBase(e, exchfix::FakeExchanges::Get().BaseUrl());
        }
        UI_Creds() = EditorCredentials{};
    }
    void TearDown() override {
        for (const char* e : kExchanges) {
            MCPV_SetServiceBase(e, "");
        }
    }
};

TEST_F(EditorExchangeTests, EachExchangeRowFollowsTheSignatureCheck) {
    struct Row {
        void (*test)(HWND);
        int32_t slot;
        std::string EditorCredentials::*key;
        std::string EditorCredentials::*secret;
        std::string EditorCredentials::*passphrase;  // nullptr: none
        const char* goodSecret;
    };
    using EC = EditorCredentials;
    const Row rows[] = {
        {&UI_CloudTestBinance, kSlotBinance, &EC::BinanceAPIKey, &EC::BinanceAPISecret, nullptr, exchfix::kSecret},
        {&UI_CloudTestOKX, kSlotOKX, &EC::OKXAPIKey, &EC::OKXAPISecret, &EC::OKXAPIPassphrase, exchfix::kSecret},
        {&UI_CloudTestKuCoin, kSlotKuCoin, &EC::KuCoinAPIKey, &EC::KuCoinAPISecret, &EC::KuCoinAPIPassphrase,
         exchfix::kSecret},
        {&UI_CloudTestBitget, kSlotBitget, &EC::BitgetAPIKey, &EC::BitgetAPISecret, &EC::BitgetAPIPassphrase,
         exchfix::kSecret},
        {&UI_CloudTestByBit, kSlotByBit, &EC::ByBitAPIKey, &EC::ByBitAPISecret, nullptr, exchfix::kSecret},
        {&UI_CloudTestKraken, kSlotKraken, &EC::KrakenAPIKey, &EC::KrakenAPISecret, nullptr, exchfix::kKrakenSecret},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.slot);
        exchfix::FakeExchanges::Get().Setup(r.goodSecret);
        EditorCredentials& c = UI_Creds();
        c.*(r.key) = exchfix::kKey;
        c.*(r.secret) = r.goodSecret;
        if (r.passphrase != nullptr) {
            c.*(r.passphrase) = exchfix::kPassphrase;
        }
        r.test(nullptr);
        EXPECT_EQ(UI_GetCloudTestStatus(r.slot), 1) << UI_CloudLastMessage();
        c.*(r.secret) = "d3Jvbmctc2VjcmV0LXZhbHVl";
        r.test(nullptr);
        EXPECT_EQ(UI_GetCloudTestStatus(r.slot), -1) << UI_CloudLastMessage();
    }
}

TEST_F(EditorExchangeTests, KrakenLogsLengthsShapesAndVerdictsButNoCredential) {
    const DiagLogFolder log;
    exchfix::FakeExchanges::Get().Setup(exchfix::kKrakenSecret);
    EditorCredentials& c = UI_Creds();
    c.KrakenAPIKey = exchfix::kKey;
    c.KrakenAPISecret = exchfix::kKrakenSecret;
    UI_CloudTestKraken(nullptr);
    const std::string wrongSecret = "d3Jvbmctc2VjcmV0LXZhbHVl";
    c.KrakenAPISecret = wrongSecret;
    UI_CloudTestKraken(nullptr);
    c.KrakenAPISecret = " ";
    UI_CloudTestKraken(nullptr);
    const std::vector<std::string> lines = log.Messages();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "UI_CloudTestKraken: key_len=13, key_shape=printable; secret_len=36, secret_shape=printable");
    EXPECT_EQ(lines[1], "UI_CloudTestKraken: status=VALID, http=200, detail=Kraken API test OK (HTTP 200).");
    EXPECT_EQ(lines[2], "UI_CloudTestKraken: key_len=13, key_shape=printable; secret_len=24, secret_shape=printable");
    EXPECT_EQ(lines[3].rfind("UI_CloudTestKraken: status=INVALID, http=", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4], "UI_CloudTestKraken: key_len=13, key_shape=printable; secret_len=0, secret_shape=empty");
    EXPECT_EQ(lines[5], "UI_CloudTestKraken: status=UNKNOWN, http=0, detail=Kraken key/secret missing.");
    for (const std::string& secret : {std::string(exchfix::kKey), std::string(exchfix::kKrakenSecret), wrongSecret}) {
        EXPECT_FALSE(log.HoldsPartOf(secret)) << secret;
    }
}

TEST(FormUrlEncode, UnreservedStaysOthersAreEscaped) {
    EXPECT_EQ(UI_FormUrlEncode("a b/c:d\xE9~.-_Z9"), "a+b%2Fc%3Ad%E9~.-_Z9");
    EXPECT_EQ(UI_FormUrlEncode(""), "");
}

// --- SMTP against the aiosmtpd peer (STARTTLS on its plain port; 535 for a wrong login)
class EditorSmtpTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        peer_ = new mailfix::SmtpPeer();
        ASSERT_TRUE(peer_->Start()) << "SMTP peer did not start";
    }
    static void TearDownTestSuite() {
        delete peer_;
        peer_ = nullptr;
    }
    void SetUp() override {
        mailfix::InitJson();
        UI_Creds() = EditorCredentials{};
        EditorCredentials& c = UI_Creds();
        c.SmtpHost = "127.0.0.1";
        c.SmtpPort = std::to_string(peer_->plain);
        c.SmtpTlsMode = "1";
        c.SmtpAuthMode = "2";
        c.SmtpUser = mailfix::kUser;
        c.SmtpFrom = mailfix::kUser;
        c.SmtpPassword = mailfix::kPassword;
        UI_SetProtectKeysMachineBinding(1);
    }
    // Runs the test and returns its message as the status area would show it.
    std::string Run() {
        UI_CloudTestSMTP(nullptr);
        return UI_CloudLastMessage();
    }
    static mailfix::SmtpPeer* peer_;
};
mailfix::SmtpPeer* EditorSmtpTest::peer_ = nullptr;

TEST_F(EditorSmtpTest, GoodLoginStoresThePasswordAndLeavesTheClientConfigured) {
    EXPECT_EQ(Run().rfind("250", 0), 0u);
    EXPECT_EQ(UI_GetCloudTestStatus(kSlotSmtp), 1);
    std::string stored;
    ASSERT_EQ(SMTP_LoadPassword(stored), 1);
    EXPECT_EQ(stored, mailfix::kPassword);
    EXPECT_EQ(SMTP_GetKeyStoreName(), "INT_SMTP");
    EXPECT_EQ(SMTP_GetTimeoutMs(), 20000);
    EXPECT_EQ(SMTP_GetHeloName(), kSmtpTestHeloName);
}

TEST_F(EditorSmtpTest, RejectedLoginListsTheAttemptsAndTheHint) {
    UI_Creds().SmtpPassword = "wrong";
    UI_Creds().SmtpFrom = "other@example.test";
    const std::string message = Run();
    EXPECT_EQ(UI_GetCloudTestStatus(kSlotSmtp), -1);
    // the last attempt (mail address as user, AUTH PLAIN) leads; each other distinct attempt text follows once
    EXPECT_EQ(message.rfind("AUTH PLAIN failed: 535", 0), 0u) << message;
    EXPECT_TRUE(Has(message, " | First attempt: AUTH LOGIN password phase failed: 535")) << message;
    EXPECT_FALSE(Has(message, " | Alt auth attempt: ")) << message;  // the same text as the last attempt
    EXPECT_TRUE(Has(message,
                    " | SMTP auth rejected (535): verify Login User + Password. If still failing, try "
                    "Auth=1 (plain). Login User currently differs from Mail Address."))
        << message;
    EXPECT_FALSE(Has(message, "wrong"));  // never the password
    EXPECT_EQ(SMTP_GetAuthMode(), 2);     // the configured settings are back
    EXPECT_EQ(SMTP_GetUser(), mailfix::kUser);
}

TEST_F(EditorSmtpTest, MailAddressAsLoginUserIsRetriedAndNoted) {
    UI_Creds().SmtpUser = "someone-else";
    const std::string message = Run();
    EXPECT_EQ(UI_GetCloudTestStatus(kSlotSmtp), 1) << message;
    EXPECT_TRUE(Has(message, " | Retry success using Mail Address as Login User (Auth=2).")) << message;
    EXPECT_EQ(UI_Creds().SmtpUser, "someone-else");
    EXPECT_EQ(SMTP_GetUser(), "someone-else");
}

// Without TLS the password goes only to a server on this computer; the seam makes the peer count as remote.
TEST_F(EditorSmtpTest, NoLoginWithoutEncryptionToARemoteServer) {
    UI_Creds().SmtpTlsMode = "0";
    EXPECT_EQ(Run().rfind("250", 0), 0u);  // a loopback relay may take the login
    SMTP_SetPeerIsLoopbackSeam([](int32_t) { return 0; });
    const std::string message = Run();
    SMTP_SetPeerIsLoopbackSeam(nullptr);
    EXPECT_EQ(UI_GetCloudTestStatus(kSlotSmtp), -1);
    EXPECT_EQ(message.rfind("SMTP AUTH refused: the connection is not encrypted", 0), 0u) << message;
}

TEST_F(EditorSmtpTest, MissingInputsEndBeforeAnyConnection) {
    const std::pair<void (*)(EditorCredentials&), const char*> cases[] = {
        {[](EditorCredentials& c) { c.SmtpHost = "  "; }, "SMTP test failed: SMTP host is empty."},
        {[](EditorCredentials& c) { c.SmtpUser = c.SmtpFrom = ""; }, "SMTP test failed: user/mail address missing."},
        {[](EditorCredentials& c) { c.SmtpPassword = ""; }, "SMTP test failed: password is missing."},
    };
    for (const auto& [change, expected] : cases) {
        SetUp();
        change(UI_Creds());
        EXPECT_EQ(Run(), expected);
        EXPECT_EQ(UI_GetCloudTestStatus(kSlotSmtp), -1);
    }
    // without authentication no password is needed and none is stored
    SetUp();
    UI_Creds().SmtpAuthMode = "0";
    UI_Creds().SmtpPassword = "";
    EXPECT_EQ(Run().rfind("250", 0), 0u);
    EXPECT_EQ(UI_GetCloudTestStatus(kSlotSmtp), 1);
}

// --- OAuth token checks against the fakes of the token endpoints
class EditorOAuthTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        graph_ = new graphfix::FakeGraph();
        google_ = new gfix::FakeGoogle();
        ASSERT_TRUE(graph_->Start());
        ASSERT_TRUE(google_->Start());
    }
    static void TearDownTestSuite() {
        delete graph_;
        delete google_;
        UI_SetOAuthBase("", "");
    }
    void SetUp() override {
        gfix::InitJson();
        UI_Creds() = EditorCredentials{};
        UI_SetOAuthBase(google_->Base(), graph_->Root());
        graph_->Drain();
        std::string reply;
        ASSERT_EQ(gfix::RawCall("POST", google_->Base() + "/_ctl/setup",
                                std::string("{\"client_id\":\"") + kGoogleId +
                                    "\",\"client_secret\":\"s/e+c\",\"refresh_token\":\"1//rt\",\"expires_in\":3599,"
                                    "\"rotate_to\":null}",
                                reply),
                  200);
    }
    static constexpr char kGoogleId[] = "42-x.apps.googleusercontent.com";
    static graphfix::FakeGraph* graph_;
    static gfix::FakeGoogle* google_;
};
graphfix::FakeGraph* EditorOAuthTest::graph_ = nullptr;
gfix::FakeGoogle* EditorOAuthTest::google_ = nullptr;

TEST_F(EditorOAuthTest, TeamsAndM365JudgeTheTokenAnswer) {
    EditorCredentials& c = UI_Creds();
    c.Teams_Primary_ClientId = "teams-app";
    c.Teams_Primary_RefreshToken = "rt-ok";
    c.Teams_Primary_TenantId = "contoso";
    c.Teams_Primary_UserEmail = "me@contoso.test";
    UI_CloudTestTeams(nullptr);
    EXPECT_EQ(UI_GetCloudTestStatus(kSlotTeams), 1);
    EXPECT_EQ(UI_CloudLastMessage(), "Teams OAuth test OK (HTTP 200, tenant=contoso). User=me@contoso.test");
    const std::string request = graph_->NextRaw();
    EXPECT_TRUE(Has(request, "/contoso/oauth2/v2.0/token")) << request;
    EXPECT_FALSE(Has(request, "client_secret")) << request;  // no secret, no pair
    EXPECT_TRUE(Has(request, "Chat.ReadWrite")) << request;

    const std::tuple<const char*, int32_t, const char*> cases[] = {
        {"rt-bad", -1, "M365 OAuth failed: refresh token rejected (HTTP 400)."},
        {"rt-401", -1, "M365 OAuth failed: client credentials rejected (HTTP 401)."},
        {"rt-html", 0, "M365 OAuth test inconclusive (HTTP 500)."},
        {"rt-ok", 1, "M365 OAuth test OK (HTTP 200, tenant=common)."},
    };
    c.M365_Primary_ClientId = "m365-app";
    c.M365_Primary_ClientSecret = "sec";
    for (const auto& [token, verdict, message] : cases) {
        c.M365_Primary_RefreshToken = token;
        UI_CloudTestM365(nullptr);
        EXPECT_EQ(UI_GetCloudTestStatus(kSlotM365), verdict) << token;
        EXPECT_EQ(UI_CloudLastMessage(), message);
    }
    graph_->Drain();
    c.M365_Primary_ClientSecret = "";
    UI_CloudTestM365(nullptr);
    EXPECT_EQ(UI_GetCloudTestStatus(kSlotM365), -1);
    EXPECT_EQ(UI_CloudLastMessage(), "M365 validation failed: Client Secret is empty.");
    EXPECT_TRUE(graph_->Quiet());
}

TEST_F(EditorOAuthTest, GmailChecksTheClientIdThenTheGrant) {
    EditorCredentials& c = UI_Creds();
    c.GmailClientId = "no-suffix-id";
    c.GmailClientSecret = "s/e+c";
    c.GmailRefreshToken = "1//rt";
    UI_CloudTestGMail(nullptr);
    EXPECT_EQ(UI_GetCloudTestStatus(kSlotGmail), -1);
    EXPECT_EQ(UI_CloudLastMessage(),
              "Gmail validation failed: Client ID format invalid (expected: xxx.apps.googleusercontent.com).");
    EXPECT_EQ(google_->TakeLog(), "[]");
    c.GmailClientId = kGoogleId;
    UI_CloudTestGMail(nullptr);
    EXPECT_EQ(UI_GetCloudTestStatus(kSlotGmail), 1);
    EXPECT_EQ(UI_CloudLastMessage(), "Gmail OAuth test OK (HTTP 200).");
    c.GmailRefreshToken = "1//revoked";
    UI_CloudTestGMail(nullptr);
    EXPECT_EQ(UI_GetCloudTestStatus(kSlotGmail), -1);
    EXPECT_EQ(UI_CloudLastMessage(), "Gmail OAuth failed: refresh token rejected (HTTP 400).");
    c.GmailClientSecret = "other";
    UI_CloudTestGMail(nullptr);
    EXPECT_EQ(UI_CloudLastMessage(), "Gmail OAuth failed: client id/secret rejected (HTTP 401).");
}

}  // namespace
