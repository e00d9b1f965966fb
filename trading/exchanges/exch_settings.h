// The process-wide settings of an exchange client behind one lock: the fields every client has, and the setters
// whose rules they share (texts trimmed; an empty base URL gives the production URL, an empty default symbol the
// client's own). A client with further settings derives its record from ExchClientSettings and changes those
// through Update.
#pragma once

#include <mutex>
#include <string>
#include <utility>

#include "core/plain_text.h"

struct ExchClientSettings {
    std::string apiKey;
    std::string apiSecret;
    std::string passphrase;  // only the clients that sign with one
    std::string baseUrl;
    std::string defaultSymbol;
    std::string productionUrl;  // the production host; tests point it at a fake
};

// A key and secret that one thread's requests use in place of the process-wide pair (empty halves fall back to it).
struct ExchRequestCredentials {
    std::string key;
    std::string secret;
};

// What an Init does to the credentials: keeps them, stored trimmed again.
inline void INT_EXCH_RetrimCredentials(ExchClientSettings& s) {
    s.apiKey = plain::Trim(s.apiKey);
    s.apiSecret = plain::Trim(s.apiSecret);
    s.passphrase = plain::Trim(s.passphrase);
}

template <typename Settings>
class ExchSettingsStore {
  public:
    explicit ExchSettingsStore(const std::string& productionUrl,
                               const std::string& baseUrl = std::string(),
                               const std::string& defaultSymbol = std::string()) {
        value_.productionUrl = productionUrl;
        value_.baseUrl = baseUrl;
        value_.defaultSymbol = defaultSymbol;
    }

    Settings Get() const {
        std::lock_guard<std::mutex> hold(lock_);
        return value_;
    }
    template <typename Change>
    void Update(Change&& change) {
        std::lock_guard<std::mutex> hold(lock_);
        std::forward<Change>(change)(value_);
    }

    void SetApiKey(const std::string& key) {
        Update([&](Settings& s) { s.apiKey = plain::Trim(key); });
    }
    void SetApiSecret(const std::string& secret) {
        Update([&](Settings& s) { s.apiSecret = plain::Trim(secret); });
    }
    void SetPassphrase(const std::string& passphrase) {
        Update([&](Settings& s) { s.passphrase = plain::Trim(passphrase); });
    }
    void SetBaseUrl(const std::string& url) {
        const std::string trimmed = plain::Trim(url);
        Update([&](Settings& s) { s.baseUrl = trimmed.empty() ? s.productionUrl : trimmed; });
    }
    void SetDefaultSymbol(const std::string& symbol, const char* fallback) {
        const std::string upper = plain::Upper(plain::Trim(symbol));
        Update([&](Settings& s) { s.defaultSymbol = upper.empty() ? fallback : upper; });
    }
    // An empty URL restores the real host.
    void SetProductionUrl(const std::string& url, const char* realHost) {
        Update([&](Settings& s) { s.productionUrl = url.empty() ? realHost : url; });
    }

  private:
    mutable std::mutex lock_;
    Settings value_;
};
