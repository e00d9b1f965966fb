// Shared pieces of the credential-test tests: the fake services (peers/fake_cred_services.py) and the fake
// exchanges of the exchange-client tests, each service's base pointed at them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_service.h"
#include "ui/cloud/cred_transport.h"

namespace credfix {

constexpr char kKey[] = "good-key-4e1f";
constexpr char kUser[] = "trader";
constexpr char kPassword[] = "pa\"ss\\word";

// The fake of the key and login services. Every service sits under a prefix of its own.
class FakeCredServices : public testenv::FakeService {
  public:
    static FakeCredServices& Get() {
        static FakeCredServices fake;
        return fake;
    }
    // The accepted key (all services) and IG login; clears the log and the queue.
    void Accept(const std::string& key, const std::string& user, const std::string& password) {
        Control("setup", "{\"key\":" + testenv::ByteLiteral(key) + ",\"user\":" + testenv::ByteLiteral(user) +
                             ",\"password\":" + testenv::ByteLiteral(password) + "}");
    }

  private:
    FakeCredServices() : FakeService("tests/ui/cloud/peers/fake_cred_services.py") {}
};

// Every key service pointed at its prefix of the fake; the fake accepts kKey and the IG login.
class CredServiceTest : public ::testing::Test {
  protected:
    static constexpr const char* kServices[] = {"OPENAI",  "AGNES",     "OPENROUTER", "SERPER",        "ALPHAVANTAGE",
                                                "POLYGON", "COINGECKO", "BITPANDA",   "CRYPTOCOMPARE", "IG"};
    void SetUp() override {
        testenv::InitJson();
        ASSERT_TRUE(fake().Start()) << "fake services did not start";
        fake().Accept(kKey, kUser, kPassword);
        for (const char* s : kServices) {
            std::string prefix = s;
            for (char& c : prefix)
                c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
            MCPV_SetServiceBase(s, fake().BaseUrl() + "/" + prefix);
        }
    }
    void TearDown() override {
        for (const char* s : kServices)
            MCPV_SetServiceBase(s, "");
    }
    FakeCredServices& fake() { return FakeCredServices::Get(); }
    // The fake's verdicts on the requests since the last call, in order.
    std::vector<std::string> Verdicts() {
        std::vector<std::string> out;
        for (const testenv::FakeRequest& r : fake().TakeLog())
            out.push_back(r.Member("verdict"));
        return out;
    }
};

}  // namespace credfix
