// Dictation against a recording device that stands in for the microphone (the MCI seam writes a WAV file on
// "save") and the fake OpenAI service, which parses the multipart upload as the service does. The chat window is a
// small test window with the input box, status line and Dictate button; the recording dialog is the real one,
// driven by a thread timer whose steps run inside its modal loop.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "ai/providers/openai_client.h"
#include "config/credentials.h"
#include "core/plain_text.h"
#include "support/fake_service.h"
#include "support/test_env.h"
#include "support/window_shot.h"
#include "ui/chat/chat_dictation.h"
#include "ui/chat/chat_dictation_recorder.h"

namespace {

// Runs whole dictations, from the key check through recording and upload to the text in the input
// box, and checks the device commands, status texts, message boxes, leftover files and requests at
// the service. Each fixture test installs the device, clock, message box and hooks, then starts a
// dictation that blocks in the dialog's modal loop while a timer plays the queued steps. Closing
// the dialog with a usable recording starts a background job, whose completion arrives as a window
// message, so a test has to pump messages to see it. The globals are shared by all tests and loops
// over cases reset what they reuse.
constexpr char kKey[] = "sk-dictation-5b1e";
constexpr int kInputBox = 7042;
constexpr int kStatusLine = 7018;
// The size of the file written on "save". The fake's transcript and the expected upload record
// both contain it, the latter as a literal 3244, so the two have to change together.
constexpr uint64_t kRecordingBytes = 3244;
constexpr wchar_t kWindowClass[] = L"ChatDictationTestWindow";
constexpr char kSttPath[] = "/v1/audio/transcriptions";

testenv::FakeService& Fake() {
    // Created on first use and then shared by the tests, which is why SetUp gives it the accepted
    // key again each time.
    static testenv::FakeService fake("tests/ai/providers/peers/fake_openai.py", kKey);
    return fake;
}

// --- the recording device
struct FakeDevice {
    std::vector<std::wstring> commands;
    // The first entry whose prefix matches decides the code. With {"open new", 263} the command
    // "open new type waveaudio alias recsound" fails, while "open waveaudio alias recsound" still
    // succeeds.
    std::vector<std::pair<std::wstring, uint32_t>> failing;  // command prefix, MCI code
    uint64_t savedBytes = kRecordingBytes;
    std::wstring savedPath;
};
FakeDevice g_device;

uint32_t DeviceCommand(const std::wstring& command) {
    // Recorded before the failure list is searched, so a refused command shows up in the log too.
    g_device.commands.push_back(command);
    for (const auto& [prefix, code] : g_device.failing) {
        if (command.rfind(prefix, 0) == 0) {
            return code;
        }
    }
    const std::wstring save = L"save recsound \"";
    if (command.rfind(save, 0) == 0) {
        // Cuts off the 15 characters up to the opening quote and the closing quote at the end:
        // save recsound "C:\t\a.wav" has 26 characters, so 10 are taken and C:\t\a.wav remains.
        g_device.savedPath = command.substr(save.size(), command.size() - save.size() - 1);
        std::string wav = "RIFF" + std::string(4, '\0') + "WAVEfmt ";
        // Only the first 16 bytes look like a WAV header. The rest is filler that brings the file
        // to exactly savedBytes, which the size checks depend on.
        wav.resize(g_device.savedBytes, '\x01');
        testenv::WriteBytes(g_device.savedPath, wav);
    }
    return 0;
}

// Needs the whole command to match, unlike SentAnyStarting. That tells the plain "record recsound"
// of a resume from the "record recsound to 120000" that starts a recording.
bool Sent(const std::wstring& command) {
    for (const std::wstring& c : g_device.commands) {
        if (c == command) {
            return true;
        }
    }
    return false;
}

bool SentAnyStarting(const std::wstring& prefix) {
    for (const std::wstring& c : g_device.commands) {
        if (c.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

// Moves only when a Tick step advances it, so elapsed times do not depend on how fast the test
// runs. SetUp does not reset it, so only differences between readings mean anything.
uint32_t g_now = 100000;
uint32_t FakeClock() {
    return g_now;
}

// --- message boxes
struct Box {
    std::wstring text;
    std::wstring caption;
    UINT style;
};
std::vector<Box> g_boxes;
int RecordBox(HWND, const std::wstring& text, const std::wstring& caption, UINT style) {
    g_boxes.push_back({text, caption, style});
    return IDOK;
}

// --- the chat window and what the hooks saw
HWND g_window = nullptr;
// Both generation status hooks append here, so the list shows the order of the status changes
// whichever hook reported them.
std::vector<int32_t> g_statuses;
bool g_closePending = false;
int g_completions = 0;  // closeIfPending calls: one per completion handled
// When false, ChatProc leaves out the detach on WM_DESTROY, so the window vanishes without the
// dictation being told.
bool g_detachOnDestroy = true;

// Reads g_window at each call, so after a test replaces the window the module is given the new
// one.
HWND ChatWindow() {
    return g_window;
}
void InsertAtCaret(HWND window, const std::string& text) {
    const std::wstring wide = plain::Wide(text);
    // EM_REPLACESEL replaces the selection, or inserts at the caret when nothing is selected, and
    // leaves the other text alone.
    SendDlgItemMessageW(window, kInputBox, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(wide.c_str()));
    SetFocus(GetDlgItem(window, kInputBox));
}
void SetStatus(HWND window, const std::string& text) {
    SetDlgItemTextW(window, kStatusLine, plain::Wide(text).c_str());
}
void SetGenerationStatus(HWND, int32_t status) {
    g_statuses.push_back(status);
}
void SetGenerationStatusText(HWND window, int32_t status, const std::string& text) {
    g_statuses.push_back(status);
    SetStatus(window, text);
}
bool IsClosePending(HWND) {
    return g_closePending;
}
void CloseIfPending(HWND) {
    // DictateAndWait waits for this count, so it has to be raised for successful, failed and
    // closing dictations alike.
    ++g_completions;
}

LRESULT CALLBACK ChatProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Runs on the thread that created the window, and only while that thread dispatches messages,
    // as Pump does. Without this branch no completion would be handled.
    if (msg == kLMChatDictationDoneMsg) {
        LMChat_OnTranscriptionDone(hwnd);
        return 1;
    }
    if (msg == WM_DESTROY && g_detachOnDestroy) {
        LMChat_DetachDictation(hwnd);
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

HWND MakeChatWindow() {
    static bool registered = false;
    // A second RegisterClassW with the same name would fail, so the class is registered once per
    // process. The flag keeps the result, so a failed attempt is repeated for the next window.
    if (!registered) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = ChatProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kWindowClass;
        registered = RegisterClassW(&wc) != 0;
    }
    HWND w = CreateWindowExW(0, kWindowClass, L"Chat", WS_OVERLAPPEDWINDOW, 50, 50, 600, 400, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    const auto child = [w](const wchar_t* cls, int id, DWORD style, int y) {
        // For a child window the menu argument carries the control id, which GetDlgItem and the
        // text helpers use later. The cast through INT_PTR widens the id to pointer size first.
        CreateWindowExW(0, cls, L"", WS_CHILD | style, 10, y, 500, 24, w,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    };
    child(L"EDIT", kInputBox, WS_VISIBLE | ES_AUTOHSCROLL, 10);
    child(L"STATIC", kStatusLine, WS_VISIBLE, 40);
    child(L"BUTTON", kLMChatDictateButtonId, WS_DISABLED, 70);  // hidden and disabled until shown
    return w;
}

// Returns at most 511 characters. A missing control or empty text gives an empty string.
std::wstring Text(HWND window, int id) {
    wchar_t buffer[512] = {};
    GetDlgItemTextW(window, id, buffer, 512);
    return buffer;
}

// --- the recording dialog, driven from inside its modal loop: one step per tick while the dialog exists
std::vector<std::function<void(HWND)>> g_steps;
size_t g_nextStep = 0;
bool g_inStep = false;  // a step that pumps messages (a screenshot) must not run the next one inside it
// The timer belongs to no window, so any message loop on this thread calls it, the dialog's modal
// loop included. A tick without a dialog uses up no step; the step waits until the dialog exists.
// The index moves on before the step runs, so each step is played once.
void CALLBACK StepTimer(HWND, UINT, UINT_PTR, DWORD) {
    HWND dialog = FindWindowW(kLMChatRecordDialogClass, nullptr);
    if (dialog != nullptr && g_nextStep < g_steps.size() && !g_inStep) {
        g_inStep = true;
        g_steps[g_nextStep++](dialog);
        g_inStep = false;
    }
}
// Posted, so the key passes through the dialog's own message loop after the step has returned.
// Windows produces timer messages only when no posted ones are waiting, so the key is handled
// before the next step runs.
std::function<void(HWND)> Key(WPARAM key) {
    return [key](HWND dialog) { PostMessageW(dialog, WM_KEYDOWN, key, 0); };
}
std::function<void(HWND)> Tick(uint32_t advanceMs) {
    return [advanceMs](HWND dialog) {
        g_now += advanceMs;
        // Sent after the clock has moved, so the dialog has processed the new time when the step
        // returns and a following read step sees it.
        SendMessageW(dialog, WM_TIMER, kLMChatRecordTimerId, 0);
    };
}

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool WaitFor(const std::function<bool()>& done, DWORD ms = 15000) {
    const DWORD start = GetTickCount();
    while (!done()) {
        // The unsigned difference stays correct when the tick count wraps around to zero.
        if (GetTickCount() - start > ms) {
            return false;
        }
        // A plain sleep would not do: completions reach the window as messages, and they are
        // dispatched only here once the dialog has closed.
        Pump();
        Sleep(10);
    }
    return true;
}

// A folder that cannot be listed gives an empty result, just like an empty folder. The "." and
// ".." entries are left out, so empty() means that no recording is left.
std::vector<std::wstring> FilesIn(const std::wstring& dir) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        if (std::wstring(data.cFileName) != L"." && std::wstring(data.cFileName) != L"..") {
            names.push_back(data.cFileName);
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

// Unset, empty and too long values (1024 characters or more) all come back as an empty string.
std::wstring EnvValue(const wchar_t* name) {
    wchar_t buffer[1024] = {};
    const DWORD n = GetEnvironmentVariableW(name, buffer, 1024);
    return n > 0 && n < 1024 ? std::wstring(buffer, n) : L"";
}

class ChatDictation : public ::testing::Test {
  protected:
    void SetUp() override {
        testenv::InitJson();
        // A failed assertion here skips the test body, but TearDown still runs, which is one
        // reason it checks g_window for null.
        ASSERT_TRUE(Fake().Start()) << "fake OpenAI service did not start";
        Fake().Setup(kKey);
        AIU_Initialize();
        AIU_SetServiceFlags(1, 1, 1, 1);
        AIU_SetAPI_Key(kKey);
        AIU_SetSTTEndpoint(Fake().Url(kSttPath));
        AIU_SetSTTModel("whisper-1");  // the user's own choice, which a dictation must leave alone
        // A dictation key can also come from the configuration or the environment. Both are
        // emptied so that the client's key is the only one unless a test sets another.
        MCP_Config_SetProviderKey(ProviderKeySlot::kOpenAI, "");
        savedTemp_ = EnvValue(L"TEMP");
        savedEnvKey_ = EnvValue(L"OPENAI_API_KEY");
        SetEnvironmentVariableW(L"OPENAI_API_KEY", nullptr);
        scratch_ = testenv::MakeScratchDir(L"chat_dictation");
        // Recordings are created in TEMP, so with a folder of its own each test can tell by an
        // empty FilesIn that its recording was deleted.
        SetEnvironmentVariableW(L"TEMP", scratch_.c_str());

        g_device = FakeDevice();
        g_boxes.clear();
        g_statuses.clear();
        g_closePending = false;
        g_completions = 0;
        g_detachOnDestroy = true;
        g_steps.clear();
        g_nextStep = 0;
        LMChat_SetMciSeam(DeviceCommand);
        LMChat_SetDictationClock(FakeClock);
        LMChat_SetDictationMessageBox(RecordBox);
        LMChat_SetDictationHooks({ChatWindow, InsertAtCaret, SetStatus, SetGenerationStatus, SetGenerationStatusText,
                                  IsClosePending, CloseIfPending});
        g_window = MakeChatWindow();
        // With no window given, Windows chooses the id, so the returned value has to be kept for
        // KillTimer.
        timer_ = SetTimer(nullptr, 0, 30, StepTimer);
    }
    void TearDown() override {
        // Stopped first, because the wait below pumps messages and could otherwise still run a
        // step.
        KillTimer(nullptr, timer_);
        // Waits while the window and hooks still exist, so a running job can finish before they
        // are taken away.
        EXPECT_TRUE(WaitFor([] { return !LMChat_IsTranscribing(); })) << "a transcription never ended";
        if (g_window != nullptr) {
            DestroyWindow(g_window);
            g_window = nullptr;
        }
        Pump();
        LMChat_SetDictationHooks({});
        LMChat_SetDictationMessageBox(nullptr);
        LMChat_SetDictationClock(nullptr);
        LMChat_SetMciSeam(nullptr);
        SetEnvironmentVariableW(L"TEMP", savedTemp_.empty() ? nullptr : savedTemp_.c_str());
        SetEnvironmentVariableW(L"OPENAI_API_KEY", savedEnvKey_.empty() ? nullptr : savedEnvKey_.c_str());
        testenv::RemoveTree(scratch_);
        AIU_SetAPI_Key("");
    }
    // Dictates with the given dialog steps and waits until the completion has been handled.
    void DictateAndWait(std::vector<std::function<void(HWND)>> steps) {
        // LMChat_Dictate returns only after the dialog has closed, so the steps have to be queued
        // before the call. Neither g_nextStep nor g_completions is reset here; a test that
        // dictates more than once does that itself. The assertion ends only this helper, not the
        // calling test.
        g_steps = std::move(steps);
        LMChat_Dictate(g_window);
        ASSERT_TRUE(WaitFor([] { return g_completions > 0; })) << "no completion";
    }
    std::wstring scratch_;
    std::wstring savedTemp_;
    std::wstring savedEnvKey_;
    UINT_PTR timer_ = 0;
};

TEST_F(ChatDictation, KeyComesFromTheClientTheConfigurationOrTheEnvironment) {
    struct Case {
        const char* client;
        const char* configured;
        const wchar_t* environment;
        const char* key;
    };
    // The sources are tried in the order client, configuration, environment. The first row shows
    // that blanks around a key are trimmed. A value starting with "crypted-" in any letter case
    // counts as no key, so the second row moves on to the configuration and the third to the
    // environment; when the environment holds one too, the result is empty.
    const Case cases[] = {
        {" sk-client ", "sk-config", L"sk-env", "sk-client"},
        {"crypted-QUJDREVGR0g=", "sk-config", L"sk-env", "sk-config"},
        {"", "CRYPTED-QUJDREVGR0g=", L"sk-env", "sk-env"},
        {"", "", L"crypted-QUJDREVGR0g=", ""},
        {"", "", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        AIU_SetAPI_Key(c.client);
        MCP_Config_SetProviderKey(ProviderKeySlot::kOpenAI, c.configured);
        // A null value removes the variable, so the last row tests an unset variable and not an
        // empty one.
        SetEnvironmentVariableW(L"OPENAI_API_KEY", c.environment);
        EXPECT_EQ(LMChat_DictationKey(), c.key);
        EXPECT_EQ(LMChat_HasDictationKey(), std::string(c.key) != "");
    }
    MCP_Config_SetProviderKey(ProviderKeySlot::kOpenAI, "");
}

TEST_F(ChatDictation, WithoutAKeyNothingIsRecorded) {
    for (const char* key : {"", "crypted-QUJDREVGR0g="}) {
        SCOPED_TRACE(key);
        AIU_SetAPI_Key(key);
        g_boxes.clear();
        LMChat_Dictate(g_window);
        EXPECT_EQ(Text(g_window, kStatusLine), L"Dictate requires a valid OpenAI API key.");
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_EQ(g_boxes[0].caption, L"Dictate");
        EXPECT_EQ(g_boxes[0].text,
                  L"OpenAI API key not configured.\r\nPlease configure your OpenAI API key in settings.");
        EXPECT_TRUE(g_boxes[0].style & MB_ICONINFORMATION);
        // The command log is not cleared between the two keys, so an empty log shows that neither
        // attempt reached the device, not even with a "close".
        EXPECT_TRUE(g_device.commands.empty());
    }
}

TEST_F(ChatDictation, StoppedRecordingIsTranscribedIntoTheInputBoxAtTheCaret) {
    struct Case {
        const char* name;
        const char* queuedReply;  // null: the fake's own transcript
    };
    const Case cases[] = {
        {"fake's transcript", nullptr},
        {"non-Latin transcript",
         "  Gr\xC3\xBC\xC3\x9F"
         "e aus K\xC3\xB6ln, \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 "
         "\xE4\xBD\xA0\xE5\xA5\xBD\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once per test, not per case. A g_completions still at 1 would end the next
        // wait at once, and a g_nextStep still at 2 would leave the next dialog without steps.
        g_device = FakeDevice();
        g_statuses.clear();
        g_completions = 0;
        g_nextStep = 0;
        Fake().Setup(kKey);
        // The key reaches the worker from the configuration: the client's shared key must stay empty.
        AIU_SetAPI_Key("");
        MCP_Config_SetProviderKey(ProviderKeySlot::kOpenAI, kKey);
        if (c.queuedReply != nullptr) {
            Fake().QueueWith(kSttPath, 200, c.queuedReply, "\"content_type\":\"text/plain; charset=utf-8\"");
        }
        SetDlgItemTextW(g_window, kInputBox, L"Hello world");
        // Position 6 is just after "Hello " with nothing selected, so the transcript has to land
        // between "Hello " and "world".
        SendDlgItemMessageW(g_window, kInputBox, EM_SETSEL, 6, 6);
        bool ownerDisabled = false;
        // The first step looks at the owner from inside the modal loop, the only time it is
        // disabled. The second presses Enter, which stops the recording and keeps it.
        DictateAndWait({[&](HWND) { ownerDisabled = !IsWindowEnabled(g_window); }, Key(VK_RETURN)});

        // Drops the scratch folder and the backslash after it, leaving the bare file name that the
        // upload and the fake's transcript contain.
        const std::wstring name = g_device.savedPath.substr(scratch_.size() + 1);
        EXPECT_EQ(name.rfind(L"lmchat_dictate_", 0), 0u) << plain::Utf8(g_device.savedPath);
        // The queued reply is expected without its outer white space: the two leading blanks and
        // the final line break must not reach the input box.
        const std::wstring transcript =
            c.queuedReply != nullptr ? plain::Wide(plain::TrimWhite(std::string(c.queuedReply)))
                                     : L"Transcript of " + name + L" (" + std::to_wstring(kRecordingBytes) + L" bytes)";
        EXPECT_EQ(Text(g_window, kInputBox), L"Hello " + transcript + L"world");
        EXPECT_EQ(Text(g_window, kStatusLine), L"Dictation inserted into the message box.");
        // 2 is reported for the transcription and 0 at its end. A cancelled dictation reports 0
        // alone.
        EXPECT_EQ(g_statuses, (std::vector<int32_t>{2, 0}));
        EXPECT_TRUE(ownerDisabled);
        EXPECT_TRUE(IsWindowEnabled(g_window));
        EXPECT_TRUE(g_boxes.empty());
        EXPECT_TRUE(FilesIn(scratch_).empty()) << "the recording is deleted";

        // LMChat_MciOpenRecorder sends one "close" of its own before it opens the device, so the
        // other one at the top comes from its caller. The format values depend on each other: 16
        // bits on one channel give an alignment of 2 bytes, and 16000 samples of 2 bytes give
        // 32000 bytes per second. With the time format in milliseconds, 120000 stops the recording
        // after two minutes.
        const std::vector<std::wstring> expected = {
            L"close recsound",
            L"close recsound",
            L"open new type waveaudio alias recsound",
            L"set recsound any input",
            L"set recsound time format ms bitspersample 16 channels 1 samplespersec 16000 bytespersec 32000 "
            L"alignment 2 format tag pcm",
            L"record recsound to 120000",
            L"stop recsound",
            L"save recsound \"" + g_device.savedPath + L"\"",
            L"close recsound",
        };
        EXPECT_EQ(g_device.commands, expected);

        const std::vector<testenv::FakeRequest> log = Fake().TakeLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].authorization, std::string("Bearer ") + kKey);
        if (c.queuedReply == nullptr) {
            // The uploaded model differs from the "whisper-1" set in SetUp, which shows that a
            // dictation brings its own model instead of the process-wide one.
            EXPECT_EQ(testenv::Canon(log[0].parts),
                      testenv::Canon(R"([{"name":"model","value":"gpt-4o-mini-transcribe"},)"
                                     R"({"name":"response_format","value":"text"},{"name":"file","filename":")" +
                                     plain::Utf8(name) + R"(","type":"audio/wav","size":3244}])"));
        }
        // The worker's key and model were its own: the process-wide settings are as the user left them.
        EXPECT_EQ(AIU_GetAPI_Key(), "");
        EXPECT_EQ(AIU_GetSTTModel(), "whisper-1");
    }
    MCP_Config_SetProviderKey(ProviderKeySlot::kOpenAI, "");
}

TEST_F(ChatDictation, CancelledRecordingIsDeletedAndReported) {
    struct Case {
        const char* name;
        std::function<void(HWND)> end;
    };
    const Case cases[] = {
        {"Escape", Key(VK_ESCAPE)},
        {"close box", [](HWND dialog) { PostMessageW(dialog, WM_CLOSE, 0, 0); }},
        {"Cancel button", [](HWND dialog) { PostMessageW(dialog, WM_COMMAND, kLMChatRecCancel, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_device = FakeDevice();
        g_statuses.clear();
        g_nextStep = 0;
        g_steps = {c.end};
        // No wait is needed here: a cancelled recording starts no job, so everything is settled
        // when the call returns.
        LMChat_Dictate(g_window);
        EXPECT_EQ(Text(g_window, kStatusLine), L"Dictation cancelled.");
        EXPECT_EQ(g_statuses, (std::vector<int32_t>{0}));
        EXPECT_TRUE(g_boxes.empty());
        // The trailing blank keeps the prefix to the "save" command itself. The "close" checked
        // next has to be the last command, so the device is released although nothing was saved.
        EXPECT_FALSE(SentAnyStarting(L"save ")) << "nothing saved";
        EXPECT_EQ(g_device.commands.back(), L"close recsound");
        EXPECT_TRUE(IsWindowEnabled(g_window));
        EXPECT_FALSE(LMChat_IsTranscribing());
        EXPECT_TRUE(FilesIn(scratch_).empty());
    }
    EXPECT_TRUE(Fake().TakeLog().empty()) << "nothing uploaded";
}

TEST_F(ChatDictation, DeviceFailuresCloseTheDeviceAndExplain) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::wstring, uint32_t>> failing;
        std::wstring error;
    };
    // The prefix "open " makes both the first open command and its fallback fail, while "record
    // recsound" lets the device open and refuses only the start. A refused save is reported with
    // its code but without the system's text.
    const Case cases[] = {
        {"no device", {{L"open ", 263}}, L"Could not access microphone (263).\r\nMCI: " + LMChat_MciErrorText(263)},
        {"recording refused",
         {{L"record recsound", 266}},
         L"Could not start recording (266).\r\nMCI: " + LMChat_MciErrorText(266)},
        {"save refused", {{L"save recsound", 275}}, L"Could not save recording (275)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_device = FakeDevice();
        g_device.failing = c.failing;
        g_boxes.clear();
        g_statuses.clear();
        g_nextStep = 0;
        g_steps = {Key(VK_RETURN)};
        LMChat_Dictate(g_window);
        EXPECT_EQ(LMChat_DictationError(), c.error);
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_EQ(g_boxes[0].caption, L"Dictate Error");
        // The box repeats the text of LMChat_DictationError behind a fixed first line, so both
        // checks use the same expected string.
        EXPECT_EQ(g_boxes[0].text, L"Transcription failed:\r\n" + c.error);
        EXPECT_TRUE(g_boxes[0].style & MB_ICONWARNING);
        EXPECT_EQ(g_statuses, (std::vector<int32_t>{0}));
        EXPECT_EQ(g_device.commands.back(), L"close recsound");
        EXPECT_TRUE(FilesIn(scratch_).empty());
    }
    // The expected strings above are built with the same function, so they would also match if it
    // knew no code at all. This check rules that out.
    EXPECT_NE(LMChat_MciErrorText(263), L"Unknown MCI error") << "the system's own text";
    EXPECT_EQ(LMChat_MciErrorText(0), L"");
    EXPECT_TRUE(Fake().TakeLog().empty());
}

TEST_F(ChatDictation, RecorderFallsBackToCommandsTheDeviceAccepts) {
    // Calls the recorder's two functions directly, without a dialog. The prefix "set recsound time
    // format" covers the complete format at both sample rates, but not the single "set recsound
    // format ..." commands, which therefore succeed.
    g_device.failing = {{L"open new", 263}, {L"set recsound any input", 1}, {L"set recsound time format", 1}};
    EXPECT_EQ(LMChat_MciOpenRecorder(), 0u);
    LMChat_MciConfigureRecorder();
    // A failed open is followed by a "close" before the simpler form is tried. A refused "any
    // input" leads to "input 0". The complete format is tried at 16000 samples, then at 44100 with
    // 88200 bytes per second (44100 times 2), and after that the settings are sent one by one.
    const std::vector<std::wstring> expected = {
        L"close recsound",
        L"open new type waveaudio alias recsound",
        L"close recsound",
        L"open waveaudio alias recsound",
        L"set recsound any input",
        L"set recsound input 0",
        L"set recsound time format ms bitspersample 16 channels 1 samplespersec 16000 bytespersec 32000 alignment 2 "
        L"format tag pcm",
        L"set recsound time format ms bitspersample 16 channels 1 samplespersec 44100 bytespersec 88200 alignment 2 "
        L"format tag pcm",
        L"set recsound format tag pcm",
        L"set recsound format channels 1",
        L"set recsound format samplespersec 44100",
        L"set recsound format bitspersample 16",
    };
    EXPECT_EQ(g_device.commands, expected);
}

TEST_F(ChatDictation, OversizedRecordingIsNotUploaded) {
    // One byte over the limit, the smallest size that has to be refused. No job starts, so the box
    // is there when LMChat_Dictate returns, and the recording is deleted all the same.
    g_device.savedBytes = kLMChatMaxUploadBytes + 1;
    g_steps = {Key(VK_RETURN)};
    LMChat_Dictate(g_window);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text,
              L"Transcription failed:\r\nRecording is too large for upload. Please keep recordings under 2 minutes.");
    EXPECT_TRUE(FilesIn(scratch_).empty());
    EXPECT_TRUE(Fake().TakeLog().empty());
}

TEST_F(ChatDictation, ServiceFailureShowsTheClientsError) {
    Fake().Setup("sk-another-key");  // the service refuses ours
    DictateAndWait({Key(VK_RETURN)});
    EXPECT_EQ(Text(g_window, kStatusLine), L"Dictation failed.");
    EXPECT_EQ(Text(g_window, kInputBox), L"");
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].caption, L"Dictate Error");
    EXPECT_EQ(g_boxes[0].text.rfind(L"Transcription failed:\r\n", 0), 0u);
    // The service's status code has to reach the user inside the message, not just the fact that
    // something failed.
    EXPECT_NE(g_boxes[0].text.find(L"401"), std::wstring::npos) << plain::Utf8(g_boxes[0].text);
    EXPECT_EQ(g_statuses, (std::vector<int32_t>{2, 0}));
    EXPECT_TRUE(FilesIn(scratch_).empty());
}

TEST_F(ChatDictation, ClosingWindowGetsNoTranscriptButCompletesItsClose) {
    g_closePending = true;
    SetDlgItemTextW(g_window, kInputBox, L"draft");
    DictateAndWait({Key(VK_RETURN)});
    EXPECT_EQ(Text(g_window, kInputBox), L"draft");
    // The text set when the upload began is still there: the completion writes neither transcript
    // nor status into a closing window, but still calls the close hook once.
    EXPECT_EQ(Text(g_window, kStatusLine), L"Transcribing audio...");
    EXPECT_EQ(g_completions, 1);
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(ChatDictation, WindowGoneWhileTranscribingLeavesNoRecordingAndNoBusyJob) {
    for (const bool detach : {true, false}) {
        SCOPED_TRACE(detach ? "window detached as it is destroyed" : "window simply destroyed");
        g_detachOnDestroy = detach;
        g_nextStep = 0;
        g_completions = 0;
        Fake().Setup(kKey);
        // The delay of 700 ms keeps the job running while the second dictation is refused and the
        // window is destroyed. Without it the job could end first and the test would prove
        // nothing.
        Fake().QueueWith(kSttPath, 200, "late words", "\"delay_ms\":700,\"content_type\":\"text/plain\"");
        g_steps = {Key(VK_RETURN)};
        LMChat_Dictate(g_window);
        ASSERT_TRUE(LMChat_IsTranscribing());

        // A second dictation while the first one runs is refused before anything is recorded.
        g_device = FakeDevice();
        g_boxes.clear();
        LMChat_Dictate(g_window);
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_EQ(g_boxes[0].text, L"Transcription is already in progress.");
        EXPECT_TRUE(g_device.commands.empty());

        DestroyWindow(g_window);
        g_window = MakeChatWindow();  // a new chat window must not receive the old job's result
        ASSERT_TRUE(WaitFor([] { return !LMChat_IsTranscribing(); }));
        // The deletion has a wait of its own, so it need not coincide with the end of the busy
        // state.
        ASSERT_TRUE(WaitFor([this] { return FilesIn(scratch_).empty(); }, 3000)) << "the recording was left behind";
        PostMessageW(g_window, kLMChatDictationDoneMsg, 0, 0);  // a late message finds no job of this window
        // Gives a stray completion time to arrive before the pump, so the zero below means that
        // none was handled by the new window.
        Sleep(100);
        Pump();
        EXPECT_EQ(g_completions, 0);
        EXPECT_EQ(Text(g_window, kInputBox), L"");
        // The request of the first dictation is the only one. The refused second one sent nothing.
        EXPECT_EQ(Fake().TakeLog().size(), 1u);
    }
}

TEST_F(ChatDictation, DialogTimesTheRecordingWithoutItsPauses) {
    g_device.failing = {{L"resume recsound", 282}};  // this driver resumes with a plain "record"
    std::vector<std::wstring> seen;
    // Each call adds three texts in a fixed order: elapsed time, status and the caption of the
    // pause button. The expected list below is grouped the same way.
    const auto read = [&seen](HWND dialog) {
        wchar_t text[64] = {};
        GetDlgItemTextW(dialog, kLMChatRecElapsed, text, 64);
        seen.push_back(text);
        GetDlgItemTextW(dialog, kLMChatRecStatus, text, 64);
        seen.push_back(text);
        GetDlgItemTextW(dialog, kLMChatRecPause, text, 64);
        seen.push_back(text);
    };
    RECT frame = {};
    std::wstring title(64, L'\0');
    testenv::ClientShot shot;
    // Size, title and picture are taken inside a step because the dialog no longer exists when
    // LMChat_Dictate returns. The title buffer is cut to the length that was read, so it compares
    // equal without trailing nulls.
    const auto frameOf = [&](HWND dialog) {
        GetWindowRect(dialog, &frame);
        title.resize(GetWindowTextW(dialog, title.data(), 64));
        shot = testenv::CaptureClient(dialog);
    };
    // Space pauses and resumes. The clock adds 5 s, then 60 s while paused, then 2 s, so the
    // display goes from 00:05 over 00:05 to 00:07. Restart sets it back to zero and 3 s more give
    // 00:03.
    g_steps = {frameOf,       Tick(5000),
               read,          Key(VK_SPACE),
               Tick(60000),   read,
               Key(VK_SPACE), Tick(2000),
               read,          [](HWND dialog) { PostMessageW(dialog, WM_COMMAND, kLMChatRecRestart, 0); },
               read,          Tick(3000),
               read,          Key(VK_ESCAPE)};
    LMChat_Dictate(g_window);
    const std::vector<std::wstring> expected = {
        L"Elapsed: 00:05", L"Status: Recording",
        L"Pause",  // recording 5 s
        L"Elapsed: 00:05", L"Status: Paused",
        L"Resume",  // paused a minute
        L"Elapsed: 00:07", L"Status: Recording",
        L"Pause",  // 2 s more
        L"Elapsed: 00:00", L"Status: Recording (restarted)",
        L"Pause",  // restarted
        L"Elapsed: 00:03", L"Status: Recording (restarted)",
        L"Pause",
    };
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(Sent(L"pause recsound"));
    EXPECT_TRUE(Sent(L"record recsound")) << "resume fell back to record";
    EXPECT_EQ(title, L"Dictate - Voice Input");
    EXPECT_EQ(frame.right - frame.left, 440);
    EXPECT_EQ(frame.bottom - frame.top, 176);
    ASSERT_GT(shot.width, 0);
    shot.Save(L"chat_dictation_dialog.bmp");
    EXPECT_TRUE(shot.Near(200, shot.height - 8, RGB(8, 0, 16))) << "dark background below the buttons";
    EXPECT_TRUE(shot.Near(390, 22, RGB(8, 0, 16))) << "the status line's own background";
    EXPECT_EQ(Text(g_window, kStatusLine), L"Dictation cancelled.");
}

TEST(ChatDictationText, ElapsedTimeAsMinutesAndSeconds) {
    struct Case {
        uint32_t ms;
        const wchar_t* text;
    };
    // Milliseconds are cut off, not rounded, so 5999 shows 5 seconds. 307000 ms are 307 s, which
    // is 5 times 60 plus 7.
    const Case cases[] = {
        {0, L"00:00"},
        {999, L"00:00"},
        {5999, L"00:05"},
        {307000, L"05:07"},
        {(99 * 60 + 59) * 1000, L"99:59"},
        {(100 * 60 + 1) * 1000, L"00:01"},  // minutes above 99 keep their last two digits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(LMChat_FormatElapsed(c.ms), c.text);
    }
}

TEST(ChatDictationText, RecordingFileLivesInTheTempFolder) {
    // This test does not use the fixture, so it saves and restores TEMP itself.
    const std::wstring saved = EnvValue(L"TEMP");
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    const std::wstring programDir = std::wstring(program).substr(0, std::wstring(program).find_last_of(L'\\') + 1);
    struct Case {
        const wchar_t* temp;
        std::wstring folder;
    };
    // Blanks around the value are trimmed, and a backslash is added only when there is none at the
    // end. A value of blanks alone leads to a Temp folder beside the program.
    const Case cases[] = {
        {L"  C:\\T\u00e9mp \u4f60 ", L"C:\\T\u00e9mp \u4f60\\"},
        {L"C:\\Temp\\", L"C:\\Temp\\"},
        {L"   ", programDir + L"Temp\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(plain::Utf8(c.temp));
        SetEnvironmentVariableW(L"TEMP", c.temp);
        const std::wstring path = LMChat_DictationTempPath();
        ASSERT_EQ(path.rfind(c.folder + L"lmchat_dictate_", 0), 0u) << plain::Utf8(path);
        // The prefix lmchat_dictate_ has 15 characters. What remains is 10 for the date, 1 for the
        // underscore, 6 for the time and 4 for ".wav", which makes 21.
        const std::wstring name = path.substr(c.folder.size() + 15);  // MM-DD-YYYY_hhmmss.wav
        ASSERT_EQ(name.size(), 21u) << plain::Utf8(name);
        EXPECT_TRUE(name[2] == L'-' && name[5] == L'-' && name[10] == L'_' && name.substr(17) == L".wav");
        EXPECT_EQ(name.find_first_not_of(L"0123456789-_.wav"), std::wstring::npos);
    }
    SetEnvironmentVariableW(L"TEMP", saved.empty() ? nullptr : saved.c_str());
}

TEST_F(ChatDictation, RefreshShowsTheDictateButton) {
    const HWND button = GetDlgItem(g_window, kLMChatDictateButtonId);
    // The test window stays hidden (Wine waits two seconds for the focus on destroying a shown one), so the
    // button's own style says whether it is shown.
    const auto shown = [button] { return (GetWindowLongW(button, GWL_STYLE) & WS_VISIBLE) != 0; };
    ASSERT_FALSE(shown());
    LMChat_RefreshDictateButton();
    EXPECT_TRUE(shown());
    EXPECT_TRUE(IsWindowEnabled(button));
    // MakeChatWindow creates the button without a caption, hidden and disabled, so the caption,
    // the visibility and the enabled state all come from the refresh.
    EXPECT_EQ(Text(g_window, kLMChatDictateButtonId), L"Dictate");
}

}  // namespace
