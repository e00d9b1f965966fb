// The IQ worker bridge. State: one process-wide IQWorkerState. The integers are atomics read without a lock (the
// breaker's open test, the port); g_recordLock serialises recording a failure or a success, so the failure count and
// the open period change together, and guards last_error. Any thread may call in: timer runners, the test tool, the
// waiting routines. g_startLock lets one caller at a time start the worker and wait for it to boot; a caller that
// waited for it first looks for the worker its predecessor started (a second launch would only fail to bind the
// port after a long boot wait). It is never taken inside g_recordLock.
#include "ai/iq/iq_exec_worker.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "ai/iq/iq_args.h"
#include "ai/iq/iq_exec_guard.h"
#include "ai/iq/iq_result_text.h"
#include "ai/iq/iq_tasks.h"
#include "config/config_file.h"
#include "config/file_utils.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "net/http_front_door.h"
#include "net/http_headers.h"
#include "net/http_state.h"
#include "core/text_encoding.h"
#include "core/log.h"
#include "timers/timer_store.h"
#include "tools/registry/tool_args.h"

using plain::Lower;
using plain::Trim;

namespace {

constexpr int32_t kMinPort = 1024;
constexpr int32_t kBreakerThreshold = 3;
constexpr uint32_t kBreakerOpenMs = 60000;
constexpr int32_t kRecentLaunchMs = 3000;
constexpr DWORD kRecentLaunchPauseMs = 250;
constexpr DWORD kBootPollMs = 300;
constexpr int32_t kBootTimeoutMs = 15000;
constexpr size_t kMaxCommandChars = 4000;
constexpr const wchar_t* kWorkerExe = L"Kestrane 01.exe";
constexpr char kPingTool[] = "SystemTools::GetBaseDir";
constexpr char kBreakerOpen[] = "IQ worker circuit breaker is open.";
constexpr size_t kPingShownChars = 120;  // of an unexpected ping payload in the error text

struct IQWorkerState {
    std::atomic<int32_t> port{kTimerDefaultWorkerPort};
    std::atomic<uint32_t> launchedAt{0};  // tick of the last successful launch; 0 = never
    std::atomic<int32_t> restartCount{0};
    std::atomic<int32_t> failCount{0};
    std::atomic<uint32_t> openUntil{0};  // end of the breaker's open period; 0 = closed
    std::string lastError;               // guarded by g_recordLock
};

IQWorkerState g_worker;
std::mutex g_recordLock;
std::mutex g_startLock;
std::atomic<IQWorkerLaunchFn> g_launch{nullptr};
std::atomic<IQWorkerTickFn> g_tick{nullptr};

uint32_t INT_Now() {
    const IQWorkerTickFn fn = g_tick.load();
    return fn != nullptr ? fn() : GetTickCount();
}

int32_t INT_Elapsed(uint32_t since) {
    return static_cast<int32_t>(INT_Now() - since);
}

int32_t INT_UsablePort(int32_t port) {
    return port <= kMinPort ? kTimerDefaultWorkerPort : port;
}

std::string INT_ProgramFolder() {
    return HTP_WideToUtf8(UTL_GetProgramFolder());
}

std::string INT_Env(const wchar_t* name) {
    wchar_t buffer[512] = {};
    const DWORD n = GetEnvironmentVariableW(name, buffer, static_cast<DWORD>(std::size(buffer)));
    if (n == 0 || n >= std::size(buffer)) {
        return std::string();
    }
    return HTP_WideToUtf8(std::wstring(buffer, n));
}

// The leading decimal number of a text (sign, digits, fraction); 0 when there is none.
double INT_LeadingNumber(const std::string& text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    const size_t digits = i;
    while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) {
        ++i;
    }
    return i > digits ? std::strtod(text.substr(0, i).c_str(), nullptr) : 0.0;
}

// The JSON-RPC body of one worker call; "" when no document could be made.
std::string INT_BuildRequest(const std::string& tool, const std::string& argumentsJson) {
    const JsonDoc doc(W_JSON_ParseStringUtf8("{}"));
    if (!doc) {
        return std::string();
    }
    W_JSON_SetStringByPathUtf8(doc.get(), "jsonrpc", "2.0");
    W_JSON_ObjectSetNumberByPath(doc.get(), L"id", 1);
    W_JSON_SetStringByPathUtf8(doc.get(), "method", "tools/call");
    W_JSON_SetStringByPathUtf8(doc.get(), "params.name", "ToolCatalog.CallTool");
    W_JSON_SetStringByPathUtf8(doc.get(), ToolArgs::Path("tool_name"), tool);
    const std::string args = Trim(argumentsJson);
    const std::wstring argsPath = ToolArgs::WidePath("arguments");
    if (args.empty() || W_JSON_SetRawJsonByPath(doc.get(), argsPath, HTP_Utf8ToWide(args)) != 0) {
        W_JSON_SetRawJsonByPath(doc.get(), argsPath, L"{}");
    }
    const std::string text = IQ_JsonDocText(doc.get());
    return text;
}

// Reads the worker's JSON-RPC answer: 0 with `error` for an RPC error, else 1 with the payload (possibly "").
int32_t INT_ReadAnswer(const std::string& body, std::string& result, std::string& error) {
    const JsonDoc doc(W_JSON_ParseStringUtf8(body));
    if (!doc) {
        return 1;
    }
    std::string rpcError;
    for (const char* path : {"error.message", "error", "result.error"}) {
        if (W_JSON_GetTypeByPathUtf8(doc.get(), path) == 3) {
            rpcError = Trim(W_JSON_GetStringByPathUtf8(doc.get(), path));
            if (!rpcError.empty()) {
                break;
            }
        }
    }
    if (rpcError.empty()) {
        for (const char* path : {"result.content[0].text", "result.result.content[0].text"}) {
            if (W_JSON_GetTypeByPathUtf8(doc.get(), path) == 3) {
                result = W_JSON_GetStringByPathUtf8(doc.get(), path);
                if (!Trim(result).empty()) {
                    break;
                }
            }
        }
    }
    if (!rpcError.empty()) {
        result.clear();
        error = "Worker RPC error: " + rpcError;
        return 0;
    }
    return 1;
}

// Sends one worker call and gives the answer body; 0 with `error` when nothing could be sent or the HTTP status is
// outside 200..299.
int32_t INT_Post(const std::string& name,
                 const std::string& argumentsJson,
                 int32_t port,
                 std::string& answer,
                 std::string& error) {
    const std::string body = INT_BuildRequest(name, argumentsJson);
    if (body.empty()) {
        error = "Could not allocate worker request JSON.";
        return 0;
    }
    HTP_HeaderArray headers;
    HTP_BuildJsonAuthHeaders(headers, "", "application/json");
    const std::string url = "http://127.0.0.1:" + std::to_string(INT_UsablePort(port)) + "/mcp";
    int32_t status = HTP_RequestWithCache("POST", url, body.data(), body.size(), 0, -1, headers, answer);
    if (status == 0) {
        status = HTP_GetLastStatusCode();  // the request routine gives 0 for every answer outside 200..299
    }
    if (status < 200 || status > 299) {
        error = "Worker HTTP failed with status " + std::to_string(status) + ".";
        const std::string detail = Trim(HTP_GetLastErrorText());
        if (status == 0 && !detail.empty()) {
            error += " " + detail;
        }
        return 0;
    }
    return 1;
}

// True when the answer is a JSON-RPC 2.0 reply to request id 1, the id every worker call carries.
bool INT_IsReplyToOurRequest(int32_t doc) {
    return W_JSON_GetTypeByPathUtf8(doc, "jsonrpc") == kJsonTypeString &&
           W_JSON_GetStringByPathUtf8(doc, "jsonrpc") == "2.0" &&
           W_JSON_GetTypeByPathUtf8(doc, "id") == kJsonTypeNumber && Trim(W_JSON_GetNumberByPathUtf8(doc, "id")) == "1";
}

bool INT_IsFailedResult(int32_t doc) {
    return (W_JSON_GetTypeByPathUtf8(doc, "result.isError") == kJsonTypeBoolean &&
            W_JSON_GetBooleanByPathUtf8(doc, "result.isError") != 0) ||
           plain::Upper(Trim(W_JSON_GetStringByPathUtf8(doc, "result.status"))) == "FAILED";
}

// The ping is how a running worker is found, so its answer must be the worker's own: a JSON-RPC 2.0 reply to our
// request whose tool result succeeded and names a folder (the worker's base folder). Any other program that
// answers HTTP on the worker's port would otherwise pass for the worker and be handed the IQ calls.
int32_t INT_CheckPingAnswer(const std::string& answer, std::string& error) {
    std::string payload;
    if (INT_ReadAnswer(answer, payload, error) == 0) {
        return 0;
    }
    const JsonDoc doc(W_JSON_ParseStringUtf8(answer));
    const bool reply = doc.get() > 0 && INT_IsReplyToOurRequest(doc.get());
    const bool failed = doc.get() > 0 && INT_IsFailedResult(doc.get());
    const std::string shown = IQ_Utf8Prefix(Trim(payload), kPingShownChars);
    if (!reply) {
        error = "Worker ping answer is not a JSON-RPC 2.0 reply to request 1.";
    } else if (Trim(payload).empty()) {
        error = "Worker ping returned empty payload.";
    } else if (failed) {
        error = "Worker ping failed: " + shown;
    } else if (UTL_IsAbsolutePath(payload) == 0) {
        error = "Worker ping answer names no base folder: " + shown;
    } else {
        return 1;
    }
    return 0;
}

bool INT_PingAndRecord(int32_t port, std::string& error) {
    if (IQWorker_Ping(port, error) == 0) {
        return false;
    }
    IQWorker_RecordSuccess();
    error.clear();
    return true;
}

// Launches the worker and polls it every 300 ms for up to 15 s; 1 when it answered.
int32_t INT_LaunchAndWait(int32_t port, std::string& error) {
    std::string path;
    const IQWorkerLaunchFn launch = g_launch.load();
    if (IQWorker_WriteConfig(port, path, error) == 0 ||
        (launch != nullptr ? launch : &IQWorker_Launch)(path, error) == 0) {
        return 0;
    }
    const uint32_t launched = INT_Now();
    g_worker.launchedAt = launched == 0 ? 1 : launched;
    g_worker.restartCount.fetch_add(1);
    MCP_Log(kLogInfo, "IQWorker_EnsureReady: worker launched on port " + std::to_string(port) + ".");
    do {
        Sleep(kBootPollMs);
        if (INT_PingAndRecord(port, error)) {
            return 1;
        }
    } while (INT_Elapsed(launched) < kBootTimeoutMs);
    if (error.empty()) {
        error = "Worker did not become ready in boot timeout.";
    }
    return 0;
}

}  // namespace

// --- switches

bool IQWorker_ParseEnvBool(const std::string& text, bool defaultValue) {
    const std::string t = Lower(Trim(text));
    if (t.empty()) {
        return defaultValue;
    }
    for (const char* on : {"1", "true", "yes", "on", "y", "t"}) {
        if (t == on) {
            return true;
        }
    }
    for (const char* off : {"0", "false", "no", "off", "n", "f"}) {
        if (t == off) {
            return false;
        }
    }
    return INT_LeadingNumber(t) != 0.0 ? true : defaultValue;
}

bool IQWorker_IsEnabled() {
    std::string value = Trim(INT_Env(L"MCP_IQ_WORKER_ENABLED"));
    if (value.empty()) {
        value = Trim(INT_Env(L"TT_IQ_WORKER_ENABLED"));
    }
    return IQWorker_ParseEnvBool(value, false);
}

bool IQWorker_ShouldUse(const std::string& guardProfile) {
    return IQWorker_IsEnabled() && IQGuard_NormalizeProfile(guardProfile) == "phase2_canary" &&
           !IQWorker_IsBreakerOpen();
}

// --- circuit breaker

// The end of the open period is compared by the signed 32-bit difference, so the wrap of the tick count does no
// harm. The failure count survives the end of the period: the next failure reopens the breaker at once.
bool IQWorker_IsBreakerOpen() {
    const uint32_t until = g_worker.openUntil.load();
    if (until == 0) {
        return false;
    }
    if (static_cast<int32_t>(INT_Now() - until) < 0) {
        return true;
    }
    uint32_t expected = until;
    g_worker.openUntil.compare_exchange_strong(expected, 0);
    return false;
}

void IQWorker_RecordFailure(const std::string& error) {
    std::lock_guard<std::mutex> lock(g_recordLock);
    const std::string text = Trim(error);
    if (!text.empty()) {
        g_worker.lastError = text;
    }
    const int32_t count = g_worker.failCount.fetch_add(1) + 1;
    if (count >= kBreakerThreshold) {
        const uint32_t until = INT_Now() + kBreakerOpenMs;
        g_worker.openUntil = until == 0 ? 1 : until;
        MCP_Log(kLogWarn, "IQWorker_RecordFailure: circuit breaker open for 60 s after " + std::to_string(count) +
                              " consecutive failures: " + text);
    }
}

void IQWorker_RecordSuccess() {
    std::lock_guard<std::mutex> lock(g_recordLock);
    g_worker.failCount = 0;
    g_worker.openUntil = 0;
    g_worker.lastError.clear();
}

// --- process

std::string IQWorker_ConfigPath() {
    return INT_ProgramFolder() + "cert_tmp\\iq_worker_config.json";
}

// The worker's configuration is the server's own "mcp_config.json" with the worker's port, kept local, at log
// level 2; rewritten before every launch so it follows changes to the base file.
int32_t IQWorker_WriteConfig(int32_t port, std::string& path, std::string& error) {
    path = IQWorker_ConfigPath();
    error.clear();
    const int32_t usable = INT_UsablePort(port);
    UTL_MakeAllDirs(INT_ProgramFolder() + "cert_tmp");
    const std::string basePath = INT_ProgramFolder() + "mcp_config.json";
    const std::string base = Trim(UTL_ReadTextFileNoBom(basePath));
    if (base.empty()) {
        error = "Could not read base config: " + basePath;
        return 0;
    }
    const JsonDoc doc(W_JSON_ParseStringUtf8(base));
    if (!doc) {
        error = "Base config JSON is invalid.";
        return 0;
    }
    W_JSON_ObjectSetNumberByPath(doc.get(), L"port", usable);
    W_JSON_ObjectSetNumberByPath(doc.get(), L"local_only", 1);
    W_JSON_ObjectSetNumberByPath(doc.get(), L"log_level", 2);
    const std::string text = IQ_JsonDocText(doc.get());
    if (text.empty() || !UTL_WriteFile_Text(path, text, false)) {
        error = "Could not write worker config: " + path;
        return 0;
    }
    return 1;
}

// The server neither tracks nor ends the worker: both handles are closed at once, and a later ping finds it again.
int32_t IQWorker_Launch(const std::string& configPath, std::string& error) {
    error.clear();
    const std::wstring exe = UTL_GetProgramFolder() + kWorkerExe;
    const DWORD attributes = GetFileAttributesW(exe.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = "Worker executable not found: " + HTP_WideToUtf8(exe);
        return 0;
    }
    std::wstring command = L"\"" + exe + L"\" /CONFIG:\"" + HTP_Utf8ToWide(configPath) + L"\" /REGCATS:short";
    if (command.size() > kMaxCommandChars) {
        error = "Worker launch command is too long.";
        return 0;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &process)) {
        const DWORD code = GetLastError();
        error = "CreateProcess failed with error " + std::to_string(code) + ".";
        return 0;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 1;
}

// --- calls

int32_t IQWorker_PostToolCall(const std::string& tool,
                              const std::string& argumentsJson,
                              int32_t port,
                              std::string& result,
                              std::string& error) {
    result.clear();
    error.clear();
    const std::string name = Trim(tool);
    if (name.empty()) {
        error = "Worker call has empty tool name.";
        return 0;
    }
    std::string answer;
    if (INT_Post(name, argumentsJson, port, answer, error) == 0) {
        return 0;
    }
    if (INT_ReadAnswer(answer, result, error) == 0) {
        return 0;
    }
    if (Trim(result).empty()) {
        result = IQResult_ExtractText(answer);
    }
    if (Trim(result).empty()) {
        result.clear();
        error = "Worker returned empty tool payload.";
        return 0;
    }
    return 1;
}

int32_t IQWorker_Ping(int32_t port, std::string& error) {
    error.clear();
    std::string answer;
    if (INT_Post(kPingTool, "{}", port, answer, error) == 0) {
        return 0;
    }
    return INT_CheckPingAnswer(answer, error);
}

int32_t IQWorker_EnsureReady(std::string& error) {
    error.clear();
    const int32_t port = IQWorker_GetPort();
    if (IQWorker_IsBreakerOpen()) {
        error = kBreakerOpen;
        return 0;
    }
    if (INT_PingAndRecord(port, error)) {
        return 1;
    }
    const int32_t launchesBefore = g_worker.restartCount.load();
    std::lock_guard<std::mutex> start(g_startLock);
    // While this caller waited, another one may have started the worker, or failed often enough to open the
    // breaker.
    if (IQWorker_IsBreakerOpen()) {
        error = kBreakerOpen;
        return 0;
    }
    if (g_worker.restartCount.load() != launchesBefore && INT_PingAndRecord(port, error)) {
        return 1;
    }
    const uint32_t launched = g_worker.launchedAt.load();
    if (launched != 0 && INT_Elapsed(launched) < kRecentLaunchMs) {
        Sleep(kRecentLaunchPauseMs);
        if (INT_PingAndRecord(port, error)) {
            return 1;
        }
    }
    if (INT_LaunchAndWait(port, error) == 1) {
        return 1;
    }
    MCP_Log(kLogWarn, "IQWorker_EnsureReady: " + error);
    IQWorker_RecordFailure(error);
    return 0;
}

int32_t IQWorker_InvokeTool(const std::string& tool,
                            const std::string& argumentsJson,
                            std::string& result,
                            std::string& error) {
    result.clear();
    error.clear();
    const std::string name = IQGuard_QualifyToolName(tool);
    if (name.empty()) {
        error = "Worker invoke received empty IQ tool name.";
        result = IQResult_WrapError(error);
        return 0;
    }
    const int32_t port = IQWorker_GetPort();
    if (IQWorker_EnsureReady(error) == 0) {
        result = IQResult_WrapError("IQ worker unavailable. " + error);
        return 0;
    }
    if (IQWorker_PostToolCall(name, argumentsJson, port, result, error) == 0) {
        IQWorker_RecordFailure(error);
        result = IQResult_WrapError("IQ worker call failed. " + error);
        return 0;
    }
    IQWorker_RecordSuccess();
    return 1;
}

// --- state

IQWorkerStatus IQWorker_GetStatus() {
    IQWorkerStatus status;
    status.port = IQWorker_GetPort();
    status.restartCount = g_worker.restartCount.load();
    status.failCount = g_worker.failCount.load();
    status.breakerOpen = IQWorker_IsBreakerOpen();
    std::lock_guard<std::mutex> lock(g_recordLock);
    status.lastError = g_worker.lastError;
    return status;
}

int32_t IQWorker_GetPort() {
    const int32_t stored = g_worker.port.load();
    const int32_t usable = INT_UsablePort(stored);
    if (usable != stored) {
        g_worker.port = usable;
    }
    return usable;
}

void IQWorker_SetPort(int32_t port) {
    g_worker.port = port;
}

void IQWorker_SetTickSource(IQWorkerTickFn fn) {
    g_tick.store(fn);
}

void IQWorker_SetLauncher(IQWorkerLaunchFn fn) {
    g_launch.store(fn);
}
