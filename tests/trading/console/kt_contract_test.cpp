// The trade contract: the JSON written from a form state and the form state read back from it.
#include <gtest/gtest.h>

#include <string>

#include "json/json.h"
#include "trading/console/kt_contract.h"

namespace {

// A record with a distinct value in every contract field, and values outside the contract that must not travel.
KT_FormState FilledForm() {
    KT_FormState f;
    // The "outside:" prefix shared by these texts lets the writer test find any leaked value with
    // one search.
    f.timer_name = "outside: timer";
    f.model_a = "outside: model a";
    f.custom_prompt = "outside: prompt";
    f.step_multivote = 1;
    f.venue_key = "binance";
    f.venue_display = "Binance";
    f.contract_version = 2;
    f.profile_version = "3";
    f.strategy_key = "kraken_micro_swing_v1";
    f.promotion_state = "paper_candidate";
    f.promotion_readiness = "pass";
    f.winner_profile_key = "reasoned";
    f.winner_profile_name = "Reasoned";
    f.provider_key = "openai";
    f.provider_display = "OpenAI";
    f.model_primary = "openai:gpt-x";
    f.model_secondary = "openai:gpt-y";
    // The blanks are deliberate: they show trimming in the written contract, and show that a
    // refused read left the field alone.
    f.pair = "  BTC/USD ";
    f.timeframe = "15m";
    f.strategy_preset = "Trend Following";
    f.mm_preset = "Conservative";
    f.risk_pct = 1.5;
    f.max_drawdown_pct = 12.25;
    f.leverage = 2;
    f.schedule_mode = "weekly";
    f.interval_minutes = 10;
    f.run_at = "05-01-2025 10:00:00";
    f.daily_time = "09:00";
    f.weekdays = "mon,wed";
    f.hour_start = "8";
    f.hour_end = "22";
    // Must agree with execution_mode below, because the reader derives live from a non-blank mode;
    // a mismatch would break the round-trip comparison.
    f.live = 1;
    f.decision_mode = "auto";
    f.execution_mode = "live";
    f.startup_mode = "arm_auto";
    f.session_id = "KT_BINANCE_1";
    f.trade_state = "scheduled";
    f.active_timer_id = "timer-9";
    f.request_id = "req-3";
    f.task_id = "task-4";
    // JSON held as plain text: the contract carries it as an escaped string, not as a nested
    // object.
    f.stage_state_json = R"({"paper":"ready"})";
    f.paper_funding_source = "broker_balance";
    f.paper_funding_snapshot = "1000 USD";
    f.live_warning_state = "acknowledged";
    f.use_direct = 1;
    f.use_iqtools = 1;
    f.iq_exec_mode = "pipeline";
    f.iq_chain = "scanner,validate";
    f.iq_guard_profile = "strict";
    f.pair_mode = "manual";
    f.pair_override = "ETH/USD";
    f.pair_whitelist = "btc/usd,eth/usd";
    f.live_orders = 1;
    f.live_balance = 1;
    // The touched flags are set to 1 because the default 0 would look the same as a flag that was
    // lost on the way.
    f.strategy_preset_touched = 1;
    f.mm_preset_touched = 1;
    f.risk_touched = 1;
    f.max_drawdown_touched = 1;
    f.leverage_touched = 1;
    f.custom_prompt_touched = 1;
    return f;
}

// Owns one parsed JSON handle for the length of a test and releases it on scope exit, including
// when an ASSERT returns early. Copying is deleted because two owners would free the same handle
// twice.
class Doc {
  public:
    explicit Doc(const std::string& text) : doc_(W_JSON_ParseStringUtf8(text)) {}
    ~Doc() { W_JSON_FreeHandleIfValid(doc_); }
    Doc(const Doc&) = delete;
    Doc& operator=(const Doc&) = delete;
    int32_t Type(const std::string& path) const { return W_JSON_GetTypeByPathUtf8(doc_, path); }
    std::string Text(const std::string& path) const { return W_JSON_GetStringByPathUtf8(doc_, path); }
    // Lets a test confirm that parsing succeeded, meaning a handle above 0, before it looks up
    // paths.
    int32_t handle() const { return doc_; }

  private:
    int32_t doc_;
};

TEST(KtContract, WritesEveryMemberWithItsType) {
    const std::string json = INT_KT_BuildTradeContractJson(FilledForm());
    const Doc doc(json);
    ASSERT_GT(doc.handle(), 0) << json;
    // These searches look at the raw text, because a parsed value would hide formatting. The
    // commas after 10 and 2 rule out forms such as 10.0 or 2.0.
    EXPECT_NE(json.find(R"("risk_pct":1.5)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("interval_minutes":10,)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("leverage":2,)"), std::string::npos) << json;
    EXPECT_EQ(json.find('\n'), std::string::npos);  // compact
    EXPECT_EQ(doc.Text("pair"), "BTC/USD");         // trimmed
    EXPECT_EQ(doc.Text("operator.stage_state_json"), R"({"paper":"ready"})");
    // Flags travel as the numbers 0 and 1, not as JSON booleans; the reader takes a true in a
    // number field as 0.
    EXPECT_EQ(doc.Type("execution.live"), kJsonTypeNumber);
    EXPECT_EQ(doc.Type("strategy_auto.custom_prompt_touched"), kJsonTypeNumber);
    // The closing quote after custom_prompt matters: without it the search would hit
    // custom_prompt_touched, which does belong to the contract.
    for (const char* outside : {"timer_name", "outside:", "model_a", "custom_prompt\"", "multivote"}) {
        EXPECT_EQ(json.find(outside), std::string::npos) << outside;
    }

    // an empty record still writes every member, as blanks and zeros
    const std::string blank = INT_KT_BuildTradeContractJson(KT_FormState());
    const Doc empty(blank);
    ASSERT_GT(empty.handle(), 0) << blank;
    EXPECT_EQ(empty.Type("pair_override"), kJsonTypeString);
    EXPECT_EQ(empty.Type("execution.task_id"), kJsonTypeString);
    EXPECT_EQ(empty.Type("capabilities.live_balance"), kJsonTypeNumber);
    EXPECT_EQ(empty.Type("schedule.interval_minutes"), kJsonTypeNumber);
}

TEST(KtContract, ReadingBackReproducesTheContractFields) {
    const KT_FormState source = FilledForm();
    KT_FormState target;
    // Fields outside the contract get values of their own here, so the checks below can tell
    // "kept" from "reset" and from "copied from the source".
    target.timer_name = "target timer";
    target.custom_prompt = "target prompt";
    target.step_betterprompt = 1;
    ASSERT_TRUE(INT_KT_ReadTradeContract(INT_KT_BuildTradeContractJson(source), target));

    EXPECT_EQ(target.pair.str(), "BTC/USD");
    EXPECT_DOUBLE_EQ(target.max_drawdown_pct, 12.25);
    EXPECT_EQ(target.interval_minutes, 10);
    EXPECT_EQ(target.pair_whitelist.str(), "btc/usd,eth/usd");
    EXPECT_EQ(target.custom_prompt_touched, 1);
    EXPECT_EQ(target.timer_name.str(), "target timer");  // outside the contract: kept
    EXPECT_EQ(target.custom_prompt.str(), "target prompt");
    EXPECT_EQ(target.step_betterprompt, 1);
    // The source holds "outside: model a", so a blank here shows that the value did not travel.
    EXPECT_EQ(target.model_a.str(), "");
    // every contract member came back: the record writes the same contract again
    EXPECT_EQ(INT_KT_BuildTradeContractJson(target), INT_KT_BuildTradeContractJson(source));
}

// Each row feeds one small JSON text to the reader and checks the resulting form. The check is a
// plain function pointer, so the lambdas must not capture anything.
TEST(KtContract, ReaderRulesForModesGapsAndWidths) {
    struct Case {
        const char* name;
        std::string json;
        bool (*check)(const KT_FormState&);
    };
    // 120 characters, longer than the 96 bytes that winner_profile_name keeps.
    const std::string longName(120, 'n');
    // Worked values from the rows: "2.5%" reads as 2.5 with the percent sign ignored. Interval
    // minutes are whole, so 7.5 becomes 8 and 10.5 becomes 10, both going to the even neighbour.
    // Leverage is not a whole field and keeps 0.5. The execution mode is matched without regard to
    // case or outer blanks and overrides the live member; only when there is no mode does live
    // count.
    const Case cases[] = {
        {"an execution mode decides live", R"({"execution":{"execution_mode":"LIVE","live":0}})",
         [](const KT_FormState& f) { return f.live == 1 && f.execution_mode.str() == "LIVE"; }},
        {"paper mode clears live", R"({"execution":{"execution_mode":" paper ","live":1}})",
         [](const KT_FormState& f) { return f.live == 0; }},
        {"no mode keeps the live member", R"({"execution":{"live":1}})",
         [](const KT_FormState& f) { return f.live == 1 && f.execution_mode.str().empty(); }},
        {"a missing member clears its field", R"({"timeframe":"1h"})",
         [](const KT_FormState& f) { return f.pair.str().empty() && f.risk_pct == 0 && f.timeframe.str() == "1h"; }},
        {"blank funding is manual", R"({"execution":{"paper_funding_source":"  "}})",
         [](const KT_FormState& f) { return f.paper_funding_source.str() == "manual"; }},
        {"numbers written as text", R"({"risk_pct":"2.5%","schedule":{"interval_minutes":"7.5"}})",
         [](const KT_FormState& f) { return f.risk_pct == 2.5 && f.interval_minutes == 8; }},
        {"whole fields round halves to even", R"({"schedule":{"interval_minutes":10.5},"leverage":0.5})",
         [](const KT_FormState& f) { return f.interval_minutes == 10 && f.leverage == 0.5; }},
        {"a member of another type reads as blank", R"({"pair":7,"schedule":{"mode":{"x":1}},"risk_pct":true})",
         [](const KT_FormState& f) {
             // The number 7, an object and true each sit where another type is expected. The read
             // still succeeds; only those fields come out blank or zero.
             return f.pair.str().empty() && f.schedule_mode.str().empty() && f.risk_pct == 0;
         }},
        {"texts are cut to their width", R"({"winner":{"profile_name":")" + longName + R"("}})",
         [](const KT_FormState& f) { return f.winner_profile_name.str() == std::string(96, 'n'); }},
        {"values are trimmed", R"({"venue":{"key":"  kraken  "}})",
         [](const KT_FormState& f) { return f.venue_key.str() == "kraken"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from a filled form makes the blank and zero results meaningful: they must come
        // from the reader clearing the field, not from a default.
        KT_FormState f = FilledForm();
        ASSERT_TRUE(INT_KT_ReadTradeContract(c.json, f));
        EXPECT_TRUE(c.check(f));
        // Holds for every row: even a contract with a single member leaves fields outside it
        // alone.
        EXPECT_EQ(f.timer_name.str(), "outside: timer");
    }
}

// Covers empty, blank, non-JSON and truncated input. The form must come through unchanged, so
// parsing has to succeed before any field is cleared.
TEST(KtContract, RefusesBlankAndBrokenTexts) {
    for (const char* text : {"", "    ", "not json", R"({"pair":)"}) {
        SCOPED_TRACE(text);
        KT_FormState f = FilledForm();
        EXPECT_FALSE(INT_KT_ReadTradeContract(text, f));
        // The outer blanks are still there, whereas a successful read would have trimmed or
        // emptied the pair.
        EXPECT_EQ(f.pair.str(), "  BTC/USD ");  // untouched
        EXPECT_EQ(f.live, 1);
    }
}

// Form-state texts are UTF-8 on both sides of the contract, whatever the ANSI code page (1252 here) can hold.
TEST(KtContract, Utf8TextsCrossUnchanged) {
    // Written as byte escapes, so the expected bytes do not depend on the encoding the compiler
    // assumes for the source. The samples cover characters of two, three and four bytes.
    const char* const texts[] = {
        "M\xC3\xBCller",                                     // u with diaeresis
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",  // Cyrillic "Privet"
        "\xE6\x95\xB0\xE6\x8D\xAE",                          // CJK "data"
        "Moon \xF0\x9F\x9A\x80",                             // outside the BMP
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        KT_FormState f;
        f.winner_profile_name = text;
        KT_FormState back;
        ASSERT_TRUE(INT_KT_ReadTradeContract(INT_KT_BuildTradeContractJson(f), back));
        EXPECT_EQ(back.winner_profile_name.str(), text);
    }
    KT_FormState back;
    ASSERT_TRUE(INT_KT_ReadTradeContract("{\"winner\":{\"profile_name\":\"M\xC3\xBCller \\u00e9\"}}", back));
    EXPECT_EQ(back.winner_profile_name.str(), "M\xC3\xBCller \xC3\xA9");  // an escape in the answer reads as UTF-8 too
}

// A field's byte limit never splits a character: half of one would turn the whole text invalid.
TEST(KtText, CutStopsBeforeACharacterThatCrossesTheLimit) {
    struct Case {
        std::string text;
        std::string kept;
    };
    const std::string a7(7, 'a');
    // Every text is 9 bytes against a limit of 8. In the first, 7 letters plus a 2-byte character
    // cut back to 7 bytes; in the second, 3 + 3 + 3 cuts back to 6; in the third, 4 + 4 fits
    // exactly and only the final x is dropped.
    const Case cases[] = {
        {a7 + "\xC3\xA9", a7},                                                 // 2-byte character over the 8-byte limit
        {"abc" + std::string("\xE6\x95\xB0\xE6\x8D\xAE"), "abc\xE6\x95\xB0"},  // the second CJK character would cross
        {"\xF0\x9F\x9A\x80\xF0\x9F\x9A\x80x", "\xF0\x9F\x9A\x80\xF0\x9F\x9A\x80"},  // exactly 8 bytes stay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The template argument counts bytes of text, not characters: the third row keeps just two
        // characters yet fills all 8.
        EXPECT_EQ(KT_Text<8>(c.text).str(), c.kept);
    }
}

}  // namespace
