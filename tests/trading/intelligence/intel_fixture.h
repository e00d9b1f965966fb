// Shared pieces of the trading-intelligence tests: tool calls with real request documents, the fake exchanges
// (tests/trading/exchanges/peers/fake_exchanges.py) answering Kraken OHLC requests with candles a test chooses, a
// scratch program folder for the budget and paper files, and a budget that each test starts afresh.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/plain_text.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "trading/exchanges/exch_common.h"
#include "trading/exchanges/exch_fixture.h"
#include "trading/exchanges/kraken_budget.h"
#include "trading/exchanges/kraken_client.h"
#include "trading/intelligence/candles.h"

namespace intelfix {

// One client response: its status, its text and the text parsed as JSON.
class Answer {
  public:
    explicit Answer(int32_t response) : response_(response) {
        if (response_ > 0) {
            status = HTP_WideToUtf8(W_JSON_GetStringByPath(response_, L"status"));
            text = HTP_WideToUtf8(W_JSON_GetStringByPath(response_, L"content[0].text"));
            payload_ = W_JSON_ParseString(HTP_Utf8ToWide(text));
        }
    }
    ~Answer() {
        if (payload_ > 0) {
            W_JSON_FreeHandle(payload_);
        }
        if (response_ > 0) {
            W_JSON_FreeHandle(response_);
        }
    }
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;
    // A payload value as text: strings as they are, numbers as written; "" when missing.
    std::string Get(const std::string& path) const {
        return payload_ > 0 ? HTP_WideToUtf8(W_JSON_GetValueAsString(payload_, HTP_Utf8ToWide(path))) : "";
    }
    double Num(const std::string& path) const { return std::stod("0" + Get(path)); }
    bool Has(const std::string& path) const {
        return payload_ > 0 && W_JSON_FindNodeByPath(payload_, HTP_Utf8ToWide(path)) > 0;
    }
    bool Parsed() const { return payload_ > 0; }

    std::string status;
    std::string text;

  private:
    int32_t response_ = 0;
    int32_t payload_ = 0;
};

// A request document for a handler; freed when the object goes.
class Request {
  public:
    explicit Request(const std::string& json) : doc_(W_JSON_ParseString(HTP_Utf8ToWide(json))) {}
    ~Request() {
        if (doc_ > 0) {
            W_JSON_FreeHandle(doc_);
        }
    }
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;
    int32_t doc() const { return doc_; }

  private:
    int32_t doc_;
};

// {"params":{"name":<tool>,"arguments":<args>}}
inline std::string ToolCall(const std::string& tool, const std::string& argsJson) {
    return "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"" + tool +
           "\",\"arguments\":" + argsJson + "}}";
}

template <typename Handler>
inline int32_t Call(Handler handler, const std::string& tool, const std::string& argsJson) {
    Request r(ToolCall(tool, argsJson));
    return handler(r.doc());
}

// A Kraken OHLC answer: each candle [time, "open", "high", "low", "close", "vwap", "volume", count] under the pair
// code, beside the "last" cursor.
inline std::string OhlcAnswer(const std::string& code, const std::vector<TAI_Candle>& candles) {
    auto num = [](double v) {
        char b[64];
        std::snprintf(b, sizeof(b), "%.10g", v);
        return std::string(b);
    };
    std::string rows;
    for (const TAI_Candle& c : candles) {
        rows += std::string(rows.empty() ? "" : ",") + "[" + std::to_string(c.time) + ",\"" + num(c.open) + "\",\"" +
                num(c.high) + "\",\"" + num(c.low) + "\",\"" + num(c.close) + "\",\"0\",\"" + num(c.volume) + "\",1]";
    }
    return "{\"error\":[],\"result\":{\"" + code + "\":[" + rows + "],\"last\":1700000000}}";
}

// Candles with the given closes; high and low a fixed spread around the close, volume 1.
inline std::vector<TAI_Candle> FromCloses(const std::vector<double>& closes, double spread = 1.0) {
    std::vector<TAI_Candle> out;
    int64_t t = 1700000000;
    for (double c : closes) {
        out.push_back(TAI_Candle{t, c, c + spread, c - spread, c, 1.0});
        t += 3600;
    }
    return out;
}

// The same candles as a 1-based series.
inline TAI_CandleSeries Series(const std::vector<TAI_Candle>& candles) {
    TAI_CandleSeries s(1);
    s.insert(s.end(), candles.begin(), candles.end());
    return s;
}

inline uint64_t LeapingKrakenTick() {
    static uint64_t t = 0;
    t += 10000;
    return t;
}

// Tests that reach the fake exchange: a scratch program folder, every Kraken request past the client's 3-second
// cache unless a test restores the real tick, and a fresh daily budget.
class KrakenTest : public exchfix::FakeExchangeTest {
  protected:
    void SetUp() override {
        exchfix::FakeExchangeTest::SetUp();
        program_ = std::make_unique<exchfix::ScratchProgram>();
        KRAKEN_SetTickSource(&LeapingKrakenTick);
        ResetBudget();
    }
    void TearDown() override {
        KRAKEN_SetTickSource(nullptr);
        program_.reset();
        exchfix::FakeExchangeTest::TearDown();
    }
    static void ResetBudget() { ASSERT_EQ(KRAKEN_WriteBudgetState(INT_EXCH_LocalDateText(), 0), 1); }
    // The next OHLC request gets this answer.
    void QueueOhlc(const std::string& body) { fake().Queue("/0/public/OHLC", 200, body); }
    void QueueCandles(const std::string& code, const std::vector<TAI_Candle>& candles) {
        QueueOhlc(OhlcAnswer(code, candles));
    }
    std::unique_ptr<exchfix::ScratchProgram> program_;
};

}  // namespace intelfix
