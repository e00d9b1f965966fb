// Prompt helper. State: the running job (shared with its worker, which only writes the job's result and then
// hands it back through the posted message), the finished job the window takes, and the undo copy of the draft.
#include "ui/chat/chat_prompt_helper.h"

#include <objbase.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "ai/local/lms_chat.h"
#include "ai/local/lms_history.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "ui/chat/chat_controls.h"
#include "ui/chat/chat_conversation.h"
#include "ui/chat/chat_dictation.h"
#include "ui/chat/chat_hooks.h"
#include "ui/chat/chat_layout.h"
#include "ui/chat/chat_provider.h"
#include "ui/chat/chat_slots.h"
#include "ui/chat/chat_transcript.h"
#include "ui/chat/chat_window.h"

namespace {

// The window thread checks that nothing else is running, fills a job and starts one worker. The
// worker asks the model, stores the job in g_finished, clears g_busy and posts the mode back; the
// window thread then swaps the job out and fills the input box. The draft copy and the undo flag
// stay on the window thread and need no lock, while g_finished crosses threads and is used only
// under g_lock. Improving saves the old draft first, and Undo turns on only once a result has
// replaced it.
constexpr float kTemperature = 0.7f;
constexpr int32_t kMaxTokens = 2048;
constexpr int32_t kHistoryAttempts = 2;
const char* const kSystemText = "You are a prompt engineering expert. Your task is to improve user prompts.";
const char* const kHelperCaption = "Prompt Helper";

// Shared ownership lets the job outlive whichever side drops it first. The fields above result are
// filled before the thread starts and only read afterwards, so the worker reads them without a
// lock.
struct HelperJob {
    std::string selection;  // provider:model of the primary slot at the start
    std::string request;
    std::string messagesJson;
    int32_t hasHistory = 0;
    HWND window = nullptr;
    int32_t mode = 0;
    std::string result;  // written by the worker only
};

std::mutex g_lock;  // guards g_finished between the worker and the window
std::shared_ptr<HelperJob> g_finished;
// Raised on the window thread before the worker exists; lowered by the worker, or by INT_Start
// when no thread could be created.
std::atomic<int32_t> g_busy{0};
std::string g_savedDraft;
// Becomes 1 only after an improvement has replaced the draft. While a request runs, g_savedDraft
// already holds text but this is still 0.
int32_t g_undoAvailable = 0;

void INT_Status(HWND window, const std::string& text) {
    LMChat_SetCtlText(window, kLMChatStatusLine, text);
}

void INT_Beep(HWND window, const std::string& status) {
    // An empty status means beep only, leaving the status line's present text alone.
    if (!status.empty()) {
        INT_Status(window, status);
    }
    MessageBeep(MB_ICONWARNING);
}

bool INT_GenerationRunning() {
    const LMChat_PartHooks& hooks = LMChat_Hooks();
    // The hook is optional; without it the running flag alone decides.
    return LMChat_State().running != 0 || (hooks.jobActive != nullptr && hooks.jobActive());
}

// The checks both actions share; false when the action stops here.
bool INT_MayStart(HWND window, const char* runningText) {
    // Both actions read the input box and later write to it, so without one there is nothing to
    // do, and no message is shown.
    if (window == nullptr || GetDlgItem(window, kLMChatInput) == nullptr) {
        return false;
    }
    if (INT_GenerationRunning()) {
        LMChat_ShowMessageBox(window, runningText, "Generation In Progress", MB_OK | MB_ICONINFORMATION);
        return false;
    }
    if (g_busy.load() != 0) {
        LMChat_ShowMessageBox(window, "Another AI helper task is already running.", kHelperCaption,
                              MB_OK | MB_ICONINFORMATION);
        return false;
    }
    return true;
}

bool INT_HaveModel(HWND window, const char* missingText) {
    if (LMChat_GetPrimaryModel().empty()) {
        LMChat_AutoSelectModelIfNeeded(window);
    }
    // The slot is asked again instead of trusting the automatic choice's return value, which can
    // be true even when the loaded local model's name came back empty.
    if (LMChat_GetPrimaryModel().empty()) {
        INT_Beep(window, missingText);
        return false;
    }
    return true;
}

void INT_Start(HWND window, const std::shared_ptr<HelperJob>& job, const char* statusText, const char* failText) {
    job->selection = LMChat_BuildModelSelector(LMChat_GetPrimaryProvider(), LMChat_GetPrimaryModel());
    job->window = window;
    // This must come before CreateThread. A quick worker could otherwise finish and store 0 first,
    // and the late 1 would then block both actions for good.
    g_busy.store(1);
    LMChat_SetGenerationStatusText(window, kLMChatBusy, statusText);
    // The thread gets its own heap-allocated reference, because the caller's shared_ptr may be
    // gone before the worker first runs. The worker deletes it; if no thread starts, it is deleted
    // here.
    auto* param = new std::shared_ptr<HelperJob>(job);
    // The flag makes the size the reserved stack rather than the amount committed at once.
    HANDLE thread = CreateThread(nullptr, kLMChatWorkerStackBytes, &LMChat_EnhancerThread, param,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
        MCP_Log(kLogError, "LMChat_PromptHelper: CreateThread failed, code " + std::to_string(GetLastError()));
        delete param;
        g_busy.store(0);
        LMChat_SetGenerationStatus(window, kLMChatIdle);
        INT_Status(window, failText);
        return;
    }
    // This gives up only the handle. The thread runs on, and its end is noticed through the posted
    // message, not by waiting.
    CloseHandle(thread);
}

void INT_FocusAllText(HWND window) {
    if (HWND input = GetDlgItem(window, kLMChatInput)) {
        SetFocus(input);
        // The range 0 to -1 selects the whole text, so typing replaces it at once.
        SendMessageW(input, EM_SETSEL, 0, -1);
    }
}

}  // namespace

std::string LMChat_ImproveRequest(const std::string& draft) {
    return std::string(
               "Improve and enhance the following prompt. Make it clearer, more specific, and more effective "
               "while keeping the original intent. Add only context that improves the request.\r\n\r\n"
               "Original prompt:\r\n") +
           draft + "\r\n\r\nReturn only the improved prompt and nothing else.";
}

std::string LMChat_SuggestRequest() {
    return "Based on the full conversation so far, especially the latest exchange, suggest exactly one next user "
           "message that would continue the dialog productively. Keep it concise (one sentence, max 25 words), "
           "specific, and aligned with the user's goal. Return only the suggested user message.";
}

bool LMChat_PromptHelperBusy() {
    return g_busy.load() != 0;
}

bool LMChat_UndoAvailable() {
    return g_undoAvailable != 0;
}

void LMChat_ResetPromptHelper(HWND window) {
    // Only the undo state is dropped; a job already running goes on and still reports its result.
    g_savedDraft.clear();
    g_undoAvailable = 0;
    LMChat_RefreshUndoButton(window);
}

void LMChat_RefreshUndoButton(HWND window) {
    if (HWND undo = window != nullptr ? GetDlgItem(window, kLMChatUndo) : nullptr) {
        ShowWindow(undo, g_undoAvailable != 0 ? SW_SHOW : SW_HIDE);
        EnableWindow(undo, g_undoAvailable != 0 ? TRUE : FALSE);
    }
}

void LMChat_ImprovePrompt(HWND window) {
    if (!INT_MayStart(window,
                      "Cannot enhance a prompt while a generation is in progress.\r\nPlease wait for it to complete "
                      "or click Stop to cancel.")) {
        return;
    }
    const std::string draft = plain::Trim(LMChat_GetCtlText(window, kLMChatInput));
    if (draft.empty()) {
        INT_Beep(window, "");
        return;
    }
    if (!INT_HaveModel(window, "No model available for prompt improvement.")) {
        return;
    }
    // The copy is made only after every check has passed, so a refused start leaves an earlier
    // undo intact. The limit counts UTF-16 units, not UTF-8 bytes, hence the trip through wide
    // text: a draft of 9000 units keeps its first 8191.
    g_savedDraft = plain::Utf8(plain::Wide(draft).substr(0, kLMChatUndoChars));
    // Undo stays off while the request runs, since the box still shows the original.
    g_undoAvailable = 0;
    LMChat_RefreshUndoButton(window);
    auto job = std::make_shared<HelperJob>();
    job->mode = kLMChatHelperImprove;
    job->request = LMChat_ImproveRequest(draft);
    if (LMChat_ConversationState().count > 0) {
        job->messagesJson = plain::Utf8(LMChat_BuildMessagesJson(true, job->request));
        // Blank history JSON counts as no history, which sends the worker down the plain request
        // path.
        job->hasHistory = plain::Trim(job->messagesJson).empty() ? 0 : 1;
    }
    INT_Start(window, job, "Improving prompt...", "Failed to start prompt helper.");
}

void LMChat_SuggestNext(HWND window) {
    if (!INT_MayStart(window,
                      "Cannot create a next-question suggestion while generation is in progress.\r\nPlease wait for "
                      "completion or click Stop.")) {
        return;
    }
    // The suggestion overwrites the input box, so a draft there stops the action. A box holding
    // only blanks counts as empty.
    if (!plain::Trim(LMChat_GetCtlText(window, kLMChatInput)).empty()) {
        INT_Beep(window, "Suggest Next is only available when the message box is empty.");
        return;
    }
    if (LMChat_ConversationState().count == 0) {
        INT_Beep(window, "No prior dialog yet. Start with your first message.");
        return;
    }
    if (!INT_HaveModel(window, "No model available for Suggest Next.")) {
        return;
    }
    auto job = std::make_shared<HelperJob>();
    job->mode = kLMChatHelperSuggest;
    job->request = LMChat_SuggestRequest();
    job->messagesJson = plain::Utf8(LMChat_BuildMessagesJson(true, job->request));
    job->hasHistory = plain::Trim(job->messagesJson).empty() ? 0 : 1;
    INT_Start(window, job, "Generating next suggestion...", "Failed to start Suggest Next.");
}

DWORD WINAPI LMChat_EnhancerThread(LPVOID param) {
    // Takes over the heap-allocated reference from INT_Start, so it is freed on return.
    const std::unique_ptr<std::shared_ptr<HelperJob>> owned(static_cast<std::shared_ptr<HelperJob>*>(param));
    const std::shared_ptr<HelperJob> job = *owned;
    // Each successful CoInitializeEx, including one that finds COM already set up, needs its own
    // CoUninitialize; a failed one must have none. The flag remembers which case applies.
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    if (job->hasHistory != 0 && !job->messagesJson.empty()) {
        job->result =
            LMS_ChatWithHistory(job->selection, job->messagesJson, kTemperature, kMaxTokens, kHistoryAttempts, 1, 0);
    } else {
        job->result = LMS_SimpleChat(job->selection, kSystemText, job->request, kTemperature, kMaxTokens);
    }
    // A blank answer gets one more try without history. A job with history thus falls back to the
    // bare request, and a job without it repeats the same request once.
    if (plain::Trim(job->result).empty()) {
        job->result = LMS_SimpleChat(job->selection, kSystemText, job->request, kTemperature, kMaxTokens);
    }
    {
        // The result is complete before the job is published, and the lock makes that write
        // visible to the window thread.
        const std::lock_guard<std::mutex> hold(g_lock);
        g_finished = job;
    }
    // Lowered before the post, so the helper no longer counts as busy because of this job when the
    // window handles the message.
    g_busy.store(0);
    if (IsWindow(job->window) == FALSE ||
        PostMessageW(job->window, kLMChatMsgHelperDone, static_cast<WPARAM>(job->mode), 0) == FALSE) {
        const std::lock_guard<std::mutex> hold(g_lock);
        // Only this job is dropped: the slot may already be empty or hold a later one.
        if (g_finished == job) {
            g_finished.reset();  // nobody will come for it
        }
    }
    if (com) {
        CoUninitialize();
    }
    return 0;
}

void LMChat_OnHelperDone(HWND window, WPARAM mode) {
    std::shared_ptr<HelperJob> job;
    {
        const std::lock_guard<std::mutex> hold(g_lock);
        // Swapping empties g_finished under the lock, so a second message finds no job and is
        // handled as an empty result.
        job.swap(g_finished);
    }
    const std::string result = job != nullptr ? plain::Trim(job->result) : "";
    LMChat_SetGenerationStatus(window, kLMChatIdle);
    // While a close is pending the result is discarded and no box is shown; the call at the end
    // lets the window finish closing.
    if (LMChat_State().closePending == 0) {
        // The mode comes from the message, not the job, so the right failure text appears even
        // when no job was found.
        if (mode == kLMChatHelperImprove && !result.empty()) {
            LMChat_SetCtlText(window, kLMChatInput, result);
            g_undoAvailable = 1;
            LMChat_RefreshUndoButton(window);
            INT_Status(window, "Prompt improved. Click Undo to restore the original.");
            INT_FocusAllText(window);
        } else if (mode == kLMChatHelperImprove) {
            INT_Status(window, "Prompt improvement failed.");
            g_undoAvailable = 0;
            LMChat_RefreshUndoButton(window);
            LMChat_ShowMessageBox(window, "The AI failed to improve the prompt. Please try again.", kHelperCaption,
                                  MB_OK | MB_ICONWARNING);
        } else if (mode == kLMChatHelperSuggest && !result.empty()) {
            LMChat_SetCtlText(window, kLMChatInput, result);
            INT_Status(window, "Suggested next question inserted.");
            INT_FocusAllText(window);
        } else if (mode == kLMChatHelperSuggest) {
            INT_Beep(window, "Could not generate a next-question suggestion.");
        }
    }
    LMChat_CloseIfPending(window);
}

void LMChat_UndoImprove(HWND window) {
    if (g_undoAvailable == 0) {
        MessageBeep(MB_ICONWARNING);
        return;
    }
    // Copied out before the clear below. Undo works once: the flag and the saved text are both
    // gone before the box is rewritten.
    const std::string saved = plain::Trim(g_savedDraft);
    g_undoAvailable = 0;
    g_savedDraft.clear();
    LMChat_RefreshUndoButton(window);
    if (saved.empty()) {
        return;
    }
    LMChat_SetCtlText(window, kLMChatInput, saved);
    INT_Status(window, "Original prompt restored.");
    INT_FocusAllText(window);
}
