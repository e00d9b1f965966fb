// The live arming gate: venue support, exchange certification and the micro-swing promotion stage, then the user's
// confirmation. Its outcome is the session's live warning state, which the engine's preflight requires to be
// "acknowledged" before live work. Runs on the trade console's window thread; refusals are message boxes and state
// words, nothing is logged.
#include "trading/hub/controls/live_gate.h"

#include <atomic>

#include "core/plain_text.h"
#include "trading/console/kt_lists.h"
#include "trading/console/kt_vocab.h"
#include "trading/hub/controls/live_order_gate.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/strategy/swing_identity.h"
#include "trading/intelligence/tiq_execution.h"
#include "trading/intelligence/tiq_micro.h"

namespace {

constexpr int32_t kIdProvider = 5202;
constexpr int32_t kIdModel = 5203;
constexpr int32_t kIdStrategy = 5208;
constexpr int32_t kIdLiveCheck = 5217;
constexpr UINT kStyleBlocked = MB_OK | MB_ICONEXCLAMATION;     // 48
constexpr UINT kStyleWarning = MB_YESNO | MB_ICONEXCLAMATION;  // 52
constexpr char kCrLf[] = "\r\n";

int INT_RealBox(const std::string& text, const std::string& caption, UINT style) {
    return MessageBoxW(nullptr, plain::WideReplacing(text).c_str(), plain::WideReplacing(caption).c_str(), style);
}

std::atomic<KT_LiveGateBoxFn> g_box{nullptr};
std::atomic<KT_ExecutionModeFn> g_modeSource{nullptr};

int INT_Box(const std::string& text, const std::string& caption, UINT style) {
    const KT_LiveGateBoxFn fn = g_box.load();
    return fn != nullptr ? fn(text, caption, style) : INT_RealBox(text, caption, style);
}

// The session and timer ids stay as they are; only the warning word changes.
void INT_SetLiveWarningState(const std::string& state) {
    KT_SetConsoleState(KT_SessionId(), KT_ActiveTimerId(), state);
}

int32_t INT_Blocked(const std::string& state,
                    const std::string& venueName,
                    const std::string& promotionLines,
                    const std::string& reason) {
    KT_LiveGateDisarm();
    INT_SetLiveWarningState(state);
    INT_Box(std::string("LIVE arming is blocked.") + kCrLf + kCrLf + "Venue: " + venueName + kCrLf + promotionLines +
                reason,
            "Live Execution Blocked", kStyleBlocked);
    return 0;
}

std::string INT_Quoted(const std::string& text) {
    return "\"" + INT_KT_JsonEscapeLite(text) + "\"";
}

}  // namespace

std::string INT_KT_JsonEscapeLite(const std::string& text) {
    std::string out;
    for (char c : plain::Trim(text)) {
        if (c == '\\' || c == '"') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out;
}

// The checks run from the plainest obstacle to the strategy's own gate, and the first refusal ends the gate; the
// console window is not needed for the decision itself.
int32_t KT_CheckLiveArming(HWND /*console*/) {
    const std::string venue = INT_KT_CurrentVenue();
    const std::string venueName = INT_KT_VenueDisplayName();
    const std::string stage = KT_MicroEffectivePromotionState();
    std::string readiness = plain::Trim(KT_PromotionReadiness());
    if (readiness.empty()) {
        readiness = stage;
    }
    if (!INT_KT_VenueSupportsLive(venue)) {
        return INT_Blocked("blocked_venue_unsupported", venueName, "",
                           "Reason: live orders are not supported for this venue.");
    }
    // Binance counts as certified only where the user's live-trading settings name it.
    if (TIQC_IsKrakenVenue(venue) == 0 && !KT_LiveVenueCertified(venue)) {
        return INT_Blocked("blocked_exchange_uncertified", venueName, "",
                           "Reason: live execution is not yet certified for this exchange.");
    }
    const std::string promotionLines =
        "Promotion state: " + stage + kCrLf + "Promotion readiness: " + readiness + kCrLf;
    if (KT_MicroIsLiveEnabled(stage) == 0) {
        return INT_Blocked("blocked_promotion_state", venueName, promotionLines,
                           "Reason: paper-first promotion gate is still closed.");
    }
    const std::string text = std::string("LIVE mode shares the same execution surface as paper mode.") + kCrLf + kCrLf +
                             "Venue: " + venueName + kCrLf + "Live orders supported: yes" + kCrLf + promotionLines +
                             kCrLf + "Continue and allow live-mode arming for this session?";
    // The Yes answer is the user's own promotion of the strategy to live and acknowledgement of the warning for
    // this venue; the order gate accepts nothing else, whatever a loaded profile or report says.
    if (INT_Box(text, "Live Execution Warning", kStyleWarning) == IDYES) {
        INT_SetLiveWarningState("acknowledged");
        KT_LiveGateRecordArming(venue);
        return 1;
    }
    KT_LiveGateDisarm();
    INT_SetLiveWarningState("declined");
    return 0;
}

std::string KT_ReadinessJson(HWND console) {
    const std::string broker = INT_KT_VenueDisplayName();
    const std::string provider = KT_GetCtlText(console, kIdProvider);
    const std::string model = KT_GetCtlText(console, kIdModel);
    const std::string strategy = KT_GetCtlText(console, kIdStrategy);
    const KT_ExecutionModeFn source = g_modeSource.load();
    const std::string stored = source != nullptr ? plain::Trim(source()) : std::string();
    std::string mode = stored.empty() ? std::string() : INT_KT_NormalizeExecutionMode(stored);
    if (mode.empty()) {
        mode = KT_GetCheck(console, kIdLiveCheck) ? "live" : "paper";
    }
    const auto flag = [](bool on) { return on ? "1" : "0"; };
    return std::string("{\"broker\":") + INT_Quoted(broker) +
           ",\"broker_ready\":" + flag(!plain::Trim(broker).empty()) + ",\"provider\":" + INT_Quoted(provider) +
           ",\"provider_ready\":" + flag(!provider.empty() && !model.empty()) +
           ",\"strategy\":" + INT_Quoted(strategy) + ",\"strategy_ready\":" + flag(!strategy.empty()) +
           ",\"execution_mode\":" + INT_Quoted(mode) + ",\"execution_ready\":" + flag(!mode.empty()) + "}";
}

void KT_SetLiveGateMessageBox(KT_LiveGateBoxFn fn) {
    g_box.store(fn);
}

void KT_SetExecutionModeSource(KT_ExecutionModeFn fn) {
    g_modeSource.store(fn);
}
