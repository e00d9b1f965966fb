// Pure text and number rules of the consensus trading code: vocabulary, decision contract, personas, the expert
// vote's parsing and tally, the decision prompts and the learning statistics. No peers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/plain_text.h"
#include "json/json.h"
#include "trading/intelligence/tiq_bridge.h"
#include "trading/intelligence/tiq_contract.h"
#include "trading/intelligence/tiq_execution.h"
#include "trading/intelligence/tiq_decision.h"
#include "trading/intelligence/tiq_multivote.h"
#include "trading/intelligence/tiq_personas.h"
#include "trading/intelligence/tiq_tools.h"
#include "trading/intelligence/tiq_vocab.h"

namespace {

// Runs W_JSON_Init at most once per process, however many tests call it. The flag has no lock, so
// the tests must stay on one thread.
void InitJson() {
    static bool ready = false;
    if (!ready) {
        W_JSON_Init();
        ready = true;
    }
}

// The value at path of a JSON text as text (a string as it is, a number as written, an object or array compact);
// "<missing>" when absent.
std::string At(const std::string& json, const std::string& path) {
    // A handle above 0 means the text parsed. The early return below has nothing to free.
    const int32_t doc = W_JSON_ParseStringUtf8(json);
    if (doc <= 0) {
        return "<not JSON>";
    }
    std::string out = "<missing>";
    // Looks for the node before reading it, so a key holding an empty string gives "" and only an
    // absent one gives "<missing>".
    if (W_JSON_FindNodeByPath(doc, plain::Wide(path)) > 0) {
        const int32_t type = W_JSON_GetTypeByPathUtf8(doc, path);
        out = type == 1 || type == 2 ? plain::Utf8(W_JSON_GetObjectAsString(doc, plain::Wide(path)))
                                     : plain::Utf8(W_JSON_GetValueAsString(doc, plain::Wide(path)));
    }
    // Freed only after out holds its own copy of the text. Nothing between the parse and this line
    // returns early, so the handle is released on each path that got one.
    W_JSON_FreeHandle(doc);
    return out;
}

// Fixture for every test below. Its SetUp readies the JSON library before a test body parses
// anything.
class TiqWords : public ::testing::Test {
  protected:
    void SetUp() override { InitJson(); }
};

// The out-parameters of one decision parse. The zero and empty defaults give a refused reply known
// values to compare with.
struct Parsed {
    int32_t ok = 0;
    std::string json, action, summary;
    double entry = 0, stop = 0, target = 0, confidence = 0;
};

// Lets a test parse a reply in one expression. The argument order must match
// TIQC_ParseDecisionReply: the last four are all doubles, so a swap would compile unnoticed.
Parsed Parse(const std::string& reply) {
    Parsed p;
    p.ok = TIQC_ParseDecisionReply(reply, p.json, p.action, p.summary, p.entry, p.stop, p.target, p.confidence);
    return p;
}

}  // namespace

// Feeds each text to both normalisers: an unknown action becomes "", while an unknown mode falls
// back to "paper". "LIVE " is therefore no action but a live mode, and "lively" shows that the
// whole word has to match.
TEST_F(TiqWords, ActionsModesAndPairsNormalise) {
    struct Case {
        const char* in;
        const char* action;
        const char* mode;
    };
    const Case cases[] = {{" long ", "BUY", "paper"},     {"exit", "SELL", "paper"},   {"observe", "WAIT", "paper"},
                          {"no action", "HOLD", "paper"}, {"accumulate", "", "paper"}, {"", "", "paper"},
                          {"LIVE ", "", "live"},          {"lively", "", "paper"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(TIQC_NormalizeAction(c.in), c.action);
        EXPECT_EQ(TIQC_NormalizeMode(c.in), c.mode);
    }
    // One input with its display form, its exchange code and whether it may be traded live.
    struct PairCase {
        const char* in;
        const char* display;
        const char* code;
        int32_t live;
    };
    // Aliases meet in one form: XBT shows as BTC and XDG as DOGE, and a backslash counts as a
    // slash. A text without a known code keeps its display form as the code, so "sol\eur" gives
    // SOL/EUR twice. "SOLUSD" is not split, unlike "xbtusd". Only the Dogecoin and XRP rows are
    // eligible for live trading.
    const PairCase pairs[] = {{"xbtusd", "BTC/USD", "XXBTZUSD", 0},   {"XDG/USD", "DOGE/USD", "XDGUSD", 1},
                              {"doge/usd", "DOGE/USD", "XDGUSD", 1},  {"BTC\\EUR", "BTC/EUR", "BTC/EUR", 0},
                              {"sol\\eur", "SOL/EUR", "SOL/EUR", 0},  {"SOLUSD", "SOLUSD", "SOLUSD", 0},
                              {"XXRPZUSD", "XRP/USD", "XXRPZUSD", 1}, {"", "", "", 0}};
    for (const PairCase& c : pairs) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(TIQC_NormalizePair(c.in), c.display);
        EXPECT_EQ(TIQC_KrakenPairCode(c.in), c.code);
        EXPECT_EQ(TIQC_IsLiveEligiblePair(c.in), c.live);
    }
    EXPECT_EQ(TIQC_PairBase("/USD"), "/USD");  // a leading "/" keeps the whole text
    EXPECT_EQ(TIQC_PairQuote("BTC/"), "");
    EXPECT_EQ(TIQC_KrakenAssetCode(" doge "), "XXDG");  // the exchange's balance key; its pair code stays XDGUSD
    EXPECT_EQ(TIQC_KrakenQuoteAsset("eur"), "ZEUR");
}

TEST_F(TiqWords, ArgumentsAreFoundUnderEveryPathAndRead) {
    // The name "a" stands under two paths, empty in the first, to show the search going on. The
    // value of "b" carries quotes inside the JSON string, which the reader has to strip.
    const std::string request =
        R"({"params":{"arguments":{"a":"","b":"\"quoted\"","c":"\"","n":80,"t":true,"f":"70.6","w":"abc","y":"Yes"}},)"
        R"("arguments":{"a":"from-arguments"},"params2":1})";
    const int32_t doc = W_JSON_ParseStringUtf8(request);
    // Stops the test here on a failed parse, since each later line needs a valid handle.
    ASSERT_GT(doc, 0);
    EXPECT_EQ(TIQC_GetArgText(doc, "a"), "from-arguments");  // the empty first path is passed over
    EXPECT_EQ(TIQC_GetArgText(doc, "b"), "quoted");
    EXPECT_EQ(TIQC_GetArgText(doc, "c"), "\"");  // a single quote character stays
    EXPECT_EQ(TIQC_GetArgText(doc, "missing"), "");
    // A JSON true and the text "Yes" both read as 1, though the default passed is 0.
    EXPECT_EQ(TIQC_GetArgBool(doc, "t", 0), 1);
    EXPECT_EQ(TIQC_GetArgBool(doc, "y", 0), 1);
    EXPECT_EQ(TIQC_GetArgBool(doc, "w", 1), 1);  // not a boolean word: the default
    EXPECT_EQ(TIQC_GetArgInt(doc, "n", 5), 80);
    // Numeric text is rounded, not cut: "70.6" gives 71.
    EXPECT_EQ(TIQC_GetArgInt(doc, "f", 5), 71);
    EXPECT_EQ(TIQC_GetArgInt(doc, "w", 5), 0);  // a word reads as 0, not the default
    EXPECT_EQ(TIQC_GetArgInt(doc, "missing", 5), 5);
    W_JSON_FreeHandle(doc);
}

TEST_F(TiqWords, BalancesAndOtherPositionsReadFromTheBalanceAnswer) {
    // XXBT is listed under the very name asked for, whereas XRP is listed only as RP, which
    // exercises the fallback name.
    const std::string balances = R"({"error":[],"result":{"XXBT":"0.5","RP":"3"}})";
    EXPECT_DOUBLE_EQ(TIQC_BalanceFromJson(balances, "XXBT"), 0.5);
    EXPECT_DOUBLE_EQ(TIQC_BalanceFromJson(balances, "XRP"), 3);  // result.XRP is missing, result.RP is found
    // An unreadable answer gives 0, the same as an empty balance, so a caller cannot tell the two
    // apart by this value.
    EXPECT_DOUBLE_EQ(TIQC_BalanceFromJson("not json", "XXBT"), 0);
    const std::string answer = R"({"error":[],"result":{"ADA":"0.0000001","TRX":"12"}})";
    // The second argument names the asset to leave out; the same answer is asked twice with the
    // roles swapped.
    EXPECT_EQ(TIQC_HasOtherLivePosition(answer, "TRX"), 0);  // TRX is the own asset; ADA's dust does not count
    EXPECT_EQ(TIQC_HasOtherLivePosition(answer, "ADA"), 1);  // TRX holds 12
    // The exchange keeps Dogecoin under XXDG: a position there is found, for itself and as another asset.
    const std::string doge = R"({"error":[],"result":{"ZUSD":"10","XXDG":"42.5"}})";
    EXPECT_DOUBLE_EQ(TIQC_BalanceFromJson(doge, TIQC_KrakenAssetCode("DOGE")), 42.5);
    EXPECT_EQ(TIQC_HasOtherLivePosition(doge, "XRP"), 1);
}

// Covers where the JSON may sit in a reply, which key supplies the action and which confidences
// are kept.
TEST_F(TiqWords, DecisionRepliesValidateByTheirActionKeys) {
    struct Case {
        const char* reply;
        int32_t ok;
        const char* action;
        double confidence;
    };
    // Confidence outside 0 to 100 is dropped to 0, not clamped: 150 and -5 both give 0, while
    // "85%" reads as 85. A key holding a number is passed over, so "recommendation":5 lets
    // "decision" supply SELL, but an unknown word such as "accumulate" ends the search and fails
    // the reply. Prose or a code fence around one object is accepted; a top-level array or two
    // objects are not.
    const Case cases[] = {
        {"Here you go: {\"recommendation\":\"buy\",\"confidence\":72} hope it helps", 1, "BUY", 72},
        {R"({"trade_result":{"intent":"LONG"}})", 1, "BUY", 0},
        {R"({"decision":"CLOSE"})", 1, "SELL", 0},
        {R"({"action":"WATCH"})", 1, "WAIT", 0},
        {R"({"recommendation":"NO_TRADE"})", 1, "HOLD", 0},
        {R"({"recommendation":"accumulate","decision":"BUY"})", 0, "", 0},  // the first non-empty key decides
        {R"({"recommendation":5,"decision":"SELL","confidence":150})", 1, "SELL", 0},
        {R"({"recommendation":"HOLD","confidence":-5})", 1, "HOLD", 0},
        {R"({"recommendation":"HOLD","confidence":null})", 1, "HOLD", 0},
        {R"({"recommendation":"HOLD","confidence":"85%"})", 1, "HOLD", 85},
        {R"({"recommendation":"HOLD","trade_result":{"confidence":64}})", 1, "HOLD", 64},
        {R"([{"recommendation":"BUY"}])", 0, "", 0},
        {"```json\n{\"recommendation\":\"SELL\"}\n```", 1, "SELL", 0},
        {R"({"recommendation":"BUY"} and {"recommendation":"SELL"})", 0, "", 0},
        {"no json here", 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        const Parsed p = Parse(c.reply);
        EXPECT_EQ(p.ok, c.ok);
        EXPECT_EQ(p.action, c.action);
        EXPECT_DOUBLE_EQ(p.confidence, c.confidence);
        // The normalised JSON is filled exactly when the reply is accepted.
        EXPECT_EQ(p.json.empty(), c.ok == 0);
    }
}

TEST_F(TiqWords, DecisionFieldsAreNormalisedAndDerived) {
    // Longer than the 500 characters that the contract keeps, so the size check below sees a real
    // cut.
    const std::string summary(800, 's');
    // Uses alternative spellings on purpose: "entry" for entry_price, a dashed lower-case pair
    // with blanks, and a request_id found only inside trade_result. The expectations below show
    // each one moved to its contract field.
    const Parsed p = Parse(R"({"recommendation":"buy","confidence":72,"entry":101.5,"stop_loss":0,)"
                           R"("selected_pair":" btc-usd ","consensus_summary":")" +
                           summary +
                           R"(","regime":" BULL ","trade_result":{"request_id":" r1 "},)"
                           R"("scanner_top_signal_type":"breakout","near_miss_candidates":[)"
                           R"({"pair":"ETH/USD"},{"pair":"BTC/USD"},{"pair":"SOL/USD"},{"x":1},)"
                           R"({"pair":"ADA/USD"}]})");
    ASSERT_EQ(p.ok, 1);
    EXPECT_EQ(At(p.json, "contract_version"), "2");
    EXPECT_EQ(At(p.json, "selected_pair"), "BTC/USD");
    // The reply gave only selected_pair; the parser fills pair from it.
    EXPECT_EQ(At(p.json, "pair"), "BTC/USD");
    EXPECT_EQ(At(p.json, "entry_price"), "101.5");
    EXPECT_EQ(At(p.json, "stop_loss"), "<missing>");  // 0 is not written
    EXPECT_EQ(At(p.json, "consensus_summary").size(), 500u);
    EXPECT_EQ(At(p.json, "regime"), "bull");
    EXPECT_EQ(At(p.json, "request_id"), "r1");
    EXPECT_EQ(At(p.json, "scanner_top_signal_type"), "BREAKOUT");
    // Absent from the reply, so this is the default the parser adds.
    EXPECT_EQ(At(p.json, "promotion_state"), "paper_only");
    // BTC/USD goes because it is the selected pair and {"x":1} because it names no pair. The other
    // three keep their order.
    EXPECT_EQ(At(p.json, "near_miss_candidates"), R"([{"pair":"ETH/USD"},{"pair":"SOL/USD"},{"pair":"ADA/USD"}])");
    EXPECT_EQ(At(p.json, "trap_long_score"), "0");  // always written
    // The candidate differs from the chosen pair only in case and is still removed. The field then
    // stays as an empty array and is not left out.
    const Parsed none =
        Parse(R"({"recommendation":"HOLD","pair":"XRP/USD","near_miss_candidates":[{"pair":"xrp/usd"}]})");
    EXPECT_EQ(At(none.json, "near_miss_candidates"), "[]");
}

// Merges three sources into one document and compares the final text, so a stray write by any of
// them would show.
TEST_F(TiqWords, MergeCopiesOnlyTheContractFieldsTheSourceHolds) {
    const int32_t dest = W_JSON_ParseStringUtf8(R"({"mode":"paper"})");
    ASSERT_GT(dest, 0);
    // Top-level qty is copied as it is, the text "3" inside trade_result becomes the number 3,
    // "unknown" is no contract field, and the blank mode must not overwrite "paper".
    TIQC_MergeTradeContractFields(dest, R"({"qty":2,"trade_result":{"qty":"3"},"unknown":"x","mode":"  "})");
    // A blank source and a broken one must both leave the destination as it was.
    TIQC_MergeTradeContractFields(dest, "  ");
    TIQC_MergeTradeContractFields(dest, "{not json");
    EXPECT_EQ(plain::Utf8(W_JSON_ToString(dest, 0, 0)), R"({"mode":"paper","qty":2,"trade_result":{"qty":3}})");
    W_JSON_FreeHandle(dest);
}

TEST_F(TiqWords, PromptsRepairAndRetryFollowTheirShape) {
    const std::string prompt = TIQC_BuildDecisionPrompt("Buy XRP?", "[MARKET CONTEXT]\r\n[END CONTEXT]\r\n", "", 1);
    // rfind with position 0 can match only at the start, so this checks a prefix: the mode heading
    // comes first and the context follows directly.
    EXPECT_EQ(prompt.rfind("[MODE: PAPER TRADING - Practice Mode]\r\n[MARKET CONTEXT]", 0), 0u);
    EXPECT_NE(prompt.find("\r\n  \"consensus_summary\": \"brief summary\",\r\n"), std::string::npos);
    EXPECT_NE(prompt.find("\r\n  \"confidence\": 0-100,\r\n"), std::string::npos);
    // The last field of the answer format has no comma before the closing brace. A field added
    // after it has to move this expectation along.
    EXPECT_NE(prompt.find("  \"scanner_score_gap_from_top\": number\r\n}\r\n"), std::string::npos);
    const std::string system = TIQC_DecisionSystemPrompt();
    EXPECT_NE(system.find("Required keys: \"consensus_summary\", \"recommendation\""), std::string::npos);
    // The last 30 characters are exactly this quoted name with its leading blank and full stop,
    // which pins it as the end of the key list.
    EXPECT_EQ(system.substr(system.size() - 30), " \"scanner_score_gap_from_top\".");

    // Acceptance: length bounds and the five markers in any case.
    const std::string markers =
        "[trading question] [required response format] consensus_summary recommendation confidence";
    // The markers take 89 characters, so 60 more give 149 and clear the lower bound of 120.
    EXPECT_TRUE(TIQC_AcceptRepairedPrompt(markers + std::string(60, 'x'), prompt));
    EXPECT_FALSE(TIQC_AcceptRepairedPrompt("  " + markers + "  ", prompt));  // under 120 after trimming
    // Long enough at 262 characters, but "[REQUIRED RESPONSE FORMAT]" is absent, so the marker
    // rule alone refuses it.
    EXPECT_FALSE(TIQC_AcceptRepairedPrompt(std::string(200, 'x') + "[TRADING QUESTION] CONSENSUS_SUMMARY "
                                                                   "RECOMMENDATION CONFIDENCE",
                                           prompt));
    // Holds all five markers but runs to 2689 characters, which is too long for so short an
    // original prompt.
    EXPECT_FALSE(TIQC_AcceptRepairedPrompt(markers + std::string(2600, 'x'), "short"));

    // A blank base prompt gives no retry text at all, whatever the reason says.
    EXPECT_EQ(TIQC_BuildRetryPrompt("  ", "invalid_json_or_schema"), "");
    EXPECT_EQ(TIQC_BuildRetryPrompt(" base ", "why"),
              "base\r\n\r\nPrevious answer failed validation (why).\r\nReturn exactly one JSON object now.\r\n"
              "Do not restate the instructions, schema, or previous answer.\r\n"
              "If no trade is justified, use recommendation HOLD and null price fields.");
    const std::string repair = TIQC_BuildRepairRequest("P", std::string(2500, 'b'), "R");
    EXPECT_NE(repair.find("\r\n\r\n[REASON]\r\nR\r\n[END REASON]\r\n\r\n[ORIGINAL PROMPT]\r\nP\r\n"),
              std::string::npos);
    // The bad output is cut from 2500 to 2000 characters. The line breaks on both sides make the
    // match exact: a longer run of "b" would not fit between them.
    EXPECT_NE(repair.find("\r\n" + std::string(2000, 'b') + "\r\n[END BAD OUTPUT]"), std::string::npos);
}

// Checks which set a domain gets through the names at fixed positions, so reordering the personas
// breaks this test too.
TEST_F(TiqWords, PersonaSetsAreChosenByWholeDomainWords) {
    std::vector<ExpertPersona> list;
    EXPECT_EQ(ExpertPersonas_LoadForDomain(" crypto ", list), 5);
    EXPECT_EQ(list[0].name, "Technical Analyst");
    EXPECT_EQ(list[2].archetype, 5);
    EXPECT_EQ(list[4].archetype, 3);
    // Written as UTF-8 byte escapes so that the comparison does not depend on the encoding of the
    // source file.
    EXPECT_EQ(list[1].icon, "\xF0\x9F\x9B\xA1\xEF\xB8\x8F");
    // Contains "crypto" but is another word, so it gets a different set, led by "The Analyst".
    EXPECT_EQ(ExpertPersonas_LoadForDomain("cryptocurrency", list), 5);
    EXPECT_EQ(list[0].name, "The Analyst");
    ExpertPersonas_LoadForDomain("dev", list);
    ExpertPersonas_LoadForDomain("dev", list);
    ASSERT_EQ(list.size(), 5u);  // loading twice replaces
    EXPECT_EQ(list[2].name, "Performance Optimizer");
}

TEST_F(TiqWords, ExpertAnswersParse) {
    struct Case {
        const char* answer;
        const char* recommendation;
        double confidence;
    };
    // A labelled word wins; without a label the text is searched, and "short" in "short-term" is
    // enough for SELL. Confidence takes a decimal comma, is clamped to 100 and defaults to 50. The
    // first number after the label counts even when it means something else: "high given RSI 28"
    // gives 28.
    const Case cases[] = {
        {"RECOMMENDATION: Strong Buy | CONFIDENCE: 72.5% | REASONING: x", "BUY", 72.5},
        {"recommendation: wait for a pullback. confidence: 7,5", "WAIT", 7.5},
        {"I favour a short-term position", "SELL", 50},
        {"RECOMMENDATION: HOLD CONFIDENCE: 150", "HOLD", 100},
        {"RECOMMENDATION: hold | CONFIDENCE: high given RSI 28", "HOLD", 28},
        {"", "HOLD", 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        std::string r;
        // No row expects -1, so a confidence the parser failed to write would show.
        double conf = -1;
        TIQMV_ParseExpertAnswer(c.answer, r, conf);
        EXPECT_EQ(r, c.recommendation);
        EXPECT_DOUBLE_EQ(conf, c.confidence);
    }
}

TEST_F(TiqWords, VotesTallyIntoOneRecommendation) {
    struct Case {
        std::vector<std::string> votes;
        std::vector<double> confidences;
        const char* decision;
        double confidence;
        int32_t threshold;
    };
    // The confidence is the mean over the winning side: the first row gives (80 + 60) / 2 = 70,
    // and the last counts four SELL words, 210 / 4 = 52.5. BUY wins the first row with two votes
    // against a reported threshold of 3, so the threshold is no condition there. BUY and SELL
    // level give HOLD; with no HOLD vote its confidence is the mean of all four, 260 / 4 = 65.
    const Case cases[] = {
        {{"BUY", "BUY", "SELL", "HOLD", "HOLD"}, {80, 60, 70, 50, 40}, "BUY", 70, 3},
        {{"BUY", "SELL", "HOLD"}, {80, 70, 40}, "HOLD", 40, 2},
        {{"BUY", "BUY", "", "", ""}, {80, 70, 0, 0, 0}, "HOLD", 0, 3},  // three experts failed
        {{"BUY", "BUY", "SELL", "SELL"}, {80, 60, 70, 50}, "HOLD", 65, 3},
        {{"long", "LONG", "short", "WAIT", "sell", "SELL", "SHORT"}, {10, 20, 30, 40, 50, 60, 70}, "SELL", 52.5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decision);
        const int32_t n = static_cast<int32_t>(c.votes.size());
        std::vector<std::string> names(n, "E");
        const std::string result =
            TIQMV_BuildConsensus("q", "XXBTZUSD", "vote", names, names, c.votes, c.confidences, n);
        EXPECT_EQ(At(result, "recommendation"), c.decision);
        // Compared as numbers, so 70 and 70.0 would both pass. A missing field makes std::stod
        // throw, which fails the test.
        EXPECT_DOUBLE_EQ(std::stod(At(result, "confidence")), c.confidence);
        EXPECT_EQ(At(result, "majority_threshold"), std::to_string(c.threshold));
        // The last entry must exist even when that expert gave no vote, as in the third row.
        EXPECT_EQ(At(result, "experts[" + std::to_string(n - 1) + "].name"), "E");
    }
    EXPECT_EQ(TIQMV_ClampVoteCount(2), 3);
    EXPECT_EQ(TIQMV_ClampVoteCount(9), 7);
    // Zero selects the default of 5 and is not raised to the minimum of 3 as 2 is.
    EXPECT_EQ(TIQMV_ClampVoteCount(0), 5);
    EXPECT_EQ(TIQMV_SlotIndex(20, 7), 140);
    EXPECT_EQ(TIQMV_SlotIndex(0, 1), 0);
}

TEST_F(TiqWords, PairsAreDetectedAsWholeTokensInRuleOrder) {
    struct Case {
        const char* text;
        const char* pair;
    };
    // The order of the rules decides, not the order in the text: BTC wins the first row although
    // ETH comes earlier. A full pair beats a lone coin, so "$eth, then eth/eur" gives the EUR
    // pair. Punctuation ends a token, but a letter or digit continues it, which is why "eth2"
    // finds nothing.
    const Case cases[] = {{"should I buy ETH against BTC", "XXBTZUSD"},
                          {"ethbtc looks strong", "XETHXXBT"},
                          {"thoughts on solana?", "SOLUSD"},
                          {"nothing known here", ""},
                          // words inside longer words once matched: "something" held "eth"
                          {"is something happening", ""},
                          {"absolutely methodical", ""},
                          {"BTC/USDT today", "XXBTZUSD"},  // "BTC/USD" runs on; "BTC" stands alone
                          {"$eth, then eth/eur", "XETHZEUR"},
                          {"(btcusd) or ethereum", "XXBTZUSD"},
                          {"eth2 staking", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TIQMV_DetectKrakenPair(c.text), c.pair);
    }
}

TEST_F(TiqWords, LearningStatisticsAndScore) {
    // Builds closed trades, wins first, then losses. The fields are set by position, with the
    // profit third from the end and the win flag last, so a change to the order in LearningTrade
    // needs the same change here.
    auto trades = [](int wins, double winPnl, int losses, double lossPnl) {
        std::vector<LearningTrade> out;
        for (int i = 0; i < wins; ++i) {
            out.push_back({"w", "", "", "", "closed", "", "", "", 0, 0, 0, 0, winPnl, 0, 1});
        }
        for (int i = 0; i < losses; ++i) {
            out.push_back({"l", "", "", "", "closed", "", "", "", 0, 0, 0, 0, lossPnl, 0, 0});
        }
        return out;
    };
    struct Case {
        std::vector<LearningTrade> trades;
        int32_t winRate, profitFactor, score, ready;
    };
    // Rates are whole numbers scaled by 100: 15 wins in 25 trades give 6000, and 30 won against 20
    // lost gives 150. Without a loss there is nothing to divide by and the profit factor is 999.
    // The third row reaches a score of 90 over ten trades and is still not ready. An empty list
    // gives zeros.
    const Case cases[] = {
        {trades(15, 2.0, 10, -2.0), 6000, 150, 100, 1},
        {trades(3, 1.0, 0, 0), 10000, 999, 3 + 30 + 30 + 20, 0},
        {trades(6, 2.0, 4, -2.5), 6000, 120, 90, 0},
        {{}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        LearningStats s;
        TIQL_ComputeStats(c.trades, s);
        EXPECT_EQ(s.winRate, c.winRate);
        EXPECT_EQ(s.profitFactor, c.profitFactor);
        EXPECT_EQ(s.score, c.score);
        EXPECT_EQ(s.ready, c.ready);
    }
    // Only status "closed" (blanks around it allowed) counts; drawdown is measured from the running peak.
    std::vector<LearningTrade> mixed = trades(1, 5.0, 2, -3.0);
    mixed.push_back({"o", "", "", "", "open", "", "", "", 0, 0, 0, 0, 100, 0, 1});
    mixed.push_back({"c", "", "", "", "Closed", "", "", "", 0, 0, 0, 0, 100, 0, 1});
    mixed.push_back({"b", "", "", "", " closed ", "", "", "", 0, 0, 0, 0, 1.0, 0, 1});
    LearningStats s;
    EXPECT_EQ(TIQL_ComputeStats(mixed, s), 4);
    EXPECT_EQ(s.maxDrawdown, 600);
    EXPECT_DOUBLE_EQ(s.totalPnl, 0.0);
    EXPECT_EQ(TIQL_PairFileStem("BTC/USD"), "BTC_USD");
}

TEST_F(TiqWords, DerivedWordsFollowTheirBoundaries) {
    struct Case {
        double price, atr, adx, histogram;
        const char* trend;  // the structure reader's word, or "" when it failed
        const char* structure;
        const char* volatility;
        const char* regime;
        const char* trendField;
    };
    // Volatility follows ATR as a share of price: 3% is elevated, 2% normal and 1% compressed. An
    // ADX of 25 already counts as trending while 24.9 does not. The trend word is put in upper
    // case and cut to 15 characters, as POTENTIAL_REVER shows.
    const Case cases[] = {
        {100, 3.0, 10, 1, "UPTREND", "HIGHER_HIGH_HIGHER_LOW", "elevated", "mixed", "UPTREND"},
        {100, 1.0, 25, 1, "potential_reversal_down", "LOWER_HIGH_FORMING", "compressed", "trending", "POTENTIAL_REVER"},
        {100, 2.0, 24.9, 0, "SIDEWAYS", "", "normal", "mixed", "SIDEWAYS"},  // failed structure, histogram 0
        {100, 2.0, 0, 0, "SIDEWAYS", "RANGE", "normal", "range", "SIDEWAYS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trend);
        IndicatorSnapshot s;
        s.price = c.price;
        s.atr14 = c.atr;
        s.adx14 = c.adx;
        s.macd_histogram = c.histogram;
        // The 0 stands for a missing opening price, and the 90 comes back as the support level.
        TIQIB_ApplyDerivedFields(s, 0, 110, 90, c.trend, c.structure);
        // These fields are character arrays, so EXPECT_STREQ is needed to compare the text and not
        // the addresses.
        EXPECT_STREQ(s.volatility, c.volatility);
        EXPECT_STREQ(s.regime, c.regime);
        EXPECT_STREQ(s.trend, c.trendField);
        EXPECT_DOUBLE_EQ(s.change, 0);  // no opening price
        EXPECT_DOUBLE_EQ(s.support, 90);
    }
    IndicatorSnapshot s;
    s.price = 100;
    s.atr14 = 2.5;
    TIQIB_SetWord(s.volatility, "normal");
    // The persona name is matched without regard to case or outer blanks. The stop distance is
    // twice the ATR: 2 * 2.50 = 5.00.
    EXPECT_EQ(TIQIB_PersonaDataBlock(" risk manager ", s),
              "[RISK DATA]\r\nPrice: $100.00\r\nATR: $2.50\r\nVolatility: normal\r\nStop distance: $5.00\r\n"
              "[END RISK]\r\n\r\n");
    // An unknown persona gets the technical block rather than an empty one.
    EXPECT_EQ(TIQIB_PersonaDataBlock("astrologer", s).rfind("[TECHNICAL DATA]\r\n", 0), 0u);
    // The ATR as a share of price: 2.5 / 100 = 2.50%.
    EXPECT_NE(TIQIB_PersonaDataBlock("Quant Analyst", s).find("ATR%: 2.50%\r\n"), std::string::npos);
}

// Each row fails at a different check. The last has a valid venue, action and quantity, so it
// depends on the test process having no exchange credentials; keep it that way when running this
// test.
TEST_F(TiqWords, LiveTradesAreRefusedBeforeAnyOrderWithoutVenueQuantityOrCredentials) {
    struct Case {
        const char* exchange;
        const char* action;
        double qty;
    };
    const Case cases[] = {{"Binance", "BUY", 1}, {"", "HOLD", 1}, {"kraken", "BUY", 0}, {"KRAKEN", "SELL", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.exchange) + " " + c.action);
        std::string position;
        // Starts non-empty to show that a refused call clears the response and does not leave the
        // caller an old one.
        std::string response = "stale";
        EXPECT_EQ(TIQC_ExecuteLiveTrade("XRP/USD", c.action, 1, 0.9, 1.2, c.exchange, c.qty, position, response), 0);
        EXPECT_EQ(response, "");
        EXPECT_EQ(position.empty(), std::string(c.exchange) == "Binance");  // an id once the venue passed
    }
    EXPECT_EQ(TIQC_IsKrakenVenue(" kraken "), 1);
    // An empty venue means Kraken, which is why the row with "" above gets past the venue check
    // and still receives a position id.
    EXPECT_EQ(TIQC_IsKrakenVenue(""), 1);
    EXPECT_EQ(TIQC_IsKrakenVenue("BINANCE"), 0);
}
