// The strategy tool frame shared by the asynchronous "IQTools" strategies: the handler steps that turn a
// "tools/call" request into a queued task with a payload, task fields, a detached task thread and a "processing"
// reply; the request-document thread form whose body reads its arguments like a tool handler; the stop check; and
// the one model-call convention. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// What a strategy's handler and thread report about themselves.
struct IQStrategyFrame {
    const char* fullName;       // "IQTools::ChainOfThought": failure replies and result documents
    const char* toolWord;       // "ChainOfThought": task table, status cells, failure texts
    const char* startText;      // status text while queued
    const char* estimatedTime;  // "1-4 minutes"
    const char* message;        // "ChainOfThought is running in background."
};

// How the payload is built when its JSON document cannot be made or serialised.
enum class IQPayloadFallback {
    kNone,        // no check: the task gets an empty payload and the thread rebuilds from the task fields
    kCompose,     // compose {"query":...,<args>} directly from the texts
    kParamError,  // answer PARAM_ERROR when the "{}" document cannot be created, else compose
};

using IQTextPairs = std::vector<std::pair<std::string, std::string>>;
using IQTaskThreadFn = int32_t (*)(int32_t slotToken);
using IQStrategyBodyFn = int32_t (*)(int32_t requestDoc);

// Handler steps after the query and the arguments were read: payload ("query", `payloadArgs` in order, then the
// model keys of the request), task, task fields ("query", then `fields` in order), status, thread, reply. Returns
// the ClientResponse to hand back: the processing reply, or FAILED with ASYNC_ERROR, THREAD_ERROR or PARAM_ERROR.
int32_t IQ_StrategyLaunch(const IQStrategyFrame& frame,
                          int32_t requestDoc,
                          const std::string& query,
                          const IQTextPairs& payloadArgs,
                          const IQTextPairs& fields,
                          IQPayloadFallback fallback,
                          IQTaskThreadFn thread);
// The FAILED reply for a missing query.
int32_t IQ_StrategyMissingQuery(const IQStrategyFrame& frame);
// The tool's argument `name` as text (ToolArgs::ValueText), trimmed; "" when absent.
std::string IQ_StrategyArg(int32_t requestDoc, const std::string& name);

// Request-document thread form: attach, rebuild a request document from the payload (or the task fields), run
// the body and finish or fail the task by the body's status. `fields` are the arguments besides "query" copied to
// the request's arguments when not blank; "existing_answer" also goes to "candidate_answer". Returns 1 after finishing.
int32_t IQ_RunRequestDocThread(int32_t slotToken,
                               const IQStrategyFrame& frame,
                               const std::vector<std::string>& fields,
                               IQStrategyBodyFn body);

// 1 when the thread must end now (the task is no longer this thread's to finish).
bool IQ_StrategyMustStop(int32_t slot, const std::string& toolWord, const std::string& taskId, const std::string& why);

// One model call on the IQ model layer's current model. An empty reply comes with the model client's error text
// in `error` (the client reports every failure as an empty reply); a non-empty reply clears it.
std::string IQ_StrategyChat(const std::string& systemText,
                            const std::string& prompt,
                            float temperature,
                            int32_t maxTokens,
                            std::string& error);

// Keeps a value in the memory store (flag 1 permanently), with no time to live and no owner.
void IQ_MemoryStoreText(const std::string& key, const std::string& value, int32_t persistent);

// Lines joined with CR LF.
std::string IQ_JoinCrLf(std::initializer_list<std::string> lines);

// Runs thread(token) on a new detached thread with a 1 MiB stack, inside COM when withCom and inside a copy of the
// caller's IQ run (its model and token limit); false (GetLastError tells why) when no thread could be made.
bool IQ_StartDetachedThread(IQTaskThreadFn thread, int32_t token, bool withCom);

// --- seams for tests
// Starts the task thread; false when it could not be started. nullptr restores the detached 1 MiB thread.
using IQThreadStarter = bool (*)(IQTaskThreadFn thread, int32_t slotToken);
void INT_IQ_SetThreadStarterForTests(IQThreadStarter starter);
