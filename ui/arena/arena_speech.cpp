// Spoken output of the dialog arena.
//
// Two threads meet here. The arena window's thread fills the speech ring, starts and stops the worker and keeps the
// voice lists; the speech worker takes the ring in order, has each line synthesised piece by piece and plays each
// piece to its end. g_ringLock guards the ring and its three counters, and texts are copied in and out under it.
// The flags are atomics written by the window's thread and read by the worker. The worker reads no control and
// paints nothing: it posts talk states to the window.
//
// The lock lives as long as a worker may touch the ring: a worker counts itself in g_liveWorkers from its start
// until its last ring access, and DialogForm_SpeechLockFree deletes the lock only while that count is 0. A worker
// that outlived its stop (a synthesis request runs to its end) is told apart from its successor by its generation
// and ends at its next check without touching the ring again.
#include "ui/arena/arena_speech.h"

#include <mmsystem.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "ai/providers/ai_frame.h"
#include "ai/providers/openai_settings.h"
#include "ai/providers/openai_speech.h"
#include "ai/providers/openai_state.h"
#include "config/config_file.h"
#include "core/com_apartment.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "ui/arena/arena_reply.h"

using plain::Lower;
using plain::Trim;
using plain::TrimWhite;
using plain::Upper;

namespace {

const char* const kVoices[] = {"alloy", "echo", "fable", "onyx", "nova", "shimmer"};
const int32_t kVoiceListOrder[] = {kDialogSpeakerVoiceList, kDialogSlotVoiceLists[0], kDialogSlotVoiceLists[1],
                                   kDialogSlotVoiceLists[2]};
const char* const kVoiceDefaults[] = {"alloy", "echo", "fable", "onyx"};  // in kVoiceListOrder
const char* const kAnswerLabels[] = {"FINAL ANSWER:", "FINAL RESPONSE:", "RESPONSE:",     "REPLY:",
                                     "ANSWER:",       "CONCLUSION:",     "SHORT ANSWER:", "SPOKEN REPLY:"};
const char* const kReasoningHeads[] = {"THINKING PROCESS:", "REASONING:", "ANALYSIS:", "PLAN:", "THOUGHTS:"};
constexpr std::string_view kLeadingMarks = "!?.,;:*#-_><|~`\"'()[]{}";
constexpr wchar_t kAlias[] = L"dialog_tts";
constexpr uint32_t kMciCommandReplyChars = 1024;
constexpr uint32_t kMciQueryReplyChars = 256;
constexpr size_t kMciMaxCommandChars = 1024;
constexpr DWORD kWorkerStackBytes = 1048576;
constexpr DWORD kIdlePollMs = 20;
constexpr DWORD kPlayPollMs = 20;
constexpr DWORD kStopWaitMs = 1500;
constexpr size_t kPreviewChars = 96;

// One queued line.
struct DialogSpeechItem {
    int32_t slot = 0;   // 1..3 (A, B, C)
    std::string voice;  // trimmed, lower case
    std::string text;   // trimmed
};

// The ring. g_ringLock guards g_ring, g_head, g_tail and g_count; g_lockLife serialises the lock's creation and
// deletion. Entry i of the ring (1..64) is g_ring[i - 1]; the vector stays empty until the first reset or enqueue.
CRITICAL_SECTION g_ringLock;
std::atomic<bool> g_ringLockReady{false};
std::mutex g_lockLife;
std::vector<DialogSpeechItem> g_ring;
int32_t g_head = 1;  // next to take
int32_t g_tail = 1;  // next free
int32_t g_count = 0;

// Flags and the worker. g_worker and g_speechWindow belong to the window's thread.
std::atomic<bool> g_speechStop{false};
std::atomic<uint32_t> g_generation{0};  // of the newest worker
std::atomic<int32_t> g_liveWorkers{0};  // workers that may still touch the ring
HANDLE g_worker = nullptr;
HWND g_speechWindow = nullptr;

// Links, set at start-up and read by both threads.
std::atomic<decltype(DialogSpeechHooks::setTalkState)> g_setTalkState{nullptr};
std::atomic<decltype(DialogSpeechHooks::speechKey)> g_speechKey{nullptr};
std::atomic<decltype(DialogSpeechHooks::stopRequested)> g_stopRequested{nullptr};
std::atomic<DialogMciSendFn> g_mciSend{nullptr};

class INT_RingGuard {
  public:
    INT_RingGuard() {
        DialogForm_SpeechLockInit();
        EnterCriticalSection(&g_ringLock);
    }
    ~INT_RingGuard() { LeaveCriticalSection(&g_ringLock); }
    INT_RingGuard(const INT_RingGuard&) = delete;
    INT_RingGuard& operator=(const INT_RingGuard&) = delete;
};

// Under the ring's lock.
void INT_EnsureRing() {
    if (g_ring.empty())
        g_ring.resize(kDialogSpeechRingSize);
}

int32_t INT_NextIndex(int32_t index) {
    return index % kDialogSpeechRingSize + 1;
}

size_t INT_Chars(const std::string& text) {
    return plain::Wide(text).size();
}

// --- talk states

// On the window's thread only.
void INT_ShowTalkState(HWND window, int32_t slot, int32_t state) {
    const auto show = g_setTalkState.load();
    if (show == nullptr) {
        MCP_Log(kLogDebug, "DialogForm_SetTalkState: not linked; slot=" + std::to_string(slot) +
                               " state=" + std::to_string(state) + " not shown.");
        return;
    }
    show(window, slot, state);
}

// From the speech worker: posted, never sent, and nothing once the window is gone.
void INT_PostTalkState(HWND window, int32_t slot, int32_t state) {
    if (slot >= 1 && slot <= 3 && window != nullptr && IsWindow(window))
        PostMessageW(window, kDialogMsgTalkState, static_cast<WPARAM>(slot), static_cast<LPARAM>(state));
}

bool INT_DiscussionStopRequested() {
    const auto stopRequested = g_stopRequested.load();
    return stopRequested != nullptr && stopRequested();
}

// --- voice lists

std::string INT_ListVoice(HWND window, int32_t listId) {
    const HWND list = GetDlgItem(window, listId);
    if (list == nullptr)
        return std::string();
    const LRESULT sel = SendMessageW(list, CB_GETCURSEL, 0, 0);
    if (sel == CB_ERR)
        return std::string();
    const LRESULT length = SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0);
    if (length == CB_ERR)
        return std::string();
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text.data()));
    return Lower(Trim(plain::Utf8(text.c_str())));
}

void INT_SelectVoice(HWND window, int32_t listId, const std::string& voice) {
    const HWND list = GetDlgItem(window, listId);
    if (list == nullptr)
        return;
    const std::wstring wide = plain::Wide(voice);
    const LRESULT index =
        SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(wide.c_str()));
    if (index != CB_ERR)
        SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// --- spoken part

std::string INT_AfterLastAnswerLabel(const std::string& text) {
    const std::string upper = Upper(text);
    size_t cut = std::string::npos;
    for (const char* label : kAnswerLabels) {
        const size_t at = upper.rfind(label);
        if (at != std::string::npos)
            cut = at + std::string_view(label).size();  // a later label of the list wins
    }
    return cut == std::string::npos ? text : TrimWhite(text.substr(cut));
}

std::string INT_AfterReasoningSection(const std::string& text) {
    const std::string upper = Upper(TrimWhite(text));
    for (const char* head : kReasoningHeads) {
        if (!plain::StartsWith(upper, head))
            continue;
        const size_t blank = text.rfind("\r\n\r\n");
        return blank == std::string::npos ? text : TrimWhite(text.substr(blank + 4));
    }
    return text;
}

// --- cutting into pieces

// The 1-based position, from maxChars down to floorChars, of the first character of `marks`; 0 when none.
size_t INT_CutAfter(const std::wstring& text, size_t maxChars, size_t floorChars, std::wstring_view marks) {
    for (size_t pos = maxChars; pos >= floorChars && pos > 0; --pos) {
        if (marks.find(text[pos - 1]) != std::wstring_view::npos)
            return pos;
    }
    return 0;
}

// --- playback

bool INT_IsFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

uint32_t INT_MciSendReal(const std::wstring& command, std::wstring& reply, uint32_t replyChars) {
    std::wstring buffer(replyChars, L'\0');
    const MCIERROR rc = mciSendStringW(command.c_str(), buffer.data(), replyChars, nullptr);
    reply = buffer.c_str();
    return static_cast<uint32_t>(rc);
}

uint32_t INT_MciSend(const std::wstring& command, std::wstring& reply, uint32_t replyChars) {
    const DialogMciSendFn send = g_mciSend.load();
    return (send ? send : &INT_MciSendReal)(command.substr(0, kMciMaxCommandChars), reply, replyChars);
}

// False when a newer worker took over the alias meanwhile: its device is no longer this caller's to stop or close.
bool INT_PollPlayback(HWND window, uint32_t generation) {
    for (;;) {
        if (generation != 0 && generation != g_generation.load())
            return false;
        if (g_speechStop.load() || INT_DiscussionStopRequested()) {
            DialogForm_MciCommand(std::wstring(L"stop ") + kAlias);
            return true;
        }
        if (window != nullptr && !IsWindow(window))
            return true;
        const std::wstring mode = plain::Lower(DialogForm_MciQuery(std::wstring(L"status ") + kAlias + L" mode"));
        if (mode != L"playing" && mode != L"seeking")
            return true;
        Sleep(kPlayPollMs);
    }
}

// generation: of the speech worker that plays, 0 for any other caller.
void INT_PlayMp3(HWND window, const std::wstring& path, uint32_t generation) {
    const std::wstring file = plain::Trim(path);
    if (file.empty() || !INT_IsFile(file))
        return;
    const std::wstring alias = kAlias;
    DialogForm_MciCommand(L"close " + alias);
    uint32_t rc = DialogForm_MciCommand(L"open \"" + file + L"\" type mpegvideo alias " + alias);
    if (rc != 0) {
        plain::Log(kLogWarn,
                   "Dialog TTS: MCI open failed rc=" + std::to_string(rc) + " file='" + plain::Utf8(file) + "'");
        return;
    }
    rc = DialogForm_MciCommand(L"play " + alias + L" from 0");
    if (rc != 0)
        plain::Log(kLogWarn,
                   "Dialog TTS: MCI play failed rc=" + std::to_string(rc) + " file='" + plain::Utf8(file) + "'");
    else if (!INT_PollPlayback(window, generation))
        return;
    DialogForm_MciCommand(L"close " + alias);
}

// --- the worker

struct SpeechWorkerStart {
    HWND window;
    uint32_t generation;
};

// One worker run: its window, its generation and the warnings it logs once.
struct SpeechRun {
    HWND window;
    uint32_t generation;
    bool disabledReported = false;
    bool keyMissingReported = false;
};

bool INT_Stopping(const SpeechRun& run) {
    return g_speechStop.load() || run.generation != g_generation.load() || INT_DiscussionStopRequested();
}

bool INT_IsBlankKey(const std::string& key) {
    const std::string k = Trim(key);
    return k.empty() || plain::StartsWith(k, "crypted-");
}

// Under the per-call settings of the OpenAI client: the key from the arena's speech key when the client has none.
bool INT_HaveSpeechKey() {
    if (INT_IsBlankKey(AIU_GetAPI_Key())) {
        const auto speechKey = g_speechKey.load();
        const std::string key = speechKey ? Trim(speechKey()) : std::string();
        if (!key.empty())
            AIU_SetAPI_Key(key);
    }
    return !INT_IsBlankKey(AIU_GetAPI_Key());
}

void INT_SpeakPieces(SpeechRun& run, const std::string& voice, const std::string& text) {
    std::string remaining = text;
    const size_t total = INT_Chars(text);
    int32_t number = 0;
    while (!TrimWhite(remaining).empty()) {
        if (INT_Stopping(run))
            return;
        const std::string piece = DialogForm_NextSpeechChunk(remaining, kDialogSpeechChunkChars);
        if (piece.empty())
            return;
        ++number;
        const std::wstring result = AIU_TextToSpeech(plain::Wide(piece), DialogForm_SpeechFilePath());
        if (Trim(result).empty() || !INT_IsFile(result)) {
            std::string error = TrimWhite(plain::Utf8(AIU_GetLastError()));
            plain::Log(kLogWarn, "Dialog speech worker TTS failed: " + (error.empty() ? "unknown TTS error" : error));
            return;
        }
        const std::wstring preview = plain::Wide(piece).substr(0, kPreviewChars);
        plain::Log(kLogDebug, "Dialog speech worker: OpenAI TTS voice='" + voice + "' chunk=" + std::to_string(number) +
                                  " len=" + std::to_string(INT_Chars(piece)) + " total=" + std::to_string(total) +
                                  " remaining=" + std::to_string(INT_Chars(remaining)) + " preview='" +
                                  plain::Utf8(preview) + "'");
        INT_PlayMp3(run.window, result, run.generation);
    }
}

void INT_SpeakItem(SpeechRun& run, const DialogSpeechItem& item) {
    if (INT_Stopping(run) || Trim(item.text).empty() || Trim(item.voice).empty())
        return;  // a pending stop drains the ring without speaking
    const std::string text = DialogForm_CleanForSpeech(DialogForm_SpokenPart(item.text));
    if (text.empty())
        return;
    if (!AIU_IsServiceEnabled("tts")) {
        if (!run.disabledReported)
            MCP_Log(kLogWarn, "Dialog speech worker: OpenAI TTS service disabled in settings.");
        run.disabledReported = true;
        return;
    }
    // The key and the voice hold for this line's requests only: other callers keep the client's shared settings.
    AICallSettingsScope<&AIU_BeginCallSettings, &AIU_EndCallSettings> scope;
    if (!INT_HaveSpeechKey()) {
        if (!run.keyMissingReported)
            MCP_Log(kLogWarn, "Dialog speech worker: OpenAI API key missing for dialog voice.");
        run.keyMissingReported = true;
        return;
    }
    AIU_SetTTSVoice(item.voice);
    INT_SpeakPieces(run, item.voice, text);
}

void INT_SpeechLoop(SpeechRun& run) {
    for (;;) {
        if (run.generation != g_generation.load())
            return;  // a newer worker owns the ring
        DialogSpeechItem item;
        if (DialogForm_SpeechDequeue(item.slot, item.voice, item.text) == 0) {
            if (g_speechStop.load())
                return;
            Sleep(kIdlePollMs);
            continue;
        }
        INT_PostTalkState(run.window, item.slot, 2);
        INT_SpeakItem(run, item);
        INT_PostTalkState(run.window, item.slot, 0);
    }
}

std::wstring INT_TwoDigits(WORD n) {
    return (n < 10 ? L"0" : L"") + std::to_wstring(n);
}

}  // namespace

void DialogForm_SetSpeechHooks(const DialogSpeechHooks& hooks) {
    g_setTalkState.store(hooks.setTalkState);
    g_speechKey.store(hooks.speechKey);
    g_stopRequested.store(hooks.stopRequested);
}

void DialogForm_SetMciSender(DialogMciSendFn fn) {
    g_mciSend.store(fn);
}

// --- voices

bool DialogForm_VoiceListHas(const std::string& list, const std::string& name) {
    const std::string n = Trim(name);
    return !n.empty() && Upper(list).find("|" + Upper(n) + "|") != std::string::npos;
}

void DialogForm_VoiceListAdd(std::string& list, const std::string& name) {
    const std::string n = Lower(Trim(name));
    if (!n.empty() && !DialogForm_VoiceListHas(list, n))
        list += "|" + n + "|";
}

std::string DialogForm_FirstFreeVoice(const std::string& list) {
    for (const char* voice : kVoices) {
        if (!DialogForm_VoiceListHas(list, voice))
            return voice;
    }
    return kVoices[0];
}

void AddVoices(HWND window, int32_t listId) {
    const HWND list = GetDlgItem(window, listId);
    if (list == nullptr)
        return;
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    for (const char* voice : kVoices)
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(plain::Wide(voice).c_str()));
    SendMessageW(list, CB_SETCURSEL, 0, 0);
}

// The list the user just changed keeps its choice; with four lists and six voices a free voice always exists.
void DialogForm_AssignDistinctVoices(HWND window, int32_t preferredListId) {
    std::vector<int32_t> order;
    for (int32_t id : kVoiceListOrder) {
        if (id == preferredListId)
            order.insert(order.begin(), id);
        else
            order.push_back(id);
    }
    std::string taken;
    for (int32_t id : order) {
        if (GetDlgItem(window, id) == nullptr)
            continue;
        std::string voice = INT_ListVoice(window, id);
        if (voice.empty() || DialogForm_VoiceListHas(taken, voice)) {
            voice = DialogForm_FirstFreeVoice(taken);
            INT_SelectVoice(window, id, voice);
        }
        DialogForm_VoiceListAdd(taken, voice);
    }
}

void DialogForm_InitVoices(HWND window) {
    for (size_t i = 0; i < std::size(kVoiceListOrder); ++i) {
        AddVoices(window, kVoiceListOrder[i]);
        INT_SelectVoice(window, kVoiceListOrder[i], kVoiceDefaults[i]);
    }
    DialogForm_AssignDistinctVoices(window, 0);
}

// --- the ring

void DialogForm_SpeechLockInit() {
    if (g_ringLockReady.load())
        return;
    std::lock_guard<std::mutex> life(g_lockLife);
    if (!g_ringLockReady.load()) {
        InitializeCriticalSection(&g_ringLock);
        g_ringLockReady.store(true);
    }
}

bool DialogForm_SpeechLockFree() {
    std::lock_guard<std::mutex> life(g_lockLife);
    if (!g_ringLockReady.load())
        return true;
    if (g_liveWorkers.load() > 0) {
        MCP_Log(kLogDebug, "DialogForm_SpeechLockFree: speech worker still running; the speech lock is kept.");
        return false;
    }
    g_ringLockReady.store(false);
    DeleteCriticalSection(&g_ringLock);
    return true;
}

void DialogForm_SpeechQueueReset() {
    {
        INT_RingGuard guard;
        INT_EnsureRing();
        g_head = 1;
        g_tail = 1;
        g_count = 0;
    }
    g_speechStop.store(false);
}

void DialogForm_SpeechQueueClear() {
    INT_RingGuard guard;
    g_head = 1;
    g_tail = 1;
    g_count = 0;
    for (DialogSpeechItem& entry : g_ring)
        entry = DialogSpeechItem();
}

int32_t DialogForm_SpeechEnqueue(int32_t slot, const std::string& voice, const std::string& text) {
    DialogSpeechItem item{slot, Lower(Trim(voice)), TrimWhite(text)};
    if (slot < 1 || slot > 3 || item.voice.empty() || item.text.empty())
        return 0;
    INT_RingGuard guard;
    INT_EnsureRing();
    if (g_count >= kDialogSpeechRingSize)
        return 0;
    g_ring[g_tail - 1] = std::move(item);
    g_tail = INT_NextIndex(g_tail);
    ++g_count;
    return 1;
}

int32_t DialogForm_SpeechDequeue(int32_t& slot, std::string& voice, std::string& text) {
    slot = 0;
    voice.clear();
    text.clear();
    INT_RingGuard guard;
    if (g_count <= 0 || g_ring.empty())
        return 0;
    DialogSpeechItem& entry = g_ring[g_head - 1];
    slot = entry.slot;
    voice = std::move(entry.voice);
    text = std::move(entry.text);
    entry = DialogSpeechItem();
    g_head = INT_NextIndex(g_head);
    --g_count;
    return 1;
}

// --- what is spoken

void DialogForm_SpeakModelLine(HWND window, int32_t slot, const std::string& line) {
    if (slot < 1 || slot > 3)
        return;
    if (IsDlgButtonChecked(window, kDialogSlotVoiceBoxes[slot - 1]) != BST_CHECKED) {
        INT_ShowTalkState(window, slot, 0);
        return;
    }
    DialogForm_StartSpeech(window);
    DialogForm_AssignDistinctVoices(window, 0);
    const std::string voice = INT_ListVoice(window, kDialogSlotVoiceLists[slot - 1]);
    const size_t says = line.find(" says:");
    const std::string text = TrimWhite(says != std::string::npos && says > 0 ? line.substr(says + 6) : line);
    const std::string spoken = TrimWhite(DialogForm_SpokenPart(text));
    if (voice.empty() || spoken.empty()) {
        INT_ShowTalkState(window, slot, 0);
        return;
    }
    INT_ShowTalkState(window, slot, 1);
    if (DialogForm_SpeechEnqueue(slot, voice, spoken) == 0) {
        INT_ShowTalkState(window, slot, 0);
        MCP_Log(kLogWarn, "Dialog speech queue full: dropped model line.");
        return;
    }
    MCP_Log(kLogDebug, "Dialog speech queued model: slot=" + std::to_string(slot) + " voice='" + voice +
                           "' len=" + std::to_string(INT_Chars(spoken)));
}

std::string DialogForm_SpokenPart(const std::string& reply) {
    std::string t = TrimWhite(reply);
    if (t.empty())
        return t;
    const DialogThinkingSplit split = DialogForm_SplitThinking(t);
    if (split.count > 0 && !TrimWhite(split.clean).empty())
        t = TrimWhite(split.clean);
    t = plain::ReplaceAll(t, "```", " ");
    t = plain::ReplaceAll(t, "**", "");
    t = plain::ReplaceAll(t, "__", "");
    t = plain::ReplaceAll(t, "`", "");
    return TrimWhite(INT_AfterReasoningSection(INT_AfterLastAnswerLabel(t)));
}

std::string DialogForm_CleanForSpeech(const std::string& text) {
    std::string t = TrimWhite(text);
    for (const char* breakMark : {"\r\n", "\r", "\n", "\t"})
        t = plain::ReplaceAll(t, breakMark, " ");
    while (t.find("  ") != std::string::npos)
        t = plain::ReplaceAll(t, "  ", " ");
    while (!t.empty() && kLeadingMarks.find(t[0]) != std::string_view::npos) {
        const size_t next = t.find_first_not_of(' ', 1);
        t.erase(0, next == std::string::npos ? t.size() : next);
    }
    return TrimWhite(t);
}

std::string DialogForm_NextSpeechChunk(std::string& text, int32_t maxChars) {
    std::wstring rest = plain::TrimWhite(plain::Wide(text));
    if (rest.empty()) {
        text.clear();
        return std::string();
    }
    const size_t limit =
        static_cast<size_t>(maxChars <= 0 ? kDialogSpeechChunkChars : (maxChars < 240 ? 240 : maxChars));
    if (rest.size() <= limit) {
        text.clear();
        return plain::Utf8(rest);
    }
    const size_t floorChars = limit / 2 < 160 ? 160 : limit / 2;
    size_t cut = INT_CutAfter(rest, limit, floorChars, L".!?;:");
    if (cut == 0)
        cut = INT_CutAfter(rest, limit, floorChars, L", ");
    if (cut == 0)
        cut = IS_HIGH_SURROGATE(rest[limit - 1]) ? limit - 1 : limit;
    text = plain::Utf8(plain::TrimWhite(rest.substr(cut)));  // its end is trimmed already
    return plain::Utf8(plain::TrimWhite(rest.substr(0, cut)));
}

// --- files and playback

std::wstring DialogForm_SpeechFileName(const SYSTEMTIME& t) {
    return L"DialogVoice_" + INT_TwoDigits(t.wMonth) + L"-" + INT_TwoDigits(t.wDay) + L"-" + std::to_wstring(t.wYear) +
           L"_" + INT_TwoDigits(t.wHour) + INT_TwoDigits(t.wMinute) + INT_TwoDigits(t.wSecond) + L".mp3";
}

// A second file within the same second takes the same name and replaces the first; files are never deleted.
std::wstring DialogForm_SpeechFilePath() {
    const std::wstring folder = UTL_GetProgramFolder() + L"Captures";
    CreateDirectoryW(folder.c_str(), nullptr);
    SYSTEMTIME now;
    GetLocalTime(&now);
    return folder + L"\\" + DialogForm_SpeechFileName(now);
}

uint32_t DialogForm_MciCommand(const std::wstring& command) {
    std::wstring reply;
    return INT_MciSend(command, reply, kMciCommandReplyChars);
}

std::wstring DialogForm_MciQuery(const std::wstring& command) {
    std::wstring reply;
    return INT_MciSend(command, reply, kMciQueryReplyChars) == 0 ? plain::TrimWhite(reply) : std::wstring();
}

void DialogForm_PlayMp3(HWND window, const std::wstring& path) {
    INT_PlayMp3(window, path, 0);
}

// --- the speech worker

void DialogForm_StartSpeech(HWND window) {
    if (g_worker != nullptr) {
        if (WaitForSingleObject(g_worker, 0) == WAIT_TIMEOUT)
            return;
        CloseHandle(g_worker);
        g_worker = nullptr;
    }
    DialogForm_SpeechQueueReset();
    g_speechWindow = window;
    auto start = std::make_unique<SpeechWorkerStart>(SpeechWorkerStart{window, g_generation.fetch_add(1) + 1});
    g_liveWorkers.fetch_add(1);
    const HANDLE thread = CreateThread(nullptr, kWorkerStackBytes, &DialogForm_SpeechThread, start.get(),
                                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
        const DWORD err = GetLastError();
        g_liveWorkers.fetch_sub(1);
        MCP_Log(kLogWarn, "Dialog speech worker: failed to create thread. (code " + std::to_string(err) + ")");
        return;
    }
    start.release();  // the thread owns it now
    g_worker = thread;
    MCP_Log(kLogDebug,
            "Dialog speech worker: started thread handle=" + std::to_string(reinterpret_cast<uintptr_t>(thread)));
}

void DialogForm_StopSpeech(bool clearQueue) {
    g_speechStop.store(true);
    if (clearQueue)
        DialogForm_SpeechQueueClear();
    if (g_worker != nullptr) {
        WaitForSingleObject(g_worker, kStopWaitMs);  // a worker still running then ends on its own
        CloseHandle(g_worker);
        g_worker = nullptr;
    }
    for (int32_t slot = 1; slot <= 3; ++slot)
        INT_ShowTalkState(g_speechWindow, slot, 0);
}

DWORD WINAPI DialogForm_SpeechThread(LPVOID param) {
    const std::unique_ptr<SpeechWorkerStart> start(static_cast<SpeechWorkerStart*>(param));
    COM_EnsureThreadApartment();
    SpeechRun run{start->window, start->generation};
    INT_SpeechLoop(run);
    COM_LeaveThreadApartment();
    g_liveWorkers.fetch_sub(1);  // the last act: the ring's lock may be deleted from here on
    return 0;
}

void DialogForm_OnTalkStateMessage(HWND window, WPARAM wParam, LPARAM lParam) {
    const int32_t slot = static_cast<int32_t>(wParam);
    if (slot >= 1 && slot <= 3)
        INT_ShowTalkState(window, slot, static_cast<int32_t>(lParam));
}
