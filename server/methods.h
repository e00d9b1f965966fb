// Handlers of the MCP methods other than tools/call, ping and the inline tools/list.
// Request handlers return result documents (the caller frees them); initialize writes its whole answer.
#pragma once

#include <cstdint>
#include <string>

#include "server/jsonrpc.h"

// The version of a client that names none (and of answers outside any session).
constexpr const char* kDefaultProtocolVersion = "2024-10-07";
// The newest version this server speaks: the answer to a client that asks for one the server does not know.
constexpr const char* kLatestProtocolVersion = "2025-11-25";

// 1 when `version` is one of the protocol versions this server speaks (exact text), else 0.
int32_t MCP_IsSupportedProtocolVersion(const std::string& version);
// The supported versions, newest first, joined by ", ".
std::string MCP_SupportedProtocolVersionsText();
// The version an initialize settles on: the client's when the server speaks it, kDefaultProtocolVersion when the
// client names none (blank), otherwise kLatestProtocolVersion.
std::string INT_NegotiateProtocolVersion(const std::string& requested);

// Answers "initialize": `answer` receives the whole JSON-RPC response (empty on failure). The session id and
// protocol version it announces go to `reply` (and become the negotiated protocol version).
void INT_HandleInitialize(int32_t doc, const std::string& rawId, std::string& answer, RpcReply& reply);
// Form used outside the JSON-RPC layer: the id as a number.
void INT_HandleInitialize(int32_t doc, int64_t id, std::string& answer);

// 1 when the client is taken to speak the current protocol, else 0.
int32_t INT_DetectModernClient(int32_t doc);
void INT_AddServerCapabilities(int32_t resultDoc);
void INT_HandleInitializedNotification(int32_t doc, RpcReply& reply);
void INT_HandleCancelledNotification(int32_t doc);

int32_t INT_BuildResourcesListPayload();
int32_t INT_BuildResourceTemplatesPayload();
int32_t INT_BuildResourcesReadPayload();
int32_t INT_BuildPromptsListPayload();
void INT_AppendResourceItem(int32_t arrayDoc,
                            const std::string& uri,
                            const std::string& name,
                            const std::string& description);
// {"tools":[...]} for callers outside the MCP endpoint; {"tools":[]} when the list cannot be built.
int32_t INT_HandleToolsList(int32_t doc);

// The memory store's key listing that resources/list shows: scope 1 permanent, 0 temporary; `filter` empty for
// all keys; result the sorted keys separated by CR LF. The memory store installs it when it starts (nullptr
// removes it); until then resources/list answers an empty list. Values are read and written through the tool
// I/O layer's memory table (tools/registry/tool_io_memory.h).
using MemoryListKeysFn = std::string (*)(int32_t scope, const std::string& filter);
void MCP_SetMemoryKeyLister(MemoryListKeysFn fn);

// Cancels the asynchronous IQ task that a scanner recorded for a cancelled request (task id, reason). The IQ task
// runtime is installed at start-up; without it notifications/cancelled marks the request only.
using CancelledTaskFn = void (*)(const std::string& taskId, const std::string& reason);
void MCP_SetCancelledTaskHandler(CancelledTaskFn fn);
