// Trade decision contract: reply parsing with its alias chains, and the contract-field merge. Stateless.
#include "trading/intelligence/tiq_contract.h"

#include <iterator>
#include <vector>

#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "trading/intelligence/tiq_common.h"
#include "trading/intelligence/tiq_micro.h"
#include "trading/intelligence/tiq_vocab.h"

namespace {

// Turns a model's free-form reply into one decision document with fixed field names, and copies
// the known contract fields from one JSON text into another document. Parsing first isolates the
// JSON, then reads each value through a chain of alternative keys, mostly the top level before
// "trade_result.", fills in missing fee and score figures with the KT_Micro functions, and writes
// the fields in a set order. The merge is separate: it walks the field tables below and copies
// each path to the same path, without aliases. The tables therefore decide both which fields
// survive and the order in which they are written.
constexpr size_t kSummaryChars = 500;
// Counted in elements: TIQC_CopyRawField still copies an array of exactly 5000 and skips a longer
// one entirely.
constexpr int32_t kMaxRawArray = 5000;
constexpr size_t kMaxNearMiss = 3;

// --- the contract field list
const char* const kTextFieldsA[] = {"recommendation",
                                    "pair",
                                    "selected_pair",
                                    "profile_version",
                                    "strategy_key",
                                    "promotion_state",
                                    "promotion_readiness",
                                    "session_id",
                                    "active_timer_id",
                                    "request_id",
                                    "task_id",
                                    "consensus_summary",
                                    "regime",
                                    "setup_type",
                                    "why_no_trade",
                                    "crowd_source",
                                    "crowd_regime",
                                    "entry_regime_gate",
                                    "crowd_role",
                                    "mm_preset",
                                    "sizing_cap_reason",
                                    "candidate_priority_class",
                                    "scanner_top_pair",
                                    "scanner_top_signal_type",
                                    "scanner_top_trend"};
// The text names are split in two because the merge copies near_miss_candidates between the
// halves. Names with "trade_result." are full paths, so the nested object is created in the
// destination when a value is written there.
const char* const kTextFieldsB[] = {"mode",
                                    "mode_requested",
                                    "mode_applied",
                                    "execution_source",
                                    "execution_status",
                                    "execution_note",
                                    "position_id",
                                    "execution_contract_json",
                                    "quote_currency",
                                    "sizing_status",
                                    "sizing_reason",
                                    "live_warning_state",
                                    "trade_result.action",
                                    "trade_result.decision",
                                    "trade_result.selected_pair",
                                    "trade_result.pair",
                                    "trade_result.profile_version",
                                    "trade_result.strategy_key",
                                    "trade_result.promotion_state",
                                    "trade_result.promotion_readiness",
                                    "trade_result.session_id",
                                    "trade_result.active_timer_id",
                                    "trade_result.request_id",
                                    "trade_result.task_id",
                                    "trade_result.live_warning_state",
                                    "trade_result.run_artifact_path",
                                    "trade_result.execution_status",
                                    "trade_result.execution_note",
                                    "trade_result.position_id",
                                    "trade_result.regime",
                                    "trade_result.setup_type",
                                    "trade_result.why_no_trade",
                                    "trade_result.crowd_source",
                                    "trade_result.crowd_regime",
                                    "trade_result.entry_regime_gate",
                                    "trade_result.crowd_role",
                                    "trade_result.mm_preset",
                                    "trade_result.sizing_cap_reason",
                                    "trade_result.candidate_priority_class",
                                    "trade_result.scanner_top_pair",
                                    "trade_result.scanner_top_signal_type",
                                    "trade_result.scanner_top_trend"};
// The twenty numbers of the decision's market and money-management block, in decision order.
const char* const kDecisionNumbers[] = {"trap_long_score",
                                        "trap_block_score",
                                        "global_long_short_ratio",
                                        "top_trader_long_short_ratio",
                                        "open_interest_delta_pct",
                                        "taker_buy_sell_ratio",
                                        "funding_rate",
                                        "fear_greed_value",
                                        "neutral_override_used",
                                        "mm_progression_multiple",
                                        "desired_notional_usd",
                                        "applied_notional_usd",
                                        "neutral_override_size_factor",
                                        "mm_loss_streak",
                                        "signal_age_bars",
                                        "candidate_pool_size",
                                        "pool_rank_at_entry",
                                        "pool_top_score_gap",
                                        "pool_top_edge_gap",
                                        "breakeven_armed"};
// Matched by position with the `scanner` values in TIQC_ParseDecisionReply, which reads and writes
// them in this order.
const char* const kScannerNumbers[] = {"scanner_top_rank", "scanner_top_score", "scanner_selected_rank",
                                       "scanner_selected_score", "scanner_score_gap_from_top"};
// Used twice by the merge: the whole list at the top level, and the part from kNestedTailFrom on
// again under "trade_result.". A name added at the end is therefore copied in both places, one
// added before expected_edge_bps only at the top level, and that one also moves the index.
constexpr const char* kNumberFieldsPlain[] = {"confidence",
                                              "contract_version",
                                              "entry_price",
                                              "stop_loss",
                                              "take_profit",
                                              "decision_valid",
                                              "repair_attempts_used",
                                              "live_gate_open",
                                              "price_used",
                                              "qty",
                                              "notional_quote",
                                              "free_cash_quote",
                                              "risk_budget_quote",
                                              "notional_usd",
                                              "free_cash_usd",
                                              "risk_budget_usd",
                                              "eligible_live_pair",
                                              "expected_edge_bps",
                                              "edge_after_cost_bps",
                                              "expected_hold_hours",
                                              "fee_budget_usd",
                                              "candidate_score",
                                              "micro_edge_buffer_bps",
                                              "trap_long_score",
                                              "trap_block_score",
                                              "global_long_short_ratio",
                                              "top_trader_long_short_ratio",
                                              "open_interest_delta_pct",
                                              "taker_buy_sell_ratio",
                                              "funding_rate",
                                              "fear_greed_value",
                                              "neutral_override_used",
                                              "mm_progression_multiple",
                                              "mm_loss_streak",
                                              "desired_notional_usd",
                                              "applied_notional_usd",
                                              "neutral_override_size_factor",
                                              "signal_age_bars",
                                              "candidate_pool_size",
                                              "pool_rank_at_entry",
                                              "pool_top_score_gap",
                                              "pool_top_edge_gap",
                                              "breakeven_armed",
                                              "scanner_top_rank",
                                              "scanner_top_score",
                                              "scanner_selected_rank",
                                              "scanner_selected_score",
                                              "scanner_score_gap_from_top"};
// The number fields under "trade_result.": these seven, then the plain list from expected_edge_bps on.
const char* const kNumberFieldsNestedHead[] = {
    "entry_price", "contract_version", "stop_loss", "take_profit", "confidence", "qty", "notional_usd"};
constexpr size_t kNestedTailFrom = 17;  // position of "expected_edge_bps" in kNumberFieldsPlain
// Compares two texts at compile time, one character per call, and ends at the first difference or
// at the shared terminator, so a mere prefix does not match.
constexpr bool INT_SameText(const char* a, const char* b) {
    return *a == *b && (*a == '\0' || INT_SameText(a + 1, b + 1));
}
// Stops the build when a name is added or removed ahead of expected_edge_bps without adjusting the
// index; otherwise the nested copy would silently start at the wrong field.
static_assert(INT_SameText(kNumberFieldsPlain[kNestedTailFrom], "expected_edge_bps"));

// First key whose value is a string that is non-empty as it stands.
std::string INT_FirstRawString(int32_t doc, std::initializer_list<std::string> keys) {
    for (const std::string& k : keys) {
        // Numbers, null and missing keys come back as "" and are passed over. A string of blanks
        // is not empty here, so it ends the search and later keys are not looked at.
        const std::string v = TIQ_Str(doc, k);
        if (!v.empty()) {
            return v;
        }
    }
    return std::string();
}

// The key, then trade_result.<key>: the first that is non-empty after trimming (and case folding).
std::string INT_Chain(int32_t doc, const std::string& key, int caseFold) {
    // The top level wins; the nested value is read only when the top-level one is missing, blank
    // or not a string.
    for (const std::string& path : {key, "trade_result." + key}) {
        std::string v = plain::Trim(TIQ_Str(doc, path));
        // Negative folds to lower case, positive to upper case, and 0 keeps the text as written.
        v = caseFold < 0 ? plain::Lower(v) : (caseFold > 0 ? plain::Upper(v) : v);
        if (!v.empty()) {
            return v;
        }
    }
    return std::string();
}

// A number by the first key whose number text is non-empty; 0 when none.
double INT_NumberChain(int32_t doc, std::initializer_list<std::string> keys) {
    for (const std::string& k : keys) {
        bool found = false;
        // Null and blank strings fall through to the next key: with entry_price null and entry
        // "105.5" the result is 105.5. Any other text ends the chain, even one without a number in
        // it, which then reads as 0. A written 0 also ends it, so callers cannot tell a given 0
        // from a missing value.
        const std::string v = plain::Trim(TIQ_NumText(doc, k, found));
        if (!v.empty()) {
            return TIQ_LeadingNumber(v);
        }
    }
    return 0;
}

// The number counterpart of INT_Chain, with the same order of top level before "trade_result.".
double INT_KeyNumber(int32_t doc, const std::string& key) {
    return INT_NumberChain(doc, {key, "trade_result." + key});
}

}  // namespace

// Returns a position counted from 1, so that 0 can mean not found: for "a}b}" and "}" the result
// is 4. Callers must allow for this when they mix it with the 0-based results of find.
int32_t TIQC_LastCharPos(const std::string& text, const std::string& chars) {
    if (chars.empty()) {
        return 0;
    }
    // Only the first character of `chars` is searched for; the rest are ignored.
    const size_t at = text.rfind(chars[0]);
    return at == std::string::npos ? 0 : static_cast<int32_t>(at) + 1;
}

// Finds the JSON inside a reply that may have prose or code fences around it. The trimmed text is
// tried whole, then the span from the first '{' to the last '}'; the result is text that has been
// parsed once successfully, or "".
std::string TIQC_ExtractJsonObjectText(const std::string& text) {
    const std::string t = plain::Trim(text);
    if (t.empty()) {
        return std::string();
    }
    if (TIQ_ParseDoc(t)) {
        return t;
    }
    const size_t first = t.find('{');
    const int32_t last = TIQC_LastCharPos(t, "}");
    // `first` counts from 0 and `last` from 1, hence the + 1 in the test, which demands a '}'
    // after the '{'. In the length the difference already includes the closing brace: for ok
    // {"a":1} end, first is 3 and last is 10, giving the 7 characters of the object.
    if (first != std::string::npos && static_cast<int32_t>(first) + 1 < last) {
        const std::string span = t.substr(first, static_cast<size_t>(last) - first);
        // The span is a guess and must parse by itself. Two separate objects in one reply, or a
        // stray brace in the prose, make it invalid, and the result is then "".
        if (TIQ_ParseDoc(span)) {
            return span;
        }
    }
    return std::string();
}

// Builds a JSON array text of at most kMaxNearMiss entries for pairs other than the selected one.
// The result is "" when the document has no such array, but "[]" when there is one and no entry
// qualifies.
std::string TIQC_PickNearMissCandidates(int32_t doc, const std::string& selectedPair) {
    std::string path = "near_miss_candidates";
    // Type 2 is an array. A top-level array is used even when it is empty; the nested one is not
    // consulted then.
    if (TIQ_Type(doc, path) != 2) {
        path = "trade_result.near_miss_candidates";
        if (TIQ_Type(doc, path) != 2) {
            return std::string();
        }
    }
    const std::string selected = INT_KT_NormalizePairText(selectedPair);
    const int32_t n = W_JSON_ArrayGetLength(doc, plain::Wide(path));
    std::vector<std::string> taken;
    // The limit applies to entries kept, not entries visited: if the second of five valid entries
    // is the selected pair, the first, third and fourth are taken.
    for (int32_t i = 0; i < n && taken.size() < kMaxNearMiss; ++i) {
        const std::string at = path + "[" + std::to_string(i) + "]";
        const std::string pair = INT_KT_NormalizePairText(TIQ_Str(doc, at + ".pair"));
        // Both sides of the comparison have been through the same normaliser. Without a selected
        // pair nothing is filtered out by name, and entries that repeat a pair among themselves
        // are all kept.
        if (pair.empty() || (!selected.empty() && pair == selected) || TIQ_Type(doc, at) != 1) {
            continue;
        }
        // The entry is copied with all its members and its own spelling of the pair; the
        // normalised form serves only for the test above.
        taken.push_back(plain::Utf8(W_JSON_GetObjectAsString(doc, plain::Wide(at))));
    }
    std::string out = "[";
    for (size_t i = 0; i < taken.size(); ++i) {
        out += (i > 0 ? "," : "") + taken[i];
    }
    return out + "]";
}

// Returns 1 only when the reply holds JSON with a recognised action word and the decision document
// could be created; only then are decisionJson and recommendation filled. The work runs in three
// stages: read everything from the reply, derive what is missing, then write the new document.
// Unknown members of the reply are not carried over, since the output starts from an empty object.
int32_t TIQC_ParseDecisionReply(const std::string& reply,
                                std::string& decisionJson,
                                std::string& recommendation,
                                std::string& consensusSummary,
                                double& entryPrice,
                                double& stopLoss,
                                double& takeProfit,
                                double& confidence) {
    // All outputs are reset before the first return, so a caller that reuses its variables does
    // not see values from an earlier reply.
    decisionJson.clear();
    recommendation.clear();
    consensusSummary.clear();
    entryPrice = stopLoss = takeProfit = confidence = 0;
    const std::string json = TIQC_ExtractJsonObjectText(reply);
    JsonDoc src = TIQ_ParseDoc(json);
    if (!src) {
        return 0;
    }
    const int32_t d = src.get();
    // The chain picks one string and only that one is normalised. If recommendation holds a word
    // that is not recognised, the decision or action key is not tried instead.
    const std::string action =
        TIQC_NormalizeAction(INT_FirstRawString(d, {"recommendation", "decision", "action", "trade_result.decision",
                                                    "trade_result.action", "trade_result.intent"}));
    // Trimming comes before the cut, so leading blanks do not use up the 500 characters.
    const std::string summary = TIQ_Head(
        plain::Trim(INT_FirstRawString(d, {"consensus_summary", "summary", "decision_summary"})), kSummaryChars);
    double conf = INT_NumberChain(d, {"confidence", "trade_result.confidence"});
    // A value outside 0 to 100 is discarded, not clamped: 150 becomes 0, while 100 stays.
    conf = conf < 0 || conf > 100 ? 0 : conf;
    const double entry = INT_NumberChain(d, {"entry_price", "entry", "trade_result.entry_price", "trade_result.entry"});
    const double stop = INT_NumberChain(d, {"stop_loss", "trade_result.stop_loss"});
    const double target = INT_NumberChain(d, {"take_profit", "trade_result.take_profit"});
    // These five are handed out before the action check, so a reply without a usable action
    // returns 0 but still gives the caller its summary and figures.
    consensusSummary = summary;
    confidence = conf;
    entryPrice = entry;
    stopLoss = stop;
    takeProfit = target;
    if (action.empty()) {
        return 0;  // no recognised action word: not a decision
    }
    std::string pair;
    // Both top-level names come before the nested ones, and a blank value moves on to the next,
    // since each is trimmed before the test.
    for (const char* k : {"selected_pair", "pair", "trade_result.selected_pair", "trade_result.pair"}) {
        pair = plain::Trim(TIQ_Str(d, k));
        if (!pair.empty()) {
            break;
        }
    }
    pair = INT_KT_NormalizePairText(pair);
    const std::string requestId = INT_Chain(d, "request_id", 0);
    const std::string taskId = INT_Chain(d, "task_id", 0);
    const double expectedEdge = INT_KeyNumber(d, "expected_edge_bps");
    const double holdHours = INT_KeyNumber(d, "expected_hold_hours");
    double feeBudget = INT_KeyNumber(d, "fee_budget_usd");
    double candidateScore = INT_KeyNumber(d, "candidate_score");
    // Serves only as input for the fee budget below; the size itself is not written to the
    // decision.
    const double size =
        INT_NumberChain(d, {"size_usd", "notional_usd", "trade_result.size_usd", "trade_result.notional_usd"});
    const char* const lowerTexts[] = {"regime",
                                      "setup_type",
                                      "why_no_trade",
                                      "crowd_regime",
                                      "entry_regime_gate",
                                      "crowd_role",
                                      "sizing_cap_reason",
                                      "candidate_priority_class"};
    // Keeps name and value together because the writing order further down differs from the
    // reading order. The first two entries must stay regime and setup_type, as they are read back
    // by index for the candidate score.
    std::vector<std::pair<std::string, std::string>> texts;
    for (const char* k : lowerTexts) {
        texts.emplace_back(k, INT_Chain(d, k, -1));
    }
    texts.emplace_back("crowd_source", INT_Chain(d, "crowd_source", 0));
    texts.emplace_back("mm_preset", INT_Chain(d, "mm_preset", 0));
    // One value per name in kDecisionNumbers, in the same order; a missing number takes its place
    // as 0, so the positions stay aligned.
    std::vector<double> numbers;
    for (const char* k : kDecisionNumbers) {
        numbers.push_back(INT_KeyNumber(d, k));
    }
    const std::string scannerTopPair = INT_KT_NormalizePairText(INT_Chain(d, "scanner_top_pair", 0));
    // The signal type is folded to upper case, the trend on the next line to lower case.
    const std::string scannerSignal = INT_Chain(d, "scanner_top_signal_type", 1);
    const std::string scannerTrend = INT_Chain(d, "scanner_top_trend", -1);
    std::vector<double> scanner;
    for (const char* k : kScannerNumbers) {
        scanner.push_back(INT_KeyNumber(d, k));
    }
    // Kept apart from the text so that an array without usable entries is still written as "[]",
    // while a reply without an array gets no such field.
    const bool hasNearMiss =
        TIQ_Type(d, "near_miss_candidates") == 2 || TIQ_Type(d, "trade_result.near_miss_candidates") == 2;
    const std::string nearMiss = hasNearMiss ? TIQC_PickNearMissCandidates(d, pair) : std::string();

    KT_MicroEnsureContractDefaults();
    // Always calculated here from the expected edge, entry and target; an edge_after_cost_bps in
    // the reply is not read.
    const double edgeAfterCost = KT_MicroEdgeAfterCost(expectedEdge, entry, target);
    // A positive budget from the reply stands; a missing, zero or negative one is replaced by a
    // figure based on the size.
    if (feeBudget <= 0) {
        feeBudget = KT_MicroFeeBudget(size);
    }
    const std::string regime = texts[0].second;
    const std::string setup = texts[1].second;
    // The same rule as for the fee budget. It needs the edge after cost, so it has to come after
    // that calculation.
    if (candidateScore <= 0) {
        candidateScore = KT_MicroCandidateScore(edgeAfterCost, holdHours, conf, regime, setup);
    }
    const KT_MicroContractSettingsRec settings = KT_MicroContractSettings();

    JsonDoc out = TIQ_NewObjectDoc();
    // Unlike the return for a missing action, this one takes back the summary and figures already
    // handed out.
    if (!out) {
        consensusSummary.clear();
        confidence = entryPrice = stopLoss = takeProfit = 0;
        return 0;
    }
    const int32_t o = out.get();
    // The version, profile, strategy and promotion state come from the program's own contract code
    // and settings, so a reply cannot set them.
    TIQ_SetNum(o, "contract_version", KT_MicroContractVersion());
    TIQ_SetStr(o, "profile_version", KT_MicroNormalizeProfileVersion(settings.profileVersion));
    TIQ_SetStr(o, "strategy_key", KT_MicroNormalizeStrategyKey(settings.strategyKey));
    TIQ_SetStr(o, "promotion_state", KT_MicroNormalizePromotionState(settings.promotionState));
    TIQ_SetStr(o, "recommendation", action);
    TIQ_SetStr(o, "consensus_summary", summary);
    // Optional texts are left out when empty, so a reader can tell a missing id from a given one
    // by the key alone.
    if (!requestId.empty()) {
        TIQ_SetStr(o, "request_id", requestId);
    }
    if (!taskId.empty()) {
        TIQ_SetStr(o, "task_id", taskId);
    }
    TIQ_SetNum(o, "confidence", conf);
    if (!pair.empty()) {
        TIQ_SetStr(o, "selected_pair", pair);
        TIQ_SetStr(o, "pair", pair);
    }
    // Prices of 0 or less are left out of the document, while the output parameters keep the
    // number as read: a stop of -5 reaches the caller in stopLoss, but the JSON has no stop_loss.
    if (entry > 0) {
        TIQ_SetNum(o, "entry_price", entry);
    }
    if (stop > 0) {
        TIQ_SetNum(o, "stop_loss", stop);
    }
    if (target > 0) {
        TIQ_SetNum(o, "take_profit", target);
    }
    // From here the numbers are written even when they are 0, unlike the prices above.
    TIQ_SetNum(o, "expected_edge_bps", expectedEdge);
    TIQ_SetNum(o, "edge_after_cost_bps", edgeAfterCost);
    TIQ_SetNum(o, "expected_hold_hours", holdHours);
    TIQ_SetNum(o, "fee_budget_usd", feeBudget);
    TIQ_SetNum(o, "candidate_score", candidateScore);
    TIQ_SetNum(o, "micro_edge_buffer_bps", settings.edgeBufferBps);
    // Texts in the decision's order: the eight lower-cased ones interleave with crowd_source and mm_preset.
    const char* const textOrder[] = {"regime",
                                     "setup_type",
                                     "why_no_trade",
                                     "crowd_source",
                                     "crowd_regime",
                                     "entry_regime_gate",
                                     "crowd_role",
                                     "mm_preset",
                                     "sizing_cap_reason",
                                     "candidate_priority_class"};
    // The outer loop sets the order and the inner one looks the name up. Each name occurs once in
    // `texts`, so a key is written at most once, and a name present in only one of the two lists
    // would be dropped without notice.
    for (const char* k : textOrder) {
        for (const auto& [name, value] : texts) {
            if (name == k && !value.empty()) {
                TIQ_SetStr(o, name, value);
            }
        }
    }
    // Relies on `numbers` having been filled by a loop over the same table.
    for (size_t i = 0; i < numbers.size(); ++i) {
        TIQ_SetNum(o, kDecisionNumbers[i], numbers[i]);
    }
    if (!scannerTopPair.empty()) {
        TIQ_SetStr(o, "scanner_top_pair", scannerTopPair);
    }
    if (!scannerSignal.empty()) {
        TIQ_SetStr(o, "scanner_top_signal_type", scannerSignal);
    }
    if (!scannerTrend.empty()) {
        TIQ_SetStr(o, "scanner_top_trend", scannerTrend);
    }
    for (size_t i = 0; i < scanner.size(); ++i) {
        TIQ_SetNum(o, kScannerNumbers[i], scanner[i]);
    }
    if (hasNearMiss) {
        // The value is already JSON text; TIQ_SetStr would store it as one quoted string instead
        // of an array.
        TIQ_SetRaw(o, "near_miss_candidates", nearMiss);
    }
    // Set last, so a non-empty decisionJson or recommendation is not left behind by a return of 0.
    decisionJson = TIQ_DocText(o);
    recommendation = action;
    return 1;
}

// --- contract field merge

void TIQC_CopyStringField(int32_t destDoc, int32_t srcDoc, const std::string& path) {
    if (destDoc <= 0 || srcDoc <= 0) {
        return;
    }
    // A missing, blank or non-string source value leaves the destination as it is, so a merge
    // cannot erase a text already there. What is written is the trimmed form.
    const std::string v = plain::Trim(TIQ_Str(srcDoc, path));
    if (!v.empty()) {
        TIQ_SetStr(destDoc, path, v);
    }
}

// Stores the value as a JSON number whatever its form in the source: the string "12.5" becomes
// 12.5 and true becomes 1. A path missing from the source leaves the destination alone.
void TIQC_CopyNumberField(int32_t destDoc, int32_t srcDoc, const std::string& path) {
    if (destDoc <= 0 || srcDoc <= 0 || !TIQ_Has(srcDoc, path)) {
        return;
    }
    bool found = false;
    std::string v = plain::Trim(TIQ_NumText(srcDoc, path, found));
    // A blank string ends here as well. So a number key that is present overwrites the destination
    // even without a usable value, whereas a blank text field does not.
    if (v.empty() && found) {
        v = "0";  // null, an object or an array reads as 0
    }
    if (!v.empty()) {
        TIQ_SetNum(destDoc, path, TIQ_LeadingNumber(v));
    }
}

// Copies a whole object or array as JSON text. A blank destPath means the same path as in the
// source.
void TIQC_CopyRawField(int32_t destDoc, int32_t srcDoc, const std::string& path, const std::string& destPath) {
    if (destDoc <= 0 || srcDoc <= 0) {
        return;
    }
    const int32_t type = TIQ_Type(srcDoc, path);
    // Too long an array is skipped, not shortened, and the destination keeps what it had. Objects
    // have no such limit.
    if (type == 2 && W_JSON_ArrayGetLength(srcDoc, plain::Wide(path)) > kMaxRawArray) {
        return;
    }
    // Type 1 is an object and 2 an array; a string, number, boolean or null at this path is not
    // copied.
    if (type != 1 && type != 2) {
        return;
    }
    const std::string text = plain::Utf8(W_JSON_GetObjectAsString(srcDoc, plain::Wide(path)));
    if (!text.empty()) {
        TIQ_SetRaw(destDoc, plain::Trim(destPath).empty() ? path : destPath, text);
    }
}

// Lets the source win field by field: listed values found in jsonText replace those in the
// destination, other destination members stay, and source members outside the tables are ignored.
// Blank or unparsable text changes nothing. Top-level and "trade_result." fields are copied
// separately, so neither fills in for the other.
void TIQC_MergeTradeContractFields(int32_t destDoc, const std::string& jsonText) {
    if (destDoc <= 0 || plain::Trim(jsonText).empty()) {
        return;
    }
    JsonDoc src = TIQ_ParseDoc(jsonText);
    if (!src) {
        return;
    }
    for (const char* p : kTextFieldsA) {
        TIQC_CopyStringField(destDoc, src.get(), p);
    }
    // Done between the two text tables, so that in a fresh destination the array is added after
    // the first group of texts and before the second.
    TIQC_CopyRawField(destDoc, src.get(), "near_miss_candidates", "");
    for (const char* p : kTextFieldsB) {
        TIQC_CopyStringField(destDoc, src.get(), p);
    }
    TIQC_CopyRawField(destDoc, src.get(), "trade_result.near_miss_candidates", "");
    for (const char* p : kNumberFieldsPlain) {
        TIQC_CopyNumberField(destDoc, src.get(), p);
    }
    // These seven are listed on their own because under "trade_result." their order differs from
    // the plain list and several of its early names are not wanted.
    for (const char* p : kNumberFieldsNestedHead) {
        TIQC_CopyNumberField(destDoc, src.get(), std::string("trade_result.") + p);
    }
    // Starts at index 17, expected_edge_bps, and runs to the end of the table. Earlier names that
    // are not among the seven above, such as decision_valid and free_cash_usd, are therefore
    // copied at the top level only.
    for (size_t i = kNestedTailFrom; i < std::size(kNumberFieldsPlain); ++i) {
        TIQC_CopyNumberField(destDoc, src.get(), std::string("trade_result.") + kNumberFieldsPlain[i]);
    }
}
