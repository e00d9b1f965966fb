// The timer request built from a form state, the timer's answer read back, the timer document check, and one armed
// timer carried through the worker queue into the running timer store and compared with the form it came from.
#include <gtest/gtest.h>

#include <string>

#include "timers/timer_fixture.h"
#include "trading/console/kt_contract.h"
#include "trading/console/kt_invoke.h"
#include "trading/console/kt_timer_request.h"
#include "trading/console/kt_vocab.h"

namespace {

using timerfix::Doc;

// A UTF-8 text as a JSON string literal.
std::string Quoted(const std::string& utf8) {
    // The escape function delivers only the inner text, so the quotes are added here.
    return "\"" + W_JSON_EscapeStringUtf8(utf8) + "\"";
}
// The trade contract is built as ANSI text, while the answers are UTF-8; the text goes through
// wide characters before it is escaped.
std::string QuotedAnsi(const std::string& ansi) {
    return Quoted(HTP_WideToUtf8(plain::AnsiToWide(ansi)));
}

// The common starting point: a complete paper form for which a request can be built. Tests change
// single fields of it, so a different outcome can be traced to that field.
KT_FormState PaperForm() {
    KT_FormState f;
    f.timer_name = "KT Auto";
    f.venue_key = "kraken";
    f.venue_display = "Kraken";
    f.pair = "BTC/EUR";
    f.timeframe = "1h";
    f.schedule_mode = "Interval";
    f.interval_minutes = 5;
    f.hour_start = "8";
    f.hour_end = "16";
    f.decision_mode = "auto";
    f.execution_mode = "paper";
    f.startup_mode = "arm_auto";
    f.pair_mode = "manual";
    f.pair_whitelist = "btc/eur,eth/eur";
    f.session_id = "S-1";
    f.request_id = "R-1";
    f.model_primary = "local:m";
    f.use_direct = 1;
    f.iq_exec_mode = "auto";
    f.promotion_state = "paper_only";
    f.risk_pct = 1.5;
    f.leverage = 1;
    return f;
}

// Runs on the timer fixture, which provides the running store and the log. Settings and guard are
// globals, so SetUp puts both back to their defaults before it chooses the venue.
class KtTimerRequest : public timerfix::TimerTest {
  protected:
    void SetUp() override {
        timerfix::TimerTest::SetUp();
        KT_Settings() = KT_ConsoleSettings();
        KT_Guard() = KT_GuardState();
        INT_KT_SetCurrentVenue("kraken");
        KT_Settings().self_quality_threshold = 75;  // a percentage: 8 of 10
    }
    void TearDown() override { timerfix::TimerTest::TearDown(); }
    // Gives the parsed request as a JSON handle, or 0 when the form was refused. Callers wrap the
    // result in a Doc and take a handle above 0 as "built".
    static int32_t Build(const KT_FormState& form, int32_t runNow = 1, bool suppress = false) {
        std::string request;
        if (!INT_KT_BuildTimerRequestJson(form, "Decide \xE2\x86\x92 now", runNow, suppress, request)) {
            return 0;
        }
        return Doc::Parse(request);
    }
};

// Strings and numbers are checked in separate tables because the request mixes them: every_minutes
// travels as the text "5", while enabled and run_now are numbers.
TEST_F(KtTimerRequest, RequestCarriesTheFormTheSettingsAndTheFixedMembers) {
    KT_FormState form = PaperForm();
    form.timer_name = "Caf\xC3\xA9 \xE6\x95\xB0\xE6\x8D\xAE";  // UTF-8, as the console's controls give it
    Doc request(Build(form));
    ASSERT_GT(request.get(), 0);
    struct Case {
        const char* path;
        const char* value;
    };
    const Case strings[] = {
        {"timer_name", "Caf\xC3\xA9 \xE6\x95\xB0\xE6\x8D\xAE"},  // unchanged in the request
        {"prompt", "Decide \xE2\x86\x92 now"},
        {"job_type", "frontdoor_cycle"},
        {"frontdoor_ingress", "structured"},
        {"mode", "paper"},
        {"exchange", "Kraken"},
        {"winner_profile", ""},
        {"schedule_type", "interval"},
        {"every_minutes", "5"},
        {"hour_start", "8"},
        {"persistence", "permanent"},
        {"mv_mode", "synthesize"},  // a settings default filled on the way
    };
    for (const Case& c : strings) {
        SCOPED_TRACE(c.path);
        // The type is checked as well as the value, so a member that turns from text into a number
        // is noticed.
        EXPECT_EQ(kJsonTypeString, request.Type(c.path));
        EXPECT_EQ(c.value, request.Str(c.path));
    }
    // The threshold of 75 from SetUp is sent on a scale of ten: 7.5 becomes 8.
    const Case numbers[] = {
        {"contract_version", "2"},
        {"execution_live", "0"},
        {"execute", "0"},  // the console applies the decision itself
        {"wait_sync", "0"},
        {"wait_timeout_seconds", "900"},
        {"self_quality_threshold", "8"},
        {"enabled", "1"},
        {"run_now", "1"},
        {"execute_now", "0"},
        {"risk_pct", "1.5"},
    };
    for (const Case& c : numbers) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.value, request.Num(c.path));
    }
    // The snapshot is a string holding the whole contract. Reading it into an empty form shows
    // that the form can be restored from the request alone.
    KT_FormState carried;
    ASSERT_TRUE(INT_KT_ReadTradeContract(request.Str("ui_state_snapshot"), carried));
    EXPECT_EQ("BTC/EUR", carried.pair.str());
    EXPECT_EQ("Caf\xC3\xA9 \xE6\x95\xB0\xE6\x8D\xAE", form.timer_name.str());
}

TEST_F(KtTimerRequest, RequestCases) {
    struct Case {
        const char* label;
        const char* schedule;
        int32_t minutes;
        const char* decision;
        bool suppress;
        bool built;
        const char* everyMinutes;
        const char* execute;
        const char* runNow;
    };
    // Execute is 0 in every row that is built, for advisor and auto alike. Suppressing turns
    // run_now to 0 although Build passes 1. Minutes are required for an interval schedule only, so
    // the daily row is built with 0, and an empty schedule is refused even with minutes set.
    const Case cases[] = {
        {"advisor does not execute", "interval", 5, "advisor", false, true, "5", "0", "1"},
        {"auto leaves execution to the console", "interval", 5, "auto", true, true, "5", "0", "0"},
        {"daily without minutes", "daily", 0, "auto", false, true, "0", "0", "1"},
        {"interval without minutes", "interval", 0, "auto", false, false, "", "", ""},
        {"no schedule", "", 5, "auto", false, false, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KT_FormState form = PaperForm();
        form.schedule_mode = c.schedule;
        form.interval_minutes = c.minutes;
        // Set in every row, so the daily row lacks nothing but its minutes.
        form.daily_time = "09:30";
        form.decision_mode = c.decision;
        Doc request(Build(form, 1, c.suppress));
        ASSERT_EQ(c.built, request.get() > 0);
        if (c.built) {
            EXPECT_EQ(c.everyMinutes, request.Str("every_minutes"));
            EXPECT_EQ(c.execute, request.Num("execute"));
            EXPECT_EQ(c.runNow, request.Num("run_now"));
        }
    }
    // This is the refusal of the row "interval without minutes"; the reason goes to the log
    // because the builder returns only false.
    EXPECT_NE(std::string::npos,
              timerfix::LogText().find("invalid state (interval schedule requires interval_minutes >= 1)"));
}

TEST_F(KtTimerRequest, AnswerFieldsComeFromTheAnswerOrTheTimerItWraps) {
    const std::string snapshot = INT_KT_BuildTradeContractJson(PaperForm());
    // The interval is given as the text "7" here and has to be read as the number 7, like the
    // plain 5 of the first case. The snapshot is quoted inside this timer, which is quoted once
    // more in the wrapped case, so two levels of escaping have to be undone.
    const std::string inner =
        "{\"timer_id\":\"T-9\",\"schedule_type\":\"interval\",\"pair\":\"ETH/EUR\","
        "\"every_minutes\":\"7\",\"ui_state_snapshot\":" +
        QuotedAnsi(snapshot) + "}";
    struct Case {
        const char* label;
        std::string answer;
        bool read;
        const char* timerId;
        const char* pair;
        int32_t minutes;
        const char* formPair;  // after the read; "XRP/EUR" is the form's value before it
    };
    // An id is trimmed, so " T-1 " gives "T-1", and may also sit under result.timer. Members
    // missing from a readable answer become empty or 0. A blank or broken answer returns false and
    // leaves both the answer and the form exactly as they were.
    const Case cases[] = {
        {"top-level id", R"({"timer_id":" T-1 ","pair":"BTC/EUR","every_minutes":5})", true, "T-1", "BTC/EUR", 5,
         "XRP/EUR"},
        {"nested id", R"({"result":{"timer":{"id":"T-3"}},"schedule_type":"daily","pair":"X"})", true, "T-3", "X", 0,
         "XRP/EUR"},
        {"wrapped timer", "{\"status\":\"COMPLETED\",\"content\":[{\"type\":\"text\",\"text\":" + Quoted(inner) + "}]}",
         true, "T-9", "ETH/EUR", 7, "BTC/EUR"},
        {"wrapped text that is no JSON",
         "{\"message\":\"scheduled\",\"ui_state_snapshot\":" + QuotedAnsi(snapshot) + "}", true, "", "", 0, "BTC/EUR"},
        {"blank", "  ", false, "kept", "kept", 42, "XRP/EUR"},
        {"not JSON", "{oops", false, "kept", "kept", 42, "XRP/EUR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KT_TimerAnswer answer;
        // These values tell a cleared field from one that was never touched: after a successful
        // read they must be gone, after a failed one still there.
        answer.timer_id = "kept";
        answer.pair = "kept";
        answer.every_minutes = 42;
        answer.status = "kept";
        KT_FormState form = PaperForm();
        // The snapshot says BTC/EUR, so this pair changes only if a snapshot was really applied to
        // the form.
        form.pair = "XRP/EUR";
        EXPECT_EQ(c.read, INT_KT_ReadTimerAnswer(c.answer, answer, form));
        EXPECT_EQ(c.timerId, answer.timer_id.str());
        EXPECT_EQ(c.pair, answer.pair.str());
        EXPECT_EQ(c.minutes, answer.every_minutes);
        EXPECT_EQ(c.read ? "" : "kept", answer.status.str());  // a missing member clears its field
        EXPECT_EQ(c.formPair, form.pair.str());
    }
}

// A contract that comes back claiming live, an acknowledgement or a live promotion arms nothing; it may still
// lower live, and a snapshot cut so that it no longer parses changes nothing.
TEST_F(KtTimerRequest, AnswerSnapshotNeverRaisesLive) {
    // Every field that could mark a form as live is set at once, and the pair differs from the
    // receiving form to prove that the snapshot was read at all.
    KT_FormState hostile = PaperForm();
    hostile.pair = "ETH/EUR";
    hostile.live = 1;
    hostile.execution_mode = "live";
    hostile.live_warning_state = "acknowledged";
    hostile.promotion_state = "live_enabled";
    hostile.live_orders = 1;
    hostile.live_balance = 1;
    const std::string answer =
        "{\"timer_id\":\"T\",\"schedule_type\":\"interval\",\"pair\":\"ETH/EUR\",\"ui_state_snapshot\":" +
        QuotedAnsi(INT_KT_BuildTradeContractJson(hostile)) + "}";
    KT_TimerAnswer read;
    KT_FormState form = PaperForm();
    ASSERT_TRUE(INT_KT_ReadTimerAnswer(answer, read, form));
    EXPECT_EQ("ETH/EUR", form.pair.str());  // the snapshot was read
    EXPECT_EQ(0, form.live);
    EXPECT_EQ("paper", form.execution_mode.str());
    EXPECT_EQ("", form.live_warning_state.str());
    EXPECT_EQ("paper_only", form.promotion_state.str());
    EXPECT_EQ(0, form.live_orders);
    EXPECT_EQ(0, form.live_balance);
    // The acknowledgement must not reach the global settings by way of the form either.
    EXPECT_EQ("", KT_Settings().live_warning_state);

    // The opposite direction: the form starts out live and the snapshot says paper, which is
    // accepted.
    KT_FormState wasLive = hostile;
    KT_FormState paper = PaperForm();
    const std::string lowering =
        "{\"timer_id\":\"T\",\"schedule_type\":\"interval\",\"pair\":\"BTC/EUR\","
        "\"ui_state_snapshot\":" +
        QuotedAnsi(INT_KT_BuildTradeContractJson(paper)) + "}";
    ASSERT_TRUE(INT_KT_ReadTimerAnswer(lowering, read, wasLive));
    EXPECT_EQ(0, wasLive.live);
    EXPECT_EQ("paper", wasLive.execution_mode.str());

    KT_FormState longForm = PaperForm();
    longForm.custom_prompt = std::string(500, 'p');
    longForm.pair_whitelist = std::string(500, 'w');
    longForm.iq_chain = std::string(500, 'c');
    longForm.betterprompt_manual_template = std::string(500, 'b');
    longForm.stage_state_json = std::string(500, 's');
    std::string contract = INT_KT_BuildTradeContractJson(longForm);
    // Inserted right after the opening brace, so the padding is the first member. The brace and
    // the member's opening take 8 characters, so a text cut at 4096 ends after 4088 of the 4096
    // padding characters, with the string still open, and cannot be parsed.
    contract.insert(1, "\"pad\":\"" + std::string(4096, 'x') + "\",");  // the cut falls inside the padding
    const std::string cut =
        "{\"timer_id\":\"T\",\"schedule_type\":\"interval\",\"pair\":\"BTC/EUR\","
        "\"ui_state_snapshot\":" +
        QuotedAnsi(contract) + "}";
    KT_FormState untouched = PaperForm();
    untouched.pair = "XRP/EUR";
    // The read still succeeds, because the answer itself is valid; only its snapshot is unusable
    // and gets ignored.
    ASSERT_TRUE(INT_KT_ReadTimerAnswer(cut, read, untouched));
    EXPECT_EQ(4096u, read.ui_state_snapshot.str().size());
    EXPECT_EQ("XRP/EUR", untouched.pair.str());
}

TEST_F(KtTimerRequest, TimerDocMatchesForm) {
    struct Case {
        const char* label;
        void (*change)(KT_TimerAnswer&, KT_FormState&);
        int32_t match;
    };
    // Case matters for the pair but not for the modes or the whitelist, whose order does count.
    // Two empty timeframes are no match, since there is nothing to compare. An id that differs
    // refuses the document, but a document without ids is accepted.
    const Case cases[] = {
        {"agreeing", [](KT_TimerAnswer&, KT_FormState&) {}, 1},
        {"pair case differs", [](KT_TimerAnswer& a, KT_FormState&) { a.pair = "btc/eur"; }, 0},
        {"execution mode case differs", [](KT_TimerAnswer& a, KT_FormState&) { a.execution_mode = "Paper"; }, 1},
        {"empty timeframes", [](KT_TimerAnswer& a, KT_FormState& f) { a.timeframe = f.timeframe = ""; }, 0},
        {"empty form timeframe", [](KT_TimerAnswer&, KT_FormState& f) { f.timeframe = " "; }, 0},
        {"whitelist case differs", [](KT_TimerAnswer& a, KT_FormState&) { a.pair_whitelist = "BTC/EUR,ETH/EUR"; }, 1},
        {"whitelist order differs", [](KT_TimerAnswer& a, KT_FormState&) { a.pair_whitelist = "eth/eur,btc/eur"; }, 0},
        {"schedule differs", [](KT_TimerAnswer& a, KT_FormState&) { a.schedule_type = "daily"; }, 0},
        {"interval differs", [](KT_TimerAnswer& a, KT_FormState&) { a.every_minutes = 6; }, 0},
        {"another run's request", [](KT_TimerAnswer& a, KT_FormState&) { a.request_id = "R-0"; }, 0},
        {"another session", [](KT_TimerAnswer& a, KT_FormState&) { a.session_id = "S-0"; }, 0},
        {"no ids in the document",
         [](KT_TimerAnswer& a, KT_FormState&) {
             a.request_id = "";
             a.session_id = "";
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Form and answer are built anew for each row, so one row's change cannot reach the next.
        // The pair mode is "MANUAL" throughout against the form's "manual", which keeps its case
        // rule tested in every row.
        KT_FormState form = PaperForm();
        KT_TimerAnswer answer;
        answer.pair = "BTC/EUR";
        answer.timeframe = "1h";
        answer.schedule_type = "interval";
        answer.pair_mode = "MANUAL";
        answer.pair_whitelist = "btc/eur,eth/eur";
        answer.execution_mode = "paper";
        answer.every_minutes = 5;
        answer.request_id = "R-1";
        answer.session_id = "S-1";
        c.change(answer, form);
        EXPECT_EQ(c.match, INT_KT_TimerDocMatchesForm(answer, form));
    }
}

// Arming: the request goes through the worker queue into the running timer store, and the stored timer is read
// back and compared with the form it was built from.
TEST_F(KtTimerRequest, ArmedTimerInTheRunningStoreMatchesTheFormItCameFrom) {
    const KT_FormState form = PaperForm();
    std::string request;
    // Suppression wins over the run_now argument of 1, which is why the answer below reports
    // execute_now as "skipped".
    ASSERT_TRUE(INT_KT_BuildTimerRequestJson(form, "Decide", 1, true, request));
    std::string answerText;
    ASSERT_EQ(1, KT_Invoke("settimer", request, answerText, 60000));

    KT_TimerAnswer answer;
    // Reading an answer can write its snapshot into the form, so a copy is handed over and the
    // original stays fit for the comparison.
    KT_FormState fromAnswer = form;
    ASSERT_TRUE(INT_KT_ReadTimerAnswer(answerText, answer, fromAnswer)) << answerText;
    ASSERT_FALSE(answer.timer_id.str().empty()) << answerText;
    EXPECT_EQ("scheduled", answer.status.str());
    EXPECT_EQ("skipped", answer.execute_now_status.str());
    EXPECT_EQ("permanent", answer.persistence.str());

    // Asks the store for the timer by its id, so the comparison uses what was kept and not what
    // the arming call answered.
    Doc got(Call("GetTimer", "{\"timer_id\":\"" + answer.timer_id.str() + "\"}"));
    const std::string storedText = HTP_WideToUtf8(W_JSON_GetObjectAsString(got.get(), L"timer"));
    KT_TimerAnswer stored;
    // Starts empty, so the pair BTC/EUR checked below can only have come from the stored snapshot.
    KT_FormState snapshot;
    ASSERT_TRUE(INT_KT_ReadTimerAnswer(storedText, stored, snapshot)) << got.Text();
    EXPECT_EQ(1, INT_KT_TimerDocMatchesForm(stored, form)) << storedText;
    EXPECT_EQ("BTC/EUR", snapshot.pair.str());
    EXPECT_EQ(0, snapshot.live);
    // Neither member is part of the comparison above as far as the form goes, so they are read
    // straight from the stored record.
    Doc record(Doc::Parse(storedText));
    EXPECT_EQ("0", record.Num("execution_live"));
    EXPECT_EQ("8", record.Num("self_quality_threshold"));

    // The counter-check: the same stored timer must not match a form that differs only in its
    // pair.
    KT_FormState other = form;
    other.pair = "ETH/EUR";
    EXPECT_EQ(0, INT_KT_TimerDocMatchesForm(stored, other));
}

}  // namespace
