#include "server/listener.h"

#include <objbase.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <vector>

#include "config/config_file.h"
#include "config/config_loader.h"
#include "config/endpoint_settings.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "net/origin_trust.h"
#include "core/text_encoding.h"
#include "server/lifecycle.h"
#include "core/log.h"
#include "shell/main_window.h"

namespace {

constexpr int32_t kDefaultPort = 5555;
// Connections the system queues for the listener until the listener thread accepts them. A burst of clients must
// not overflow it (an overflowing queue refuses or silently stalls connections); the worker table bounds the
// connections actually served, and answers the rest with 503.
constexpr int32_t kListenBacklog = 1024;
constexpr int32_t kDefaultWaitMs = 5000;
constexpr const char* kLoopback = "127.0.0.1";
constexpr size_t kMaxBlacklistFileBytes = 1048576;

// One entry of the signal queue. A slot is `used` from its post until it is no longer needed: right after
// processing when nobody waits for it, otherwise when its waiter has read the answer or given up. A slot is
// never handed out again while a waiter may still read it, and `generation` tells a waiter whether the slot it
// was given is still its own.
struct SignalSlot {
    bool used = false;
    int32_t answered = 0;
    uint64_t generation = 0;
    uint64_t sequence = 0;  // posting order
    std::string name;
    std::string payload;
    std::string answer;
    HANDLE event = nullptr;  // owned by the sender; cleared under the lock before the sender closes it
    bool waiter = false;     // a sender will read the answer
};

// g_signalLock guards g_slots and g_postSequence.
std::mutex g_signalLock;
std::vector<SignalSlot> g_slots;
uint64_t g_postSequence = 0;
uint64_t g_generation = 0;

// Stored form of the script command blacklist; guarded by MCP_PatternListLock.
std::string g_scriptBlacklist = "*";

// True from the listener thread's start until its message loop runs or its start failed; g_startLock guards it and
// g_startEnded is notified when it turns false.
std::mutex g_startLock;
std::condition_variable g_startEnded;
bool g_listenerStarting = false;

void INT_SetListenerStarting(bool starting) {
    {
        std::lock_guard<std::mutex> lock(g_startLock);
        g_listenerStarting = starting;
    }
    if (!starting)
        g_startEnded.notify_all();
}

std::atomic<HWND> g_ownerWindow{nullptr};
std::atomic<HWND> g_mainWindow{nullptr};
std::atomic<HTP_ConnHandle> g_mcpListener{0};
std::atomic<HTP_ConnHandle> g_apiListener{0};

// Why the listener thread could not start; g_failureLock guards it. Written once by the listener thread before it
// sets the failed flag, read by the program main.
std::mutex g_failureLock;
std::string g_failureText;

int INT_DefaultSecurityPrompt(const std::wstring& question, int32_t warning) {
    const UINT icon = warning != 0 ? MB_ICONWARNING : MB_ICONQUESTION;
    return MessageBoxW(nullptr, question.c_str(), L"MCP Security Confirmation", MB_YESNOCANCEL | icon);
}
std::atomic<SecurityPromptFn> g_securityPrompt{&INT_DefaultSecurityPrompt};

// The security confirmation: payload "flag|question". Answer " 1", " 2" or " 0".
std::string INT_SecurityConfirmation(const std::string& payload) {
    const size_t bar = payload.find('|');
    const std::string flagText = bar == std::string::npos ? payload : payload.substr(0, bar);
    const std::string question = bar == std::string::npos ? std::string() : payload.substr(bar + 1);
    const int32_t warning = plain::LeadingInt(flagText) != 0 ? 1 : 0;
    const HWND main = g_mainWindow.load();
    if (main != nullptr)
        SetForegroundWindow(main);
    const int choice = g_securityPrompt.load()(HTP_Utf8ToWide(question), warning);
    int32_t decision = 0;
    if (choice == IDYES)
        decision = warning ? 2 : 1;
    if (choice == IDNO)
        decision = warning ? 1 : 2;
    return " " + std::to_string(decision);
}

// Permission requests are decided by the same confirmation (question = the request text, no warning).
std::string INT_PermissionDecision(const std::string& payload) {
    const int choice = g_securityPrompt.load()(HTP_Utf8ToWide(payload), 0);
    return choice == IDYES ? "GRANTED" : "DENIED";
}

std::string INT_HandleSignal(const std::string& rawName, const std::string& payload) {
    const std::string name = plain::Upper(plain::TrimWhite(rawName));
    const HWND main = g_mainWindow.load();
    if (name == "END" || name == "FORCE_END") {
        if (name == "FORCE_END")
            MCP_ForceEndFlag.store(1);
        MCP_ShutdownRequestFlag.store(1);
        MCP_ServerStopFlag.store(1);
        if (main != nullptr)
            PostMessageW(main, kMsgAppCleanup, 0, 0);
    } else if (name == "SHOW_WINDOW") {
        if (main != nullptr) {
            ShowWindow(main, IsIconic(main) ? SW_RESTORE : SW_SHOWNORMAL);
            ShowWindow(main, SW_SHOW);
            SetWindowPos(main, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            UpdateWindow(main);
            SetForegroundWindow(main);
        }
    } else if (name == "HIDE_WINDOW") {
        if (main != nullptr)
            ShowWindow(main, SW_MINIMIZE);
    } else if (name == "STATUS") {
        return INT_SecurityConfirmation(payload);
    } else if (name == "PERMISSION") {
        return INT_PermissionDecision(payload);
    }
    return std::string();
}

// Posts a signal that a sender waits for and collects its answer. -1 with an error text on failure.
int32_t INT_PostAndWait(const std::string& name, const std::string& payload, std::string& answer, int32_t timeoutMs) {
    answer.clear();
    MCP_AwaitListenerStart();
    if (timeoutMs <= 0)
        timeoutMs = kDefaultWaitMs;
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (event == nullptr) {
        answer = "Error: Failed to create synchronization event.";
        return -1;
    }
    int32_t slot = -1;
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(g_signalLock);
        for (size_t i = 0; i < g_slots.size(); ++i) {
            if (g_slots[i].used)
                continue;
            SignalSlot& s = g_slots[i];
            s = SignalSlot();
            s.used = true;
            s.name = name.substr(0, kSignalNameChars);
            s.payload = payload;
            s.event = event;
            s.waiter = true;
            s.sequence = ++g_postSequence;
            s.generation = generation = ++g_generation;
            slot = static_cast<int32_t>(i);
            break;
        }
    }
    if (slot < 0) {
        CloseHandle(event);
        answer = "Error: Failed to send " + name + " signal (queue full).";
        return -1;
    }
    WaitForSingleObject(event, static_cast<DWORD>(timeoutMs));
    int32_t result = -1;
    {
        std::lock_guard<std::mutex> lock(g_signalLock);
        SignalSlot& s = g_slots[static_cast<size_t>(slot)];
        if (s.used && s.generation == generation) {
            s.event = nullptr;
            s.waiter = false;
            if (s.answered) {
                answer = s.answer;
                result = 0;
                s.used = false;
            }
            // Not answered yet: the entry stays queued and is freed once processed.
        }
    }
    CloseHandle(event);
    if (result != 0)
        answer = "Error: Timeout waiting for " + name + " response.";
    return result;
}

int32_t INT_McpPort() {
    const int32_t port = MCP_ServerPort.load();
    return port > 0 ? port : kDefaultPort;
}

// The user's words for a failed bind or listen.
std::string INT_ListenErrorText(int32_t error) {
    switch (error) {
        case WSAEADDRINUSE:
            return "the port is already in use by another program (error 10048)";
        case WSAEACCES:
            return "access to the port was denied (error 10013)";
        case WSAEADDRNOTAVAIL:
            return "the address is not available on this computer (error 10049)";
        default:
            return "socket error " + std::to_string(error);
    }
}

// Records why no listener runs and sets the listener failed flag.
void INT_FailListener(const std::string& reason) {
    {
        std::lock_guard<std::mutex> lock(g_failureLock);
        g_failureText = reason;
    }
    MCP_ListenerFailedFlag.store(1);
}

// A listening socket on the numeric address `host` (IPv4, or IPv6 with or without brackets) at `port`.
HTP_ConnHandle INT_OpenListener(const std::string& host, int32_t port, int32_t& error) {
    error = 0;
    std::string address = host;
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
        address = address.substr(1, address.size() - 2);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (rc != 0 || found == nullptr) {
        error = rc != 0 ? rc : WSAHOST_NOT_FOUND;
        return 0;
    }
    SOCKET s = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    if (s == INVALID_SOCKET) {
        error = WSAGetLastError();
        freeaddrinfo(found);
        return 0;
    }
    if (bind(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) == SOCKET_ERROR ||
        listen(s, kListenBacklog) == SOCKET_ERROR) {
        error = WSAGetLastError();
        closesocket(s);
        freeaddrinfo(found);
        return 0;
    }
    freeaddrinfo(found);
    return static_cast<HTP_ConnHandle>(s);
}

// The loopback MCP listener. False (the failure recorded) when the configuration forbids it or the port cannot
// listen.
bool INT_OpenMcpListener() {
    if (MCP_LocalOnly.load() == 0) {
        MCP_Log(kLogError,
                std::string("NONLOCAL_AUTH_UNAVAILABLE: main MCP listener requires transport authentication."));
        INT_FailListener(
            "\"local_only\" is off in the configuration, but the MCP listener has no transport authentication and "
            "listens only on this computer's loopback address; set \"local_only\" to true.");
        return false;
    }
    const int32_t port = INT_McpPort();
    int32_t error = 0;
    const HTP_ConnHandle listener = INT_OpenListener(kLoopback, port, error);
    if (listener == 0) {
        MCP_Log(kLogError, "MCP_MainThread: FATAL - TCP OPEN SERVER failed. Error: " + std::to_string(error));
        INT_FailListener("The MCP server cannot listen on " + std::string(kLoopback) + ":" + std::to_string(port) +
                         ": " + INT_ListenErrorText(error) + ".");
        return false;
    }
    g_mcpListener.store(listener);
    MCP_Log(kLogInfo, "MainThread: MCP listener started on http://" + std::string(kLoopback) + ":" +
                          std::to_string(port) + "/mcp");
    return true;
}

// The built-in chat API's listener. True when the MCP listener may keep running: the API is off, has no active
// family, or its listener was opened. A chat API that cannot listen safely ends the MCP listener as well.
bool INT_OpenApiListener() {
    g_apiListener.store(0);
    const EndpointSettingsState::BuiltinApiServer api = MCP_Endpoint_GetSettings().builtinApi;
    if (api.enabled == 0)
        return true;
    if (api.openAIEnabled == 0 && api.anthropicEnabled == 0) {
        MCP_Log(kLogWarn, std::string("BuiltInApi: listener enabled but no endpoint families are active. Listener "
                                      "start skipped."));
        return true;
    }
    if (INT_ApiBindConflict() != 0) {
        MCP_Log(kLogError, "BuiltInApi: bind conflict with main MCP listener at " + std::string(kLoopback) + ":" +
                               std::to_string(INT_McpPort()) + ".");
        INT_FailListener("The built-in chat API is configured on port " + std::to_string(api.bindPort) +
                         ", the port of the MCP listener; give it a port of its own.");
        MCP_CloseMcpListener();
        return false;
    }
    const std::string host = INT_Endpoint_NormalizeHost(api.bindAddress, kLoopback);
    if (!INT_HTP_IsLoopbackHost(host)) {
        MCP_Log(kLogError,
                std::string("NONLOCAL_AUTH_UNAVAILABLE: built-in API listener requires transport authentication."));
        INT_FailListener("The built-in chat API would listen on " + host + ":" + std::to_string(api.bindPort) +
                         ", which is not a loopback address; it listens only on this computer's loopback address.");
        MCP_CloseMcpListener();
        return false;
    }
    // "localhost" is normalised to 127.0.0.1; only numeric loopback addresses remain.
    int32_t error = 0;
    const HTP_ConnHandle listener = INT_OpenListener(host, api.bindPort, error);
    if (listener == 0) {
        MCP_Log(kLogError, "BuiltInApi: FATAL - TCP OPEN SERVER failed. Error: " + std::to_string(error));
        INT_FailListener("The built-in chat API cannot listen on " + host + ":" + std::to_string(api.bindPort) + ": " +
                         INT_ListenErrorText(error) + ".");
        MCP_CloseMcpListener();
        return false;
    }
    g_apiListener.store(listener);
    std::string families;
    if (api.openAIEnabled != 0)
        families = "openai";
    if (api.anthropicEnabled != 0)
        families += (families.empty() ? "" : ", ") + std::string("anthropic");
    MCP_Log(kLogInfo, "BuiltInApi: listener started on http://" + host + ":" + std::to_string(api.bindPort) +
                          " families=[" + families + "]");
    if (api.openAIEnabled != 0) {
        MCP_Log(kLogInfo, "BuiltInApi(OpenAI): chat=" + api.openAIChatPath + ", models=" + api.openAIModelsPath);
    }
    if (api.anthropicEnabled != 0)
        MCP_Log(kLogInfo, "BuiltInApi(Anthropic): messages=" + api.anthropicMessagesPath);
    return true;
}

// Accept notifications of the open listeners go to the main window.
void INT_SelectAccepts(HWND main) {
    const HTP_ConnHandle mcp = g_mcpListener.load();
    if (mcp != 0)
        WSAAsyncSelect(static_cast<SOCKET>(mcp), main, kMsgMcpListenerEvent, FD_ACCEPT);
    const HTP_ConnHandle api = g_apiListener.load();
    if (api != 0)
        WSAAsyncSelect(static_cast<SOCKET>(api), main, kMsgApiListenerEvent, FD_ACCEPT);
}

void INT_CloseListener(std::atomic<HTP_ConnHandle>& listener) {
    const HTP_ConnHandle h = listener.exchange(0);
    if (h != 0)
        closesocket(static_cast<SOCKET>(h));
}

}  // namespace

int32_t INT_ApiBindConflict() {
    const EndpointSettingsState::BuiltinApiServer api = MCP_Endpoint_GetSettings().builtinApi;
    if (api.enabled == 0 || api.bindPort != INT_McpPort())
        return 0;
    const std::string mcpHost = MCP_LocalOnly.load() != 0 ? kLoopback : "0.0.0.0";
    const std::string apiHost = INT_Endpoint_NormalizeHost(api.bindAddress, kLoopback);
    const std::string lowerApi = plain::Lower(apiHost);
    if (mcpHost == "0.0.0.0" || apiHost == "0.0.0.0" || apiHost == mcpHost || lowerApi == "127.0.0.1" ||
        lowerApi == "localhost") {
        return 1;
    }
    return 0;
}

void INT_ResetSignalQueue() {
    std::lock_guard<std::mutex> lock(g_signalLock);
    g_slots.assign(static_cast<size_t>(kSignalQueueSlots), SignalSlot());
}

void INT_SignalQueue_Settle() {
    std::lock_guard<std::mutex> lock(g_signalLock);
}

int32_t MCP_PostSignal(const std::string& name, const std::string& payload, HANDLE event) {
    std::lock_guard<std::mutex> lock(g_signalLock);
    for (size_t i = 0; i < g_slots.size(); ++i) {
        if (g_slots[i].used)
            continue;
        SignalSlot& s = g_slots[i];
        s = SignalSlot();
        s.used = true;
        s.name = name.substr(0, kSignalNameChars);
        s.payload = payload;
        s.event = event;
        s.sequence = ++g_postSequence;
        s.generation = ++g_generation;
        return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t MCP_PostSignalAndWait(const std::string& name,
                              const std::string& payload,
                              std::string& answer,
                              int32_t timeoutMs) {
    return INT_PostAndWait(name, payload, answer, timeoutMs);
}

void MCP_AwaitListenerStart() {
    std::unique_lock<std::mutex> lock(g_startLock);
    g_startEnded.wait(lock, [] { return !g_listenerStarting; });
}

int32_t MCP_SignalEnd() {
    MCP_ServerStopFlag.store(1);
    return MCP_PostSignal("END", std::string(), nullptr);
}

void MCP_PostWindowSignal(int32_t show) {
    MCP_PostSignal(show != 0 ? "SHOW_WINDOW" : "HIDE_WINDOW", std::string(), nullptr);
}

int32_t MCP_QueryStatus(std::string& answer, int32_t timeoutMs) {
    return INT_PostAndWait("STATUS", std::string(), answer, timeoutMs);
}

int32_t MCP_RequestPermission(const std::string& request, std::string& answer, int32_t timeoutMs) {
    const int32_t r = INT_PostAndWait("PERMISSION", request, answer, timeoutMs);
    if (r != 0)
        return -1;
    return plain::Upper(plain::TrimWhite(answer)) == "GRANTED" ? 0 : 1;
}

uint8_t MCP_Get_Shutdown_Request() {
    return static_cast<uint8_t>(MCP_ShutdownRequestFlag.load() & 0xFF);
}

void INT_ProcessSignals() {
    struct Pending {
        size_t slot;
        uint64_t generation;
        uint64_t sequence;
        std::string name;
        std::string payload;
    };
    std::vector<Pending> batch;
    {
        std::lock_guard<std::mutex> lock(g_signalLock);
        for (size_t i = 0; i < g_slots.size(); ++i) {
            const SignalSlot& s = g_slots[i];
            if (s.used && !s.answered)
                batch.push_back({i, s.generation, s.sequence, s.name, s.payload});
        }
    }
    if (batch.empty())
        return;
    std::sort(batch.begin(), batch.end(), [](const Pending& a, const Pending& b) { return a.sequence < b.sequence; });
    // Handled outside the lock: the confirmation box is modal and must not block posters.
    for (const Pending& p : batch) {
        const std::string answer = INT_HandleSignal(p.name, p.payload);
        std::lock_guard<std::mutex> lock(g_signalLock);
        SignalSlot& s = g_slots[p.slot];
        if (!s.used || s.generation != p.generation)
            continue;
        s.answer = answer;
        s.answered = 1;
        if (s.event != nullptr)
            SetEvent(s.event);
        if (!s.waiter)
            s.used = false;
    }
}

void MCP_SetSecurityPrompt(SecurityPromptFn fn) {
    g_securityPrompt.store(fn != nullptr ? fn : &INT_DefaultSecurityPrompt);
}

std::string MCP_GetListenerFailure() {
    std::lock_guard<std::mutex> lock(g_failureLock);
    return g_failureText;
}

HWND MCP_GetLogWindowHandle() {
    return g_mainWindow.load();
}

HWND MCP_GetOwnerWindowHandle() {
    return g_ownerWindow.load();
}

void MCP_SetOwnerWindowHandle(HWND owner) {
    g_ownerWindow.store(owner);
}

HTP_ConnHandle MCP_GetMcpListenerHandle() {
    return g_mcpListener.load();
}

HTP_ConnHandle MCP_GetApiListenerHandle() {
    return g_apiListener.load();
}

void MCP_CloseMcpListener() {
    INT_CloseListener(g_mcpListener);
}

void MCP_CloseApiListener() {
    INT_CloseListener(g_apiListener);
}

DWORD WINAPI MCP_MainThread(LPVOID param) {
    (void)param;
    INT_SetListenerStarting(true);
    {
        std::lock_guard<std::mutex> lock(g_failureLock);
        g_failureText.clear();
    }
    WSADATA wsa{};
    const bool winsock = WSAStartup(MAKEWORD(2, 2), &wsa) == 0;

    // The ports listen before the main window exists: the window's start-up under Wine (the desktop process, the
    // common controls) is most of the program's start. Clients are served while the desktop comes up; what queues
    // after that waits for the window's accept notifications, and what came in between is taken before the window
    // is shown.
    bool loop = INT_OpenMcpListener() && INT_OpenApiListener();
    // The apartment is entered after that: the process's first single-threaded apartment needs Wine's desktop.
    if (loop) {
        INT_AwaitDesktopServing();
    } else {
        INT_AwaitDesktop();
    }
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HWND main = nullptr;
    if (loop) {
        main = INT_CreateWindow();
        g_mainWindow.store(main);
        if (main == nullptr) {
            MCP_Log(kLogError, std::string("MCP_MainThread: FATAL - INT_RegisterAndCreateWindow failed."));
            INT_FailListener("The server's main window could not be created.");
            loop = false;
        }
    }

    if (loop) {
        INT_SelectAccepts(main);
        // Clients that connected meanwhile are served before the window is shown: mapping and painting it takes a
        // good part of the start-up under Wine, and they need not wait for it.
        INT_AcceptMissedConnections();
        MCP_PostWindowSignal(1);
        ShowWindow(main, SW_SHOWNORMAL);
        UpdateWindow(main);
        SetForegroundWindow(main);
        MCP_ListenerRunningFlag.store(1);
        INT_SetListenerStarting(false);
        MSG msg;
        for (;;) {
            INT_ProcessSignals();
            const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
            if (got == 0 || got == -1)
                break;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        MCP_Log(kLogInfo, std::string("MainThread: Main message loop has correctly exited."));
    }
    // The window is gone (or was never there); nothing may reach it or the listeners any more.
    g_mainWindow.store(nullptr);
    INT_SetListenerStarting(false);
    MCP_Log_SetWindowSink(nullptr);
    MCP_CloseMcpListener();
    MCP_CloseApiListener();
    MCP_ListenerRunningFlag.store(0);
    MCP_Log(kLogInfo, std::string("MainThread: === THREAD IS TERMINATING ==="));
    if (winsock)
        WSACleanup();
    if (SUCCEEDED(com))
        CoUninitialize();
    return 1;
}

void MCP_SetScriptBlacklist(const std::string& commaList) {
    std::string stored = "*";
    size_t start = 0;
    while (start <= commaList.size()) {
        const size_t comma = commaList.find(',', start);
        const size_t end = comma == std::string::npos ? commaList.size() : comma;
        std::string item = plain::Upper(plain::TrimWhite(commaList.substr(start, end - start)));
        if (!item.empty()) {
            if (item.back() != '.')
                item += '.';
            stored += item + "*";
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    std::lock_guard<std::recursive_mutex> lock(MCP_PatternListLock());
    g_scriptBlacklist = stored;
}

std::string MCP_GetScriptBlacklistStored() {
    std::lock_guard<std::recursive_mutex> lock(MCP_PatternListLock());
    return g_scriptBlacklist;
}

std::string MCP_GetScriptBlacklist() {
    const std::string stored = MCP_GetScriptBlacklistStored();
    if (stored.size() < 2)
        return std::string();
    std::string list = stored.substr(1, stored.size() - 2);
    std::replace(list.begin(), list.end(), '*', ',');
    return list;
}

int32_t MCP_SaveScriptBlacklist(const std::wstring& path) {
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    if (!out)
        return 0;
    const std::string list = MCP_GetScriptBlacklist();
    out.write(list.data(), static_cast<std::streamsize>(list.size()));
    return out.good() ? 1 : 0;
}

int32_t MCP_LoadScriptBlacklist(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    if (!in)
        return 0;
    std::string text;
    char buf[4096];
    while (in.read(buf, sizeof(buf)) || in.gcount() > 0) {
        text.append(buf, static_cast<size_t>(in.gcount()));
        if (text.size() > kMaxBlacklistFileBytes)
            return 0;
    }
    if (in.bad())
        return 0;
    MCP_SetScriptBlacklist(text);
    return 1;
}

int32_t MCP_RunConfiguredAction(const std::string& name, const std::string& args) {
    const int32_t doc = MCP_ConfigDoc;
    if (doc == 0)
        return 5;
    const std::wstring key = L"actions." + HTP_Utf8ToWide(plain::Lower(plain::TrimWhite(name)));
    if (W_JSON_FindNodeByPath(doc, key) == 0)
        return 1;
    if (W_JSON_GetTypeByPath(doc, key + L".type") != kJsonTypeString)
        return 6;
    const std::string type = plain::Lower(W_JSON_WStringToUtf8(W_JSON_GetStringByPath(doc, key + L".type")));
    if (type.empty())
        return 6;
    if (type != "executable")
        return 3;
    std::wstring commandLine = W_JSON_GetValueAsString(doc, key + L".path") + L" " + HTP_Utf8ToWide(args);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        return 2;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code == 0 ? 0 : 2;
}
