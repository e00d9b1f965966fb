// The learning policy and its readers.
//
// The policy is deterministic: the edge class sets the base limits, and the advisor's answer and the Kelly check
// can only tighten them (a smaller size or position cap, a higher confidence bar, an earlier loss-streak block,
// the pause flag). Every number that comes from a file or an answer is read as a finite value and clamped into
// its range before it is used, so no NaN, infinite or negative limit reaches the paper executor.
#include "trading/hub/learning/learning_policy.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/plain_text.h"
#include "json/editing.h"
#include "json/json_doc.h"
#include "json/setters.h"
#include "trading/console/kt_result_console.h"
#include "trading/hub/learning/learning_files.h"
#include "trading/intelligence/ti_text.h"
#include "trading/intelligence/tiq_common.h"

namespace {

// The line break between the lines of the appendix and the summary, and around the overlay that is
// added to the prompt.
constexpr char kCrLf[] = "\r\n";
constexpr size_t kSummaryMaxChars = kLearningSummaryMaxChars;
constexpr size_t kTacticalNoteChars = 420;
constexpr size_t kAdvisorNotesChars = 700;
constexpr size_t kAdvisorRuleChars = 180;
constexpr size_t kRuleExperimentChars = 160;
constexpr int32_t kAdvisorRulesConsidered = 3;

// The cycle's figures, each made finite (a missing or broken figure counts as 0, which classifies as no edge).
struct Figures {
    int32_t n = 0;
    // Units matter to the formulas below: wr and dd are percentages (55 means 55%), exp and
    // eqDelta are dollars and pf is a ratio. avgLoss is expected as a positive amount, because the
    // comparisons with avgWin and the Kelly check count it only when it is above 0.
    double wr = 0, exp = 0, dd = 0, pf = 0, avgWin = 0, avgLoss = 0, eqDelta = 0;
};

// An infinite value also becomes 0, not a large number: an infinite profit factor therefore ends
// up below 1.0 and, from ten trades on, selects the negative_edge row.
double Finite(double value) {
    return std::isfinite(value) ? value : 0.0;
}

// The working set that the build steps fill in turn: Classify sets the class, the sizing values,
// block and pause; ApplyMoneyManagement sets dayLoss, trades, cooldown and addOnly. StoredLimits
// fills the same struct from a saved policy, so the text helpers serve both paths. block counts
// realized losses in a row, cooldown is in minutes, and pause and addOnly are 0/1 flags.
struct Limits {
    double risk = 0, maxPos = 0, minConf = 0;
    int32_t block = 0, pause = 0;
    double dayLoss = 0;
    int32_t trades = 0, cooldown = 0, addOnly = 0;
    std::string cls;
};

// Starting limits for one edge class, before any penalty. The rows below are positional, so the
// field order here must match them: multiplier of the configured risk, cap in percent of equity,
// confidence bar, loss streak, pause flag.
struct BaseRow {
    const char* cls;
    double risk, maxPos, minConf;
    int32_t block, pause;
};

// A sample that is too small gets a smaller size and a higher confidence bar than a measured
// negative edge, but it does not set the pause flag.
constexpr BaseRow kInsufficient{"insufficient_sample", 0.35, 3.5, 82, 2, 0};
constexpr BaseRow kNegative{"negative_edge", 0.45, 4.0, 80, 2, 1};
// The two positive rows share one class name, so the money table and the texts treat them alike;
// only the base sizing and the confidence bar depend on the sample size.
constexpr BaseRow kPositiveSmall{"positive_edge", 0.70, 6.5, 70, 3, 0};
constexpr BaseRow kPositive{"positive_edge", 0.80, 8.0, 66, 3, 0};
constexpr BaseRow kGood{"good_edge", 0.90, 9.5, 63, 4, 0};
constexpr BaseRow kStrong{"strong_edge", 1.00, 11.0, 60, 4, 0};

// The order of the tests decides the class. The sample size comes first, so nine trades with
// excellent figures still count as insufficient, and a losing edge is ruled out before the better
// classes are tried.
const BaseRow& BaseFor(const Figures& f) {
    if (f.n < 10) {
        return kInsufficient;
    }
    // Either sign of a losing edge is enough: a positive expectancy with a profit factor of 0.98
    // is still negative_edge.
    if (f.exp <= 0 || f.pf < 1.0) {
        return kNegative;
    }
    // All three conditions must hold, otherwise the next row down is tried. With pf 1.6, wr 54 and
    // dd 2 the win rate misses 56, but the good row's 1.25, 52 and 5 are met, so the result is
    // kGood.
    if (f.pf >= 1.5 && f.wr >= 56 && f.dd <= 3) {
        return kStrong;
    }
    if (f.pf >= 1.25 && f.wr >= 52 && f.dd <= 5) {
        return kGood;
    }
    // What remains is profitable but misses the good row on profit factor, win rate or drawdown.
    // With 10 to 19 trades it gets the more cautious of the two positive rows.
    return f.n < 20 ? kPositiveSmall : kPositive;
}

struct MoneyRow {
    const char* cls;
    double dayLoss;
    int32_t trades, cooldown, addOnly;
};

// Daily limits by class name. The names must stay equal to those in the BaseRow constants, because
// a name not found here silently gets kMoneyOther.
constexpr MoneyRow kMoneyRows[] = {
    {"negative_edge", 1.10, 3, 90, 1},
    {"insufficient_sample", 1.35, 4, 60, 1},
    {"good_edge", 2.50, 8, 25, 0},
    {"strong_edge", 3.00, 10, 15, 0},
};
// Serves positive_edge, which has no row in the table, and doubles as the default for an unknown
// class.
constexpr MoneyRow kMoneyOther{"positive_edge", 1.80, 6, 40, 1};

const MoneyRow& MoneyFor(const std::string& cls) {
    const std::string key = plain::Lower(plain::Trim(cls));
    for (const MoneyRow& row : kMoneyRows) {
        if (key == row.cls) {
            return row;
        }
    }
    return kMoneyOther;
}

// The hard ranges of the sizing limits. TightenFromAdvisor and StoredLimits repeat the same bounds
// as literals, so a changed range has to be changed there as well.
void ClampRiskLimits(Limits& l) {
    l.risk = KT_Learning_Clamp(l.risk, 0.25, 1.0);
    l.maxPos = KT_Learning_Clamp(l.maxPos, 2.0, 12.0);
    l.minConf = KT_Learning_Clamp(l.minConf, 55.0, 90.0);
    l.block = KT_Learning_ClampInt(l.block, 2, 6);
}

// Takes the base row for the figures, applies the drawdown and payoff penalties to it, and clamps
// last. The class keeps the base row's name even when penalties have made the limits much
// stricter.
Limits Classify(const Figures& f) {
    const BaseRow& base = BaseFor(f);
    Limits l;
    l.cls = base.cls;
    l.risk = base.risk;
    l.maxPos = base.maxPos;
    l.minConf = base.minConf;
    l.block = base.block;
    l.pause = base.pause;
    // Good and strong rows require a drawdown of at most 5, so this penalty can only reach the
    // insufficient, negative and positive rows.
    if (f.dd >= 6) {
        l.risk *= 0.85;
        l.maxPos -= 1.0;
        l.minConf += 3;
    }
    // Comes on top of the step at 6. Starting from kPositive, a drawdown of 12 gives risk 0.80 *
    // 0.85 * 0.75 = 0.51, a cap of 8.0 - 1.0 - 1.5 = 5.5 and a confidence bar of 66 + 3 + 5 = 74,
    // with the pause flag set.
    if (f.dd >= 10) {
        l.risk *= 0.75;
        l.maxPos -= 1.5;
        l.minConf += 5;
        l.pause = 1;
    }
    // The average loss exceeds the average win. Both must be above 0, so a missing average, which
    // reads as 0, does not trigger the penalty.
    if (f.avgLoss > 0 && f.avgWin > 0 && f.avgLoss > f.avgWin) {
        l.risk *= 0.9;
        l.minConf += 4;
    }
    // Needed because the penalties stack up: kInsufficient at a drawdown of 10 or more comes to a
    // risk of about 0.22 and a cap of 1.0, which are raised here to 0.25 and 2.0.
    ClampRiskLimits(l);
    return l;
}

// Both public entry points that take raw figures go through here, so the code behind them can
// compare and divide without testing for NaN.
Figures
MakeFigures(int32_t n, double wr, double exp, double dd, double pf, double avgWin, double avgLoss, double eqDelta) {
    return Figures{n,          Finite(wr),     Finite(exp),     Finite(dd),
                   Finite(pf), Finite(avgWin), Finite(avgLoss), Finite(eqDelta)};
}

// Puts a break between lines but none after the last one, so a text can be appended to or compared
// without trimming.
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += (out.empty() ? "" : kCrLf) + line;
    }
    return out;
}

// --- what the advisor may change

struct AdvisorPart {
    // Stays 0, with the other fields empty, when the answer does not parse. It is only recorded in
    // the policy document and has no influence on the limits.
    double llmConfidence = 0;
    std::string nextExperiment;
    std::vector<std::string> rules;
};

// Each advisor value is clamped into its range first and then only kept when it is stricter than the value so far;
// a value of 0 or less is ignored.
void TightenFromAdvisor(int32_t doc, Limits& l) {
    // The default of 0 stands for "no advice", so an absent key leaves the limit alone. A risk of
    // 0.1 is first raised to 0.25 and then compared; a risk of 3 becomes 1.0 and cannot loosen
    // anything.
    const double risk = KT_Learning_JsonNumber(doc, "risk_limits.risk_multiplier", 0);
    if (risk > 0) {
        l.risk = std::min(l.risk, KT_Learning_Clamp(risk, 0.25, 1.0));
    }
    // Two key names are accepted for the position cap; the second is read only when the first
    // gives nothing above 0.
    double maxPos = KT_Learning_JsonNumber(doc, "risk_limits.max_position_pct", 0);
    if (maxPos <= 0) {
        maxPos = KT_Learning_JsonNumber(doc, "risk_limits.max_position_notional_pct", 0);
    }
    if (maxPos > 0) {
        l.maxPos = std::min(l.maxPos, KT_Learning_Clamp(maxPos, 2.0, 12.0));
    }
    // For confidence, stricter means higher, hence max here where the sizing limits use min.
    const double minConf = KT_Learning_JsonNumber(doc, "risk_limits.min_confidence", 0);
    if (minConf > 0) {
        l.minConf = std::max(l.minConf, KT_Learning_Clamp(minConf, 55.0, 90.0));
    }
    const double block = KT_Learning_JsonNumber(doc, "risk_limits.block_after_loss_streak", 0);
    // Rounded before the comparison, so 2.6 counts as 3 and does not change a limit of 3. An
    // answer of 1 is brought up to 2; as l.block is already at least 2, the clamp cannot push it
    // above its present value.
    if (block > 0 && INT_TI_RoundToInt(block) < l.block) {
        l.block = KT_Learning_ClampInt(INT_TI_RoundToInt(block), 2, 6);
    }
    // One-way switch: the advisor can set the pause, but a 0 does not clear one that Classify has
    // set.
    if (KT_Learning_JsonNumber(doc, "risk_limits.pause_new_entries_on_negative_expectancy", 0) != 0) {
        l.pause = 1;
    }
}

// Tightens the limits in place and returns the advisor's texts separately. An answer that is blank
// or is not a JSON object leaves the limits as Classify set them and returns an empty part, so the
// policy then rests on the figures alone.
AdvisorPart MergeAdvisor(const std::string& advisorJson, Limits& l) {
    AdvisorPart part;
    const JsonDoc doc = INT_KT_LearningParseObject(plain::TrimWhite(advisorJson));
    if (!doc) {
        return part;
    }
    TightenFromAdvisor(doc.get(), l);
    part.llmConfidence = KT_Learning_Clamp(KT_Learning_JsonNumber(doc.get(), "confidence", 0), 0, 100);
    part.nextExperiment = KT_Learning_JsonText(doc.get(), "next_experiment", "");
    // Looks at the first three array positions only. A blank entry is skipped without reading a
    // later one in its place, so fewer than three rules may result.
    for (int32_t i = 0; i < kAdvisorRulesConsidered; ++i) {
        const std::string rule = plain::Trim(TIQ_Str(doc.get(), "policy_rules[" + std::to_string(i) + "]"));
        if (!rule.empty()) {
            part.rules.push_back(TIQ_Head(rule, kAdvisorRuleChars));
        }
    }
    return part;
}

// --- Kelly check and money management

struct Kelly {
    // payoff is average win over average loss, pct the full Kelly stake in percent, and safePct a
    // quarter of that, the only one of the three that affects the limits.
    double payoff = 0, pct = 0, safePct = 0;
};

// Kelly stake f = p - (1 - p) / b, with p the win rate and b the payoff. With wr 55, avgWin 120
// and avgLoss 100 the payoff is 1.2 and f = 0.55 - 0.45 / 1.2 = 0.175, so pct is 17.5 and safePct
// 4.375.
Kelly KellyFor(const Figures& f) {
    Kelly k;
    // Both averages must be above 0, which also guards the division. A payoff of 0 marks the ratio
    // as unknown and leaves pct at 0.
    k.payoff = (f.avgWin > 0 && f.avgLoss > 0) ? f.avgWin / f.avgLoss : 0;
    if (k.payoff > 0) {
        const double p = f.wr / 100.0;
        const double fraction = p - (1 - p) / k.payoff;
        k.pct = fraction > 0 ? 100.0 * fraction : 0;
    }
    // Uses the same test as the negative_edge row, so a losing record gets no stake even if its
    // win rate and payoff alone would suggest one.
    k.safePct = (f.exp <= 0 || f.pf < 1.0) ? 0 : 0.25 * k.pct;
    return k;
}

// Turns the quarter-Kelly percentage into two ceilings. A safePct of 4.375 allows a risk of at
// most 0.25 + 0.4375 = 0.6875 and a position of at most 2.0 + 3.5 = 5.5%. The ceilings reach the
// top of their ranges at 7.5 and 12.5, beyond which they no longer bind.
void TightenByKelly(const Kelly& k, Limits& l) {
    // A stake of 0 leaves the limits as the class and the advisor set them; without this return it
    // would force both down to their minimum.
    if (k.safePct <= 0) {
        return;
    }
    l.risk = std::min(l.risk, KT_Learning_Clamp(0.25 + k.safePct / 10.0, 0.25, 1.0));
    l.maxPos = std::min(l.maxPos, KT_Learning_Clamp(2.0 + 0.8 * k.safePct, 2.0, 12.0));
}

// Sets the daily limits from the class and then tightens them by drawdown. It needs l.cls from
// Classify, and must run before the texts and the document are built, because those print its
// results.
void ApplyMoneyManagement(const Figures& f, Limits& l) {
    const MoneyRow& row = MoneyFor(l.cls);
    l.dayLoss = row.dayLoss;
    l.trades = row.trades;
    l.cooldown = row.cooldown;
    l.addOnly = row.addOnly;
    if (f.dd >= 6) {
        l.dayLoss -= 0.25;
        l.trades -= 1;
        l.cooldown += 15;
        l.addOnly = 1;
    }
    // Adds to the step at 6. For negative_edge at a drawdown of 10 the daily loss comes to 1.10 -
    // 0.25 - 0.35 = 0.50, clamped to 0.75; trades go from 3 to 1, clamped to 2; the cooldown
    // becomes 90 + 15 + 20 = 125 minutes.
    if (f.dd >= 10) {
        l.dayLoss -= 0.35;
        l.trades -= 1;
        l.cooldown += 20;
        l.addOnly = 1;
    }
    // Overrides the 0 that the good and strong rows carry. Those classes can still have an average
    // win below the average loss when the win rate is high, and scaling in is then limited to
    // positions in profit.
    if (f.exp <= 0 || f.pf < 1.05 || (f.avgLoss > 0 && f.avgWin > 0 && f.avgWin < f.avgLoss)) {
        l.addOnly = 1;
    }
    l.dayLoss = KT_Learning_Clamp(l.dayLoss, 0.75, 4.0);
    l.trades = KT_Learning_ClampInt(l.trades, 2, 12);
    l.cooldown = KT_Learning_ClampInt(l.cooldown, 10, 180);
}

// --- texts

std::string ConfidenceLine(const Limits& l) {
    // The bar is printed without decimals, while the document stores the exact value, so a
    // fractional bar can read slightly differently in the prompt.
    return "Open new trades only when confidence >= " + TIQ_Fixed(l.minConf, 0) + ".";
}

std::string SizingLine(const Limits& l) {
    return "Size new entries at " + TIQ_Fixed(l.risk, 2) + "x of the configured risk and cap any new position at " +
           TIQ_Fixed(l.maxPos, 1) + "% of equity.";
}

std::string StreakLine(const Limits& l) {
    return "After " + std::to_string(l.block) +
           " realized losses in a row, default to HOLD until a clearer setup appears.";
}

std::string DailyLine(const Limits& l) {
    return "Stop new entries after " + TIQ_Fixed(l.dayLoss, 2) + "% realized daily loss, limit paper entries to " +
           std::to_string(l.trades) + " per day, and cool down for " + std::to_string(l.cooldown) +
           " minutes after a realized loss.";
}

constexpr char kAddOnlyLine[] =
    "Do not add to losing positions; only scale in when the current position is already in profit.";
constexpr char kPauseLine[] =
    "If the recent paper-trade edge is negative, treat HOLD as default and only act on exceptional A+ setups.";

std::string TacticalLine(const std::string& note) {
    return "Tactical note: " + TIQ_Head(note, kTacticalNoteChars);
}

// Writes the limits as instructions for the prompt. The limit lines come first and the advisor's
// note last, so that the overall length cap cuts into the note before it reaches a limit.
std::string AppendixText(const Limits& l, const std::string& advisorAppendix) {
    std::vector<std::string> lines = {ConfidenceLine(l), SizingLine(l), StreakLine(l), DailyLine(l)};
    if (l.addOnly != 0) {
        lines.push_back(kAddOnlyLine);
    }
    if (l.pause != 0) {
        lines.push_back(kPauseLine);
    }
    const std::string note = plain::TrimWhite(advisorAppendix);
    if (!note.empty()) {
        lines.push_back(TacticalLine(note));
    }
    return TIQ_Head(JoinLines(lines), kLearningAppendixMaxChars);
}

// The readable account of the policy: the evidence, the limits drawn from it, then the advisor's
// notes and the next experiment. Expects limits that have been through every tightening step,
// since it prints them as final.
std::string SummaryText(const Figures& f,
                        const Limits& l,
                        const Kelly& k,
                        const std::string& notes,
                        const std::string& next) {
    std::vector<std::string> lines = {
        "Evidence: " + l.cls + " | sample=" + std::to_string(f.n) + " | win rate=" + TIQ_Fixed(f.wr, 1) + "%" +
            " | expectancy=$" + TIQ_Fixed(f.exp, 2) + " | PF=" + TIQ_Fixed(f.pf, 2) +
            " | drawdown=" + TIQ_Fixed(f.dd, 2) + "%" + " | eq delta=$" + TIQ_Fixed(f.eqDelta, 2),
        "Runtime overlay: confidence >= " + TIQ_Fixed(l.minConf, 0) + ", size=" + TIQ_Fixed(l.risk, 2) +
            "x configured risk" + ", cap=" + TIQ_Fixed(l.maxPos, 1) + "% equity" + ", block after " +
            std::to_string(l.block) + " realized losses.",
        "Money management: Kelly(qtr)=" + TIQ_Fixed(k.safePct, 2) + "%" + ", max day loss=" + TIQ_Fixed(l.dayLoss, 2) +
            "%" + ", max trades/day=" + std::to_string(l.trades) +
            ", cooldown after loss=" + std::to_string(l.cooldown) + "m.",
    };
    if (l.addOnly != 0) {
        lines.push_back(
            "Execution refinement: scale-ins are allowed only when the open position is already in profit.");
    }
    if (l.pause != 0) {
        lines.push_back("Negative-edge safeguard: new entries stay in hold-first mode until the paper edge improves.");
    }
    const std::string trimmedNotes = plain::TrimWhite(notes);
    if (!trimmedNotes.empty()) {
        lines.push_back("LLM notes: " + TIQ_Head(trimmedNotes, kAdvisorNotesChars));
    }
    if (!next.empty()) {
        lines.push_back("Next experiment: " + next);
    }
    return TIQ_Head(JoinLines(lines), kSummaryMaxChars);
}

// The advisor's rules are already in the list passed in and keep the first places; the rules
// derived from the limits fill what is left up to kLearningMaxRules. When space runs out, the last
// entries of own, starting with the experiment, are dropped first. The limits themselves still
// apply, as they are stored separately under risk_limits.
std::vector<std::string> RuleList(const Limits& l, std::vector<std::string> rules, const std::string& next) {
    std::vector<std::string> own = {
        "Only open new trades when confidence >= " + TIQ_Fixed(l.minConf, 0) + ".",
        "Use at most " + TIQ_Fixed(l.risk, 2) + "x of the configured risk per new entry.",
        "Cap any new position at " + TIQ_Fixed(l.maxPos, 1) + "% of equity.",
        "After " + std::to_string(l.block) + " realized losses in a row, switch to hold-first behavior.",
        "Stop opening new entries after " + TIQ_Fixed(l.dayLoss, 2) +
            "% realized daily loss and limit paper entries to " + std::to_string(l.trades) + " per day.",
        "After a realized loss, cool down for " + std::to_string(l.cooldown) + " minutes before the next new entry.",
    };
    if (l.addOnly != 0) {
        own.push_back("Do not average down; only add when the current position is already in profit.");
    }
    if (l.pause != 0) {
        own.push_back("If the recent paper-trade edge is negative, new entries stay in hold-first mode.");
    }
    if (!next.empty()) {
        own.push_back("Next experiment: " + TIQ_Head(next, kRuleExperimentChars));
    }
    for (const std::string& rule : own) {
        if (static_cast<int32_t>(rules.size()) < kLearningMaxRules) {
            rules.push_back(rule);
        }
    }
    return rules;
}

struct PolicyTexts {
    std::string appendix, summary, next;
    std::vector<std::string> rules;
    double llmConfidence = 0;
};

std::string PolicyDocument(const Figures& f, const Limits& l, const Kelly& k, const PolicyTexts& t) {
    const JsonDoc doc = TIQ_NewObjectDoc();
    if (!doc) {
        return std::string();
    }
    const int32_t d = doc.get();
    TIQ_SetStr(d, "updated_at", INT_KT_NowText());
    // Taken from the settings at the moment of building, not from the figures, so it names the
    // strategy selected at that time.
    TIQ_SetStr(d, "strategy", KT_Learning_GetSettings().strategy);
    TIQ_SetNum(d, "sample_size", f.n);
    TIQ_SetStr(d, "metrics.edge_class", l.cls);
    const std::pair<const char*, double> metrics[] = {
        {"win_rate_pct", f.wr},          {"expectancy_usd", f.exp}, {"drawdown_pct", f.dd},
        {"profit_factor", f.pf},         {"avg_win_usd", f.avgWin}, {"avg_loss_usd", f.avgLoss},
        {"payoff_ratio", k.payoff},      {"kelly_pct", k.pct},      {"safe_kelly_pct", k.safePct},
        {"equity_delta_usd", f.eqDelta},
    };
    for (const auto& [key, value] : metrics) {
        TIQ_SetNum(d, std::string("metrics.") + key, value);
    }
    const std::pair<const char*, double> limits[] = {
        {"risk_multiplier", l.risk},
        {"max_position_pct", l.maxPos},
        {"min_confidence", l.minConf},
        {"block_after_loss_streak", l.block},
        {"pause_new_entries_on_negative_expectancy", l.pause != 0 ? 1 : 0},
        {"max_daily_loss_pct", l.dayLoss},
        {"max_trades_per_day", l.trades},
        {"cooldown_minutes_after_loss", l.cooldown},
        {"add_only_when_position_in_profit", l.addOnly != 0 ? 1 : 0},
    };
    for (const auto& [key, value] : limits) {
        TIQ_SetNum(d, std::string("risk_limits.") + key, value);
    }
    TIQ_SetNum(d, "llm.confidence", t.llmConfidence);
    TIQ_SetStr(d, "policy_summary", t.summary);
    TIQ_SetStr(d, "prompt_appendix", t.appendix);
    TIQ_SetStr(d, "next_experiment", t.next);
    // Creates the array before the loop, so that policy_rules is there to append to.
    W_JSON_EnsureArrayByPath(d, L"policy_rules");
    for (const std::string& rule : t.rules) {
        W_JSON_ArrayAppendString(d, L"policy_rules", plain::Wide(rule));
    }
    return TIQ_DocText(d);
}

// --- the saved policy

// The stored limits as the engine may use them: the three sizing values always inside their ranges (a missing
// value becomes the lower bound), the others 0 when not stored above 0, else rounded where whole and clamped.
Limits StoredLimits(int32_t doc) {
    // Returns 0 for a key that is not stored, which the lines below turn into either the lower
    // bound or "not set".
    const auto num = [doc](const char* key) {
        return KT_Learning_JsonNumber(doc, std::string("risk_limits.") + key, 0);
    };
    Limits l;
    // With no risk_limits at all these three give 0.25, 2.0 and 55. For size and cap that is the
    // strictest end, for confidence the most lenient one.
    l.risk = KT_Learning_Clamp(num("risk_multiplier"), 0.25, 1.0);
    l.maxPos = KT_Learning_Clamp(num("max_position_pct"), 2.0, 12.0);
    l.minConf = KT_Learning_Clamp(num("min_confidence"), 55.0, 90.0);
    const double block = num("block_after_loss_streak");
    // The test is on the raw value and the clamp follows the rounding, so 0.4 rounds to 0 and
    // becomes 2, while 9 becomes 6. A 0 is kept as the mark for "not stored" and is not raised to
    // 2.
    l.block = block > 0 ? KT_Learning_ClampInt(INT_TI_RoundToInt(block), 2, 6) : 0;
    const double dayLoss = num("max_daily_loss_pct");
    l.dayLoss = dayLoss > 0 ? KT_Learning_Clamp(dayLoss, 0.75, 4.0) : 0;
    const double trades = num("max_trades_per_day");
    l.trades = trades > 0 ? KT_Learning_ClampInt(INT_TI_RoundToInt(trades), 2, 12) : 0;
    const double cooldown = num("cooldown_minutes_after_loss");
    l.cooldown = cooldown > 0 ? KT_Learning_ClampInt(INT_TI_RoundToInt(cooldown), 10, 180) : 0;
    l.pause = num("pause_new_entries_on_negative_expectancy") != 0 ? 1 : 0;
    l.addOnly = num("add_only_when_position_in_profit") != 0 ? 1 : 0;
    l.cls = KT_Learning_JsonText(doc, "metrics.edge_class", "");
    return l;
}

}  // namespace

void KT_Learning_ClassifyEdge(int32_t sampleSize,
                              double winRatePct,
                              double expectancyUsd,
                              double drawdownPct,
                              double profitFactor,
                              double avgWinUsd,
                              double avgLossUsd,
                              double& riskMultiplier,
                              double& maxPositionPct,
                              double& minConfidence,
                              int32_t& lossStreakBlock,
                              int32_t& pauseOnNegativeEdge,
                              std::string& edgeClass) {
    // The equity change is passed as 0 because classification does not use it. The outputs are the
    // limits from the figures alone, before the advisor, the Kelly check and money management.
    const Limits l = Classify(
        MakeFigures(sampleSize, winRatePct, expectancyUsd, drawdownPct, profitFactor, avgWinUsd, avgLossUsd, 0));
    riskMultiplier = l.risk;
    maxPositionPct = l.maxPos;
    minConfidence = l.minConf;
    lossStreakBlock = l.block;
    pauseOnNegativeEdge = l.pause;
    edgeClass = l.cls;
}

// Supplies the experiment when the advisor proposes none. positive_edge and any unknown class get
// the last text.
std::string KT_Learning_DefaultExperiment(const std::string& edgeClass) {
    const std::string cls = plain::Lower(plain::Trim(edgeClass));
    if (cls == "negative_edge") {
        return "Raise confidence threshold, cut trade frequency, and compare the next 12 paper trades against a "
               "stricter hold-default policy.";
    }
    if (cls == "insufficient_sample") {
        return "Collect at least 10 more paper trades before changing the base risk profile.";
    }
    if (cls == "good_edge" || cls == "strong_edge") {
        return "Keep base risk unchanged and verify the current edge over the next 20 paper trades before scaling any "
               "settings.";
    }
    return "Continue paper-trade sampling and review whether the edge remains positive after another 15 trades.";
}

// Returns the policy document's compact text ("" only when no document could be built) and fills the three texts
// it holds. The advisor's JSON answer, when it parses, can only tighten the limits the figures give.
std::string KT_Learning_BuildPolicy(int32_t sampleSize,
                                    double winRatePct,
                                    double expectancyUsd,
                                    double drawdownPct,
                                    double profitFactor,
                                    double avgWinUsd,
                                    double avgLossUsd,
                                    double equityDeltaUsd,
                                    const std::string& advisorJson,
                                    const std::string& advisorNotes,
                                    const std::string& advisorAppendix,
                                    std::string& promptAppendix,
                                    std::string& policySummary,
                                    std::string& nextExperiment) {
    // Cleared before the inputs are read, so a caller must not pass the same string as both an
    // advisor text and an output: its content would be lost here.
    promptAppendix.clear();
    policySummary.clear();
    nextExperiment.clear();
    const Figures f = MakeFigures(sampleSize, winRatePct, expectancyUsd, drawdownPct, profitFactor, avgWinUsd,
                                  avgLossUsd, equityDeltaUsd);
    // The order from here on matters: Classify gives the base, the advisor and the Kelly check can
    // only lower or tighten it, and the texts are made last so that they quote the final limits.
    Limits l = Classify(f);
    const AdvisorPart advisor = MergeAdvisor(advisorJson, l);
    const Kelly k = KellyFor(f);
    TightenByKelly(k, l);
    ApplyMoneyManagement(f, l);
    PolicyTexts t;
    t.next = plain::Trim(advisor.nextExperiment);
    if (t.next.empty()) {
        // Uses the class from the figures, which neither the advisor nor the Kelly check changes.
        t.next = KT_Learning_DefaultExperiment(l.cls);
    }
    t.next = TIQ_Head(t.next, kLearningExperimentMaxChars);
    t.appendix = AppendixText(l, advisorAppendix);
    t.summary = SummaryText(f, l, k, advisorNotes, t.next);
    t.rules = RuleList(l, advisor.rules, t.next);
    t.llmConfidence = advisor.llmConfidence;
    // Set before the document is built, so the three texts are filled even when the returned
    // document is empty.
    promptAppendix = t.appendix;
    policySummary = t.summary;
    nextExperiment = t.next;
    return PolicyDocument(f, l, k, t);
}

// The prompt appendix rebuilt from the limits stored in the policy text; the trimmed fallback when the policy is
// blank, does not parse, or yields no lines.
std::string KT_Learning_BuildAppendixFromPolicy(const std::string& policyJson, const std::string& fallback) {
    const std::string trimmedFallback = plain::TrimWhite(fallback);
    const JsonDoc doc = INT_KT_LearningParseObject(plain::TrimWhite(policyJson));
    if (!doc) {
        return trimmedFallback;
    }
    // The sizing values come back clamped above 0, so any policy that parses yields at least the
    // confidence and sizing lines, even an empty object.
    const Limits l = StoredLimits(doc.get());
    std::vector<std::string> lines;
    if (l.minConf > 0) {
        lines.push_back(ConfidenceLine(l));
    }
    if (l.risk > 0 || l.maxPos > 0) {
        lines.push_back(SizingLine(l));
    }
    if (l.block > 0) {
        lines.push_back(StreakLine(l));
    }
    // The three daily limits share one sentence, so one stored value is enough to include it.
    if (l.dayLoss > 0 || l.trades > 0 || l.cooldown > 0) {
        lines.push_back(DailyLine(l));
    }
    if (l.addOnly != 0) {
        lines.push_back(kAddOnlyLine);
    }
    if (l.pause != 0) {
        lines.push_back(kPauseLine);
    }
    const std::string note = KT_Learning_JsonText(doc.get(), "prompt_appendix", "");
    if (!note.empty()) {
        lines.push_back(TacticalLine(note));
    }
    const std::string text = JoinLines(lines);
    return plain::TrimWhite(text).empty() ? trimmedFallback : TIQ_Head(text, kLearningAppendixMaxChars);
}

// True only when learning is enabled and "learning_policy.json" holds a JSON object; the outputs are then the
// stored limits made safe for the paper executor (see StoredLimits) and the policy summary, which falls back to
// the edge class. Otherwise false with every output 0 or empty.
bool KT_Learning_ReadRiskLimits(double& riskMultiplier,
                                double& maxPositionPct,
                                double& minConfidence,
                                int32_t& lossStreakBlock,
                                int32_t& pauseOnNegativeEdge,
                                double& maxDailyLossPct,
                                int32_t& maxTradesPerDay,
                                int32_t& cooldownMinutes,
                                int32_t& addOnlyInProfit,
                                std::string& edgeClass,
                                std::string& policySummary) {
    // Reset before the first return, so a caller that reuses its variables does not keep limits
    // from an earlier call. A 0 after a false result means that no policy applies, and the return
    // value has to be checked before the limits are used.
    riskMultiplier = maxPositionPct = minConfidence = maxDailyLossPct = 0;
    lossStreakBlock = pauseOnNegativeEdge = maxTradesPerDay = cooldownMinutes = addOnlyInProfit = 0;
    edgeClass.clear();
    policySummary.clear();
    if (KT_Learning_GetSettings().enabled == 0) {
        return false;
    }
    const JsonDoc doc =
        INT_KT_LearningParseObject(plain::TrimWhite(KT_Learning_ReadTextFile(KT_Learning_PolicyPath())));
    if (!doc) {
        return false;
    }
    const Limits l = StoredLimits(doc.get());
    riskMultiplier = l.risk;
    maxPositionPct = l.maxPos;
    minConfidence = l.minConf;
    lossStreakBlock = l.block;
    pauseOnNegativeEdge = l.pause;
    maxDailyLossPct = l.dayLoss;
    maxTradesPerDay = l.trades;
    cooldownMinutes = l.cooldown;
    addOnlyInProfit = l.addOnly;
    edgeClass = l.cls;
    // A policy without a summary still gives the caller a short label, such as "good_edge".
    policySummary = KT_Learning_JsonText(doc.get(), "policy_summary", l.cls);
    return true;
}

// The prompt with the learned overlay appended when learning and its apply-to-prompt switch are both on and a
// policy (or, failing that, a saved appendix) has something to say; otherwise the prompt unchanged.
std::string KT_Learning_AppendPolicyOverlay(const std::string& prompt) {
    // Read once, so both switches are judged on the same copy of the settings.
    const KT_LearningSettings settings = KT_Learning_GetSettings();
    if (settings.enabled == 0 || settings.apply_to_prompt == 0) {
        return prompt;
    }
    std::string overlay;
    const std::string policy = plain::TrimWhite(KT_Learning_ReadTextFile(KT_Learning_PolicyPath()));
    if (!policy.empty()) {
        // The empty fallback lets a policy that does not parse come back blank, which sends the
        // code on to the saved appendix file.
        overlay = KT_Learning_BuildAppendixFromPolicy(policy, "");
    }
    if (plain::TrimWhite(overlay).empty()) {
        overlay = plain::TrimWhite(KT_Learning_ReadTextFile(KT_Learning_AppendixPath()));
    }
    if (overlay.empty()) {
        return prompt;
    }
    // Limits the length again because the saved appendix file may hold a text of any length. The
    // overlay goes after the prompt, whose own text stays untouched.
    return prompt + kCrLf + "Learning overlay (paper-trade evidence): " + TIQ_Head(overlay, kLearningAppendixMaxChars) +
           kCrLf + "Treat this as adaptive policy guidance while keeping strict risk control.";
}
