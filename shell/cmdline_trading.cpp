/*
 * Opens the Kraken beginner window and trade console as the command-line record asks, fills them
 * and starts their actions. Both follow one path: open the window, wait for an entry in its model
 * list, write the given options into the controls, then post a command as if a button had been
 * pressed. The record must be filled before, as the functions read it themselves. The manual form
 * is only scheduled, through g_manual; a tick that must be called repeatedly opens it, closes it
 * and notes its end. Along the way a JSON record of the stage reached can be written.
 */
#include "shell/cmdline_trading.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "ai/local/lms_selector.h"
#include "config/config_file.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "shell/cmdline.h"
#include "shell/ready_wait.h"
#include "trading/console/kt_authority.h"
#include "trading/console/kt_form_state.h"
#include "trading/console/kt_models.h"
#include "trading/console/kt_settings.h"
#include "trading/console/window/kt_window.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/manual/manual_view.h"
#include "trading/hub/quickstart/quickstart_session.h"
#include "trading/hub/quickstart/quickstart_window.h"

namespace {

// The beginner window and the trade console share the ids of the provider and first model boxes,
// so INT_CmdLine_KrakenModelCount serves both.
constexpr int32_t kProviderCombo = 5202;
constexpr int32_t kModelACombo = 5203;
constexpr int32_t kModelBCombo = 5204;
constexpr int32_t kRunOnceCommand = 5218;
constexpr int32_t kAutoStartCommand = 5219;
constexpr int32_t kBeginnerAiCommand = 6111;
constexpr int32_t kBeginnerPaperCommand = 6112;
constexpr int32_t kBeginnerExpertCommand = 6113;
constexpr int32_t kManualPlatformCommand = 5262;
constexpr int32_t kFormReadyMs = 1800;
constexpr int32_t kModelsSettleMs = 8000;
constexpr ULONGLONG kManualOpenDelayMs = 450;

// The manual form that the command line asked for: its delayed open and its automatic close (main thread).
struct ManualFormRequest {
    // Set when the console has been opened, cleared once the open command is posted, so one
    // request posts one command.
    bool openPending = false;
    ULONGLONG openDue = 0;
    ULONGLONG closeDue = 0;  // 0 until the open form is first seen
    // Stays set after the close message, so a form opened again later is not closed automatically.
    bool closed = false;
    bool noteWritten = false;
};
ManualFormRequest g_manual;

bool Given(const std::string& text) {
    return !plain::Trim(text).empty();
}

std::string Word(const std::string& option) {
    return INT_CmdLine_LowerText(plain::Trim(option));
}

void SetTextIfGiven(HWND window, int32_t id, const std::string& option) {
    if (Given(option)) {
        KT_SetCtlText(window, id, option);
    }
}

void SelectIfGiven(HWND window, int32_t id, const std::string& option) {
    if (Given(option)) {
        KT_SelectComboText(window, id, option);
    }
}

// A negative flag leaves the box alone; 0 is given and unticks it.
void CheckIfGiven(HWND window, int32_t id, int32_t flag) {
    if (flag >= 0) {
        KT_SetCheck(window, id, flag);
    }
}

// The provider box's caption for a provider word; "" leaves the box as it is.
std::string ProviderCaption(const std::string& provider) {
    if (provider.empty()) {
        return "";
    }
    if (provider == "openai") {
        return "OpenAI";
    }
    if (provider == "openrouter") {
        return "OpenRouter";
    }
    if (provider == "agnes") {
        return "Agnes-AI";
    }
    return "LM-Studio";
}

// A selector such as "openai:gpt-4o" names provider and model; a plain text is the model alone.
void SplitSelector(const std::string& text, std::string& provider, std::string& model) {
    provider.clear();
    model = plain::Trim(text);
    std::string p, m;
    // If the text does not parse as a selector, or the part after the provider is blank, the whole
    // trimmed text stays as the model.
    if (LMS_ParseProviderModel(model, p, m) && !plain::Trim(m).empty()) {
        provider = Word(p);
        model = plain::Trim(m);
    }
}

void ApplyConsoleModels(HWND window, const CmdLineOptions& o) {
    std::string splitProvider, modelA;
    SplitSelector(o.KtModelA, splitProvider, modelA);
    std::string provider = Word(o.KtProvider);
    if (provider == "lm-studio" || provider == "lmstudio") {
        provider = "local";
    }
    // The provider option wins over the one inside the first model's selector, which is used only
    // when the option is blank.
    if (provider.empty()) {
        provider = splitProvider;
    }
    const std::string caption = ProviderCaption(provider);
    if (!caption.empty()) {
        // The provider has to be chosen and the lists refilled before the models are selected
        // below; a refill afterwards could drop the selection.
        KT_SelectComboText(window, kProviderCombo, caption);
        INT_KT_PopulateModelCombos(window, false);
    }
    if (!modelA.empty()) {
        KT_SelectComboText(window, kModelACombo, modelA);
    }
    std::string ignored, modelB;
    // Both models share the one provider box, so a provider inside the second selector is ignored.
    SplitSelector(o.KtModelB, ignored, modelB);
    if (!modelB.empty()) {
        KT_SelectComboText(window, kModelBCombo, modelB);
    }
}

double Number(const std::string& text) {
    // strtod reads the leading number and stops at the rest: "2.5%" gives 2.5, and text without a
    // number gives 0.
    return std::strtod(plain::Trim(text).c_str(), nullptr);
}

// The options given overwrite the console's form state, which is then committed as the command line's.
void CommitConsoleForm(HWND window, const CmdLineOptions& o) {
    KT_FormState form;
    // Starts from what the form shows, so fields without an option keep their values; the models
    // and the KtUseTools, KtBetter and KtMultiVote boxes get no override below. If the read fails,
    // nothing is committed.
    if (!INT_KT_ReadFormState(window, form)) {
        return;
    }
    if (Given(o.KtTimerName)) {
        form.timer_name = plain::Trim(o.KtTimerName);
    }
    if (Given(o.KtPair)) {
        form.pair = plain::Trim(o.KtPair);
    }
    if (Given(o.KtTimeframe)) {
        form.timeframe = plain::Trim(o.KtTimeframe);
    }
    if (o.KtIntervalMinutes > 0) {
        form.interval_minutes = o.KtIntervalMinutes;
    }
    if (Given(o.KtStrategy)) {
        form.strategy_preset = plain::Trim(o.KtStrategy);
    }
    if (Given(o.KtMoneyMgmt)) {
        form.mm_preset = plain::Trim(o.KtMoneyMgmt);
    }
    if (Given(o.KtRisk)) {
        form.risk_pct = Number(o.KtRisk);
    }
    if (Given(o.KtMaxDD)) {
        form.max_drawdown_pct = Number(o.KtMaxDD);
    }
    if (Given(o.KtLeverage)) {
        form.leverage = Number(o.KtLeverage);
    }
    if (Given(o.KtPrompt)) {
        form.custom_prompt = plain::Trim(o.KtPrompt);
    }
    if (o.KtLive >= 0) {
        form.live = o.KtLive;
    }
    // INT_CmdLine_ApplyKraken has set this to "interval" when an interval was given, so the commit
    // must come after that.
    form.schedule_mode = KT_Settings().schedule_mode;
    INT_KT_CommitFormState(form, "cmdline");
}

// Posts a start command when the console's model list holds an entry; logs why not otherwise.
void TriggerConsole(HWND window, int32_t command, const char* startLine, const char* skippedLine) {
    if (window == nullptr) {
        return;
    }
    // The count is taken again here, since selecting a provider refills the list after the first
    // wait.
    if (INT_CmdLine_KrakenModelCount(window) <= 0) {
        MCP_Log(kLogWarn, skippedLine);
        return;
    }
    MCP_Log(kLogInfo, startLine);
    PostMessageW(window, WM_COMMAND, command, 0);
}

std::wstring CertPath(const CmdLineOptions& o) {
    const std::string given = plain::Trim(o.KtCertReport);
    if (!given.empty()) {
        return plain::Wide(given);
    }
    std::wstring folder = UTL_GetProgramFolder();
    if (!folder.empty() && folder.back() != L'\\') {
        folder += L'\\';
    }
    return folder + L"TestLogs\\\\TradingCert_Commandline.json";
}

std::string Quoted(const std::string& text) {
    return "\"" + INT_JsonEscapeCertText(text) + "\"";
}

}  // namespace

// Only "advisor" passes through; blank or unknown words mean "auto".
std::string INT_CmdLine_KtDecisionModeWord() {
    const std::string word = Word(INT_CmdLine_Record().KtAIMode);
    return word == "advisor" ? word : "auto";
}

// Live needs the exact word, in upper or lower case: a misspelt "liv" gives "paper".
std::string INT_CmdLine_KtExecModeWord() {
    const std::string word = Word(INT_CmdLine_Record().KtExecMode);
    return word == "live" ? word : "paper";
}

// An unknown word becomes "open", which starts no action.
std::string INT_CmdLine_KtBeginnerActionWord() {
    const std::string word = Word(INT_CmdLine_Record().KtBeginnerAction);
    return word == "paper" || word == "ai" || word == "expert" ? word : "open";
}

void INT_CmdLine_ApplyKrakenBeginner(HWND window) {
    if (window == nullptr) {
        return;
    }
    const CmdLineOptions& o = INT_CmdLine_Record();
    KT_ProgrammaticWrites quiet;
    const std::string decision = INT_CmdLine_KtDecisionModeWord() == "advisor" ? "advisor" : "full-auto";
    KT_Beginner_SetModeChecks(window, INT_CmdLine_KtExecModeWord(), decision);
    SelectIfGiven(window, kProviderCombo, o.KtProvider);
    SelectIfGiven(window, kModelACombo, o.KtModelA);
    KT_Beginner_UpdateSummary(window);
    MCP_Log(kLogInfo, "Kraken beginner form populated from command-line parameters");
}

void INT_CmdLine_TriggerKrakenBeginner(HWND window) {
    if (window == nullptr) {
        return;
    }
    const std::string action = INT_CmdLine_KtBeginnerActionWord();
    if (action == "open") {
        INT_CmdLine_WriteTradingCert("beginner_open", "ready", window, "Beginner window opened without auto action.");
        return;
    }
    const int32_t command = action == "paper" ? kBeginnerPaperCommand
                            : action == "ai"  ? kBeginnerAiCommand
                                              : kBeginnerExpertCommand;
    MCP_Log(kLogInfo, "Auto-triggering Kraken beginner action from command-line: " + action);
    INT_CmdLine_WriteTradingCert("beginner_open", "ready", window, "Beginner window opened and action is queued.");
    PostMessageW(window, WM_COMMAND, command, 0);
}

void INT_CmdLine_ApplyKraken(HWND window) {
    if (window == nullptr) {
        return;
    }
    const CmdLineOptions& o = INT_CmdLine_Record();
    {
        // The console's own change notifications must not capture the half-filled form.
        KT_ProgrammaticWrites quiet;
        SetTextIfGiven(window, 5201, o.KtTimerName);
        SetTextIfGiven(window, 5205, o.KtPair);
        SelectIfGiven(window, 5206, o.KtTimeframe);
        if (o.KtIntervalMinutes > 0) {
            KT_SetCtlText(window, 5207, std::to_string(o.KtIntervalMinutes));
        }
        SelectIfGiven(window, 5208, o.KtStrategy);
        SelectIfGiven(window, 5209, o.KtMoneyMgmt);
        SetTextIfGiven(window, 5210, o.KtRisk);
        SetTextIfGiven(window, 5211, o.KtMaxDD);
        SetTextIfGiven(window, 5212, o.KtLeverage);
        SetTextIfGiven(window, 5213, o.KtPrompt);
        ApplyConsoleModels(window, o);
        CheckIfGiven(window, 5214, o.KtUseTools);
        CheckIfGiven(window, 5215, o.KtBetter);
        CheckIfGiven(window, 5216, o.KtMultiVote);
        CheckIfGiven(window, 5217, o.KtLive);
        if (o.KtIntervalMinutes > 0) {
            // Stored in the settings too, because the commit below takes the schedule mode from
            // there and not from the form.
            KT_Settings().interval_text = std::to_string(o.KtIntervalMinutes);
            KT_Settings().schedule_mode = "interval";
        }
    }
    // Runs after the inner block, so the guard on change notifications has ended and the controls
    // are completely filled when they are read back.
    CommitConsoleForm(window, o);
    MCP_Log(kLogInfo, "Kraken form populated from command-line parameters");
}

// Returns 0 for a null window, a missing box and the -1 that CB_GETCOUNT gives on an error, so
// callers need only test for more than 0.
int32_t INT_CmdLine_KrakenModelCount(HWND window) {
    const HWND combo = window != nullptr ? GetDlgItem(window, kModelACombo) : nullptr;
    if (combo == nullptr) {
        return 0;
    }
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    return count > 0 ? static_cast<int32_t>(count) : 0;
}

void INT_CmdLine_TriggerKrakenRunOnce(HWND window) {
    TriggerConsole(window, kRunOnceCommand, "Auto-triggering Kraken Run Once from command-line...",
                   "Kraken /KTRUNONCE skipped: model list not ready.");
}

void INT_CmdLine_TriggerKrakenAutoStart(HWND window) {
    TriggerConsole(window, kAutoStartCommand, "Auto-triggering Kraken Start Auto from command-line...",
                   "Kraken /AUTOSTART skipped: model list not ready.");
}

// Backslashes go first; otherwise those added for the quotes would be doubled, and a quote would
// end the string early. The pair \r\n goes before its single characters, so a Windows line end
// gives one \n and not two.
std::string INT_JsonEscapeCertText(const std::string& text) {
    std::string out = plain::ReplaceAll(text, "\\", "\\\\");
    out = plain::ReplaceAll(out, "\"", "\\\"");
    out = plain::ReplaceAll(out, "\r\n", "\\n");
    out = plain::ReplaceAll(out, "\r", "\\n");
    return plain::ReplaceAll(out, "\n", "\\n");
}

void INT_CmdLine_WriteTradingCert(const std::string& stage,
                                  const std::string& status,
                                  HWND window,
                                  const std::string& notes) {
    const CmdLineOptions& o = INT_CmdLine_Record();
    // A report path alone is enough to ask for the record, even with KtCert at 0.
    if (o.KtCert == 0 && !Given(o.KtCertReport)) {
        return;
    }
    const std::string record = "{\"stage\":" + Quoted(stage) + ",\"status\":" + Quoted(status) +
                               ",\"action\":" + Quoted(INT_CmdLine_KtBeginnerActionWord()) +
                               ",\"decision_mode\":" + Quoted(INT_CmdLine_KtDecisionModeWord()) +
                               ",\"execution_mode\":" + Quoted(INT_CmdLine_KtExecModeWord()) +
                               ",\"live_unlock_response\":" + Quoted(Word(o.KtLiveUnlock)) +
                               ",\"window_shown\":" + (window != nullptr ? "true" : "false") +
                               ",\"hwnd\":" + std::to_string(reinterpret_cast<uintptr_t>(window)) +
                               ",\"notes\":" + Quoted(notes) + "}\r\n";
    // CREATE_ALWAYS empties an existing file, so it holds only the latest stage. The folder is not
    // created; if it is missing, the open fails and the record is dropped without a log line.
    const HANDLE file = CreateFileW(CertPath(o).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
    WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(file);
}

// The answers capture nothing and read the record at each call, so they follow changes made to it
// after this setup.
void INT_CmdLine_InstallTradingAnswers() {
    KT_BeginnerCommandLine answers;
    answers.liveUnlockAnswer = [] { return INT_CmdLine_Record().KtLiveUnlock; };
    answers.wantsTradeConsole = [] {
        return INT_CmdLine_Record().OpenKraken != 0 || INT_CmdLine_HasKrakenTradeArgs() != 0;
    };
    KT_Beginner_SetCommandLine(answers);
}

void INT_CmdLine_OpenKrakenBeginner(HWND owner) {
    MCP_Log(kLogInfo, "Auto-opening Kraken beginner trading form...");
    KT_Beginner_Open(owner, "kraken");
    const HWND window = KT_Beginner_Window();
    if (window == nullptr) {
        MCP_Log(kLogWarn, "Kraken beginner form did not open (window handle is zero).");
        INT_CmdLine_WriteTradingCert("beginner_open", "failed", nullptr, "Kraken beginner form did not open.");
        return;
    }
    // The result is not used: if the list is still empty after the wait, the options are applied
    // all the same.
    INT_WaitUntilReady(kFormReadyMs, [window] { return INT_CmdLine_KrakenModelCount(window) > 0; });
    MCP_Log(kLogInfo, "Applying command-line parameters to Kraken beginner form...");
    INT_CmdLine_ApplyKrakenBeginner(window);
    INT_PumpFor(120);
    INT_CmdLine_TriggerKrakenBeginner(window);
}

void INT_CmdLine_OpenKraken(HWND owner) {
    const CmdLineOptions& o = INT_CmdLine_Record();
    MCP_Log(kLogInfo, "Auto-opening Kraken Trade form...");
    KT_OpenKraken(owner);
    const HWND console = KT_TradeConsoleWindow();
    // Without a console the function ends here, so the manual form is not scheduled either.
    if (console == nullptr) {
        MCP_Log(kLogWarn, "Kraken form did not open (window handle is zero).");
        return;
    }
    INT_CmdLine_WriteTradingCert("expert_open", "ready", console, "Kraken expert form opened.");
    const auto hasModels = [console] { return INT_CmdLine_KrakenModelCount(console) > 0; };
    INT_WaitUntilReady(kFormReadyMs, hasModels);
    if (INT_CmdLine_HasKrakenTradeArgs() != 0) {
        MCP_Log(kLogInfo, "Applying command-line parameters to Kraken form...");
        INT_CmdLine_ApplyKraken(console);
        if (o.KtRunOnce != 0 || o.AutoStart != 0) {
            MCP_Log(kLogInfo, "Waiting for Kraken model list to settle after command-line apply...");
            // Choosing a provider while applying can have refilled the list, so a start request
            // waits for it a second time, now with the longer limit.
            INT_WaitUntilReady(kModelsSettleMs, hasModels);
            MCP_Log(kLogInfo, "Kraken model list ready count after command-line apply: " +
                                  std::to_string(INT_CmdLine_KrakenModelCount(console)));
        }
    }
    // Run Once goes before the automatic start; with both set, only the first is triggered.
    if (o.KtRunOnce != 0) {
        INT_PumpFor(150);
        INT_CmdLine_TriggerKrakenRunOnce(console);
    } else if (o.AutoStart != 0) {
        INT_PumpFor(150);
        INT_CmdLine_TriggerKrakenAutoStart(console);
    }
    if (o.KtManual != 0) {
        MCP_Log(kLogInfo, "Command-line requested Manual Trading form; scheduling delayed open...");
        // Only a note for INT_CmdLine_ManualFormTick, which opens the form once the delay has
        // passed.
        g_manual.openPending = true;
        g_manual.openDue = GetTickCount64() + kManualOpenDelayMs;
    }
}

// Does not wait: a call handles what is due at that moment and returns, so it has to be called
// again and again.
void INT_CmdLine_ManualFormTick() {
    CmdLineOptions& o = INT_CmdLine_Record();
    const ULONGLONG now = GetTickCount64();
    const HWND console = KT_TradeConsoleWindow();
    // The request stays pending while the console is missing, and a late tick does not lose it.
    if (g_manual.openPending && now >= g_manual.openDue && console != nullptr && IsWindow(console)) {
        MCP_Log(kLogInfo, "Auto-opening Manual Trading form from command-line...");
        PostMessageW(console, WM_COMMAND, kManualPlatformCommand, 0);
        g_manual.openPending = false;
    }
    const HWND form = KT_Manual_Window();
    const bool formOpen = form != nullptr && IsWindow(form);
    if (formOpen) {
        o.KtManualFormOpened = 1;  // seen open; its closing is noted once below
    }
    if (o.KtManualCloseMs > 0 && !g_manual.closed && formOpen) {
        // The time runs from the first tick that sees the form, not from the request. With 5000 ms
        // and a first sight at 100000, closeDue becomes 105000, and the first tick at or after
        // that posts the close.
        if (g_manual.closeDue == 0) {
            g_manual.closeDue = now + static_cast<ULONGLONG>(o.KtManualCloseMs);
            MCP_Log(kLogInfo, "[Manual] Auto-close armed (" + std::to_string(o.KtManualCloseMs) + " ms).");
        } else if (now >= g_manual.closeDue) {
            std::string message = plain::Trim(o.KtManualCloseMsg);
            if (message.empty()) {
                message = "Command-line test: closing Manual Trading form.";
            }
            MCP_Log(kLogInfo, "[Manual] " + message);
            PostMessageW(form, WM_CLOSE, 0, 0);
            g_manual.closed = true;
        }
    }
    // KtManualFormOpened keeps the note from appearing before the form has been seen at all; a
    // form closed by the user is noted as well.
    if (o.KtManual != 0 && o.KtManualFormOpened != 0 && !formOpen && !g_manual.noteWritten) {
        MCP_Log(kLogInfo, "Manual trading form closed; main server remains active (expected).");
        g_manual.noteWritten = true;
    }
}
