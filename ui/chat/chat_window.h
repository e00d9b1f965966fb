// The chat window: the module's one-time set-up, opening, the window procedure with its timers and the messages
// that background threads post to it, the generation status that enables and disables the controls while work
// runs, closing (deferred while a task runs), destruction and the clean-up at application shutdown.
//
// One chat window at a time. Everything here runs on the thread that created the window; background threads only
// post the three completion messages and poll `running` and `cancelRequested`.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Statuses of LMChat_WindowState::generationStatus.
constexpr int32_t kLMChatIdle = 0;
constexpr int32_t kLMChatGenerating = 1;
constexpr int32_t kLMChatBusy = 2;  // prompt helper, transcription, or a close waiting for a task
constexpr int32_t kLMChatStopRequested = 3;
constexpr int32_t kLMChatFailed = 4;

// Timers and posted messages of the window.
constexpr UINT_PTR kLMChatTimerProviderPoll = 7098;
constexpr UINT_PTR kLMChatTimerDeferredRebuild = 7099;
constexpr UINT_PTR kLMChatTimerJobProgress = 7101;
constexpr UINT kLMChatMsgHelperDone = WM_APP + 410;
constexpr UINT kLMChatMsgTranscriptionDone = WM_APP + 411;
constexpr UINT kLMChatMsgWorkerDone = WM_APP + 412;

constexpr int32_t kLMChatWindowWidth = 900;
constexpr int32_t kLMChatWindowHeight = 700;

extern const char* const kLMChatWindowTitle;
extern const char* const kLMChatEmptyListText;
extern const char* const kLMChatEditingPrefix;
extern const char* const kLMChatInsertingPrefix;

struct LMChat_WindowState {
    HWND window = nullptr;  // null while none is open
    HWND owner = nullptr;
    WNDPROC previousProc = nullptr;
    int32_t controlsCreated = 0;
    int32_t inSizeMove = 0;
    DWORD lastSizeTick = 0;  // 0: no WM_SIZE of the current drag seen yet
    int32_t generationStatus = kLMChatIdle;
    volatile LONG running = 0;          // polled by the worker threads
    volatile LONG cancelRequested = 0;  // polled by the worker threads
    int32_t closePending = 0;
    int32_t destroying = 0;
    int32_t providerDialogPending = 0;
    HFONT normalFont = nullptr;
    HFONT boldFont = nullptr;
    int32_t normalFontOwned = 0;
    WNDPROC listProc = nullptr;        // message list 7020
    WNDPROC messageBoxProc = nullptr;  // "Message" frame 7040
    WNDPROC positionProc = nullptr;    // "Position" frame 7030
    WNDPROC inputProc = nullptr;       // input box 7042 (Ctrl+Enter)
};

// The composer's mode: a new message, editing a node, or inserting after one. Written by the message list.
struct LMChat_EditState {
    int32_t mode = 0;  // 0 new, 1 editing targetId, 2 inserting after targetId
    int32_t targetId = 0;
    int32_t position = 0;
    std::string banner;
    int32_t hasFollowing = 0;
};
constexpr int32_t kLMChatComposeNew = 0;
constexpr int32_t kLMChatComposeEdit = 1;
constexpr int32_t kLMChatComposeInsert = 2;

// The message list's scroll state in pixels.
struct LMChat_ListScroll {
    int32_t scrollPos = 0;
    int32_t maxScroll = 0;
    int32_t contentHeight = 0;
};

// The chat settings with their defaults; the registry values replace them when the module is set up.
struct LMChat_SettingsRecord {
    int32_t ResearchTimeBudgetSec = 900;
    int32_t ResearchMaxDepth = 6;
    int32_t ResearchIncludeSources = 0;
    int32_t IQSoftTimeoutSec = 120;
    int32_t ResearchIQSoftTimeoutSec = 360;
    int32_t MaxTokens = 4096;
    int32_t AutoSaveConversation = 1;
    int32_t ConfirmDestructive = 1;
    int32_t ShowThinkingDefault = 0;
    int32_t WordWrapEnabled = 1;
    int32_t UIFontPointSize = 10;
};

// --- module state (window thread)
LMChat_WindowState& LMChat_State();
LMChat_EditState& LMChat_Edit();
LMChat_ListScroll& LMChat_Scroll();
LMChat_SettingsRecord& LMChat_Settings();
int32_t LMChat_ConfirmDestructive();  // 1 or 0

// --- entry points for other subsystems
int32_t LMChat_InitModule();
void LMChat_OpenWindow(HWND owner);
int32_t LMChat_IsOpen();
HWND LMChat_GetWindow();
void LMChat_Cleanup();

// --- operations for the other chat parts
LRESULT CALLBACK LMChat_WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void LMChat_Relayout(HWND window);
void LMChat_SetGenerationStatus(HWND window, int32_t status);
void LMChat_SetGenerationStatusText(HWND window, int32_t status, const std::string& text);
void LMChat_SetBusy(HWND window, bool busy);
int32_t LMChat_GetGenerationStatus();
void LMChat_RequestStop(HWND window);
bool LMChat_IsBusy();
void LMChat_CloseIfPending(HWND window);
void LMChat_UpdateSendCaption(HWND window, int32_t status);
void LMChat_OnDestroy(HWND window);
void LMChat_RecalculateFrom(HWND window, int32_t id, const struct LMChat_IQSettings& settings);

// --- seams: the question and warning boxes, and the colours the window paints with
using LMChat_MessageBoxFn = int (*)(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);
void LMChat_SetMessageBox(LMChat_MessageBoxFn fn);  // null: the real MessageBoxW
int LMChat_ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type);

struct LMChat_Palette {
    COLORREF back;  // window and static backgrounds
    COLORREF text;  // static texts
};
using LMChat_PaletteFn = LMChat_Palette (*)();
void LMChat_SetPaletteSource(LMChat_PaletteFn fn);  // null: the system's button-face colours
LMChat_Palette LMChat_CurrentPalette();
HBRUSH LMChat_BackBrush();  // the palette's background brush, kept until the colour changes

// Routes Ctrl+Enter typed into the input box to the send action (the box is replaced when word wrap changes).
void LMChat_SubclassInput(HWND input);
