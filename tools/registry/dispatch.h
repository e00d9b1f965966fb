// Tool-call dispatch: the category router, the internal dispatcher and the argument readers shared by the
// dispatch layer.
//
// No lock of its own; the functions run on the caller's thread and change only the request document given.
#pragma once

#include <cstdint>
#include <string>

// A family dispatcher: reads "params.name" and the arguments of the request document; returns a new result
// document (caller frees it), or 0 when nothing was produced.
using ToolDispatcherFn = int32_t (*)(int32_t doc);
// A credential check of a family route: 1 when the credentials are available.
using ToolCredentialCheckFn = int32_t (*)();

// Routes by the category word at the start of the name; returns the family dispatcher's result, a FAILED
// response for missing Teams/M365 credentials, the DEPRECATED_CATEGORY payload, or 0 (no route, or the family
// is not part of the build).
int32_t INT_DispatchCategorizedTool(const std::string& name, int32_t doc);
// A complete in-process tool call on a request document carrying "params.name" and "params.arguments".
// Result: a document for the caller to free, 0 on internal failure.
int32_t DispatchToolsCall(int32_t doc);
// The check every call of a registered tool passes before its handler runs, derived from the tool's registered
// parameters: "params.arguments", when present and not null, is a JSON object, and every parameter registered as
// required has a value other than null in one of the argument places. 1 when the call may go on; else 0 with
// `code` (INVALID_ARGUMENTS or MISSING_PARAMETER) and a message that names the argument.
int32_t INT_CheckToolArguments(int32_t index, int32_t doc, std::string& code, std::string& message);
// The assistant's answer when name is exactly "zol_server_assistant", else 0.
int32_t INT_DispatchAssistantTool(int32_t doc, const std::string& name);
// " Did you mean ..." over the enabled tools of a category, or "".
std::string INT_FindClosestToolInCategory(const std::string& category, const std::string& function);

// Seams of the router's routes, named by their first category word ("FILETOOLS", "IQTOOLS"). The defaults are
// the real families'; tests plug fixture dispatchers in. nullptr makes the route's family absent from the build.
// Each returns the previous value (nullptr also for an unknown word).
ToolDispatcherFn MCP_SetRouteDispatcher(const char* word, ToolDispatcherFn fn);
// The credential check of a route that refuses without credentials ("M365", "TEAMS"); ignored for other routes.
ToolCredentialCheckFn MCP_SetRouteCredentialCheck(const char* word, ToolCredentialCheckFn fn);

// --- argument readers (texts UTF-8, trimmed). Places of a name, in order: "params.arguments.<name>",
// "arguments.<name>", "params.<name>", "<name>".
std::string INT_ReadArgAnyForm(int32_t doc, const std::string& name);
std::string INT_ReadRawArgAtPath(int32_t doc, const std::string& path);
std::string INT_ReadRawArgAnyForm(int32_t doc, const std::string& name);
int32_t INT_ReadBoolAtPath(int32_t doc, const std::string& path, int32_t& found, int32_t defaultValue);
int32_t INT_ReadBoolArgAnyForm(int32_t doc, const std::string& name, int32_t defaultValue, int32_t& found);
int32_t INT_ParseBoolWord(const std::string& text, int32_t defaultValue);
