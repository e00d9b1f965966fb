// The quick start's session record and its launch into the trade console.
//
// The record lives for one summary, checklist or start; nothing of it is stored. What outlasts the launch is what
// KT_Beginner_ApplySessionToConsole writes into the console and the engine's settings. The console's control
// writes are programmatic (KT_ProgrammaticWrites), so none of them marks a field touched or starts a form capture.
// Window thread only; the hooks are set once at start-up.
#include "trading/hub/quickstart/quickstart_session.h"

#include <cstdio>
#include <vector>

#include "ai/local/provider_names.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "trading/console/kt_jobs.h"
#include "trading/console/kt_lists.h"
#include "trading/console/kt_live_keys.h"
#include "trading/console/kt_paper_view.h"
#include "trading/console/kt_preflight.h"
#include "trading/console/kt_result_console.h"
#include "trading/console/kt_vocab.h"
#include "trading/hub/controls/live_order_gate.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/pairs/pair_codes.h"
#include "trading/hub/pairs/pair_lists.h"
#include "trading/hub/presets/winner_presets.h"
#include "trading/hub/quickstart/quickstart_window.h"

namespace {

// The three mode notes become a session's next_action, which shows in the summary and the status
// line and is also copied into the console's prompt field, so a change of wording here changes the
// prompt as well.
constexpr char kAdvisorNote[] = "Advisor mode runs analysis only and never places live orders.";
constexpr char kLiveNote[] = "Full-auto live mode may place real orders after checklist unlock.";
constexpr char kPaperNote[] = "Full-auto paper mode starts automated simulation only.";
constexpr char kCancelled[] = "Live start cancelled during unlock confirmation.";
// The two lists hold the same six coins and differ only in the quote currency, by the same venue
// rule as KT_Beginner_BasePair; a coin added to one belongs in the other too.
constexpr char kMajorsUsdt[] = "BTC/USDT,ETH/USDT,SOL/USDT,XRP/USDT,DOGE/USDT,ADA/USDT";
constexpr char kMajorsUsd[] = "BTC/USD,ETH/USD,SOL/USD,XRP/USD,DOGE/USD,ADA/USD";
constexpr int32_t kScopeSummaryChars = 120;

// Console controls written by the hand-over.
constexpr int32_t kConsoleTimerName = 5201;
// 5202 and 5203 are also the quick start's kKtQsProvider and kKtQsModel. Ids are looked up within
// their parent window, so the handle passed along decides which control is meant; mixing up the
// two handles would still find a control.
constexpr int32_t kConsoleProvider = 5202;
constexpr int32_t kConsoleModelA = 5203;
constexpr int32_t kConsoleModelB = 5204;
constexpr int32_t kConsolePair = 5205;
constexpr int32_t kConsoleTimeframe = 5206;
constexpr int32_t kConsoleInterval = 5207;
constexpr int32_t kConsoleStrategy = 5208;
constexpr int32_t kConsoleMoneyMgmt = 5209;
constexpr int32_t kConsoleRisk = 5210;
constexpr int32_t kConsoleDrawdown = 5211;
constexpr int32_t kConsoleLeverage = 5212;
constexpr int32_t kConsolePrompt = 5213;
constexpr int32_t kConsoleUseTools = 5214;
constexpr int32_t kConsoleBetterPrompt = 5215;
constexpr int32_t kConsoleMultiVote = 5216;
constexpr int32_t kConsoleLive = 5217;
constexpr int32_t kConsoleAskWake = 5247;
constexpr int32_t kConsoleAiSymbol = 5248;
constexpr int32_t kConsoleOverride = 5249;
constexpr int32_t kConsoleWhitelist = 5250;

// The struct is copied in by KT_Beginner_SetHooks. Its members may stay null, so each use tests
// the pointer first.
KT_BeginnerHooks g_hooks;              // set once at start-up
KT_BeginnerCommandLine g_commandLine;  // set once at start-up

int INT_RealBox(const std::string& text, const std::string& caption, UINT style) {
    return MessageBoxW(nullptr, plain::WideReplacing(text).c_str(), plain::WideReplacing(caption).c_str(), style);
}
KT_BeginnerBoxFn g_box = &INT_RealBox;

// Used for amounts shown to the user and for the numbers written into console fields: 0.8 becomes
// "0.80" and 250 becomes "250.00". snprintf cuts an overlong number at the buffer's end instead of
// writing past it.
std::string INT_Fixed2(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

bool INT_Checked(HWND window, int32_t id) {
    return IsDlgButtonChecked(window, id) == BST_CHECKED;
}

// Advisor is tested first because it wins over the Live button: with both chosen no order is
// placed, so the note must not announce real orders.
std::string INT_ModeNote(const std::string& automation, bool live) {
    if (automation == "advisor") {
        return kAdvisorNote;
    }
    return live ? kLiveNote : kPaperNote;
}

// Venue keys other than "binance" read the Kraken keys. A load that reports success still counts
// as missing when the key or the secret is blank.
bool INT_CredentialsPresent(const std::string& venueKey) {
    std::string key;
    std::string secret;
    const int32_t loaded =
        venueKey == "binance" ? INT_KT_LoadBinanceKeys(key, secret) : INT_KT_LoadKrakenKeys(key, secret);
    return loaded != 0 && !plain::Trim(key).empty() && !plain::Trim(secret).empty();
}

// Items 2-7 of the checklist and the user's arming: the first one that fails, else "".
std::string INT_FirstUnticked(const KT_BeginnerSession& s) {
    // The order of the tests decides which reason the user sees, as the first failure returns at
    // once. The credentials are loaded only after the tests on the session's own values have
    // passed, which matters because the summary runs this on each edit while live is chosen.
    const std::string modelId = plain::Trim(s.model_id);
    if (!INT_KT_VenueSupportsLive(s.venue_key)) {
        return "Selected venue does not support live orders in this build.";
    }
    // The model text comes from a list box whose entry may be a "<no ..." placeholder instead of a
    // model; such text is not empty, so it needs its own test.
    if (modelId.empty() || modelId.find("<no ") != std::string::npos) {
        return "Select a usable AI model before enabling live trading.";
    }
    if (s.budget <= 0) {
        return "Set a positive session budget.";
    }
    if (s.daily_loss_limit <= 0) {
        return "Set a positive daily max loss.";
    }
    if (plain::Trim(s.scope_pairs).empty()) {
        return "Define a non-empty trading scope.";
    }
    if (!INT_CredentialsPresent(s.venue_key)) {
        return "Exchange credentials are missing for live trading.";
    }
    // Only the user's Yes to the console's live arming warning arms a venue; the quick start cannot stand in.
    if (!KT_LiveGateArmedFor(s.venue_key)) {
        return "Live trading is not armed: pass the live arming check in the trade console first.";
    }
    return std::string();
}

// Builds the text from the same session that was just checked, so the user confirms the values
// that will be handed over. With a budget of 10000 and a loss limit of 250 the lines read
// "$10000.00" and "$250.00".
std::string INT_UnlockQuestion(const KT_BeginnerSession& s) {
    const std::vector<std::string> lines = {"Live unlock checklist passed:",
                                            "- Venue: " + s.venue_name.str(),
                                            "- Model: " + s.model_id.str(),
                                            "- Scope: " + s.scope_pairs.str(),
                                            "- Budget: $" + INT_Fixed2(s.budget),
                                            "- Max daily loss: $" + INT_Fixed2(s.daily_loss_limit),
                                            "",
                                            "AI may place REAL orders automatically.",
                                            "Do you want to unlock live auto-trading now?"};
    std::string text;
    for (const std::string& line : lines) {
        // The break goes before each line but the first. The empty entry in the list therefore
        // adds only a break, which shows as a blank line above the warning.
        text += (text.empty() ? "" : "\r\n") + line;
    }
    return text;
}

// The command line's answer, else the user's: true when live may be unlocked.
bool INT_ConfirmUnlock(const KT_BeginnerSession& s) {
    // A missing hook and an unknown word both end at the message box, so only the listed words can
    // answer in the user's place. Case and outer blanks do not matter: " YES " counts as "yes".
    // The answer replaces just this question, since INT_FirstUnticked has to pass before it is
    // asked for.
    const std::string given = g_commandLine.liveUnlockAnswer != nullptr ? g_commandLine.liveUnlockAnswer() : "prompt";
    const std::string answer = plain::Lower(plain::Trim(given));
    if (answer == "yes" || answer == "approve" || answer == "unlock") {
        MCP_Log(kLogInfo, "Beginner live checklist auto-approved from command line.");
        return true;
    }
    if (answer == "no" || answer == "cancel" || answer == "deny") {
        MCP_Log(kLogWarn, "Beginner live checklist auto-cancelled from command line.");
        return false;
    }
    return g_box(INT_UnlockQuestion(s), "Live Unlock Checklist", MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
}

// The order of the tests matters. Live orders come first; then neither button checked, which is
// the state after a reset; then Live together with Advisor, where s.live is 0 although the button
// is checked. What remains is a plain paper choice.
std::string INT_ModeSuffix(HWND window, const KT_BeginnerSession& s) {
    if (s.live != 0) {
        return " | LIVE";
    }
    if (!INT_Checked(window, kKtQsPaper) && !INT_Checked(window, kKtQsLive)) {
        return " | PAPER default";
    }
    if (INT_Checked(window, kKtQsLive) && s.automation_mode.str() == "advisor") {
        return " | LIVE data, no orders";
    }
    return " | PAPER";
}

// Every start but a live one that passed the checklist reaches the console as paper, whatever the window showed.
void INT_MakePaper(KT_BeginnerSession& s) {
    s.live = 0;
    s.execution_mode = "paper";
}

// Blank fields are skipped, so the console keeps the value it already shows. The label is passed
// in separately because the caller may have derived it from the provider id.
void INT_WriteConsoleControls(HWND console, const KT_BeginnerSession& s, const std::string& label) {
    if (!plain::Trim(s.timer_name).empty()) {
        KT_SetCtlText(console, kConsoleTimerName, s.timer_name);
    }
    if (!plain::Trim(label).empty()) {
        KT_SelectComboText(console, kConsoleProvider, label);
    }
    if (!plain::Trim(s.model).empty()) {
        // Both of the console's model lists get the same model, as the quick start offers only one
        // choice.
        KT_SelectComboText(console, kConsoleModelA, s.model);
        KT_SelectComboText(console, kConsoleModelB, s.model);
    }
}

// Writes the trading part of the session into the console. Money management and the interval are
// fixed texts, the same for every quick start; the rest comes from the session, with the risk
// figures as set by KT_Beginner_ApplyRiskPreset.
void INT_WriteConsoleStrategy(HWND console, const KT_BeginnerSession& s) {
    KT_SetCheck(console, kConsoleAiSymbol, 1);
    KT_SetCtlText(console, kConsoleWhitelist, s.scope_pairs);
    KT_SetCtlText(console, kConsoleOverride, "");
    const std::string scope = s.scope_pairs;
    // The pair field takes the first entry of the scope: "BTC/USDT,ETH/USDT" gives "BTC/USDT".
    // Without a comma find returns npos and substr takes the whole text, so a single pair works
    // too.
    const std::string first = plain::Trim(scope.substr(0, scope.find(',')));
    if (!first.empty()) {
        KT_SetCtlText(console, kConsolePair, first);
    }
    if (!plain::Trim(s.timeframe).empty()) {
        KT_SetCtlText(console, kConsoleTimeframe, s.timeframe);
    }
    if (!plain::Trim(s.strategy_preset).empty()) {
        KT_SetCtlText(console, kConsoleStrategy, s.strategy_preset);
    }
    KT_SetCtlText(console, kConsoleMoneyMgmt, "Volatility Scaled");
    KT_SetCtlText(console, kConsoleRisk, INT_Fixed2(s.risk_per_trade_pct));
    KT_SetCtlText(console, kConsoleDrawdown, INT_Fixed2(s.max_drawdown_pct));
    // Leverage is a double in the session but is written as a whole number: 2.0 becomes "2", and a
    // fraction would be cut off, not rounded.
    KT_SetCtlText(console, kConsoleLeverage, std::to_string(static_cast<long long>(s.leverage)));
    KT_SetCtlText(console, kConsoleInterval, "15");
    KT_SetCtlText(console, kConsolePrompt,
                  "[Beginner Front Door] " + s.next_action.str() + " Scope=" + s.scope_pairs.str());
    KT_SetCheck(console, kConsoleUseTools, s.use_tools);
    KT_SetCheck(console, kConsoleBetterPrompt, s.better_prompt);
    KT_SetCheck(console, kConsoleMultiVote, s.multi_vote);
    KT_SetCheck(console, kConsoleAskWake, s.ask_ai_wake);
    // On the way through KT_Beginner_Launch this is 1 only for the live start kind, because each
    // other kind has been turned into paper before.
    KT_SetCheck(console, kConsoleLive, s.live);
}

// Puts the same session into the engine's settings that the controls show, so scope, live and
// paper modes have to agree with INT_WriteConsoleStrategy. The mode words pass through the
// normalisers first, and the timer ids are cleared so that none from an earlier session stays
// behind.
void INT_SetEngineState(const KT_BeginnerSession& s) {
    KT_ConsoleSettings& settings = KT_Settings();
    settings.pair_mode = "ai";
    settings.pair_whitelist = s.scope_pairs;
    settings.pair_override.clear();
    settings.decision_mode = INT_KT_NormalizeDecisionMode(s.decision_mode);
    settings.execution_mode = INT_KT_NormalizeExecutionMode(s.execution_mode);
    settings.startup_mode = INT_KT_NormalizeStartupMode(s.startup_mode);
    settings.trade_state = INT_KT_NormalizeSessionState(s.session_state);
    settings.session_id = plain::Trim(s.session_id);
    settings.active_timer_id.clear();
    settings.current_timer_id.clear();

    KT_GuardState& guard = KT_Guard();
    guard.max_daily_loss_amount = s.daily_loss_limit;
    // The budget is the divisor of the percentage, so it must be above zero. A budget of 10000
    // with a loss limit of 250 gives 100 * 250 / 10000 = 2.5 percent. Without a positive budget
    // the earlier start balance and percentage stay as they were.
    if (s.budget > 0) {
        settings.paper_start_balance = s.budget;
        if (s.daily_loss_limit > 0) {
            guard.max_daily_loss_pct = 100.0 * s.daily_loss_limit / s.budget;
        }
    }
}

}  // namespace

std::string INT_KT_BeginnerText(HWND window, int32_t id) {
    const HWND ctl = GetDlgItem(window, id);
    if (ctl == nullptr) {
        return std::string();
    }
    const int length = GetWindowTextLengthW(ctl);
    // One extra character leaves room for the terminator that GetWindowTextW writes. The second
    // resize cuts the string to the count really copied, so neither the terminator nor unused
    // space reaches the conversion. For a drop-down list the window text is the chosen entry.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(ctl, text.data(), length + 1)));
    return plain::Trim(plain::Utf8(text));
}

void INT_KT_BeginnerSetText(HWND window, int32_t id, const std::string& text) {
    const HWND ctl = GetDlgItem(window, id);
    if (ctl != nullptr) {
        SetWindowTextW(ctl, plain::Wide(text).c_str());
    }
}

void KT_Beginner_SetHooks(const KT_BeginnerHooks& hooks) {
    g_hooks = hooks;
}

const KT_BeginnerHooks& KT_Beginner_Hooks() {
    return g_hooks;
}

void KT_Beginner_SetCommandLine(const KT_BeginnerCommandLine& commandLine) {
    g_commandLine = commandLine;
}

const KT_BeginnerCommandLine& KT_Beginner_CommandLine() {
    return g_commandLine;
}

// Passing null puts the real message box back, so g_box is never null when INT_ConfirmUnlock calls
// it.
void KT_Beginner_SetMessageBox(KT_BeginnerBoxFn fn) {
    g_box = fn != nullptr ? fn : &INT_RealBox;
}

// A blank base falls back to BTC. " eth " gives "ETH/USDT" on Binance and "ETH/USD" on other
// venues.
std::string KT_Beginner_BasePair(const std::string& venue, const std::string& base) {
    std::string b = plain::Upper(plain::Trim(base));
    if (b.empty()) {
        b = "BTC";
    }
    return b + (INT_KT_NormalizeVenue(venue) == "binance" ? "/USDT" : "/USD");
}

// Turns the scope label into a comma-separated pair list. The labels are compared in lower case
// and must match the entries KT_Beginner_FillChoices puts in the list. A label without a branch,
// "Top Momentum Set" among them, takes the default pair list.
std::string KT_Beginner_ScopePairs(const std::string& venue,
                                   const std::string& scopeLabel,
                                   const std::string& watchlist) {
    const std::string label = plain::Lower(plain::Trim(scopeLabel));
    const bool binance = INT_KT_NormalizeVenue(venue) == "binance";
    std::string pairs;
    if (label == "btc only") {
        pairs = KT_Beginner_BasePair(venue, "BTC");
    } else if (label == "majors") {
        pairs = binance ? kMajorsUsdt : kMajorsUsd;
    } else if (label == "custom watchlist") {
        pairs = plain::Upper(INT_KT_NormalizeCsvList(watchlist));
    } else {
        pairs = KT_DefaultPairList();
    }
    // A custom watchlist can come out blank; the default list then stands in, so the session does
    // not start from an empty scope while that list has entries.
    return plain::Trim(pairs).empty() ? KT_DefaultPairList() : pairs;
}

// Sets only the strategy, timeframe and risk fields and leaves the rest of the session alone.
// "Balanced" has no branch of its own: it shares the last one with blank and unknown labels, which
// therefore get the middle values.
void KT_Beginner_ApplyRiskPreset(const std::string& riskLabel, KT_BeginnerSession& session) {
    const std::string label = plain::Lower(plain::Trim(riskLabel));
    session.timeframe = "15m";
    if (label == "safe") {
        session.strategy_preset = "Trend Following";
        session.risk_per_trade_pct = 0.45;
        session.max_drawdown_pct = 2.0;
        session.leverage = 1;
    } else if (label == "aggressive") {
        session.strategy_preset = "Breakout";
        session.risk_per_trade_pct = 1.2;
        session.max_drawdown_pct = 6.0;
        session.leverage = 3;
    } else {
        session.strategy_preset = "Trend Following";
        session.risk_per_trade_pct = 0.8;
        session.max_drawdown_pct = 4.0;
        session.leverage = 2;
    }
}

// Reads the window afresh on each call, so the record is as current as the controls. The caller's
// session is assigned only at the end and stays untouched when false is returned.
bool KT_Beginner_BuildSession(HWND window, KT_BeginnerSession& session) {
    if (window == nullptr) {
        return false;
    }
    KT_BeginnerSession s;
    // The venue comes from the shared current venue, not from a control. It has to be set first,
    // since the timer name, the scope pairs and the session id below are derived from it.
    s.venue_key = INT_KT_CurrentVenue();
    s.venue_name = INT_KT_VenueDisplayName();
    s.winner_profile_key = KT_WinnerKeyForLevel("beginner");
    s.winner_profile_name = KT_DecisionPresetTitle(s.winner_profile_key);
    const std::string label = INT_KT_BeginnerText(window, kKtQsProvider);
    const std::string provider = LMChat_NormalizeProvider(label);
    // A label that cannot be normalised falls back to "lm-studio" as the id, while provider_label
    // keeps the text as shown.
    s.provider_id = provider.empty() ? std::string("lm-studio") : provider;
    s.provider_label = label;
    s.model = INT_KT_BeginnerText(window, kKtQsModel);
    const std::string modelId = INT_KT_ModelWithProviderPrefix(window, kKtQsModel);
    s.model_id = modelId.empty() ? s.model.str() : modelId;
    s.risk_preset = INT_KT_BeginnerText(window, kKtQsRisk);
    KT_Beginner_ApplyRiskPreset(s.risk_preset, s);
    s.timer_name = s.venue_name.str() + "_AI_FrontDoor";
    s.pair_mode = "ai";
    s.scope_label = INT_KT_BeginnerText(window, kKtQsScope);
    s.scope_pairs = KT_Beginner_ScopePairs(s.venue_key, s.scope_label, INT_KT_BeginnerText(window, kKtQsWatchlist));
    // With neither Advisor nor Full Auto checked the mode is full-auto, the same default as
    // KT_Beginner_AiModeWord.
    s.automation_mode = INT_Checked(window, kKtQsAdvisor) ? "advisor" : "full-auto";
    const bool advisor = s.automation_mode.str() == "advisor";
    s.decision_mode = INT_KT_NormalizeDecisionMode(advisor ? "advisor" : "auto");
    s.execution_mode = INT_KT_NormalizeExecutionMode(INT_Checked(window, kKtQsLive) ? "live" : "paper");
    s.startup_mode = "open_only";
    s.session_id = INT_KT_MakeSessionId(s.venue_key);
    s.session_state = "idle";
    // live means that real orders are wanted, so it needs Live and not Advisor. execution_mode
    // above follows the Live button alone: with Live and Advisor it says "live" while live is 0.
    // Test live, not execution_mode, to learn whether orders may be placed.
    s.live = (!advisor && INT_Checked(window, kKtQsLive)) ? 1 : 0;
    // The note depends on the automation mode and on live, so both must be set before this line.
    s.next_action = INT_ModeNote(s.automation_mode, s.live != 0);
    s.budget = KT_LeadingNumber(INT_KT_BeginnerText(window, kKtQsBudget));
    s.daily_loss_limit = KT_LeadingNumber(INT_KT_BeginnerText(window, kKtQsDailyLoss));
    session = s;
    return true;
}

// Runs while the window is being created, after its lists are filled. The preset goes into the
// shared settings at that moment, not only when a session is started.
void KT_Beginner_ApplyDefaults(HWND window, const std::string& venue) {
    KT_ApplyDecisionPreset(KT_WinnerKeyForLevel("beginner"));
    KT_Beginner_LoadModes(window);
    INT_KT_BeginnerSetText(window, kKtQsBudget, "10000");
    INT_KT_BeginnerSetText(window, kKtQsDailyLoss, "250");
    // The watchlist is filled with the venue's majors as a starting point. BuildSession uses this
    // text only when the scope is "Custom Watchlist"; the other scopes ignore it.
    INT_KT_BeginnerSetText(window, kKtQsWatchlist, KT_Beginner_ScopePairs(venue, "Majors", ""));
}

std::string KT_Beginner_ScopeSummary(const KT_BeginnerSession& session) {
    const std::string label =
        plain::Trim(session.scope_label).empty() ? std::string("Custom Watchlist") : session.scope_label.str();
    // The limit only matters for long watchlists: the six USDT majors come to 54 characters and
    // show in full. The cut is for display, and the session keeps the whole list.
    return label + ": " + INT_KT_Ellipsize(session.scope_pairs, kScopeSummaryChars);
}

// Rebuilds the summary and the status line from the controls, and so replaces whatever message the
// status line held before.
void KT_Beginner_UpdateSummary(HWND window) {
    KT_BeginnerSession s;
    if (!KT_Beginner_BuildSession(window, s)) {
        return;
    }
    const std::string label = s.automation_mode.str() == "advisor" ? "Advisor" : "Full Auto";
    const std::string summary =
        "Mode: " + label + INT_ModeSuffix(window, s) + "\r\nWinner: " + s.winner_profile_name.str() +
        "\r\nScope: " + KT_Beginner_ScopeSummary(s) + "\r\nModel: " + s.model_id.str() +
        "\r\nRisk: " + s.risk_preset.str() + " | risk " + INT_Fixed2(s.risk_per_trade_pct) + "% | daily max $" +
        INT_Fixed2(s.daily_loss_limit) + "\r\nNext action: " + s.next_action.str();
    INT_KT_BeginnerSetText(window, kKtQsSummary, summary);
    std::string status = "[READY] " + s.next_action.str();
    if (s.live != 0) {
        std::string reason;
        // confirm is 0 here, so the checklist only reports. With 1 the unlock question could pop
        // up while the user is typing a budget.
        status = KT_Beginner_LiveChecklist(window, s, reason, 0) != 0 ? "[READY] Live auto-trading can be started."
                                                                      : "[CHECKLIST] " + reason;
    }
    INT_KT_BeginnerSetText(window, kKtQsStatus, status);
}

// Returns 1 when the start may go on and 0 with a reason when it may not. A session that is not
// live passes at once with an empty reason, so callers can run each start through it.
int32_t KT_Beginner_LiveChecklist(HWND, const KT_BeginnerSession& session, std::string& reason, int32_t confirm) {
    reason.clear();
    if (session.live == 0) {
        return 1;
    }
    reason = INT_FirstUnticked(session);
    if (!reason.empty()) {
        return 0;
    }
    // The || stops at confirm == 0, so a mere check never reaches the question. A real start gets
    // here only after the other items have passed.
    if (confirm == 0 || INT_ConfirmUnlock(session)) {
        return 1;
    }
    reason = kCancelled;
    return 0;
}

// Maps the button to a start kind and fits the session to it. The window must still exist here,
// because its controls are read and Launch uses its position and owner; the caller destroys it
// after true is returned.
bool KT_Beginner_Start(HWND window, int32_t commandId) {
    KT_BeginnerSession s;
    if (!KT_Beginner_BuildSession(window, s)) {
        return false;
    }
    int32_t kind = kKtBeginnerOpenOnly;
    if (commandId == kKtQsStartPaper) {
        // This button means paper even when Live or Advisor is checked, so live, decision mode and
        // note are all overwritten instead of taken from the window.
        INT_MakePaper(s);
        s.decision_mode = "auto";
        s.startup_mode = "arm_auto";
        s.session_state = "arming";
        s.next_action = kPaperNote;
        kind = kKtBeginnerPaperAuto;
    } else if (commandId == kKtQsStartAi && s.automation_mode.str() == "advisor") {
        INT_MakePaper(s);
        s.decision_mode = "advisor";
        s.startup_mode = "run_once";
        s.session_state = "idle";
        kind = kKtBeginnerRunOnce;
    } else if (commandId == kKtQsStartAi) {
        std::string reason;
        // Paper starts pass through here as well and are let through at once. A refusal returns
        // before Launch, so the reason stays visible in the open window.
        if (KT_Beginner_LiveChecklist(window, s, reason, 1) == 0) {
            INT_KT_BeginnerSetText(window, kKtQsStatus, "[CHECKLIST] " + reason);
            return false;
        }
        if (s.live != 0) {
            s.execution_mode = "live";
            kind = kKtBeginnerLiveAuto;
        } else {
            INT_MakePaper(s);
            kind = kKtBeginnerPaperAuto;
        }
        s.decision_mode = "auto";
        s.startup_mode = "arm_auto";
        s.session_state = "arming";
    } else if (commandId == kKtQsOpenConsole) {
        INT_MakePaper(s);
    } else {
        return false;
    }
    KT_Beginner_Launch(window, s, kind);
    return true;
}

// Carries the session to the console in a fixed order: placement hint, opening, hand-over, quick
// action. It does not run the checklist, so a caller passing kKtBeginnerLiveAuto must have passed
// it already.
void KT_Beginner_Launch(HWND window, const KT_BeginnerSession& session, int32_t kind) {
    RECT rect{};
    if (window != nullptr && IsWindow(window) && GetWindowRect(window, &rect)) {
        // The hint has to be set before the console is opened, as it tells the new window where to
        // appear.
        if (g_hooks.setPlacementHint != nullptr) {
            g_hooks.setPlacementHint(rect);
        }
    }
    // The copy is brought in line with the start kind again, so the kind decides over the startup
    // mode and over live even if a caller's session says otherwise. A session with live set but of
    // kind kKtBeginnerOpenOnly arrives as paper.
    KT_BeginnerSession s = session;
    if (kind == kKtBeginnerRunOnce) {
        s.startup_mode = "run_once";
    } else if (kind == kKtBeginnerPaperAuto || kind == kKtBeginnerLiveAuto) {
        s.startup_mode = "arm_auto";
        s.session_state = "arming";
    } else {
        s.startup_mode = "open_only";
        s.session_state = "idle";
    }
    if (kind != kKtBeginnerLiveAuto) {
        INT_MakePaper(s);
    }
    if (g_hooks.openTradeConsole == nullptr) {
        MCP_Log(kLogWarn, "KT_Beginner_Launch: no trade console opener; nothing handed over");
        return;
    }
    // The quick start closes right after the launch, so an unowned quick start leaves the console unowned too.
    const HWND owner = window != nullptr ? GetWindow(window, GW_OWNER) : nullptr;
    const HWND console = g_hooks.openTradeConsole(owner, s.venue_key);
    if (console == nullptr || !IsWindow(console)) {
        MCP_Log(kLogWarn, "KT_Beginner_Launch: the trade console did not open");
        return;
    }
    // The session goes in before the quick action is posted, so the action finds the new values.
    // Posting lets this call return first; the console handles the message later from its queue.
    // An open-only start has kind 0 and posts nothing.
    KT_Beginner_ApplySessionToConsole(console, s);
    if (kind >= kKtBeginnerRunOnce && kind <= kKtBeginnerLiveAuto) {
        PostMessageW(console, WM_KT_QUICK_ACTION, static_cast<WPARAM>(kind), 0);
    }
    SetForegroundWindow(console);
}

void KT_Beginner_ApplySessionToConsole(HWND console, const KT_BeginnerSession& session) {
    if (console == nullptr) {
        return;
    }
    // The guard works through its lifetime: it lasts to the end of the function, so control writes
    // added here must stay within its scope to count as programmatic.
    const KT_ProgrammaticWrites programmatic;
    // The preset changes the shared settings first, so where INT_SetEngineState writes the same
    // field later, the session's value wins.
    KT_ApplyDecisionPreset(session.winner_profile_key);
    const std::string label = plain::Trim(session.provider_label).empty()
                                  ? LMChat_ProviderDisplayName(session.provider_id)
                                  : session.provider_label.str();
    const std::string wanted = plain::Upper(plain::Trim(
        plain::Trim(session.provider_id).empty() ? LMChat_NormalizeProvider(label) : session.provider_id.str()));
    // The console's provider must be read before INT_WriteConsoleControls changes it. Read
    // afterwards, it would show the new provider, and a needed reload of the model list would be
    // missed.
    const std::string current =
        plain::Upper(plain::Trim(LMChat_NormalizeProvider(KT_GetCtlText(console, kConsoleProvider))));
    INT_WriteConsoleControls(console, session, label);
    const HWND models = GetDlgItem(console, kConsoleModelA);
    const bool noModels = models == nullptr || SendMessageW(models, CB_GETCOUNT, 0, 0) <= 0;
    // The model list is reloaded when it is empty or belongs to a different provider; otherwise
    // the loaded one is kept.
    if (noModels || current != wanted) {
        INT_KT_StartModelsRefresh(console, kConsoleProvider, kConsoleModelA, kConsoleModelB, false,
                                  kKtModelsTargetConsole);
    }
    INT_WriteConsoleStrategy(console, session);
    INT_SetEngineState(session);
    // The balance, positions and readiness displays are refreshed last, once controls and settings
    // hold the new session.
    INT_KT_ShowExecutionBalance(console);
    INT_KT_RefreshPositions(console);
    INT_KT_UpdateReadiness(console);
    INT_KT_AppendResult(console, "[Beginner] Loaded session: " + session.next_action.str());
    INT_KT_AppendResult(console, "[Beginner] Winner=" + session.winner_profile_name.str() +
                                     " | Scope=" + session.scope_pairs.str() + " | Model=" + session.model_id.str());
}
