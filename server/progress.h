// Progress reporting for long tool calls.
//
// The progress token records, for the tools/call being processed, the token its client sent in
// "params._meta.progressToken"; long-running strategies read it and report start, progress and completion through
// the three SSE_API_Notify entry points. Those would queue JSON-RPC notifications per event-stream session, but the
// notification manager is switched off in this program (nothing switches it on), so they return 0 at once and send
// nothing. JSON-RPC requests are processed one at a time, so one token serves the whole process.
#pragma once

#include <cstdint>
#include <string>

// Resets the token (to 0) and the start time of the current tool call. `requestDoc` 0 means no request.
void MCP_Progress_Begin(int32_t requestDoc);
// Stores the token the tools/call handler found (values of 0 or less are ignored) and logs it.
void MCP_Progress_SetToken(int32_t token);
// Logs the total time when a token was set, then resets the token and the start time.
void MCP_Progress_End();
// The current token, 0 when none.
int32_t MCP_Progress_IsActive();

// The MCP session id of the latest "notifications/initialized" that named one (never cleared).
void SSE_SetCurrentSession(const std::string& sessionId);
std::string SSE_GetCurrentSession();

// Notification entry points for strategies; 0 while the notification manager is off (always, in this program).
int32_t SSE_API_NotifyToolStart(int32_t toolCallId, const std::string& toolName, const std::string& params);
int32_t SSE_API_NotifyProgress(int32_t toolCallId,
                               const std::string& toolName,
                               const std::string& status,
                               int32_t progress,
                               const std::string& message);
int32_t SSE_API_NotifyToolComplete(int32_t toolCallId, const std::string& toolName, int32_t success);
