// Result routes of the IQTools page: a finished result's forward envelope is matched against the routes of the
// JSON configuration stored under the memory key "IQTools::DispatchConfig" and handed to the first matching
// route's sink (a memory key, a file, a program, or a new model run of the page). Every decision is recorded
// under "IQTools::Dispatch::". Because any MCP client can write that memory key, the file and command sinks work
// only while "result_routes_allow_command_and_file_sinks" in mcp_config.json is on (off by default), a file sink
// never writes into a protected path, and a command sink starts one program with each result value as one
// separate argument: no command interpreter ever reads a result text. Texts are UTF-8; page window thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

constexpr const char* kStDispatchConfigKey = "IQTools::DispatchConfig";
constexpr int32_t kStDefaultMaxChainDepth = 3;
// A route's console program that runs longer is left running and counts as error; a window program counts as
// started once it waits for its user.
constexpr DWORD kStCommandWaitMs = 30000;

// 1 when a sink did its work, else 0.
int32_t INT_ST_DispatchResultById(HWND page, const std::string& resultId, int32_t automatic);
int32_t INT_ST_DispatchResult(HWND page,
                              const std::string& envelopeText,
                              const std::string& canonicalText,
                              int32_t automatic);

// --- the router's steps
bool INT_ST_JsonFlag(int32_t doc, const std::string& path, bool defaultValue);
std::string INT_ST_RoutePath(int32_t index, const std::string& member);
// A string member, trimmed; "" when missing or not a string.
std::string INT_ST_JsonText(int32_t doc, const std::string& path);
std::string INT_ST_RouteText(int32_t config, int32_t index, const std::string& member);
bool INT_ST_LoadDispatchConfig(int32_t& doc);
bool INT_ST_MatchRoute(int32_t config, int32_t envelope, int32_t depth, int32_t& index, std::string& reason);
std::string INT_ST_SelectDispatchPayload(int32_t envelope,
                                         const std::string& canonicalText,
                                         const std::string& envelopeText,
                                         const std::string& source);
std::string INT_ST_ExpandDispatchTemplate(const std::string& templ,
                                          int32_t envelope,
                                          const std::string& canonicalText,
                                          const std::string& envelopeText,
                                          const std::string& payload,
                                          const std::string& tempFile);
std::string INT_ST_DispatchTempPath(const std::string& resultId, const std::string& extension);
bool INT_ST_WriteTextFile(const std::string& path, const std::string& text, bool append);
void INT_ST_RecordDispatchOutcome(const std::string& resultId,
                                  const std::string& routeName,
                                  const std::string& state,
                                  const std::string& detail);
bool INT_ST_IsRouteProcessed(const std::string& resultId, const std::string& routeName);
// A command template split into its arguments by the rules programs use to split their command line (blanks
// separate, double quotes group, backslashes escape quotes).
std::vector<std::string> INT_ST_SplitCommandTemplate(const std::string& templ);
// One argument quoted so that the started program reads it back unchanged as exactly one argument.
std::wstring INT_ST_QuoteArgument(const std::wstring& argument);

// --- sinks: 1 done, 0 failed (detail set); the file and command sinks give -3 while their switch is off
int32_t INT_ST_SinkMemory(int32_t config,
                          int32_t index,
                          const std::string& payload,
                          const std::string& envelopeText,
                          const std::string& canonicalText,
                          std::string& detail);
int32_t INT_ST_SinkFile(int32_t config, int32_t index, const std::string& payload, std::string& detail);
int32_t INT_ST_SinkCommand(int32_t config,
                           int32_t index,
                           int32_t envelope,
                           const std::string& payload,
                           const std::string& envelopeText,
                           const std::string& canonicalText,
                           std::string& detail);
// 1 started, 0 failed, -1 the page's model run is busy, -2 no page window. The new run carries depth + 1.
int32_t INT_ST_SinkIQPrompt(HWND page,
                            int32_t config,
                            int32_t index,
                            const std::string& resultId,
                            int32_t depth,
                            int32_t envelope,
                            const std::string& payload,
                            const std::string& envelopeText,
                            const std::string& canonicalText,
                            std::string& detail);
