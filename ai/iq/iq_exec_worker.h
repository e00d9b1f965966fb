// The IQ worker: a second, hidden instance of the server program ("Kestrane 01.exe" beside our executable) that runs
// IQ tools handed to it as JSON-RPC "tools/call" requests over loopback HTTP, behind a circuit breaker. Texts are
// UTF-8; functions with an error out return 1 on success and 0 on failure.
#pragma once

#include <cstdint>
#include <string>

// --- switches
bool IQWorker_ParseEnvBool(const std::string& text, bool defaultValue);
bool IQWorker_IsEnabled();  // MCP_IQ_WORKER_ENABLED, else TT_IQ_WORKER_ENABLED; off by default
bool IQWorker_ShouldUse(const std::string& guardProfile);

// --- circuit breaker
bool IQWorker_IsBreakerOpen();
void IQWorker_RecordFailure(const std::string& error);
void IQWorker_RecordSuccess();

// --- process
std::string IQWorker_ConfigPath();
int32_t IQWorker_WriteConfig(int32_t port, std::string& path, std::string& error);
int32_t IQWorker_Launch(const std::string& configPath, std::string& error);

// --- calls
int32_t IQWorker_PostToolCall(const std::string& tool,
                              const std::string& argumentsJson,
                              int32_t port,
                              std::string& result,
                              std::string& error);
// 1 when the worker answers "SystemTools::GetBaseDir" as the worker does: a JSON-RPC 2.0 reply to request 1 whose
// result succeeded and names a folder.
int32_t IQWorker_Ping(int32_t port, std::string& error);
// Pings the worker and starts it when it does not answer; one caller at a time starts it.
int32_t IQWorker_EnsureReady(std::string& error);
// On failure `result` is a failure record ("IQ worker unavailable. ..." / "IQ worker call failed. ...") and
// `error` the bare error text.
int32_t IQWorker_InvokeTool(const std::string& tool,
                            const std::string& argumentsJson,
                            std::string& result,
                            std::string& error);

// --- state, as the executors report it
struct IQWorkerStatus {
    int32_t port = 0;
    int32_t restartCount = 0;
    int32_t failCount = 0;
    bool breakerOpen = false;
    std::string lastError;
};
IQWorkerStatus IQWorker_GetStatus();
int32_t IQWorker_GetPort();  // 1024 or less reads as 5565 (and is stored back)
void IQWorker_SetPort(int32_t port);

// Seam for the millisecond tick count the breaker and the boot wait read; nullptr restores GetTickCount.
using IQWorkerTickFn = uint32_t (*)();
void IQWorker_SetTickSource(IQWorkerTickFn fn);
// Seam for starting the worker process (configuration path in, error out, 1 or 0); nullptr restores
// IQWorker_Launch.
using IQWorkerLaunchFn = int32_t (*)(const std::string& configPath, std::string& error);
void IQWorker_SetLauncher(IQWorkerLaunchFn fn);
