// The assistant's reply builder, argument reader, fixed menus, knowledge-base name lists and guide texts.
// Every function runs on the thread that carries the tool call and keeps no state between calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The action's one argument (tool name, command, topic, category or keyword), trimmed; "" when none was given.
// For "get_tool_info" the text is brought to the "Family::Tool" form.
std::string INT_AssistantReadArgument(int32_t requestDoc, const std::string& action);
// A ClientResponse (status COMPLETED) whose text is the indented reply object {"status","content"[,"guidance"]
// [,"options"]}; `optionsDoc` (0 for none) is copied, not freed. 0 when no document could be made.
int32_t INT_AssistantBuildReply(const std::string& status,
                                const std::string& content,
                                const std::string& guidance,
                                int32_t optionsDoc);

int32_t INT_AssistantRunTaskMenu();
int32_t INT_AssistantLearnMenu();
int32_t INT_AssistantDirectToolsNotice();
int32_t INT_AssistantExecutionToolsMenu();
int32_t INT_AssistantSamplesMenu();
int32_t INT_AssistantFindCommandsMenu();
int32_t INT_AssistantEvaluatorMenu();

void INT_KbListCommandNames(std::vector<std::string>& list);
void INT_KbListTopicNames(std::vector<std::string>& list);
void INT_KbListCategories(std::vector<std::string>& list);

std::string INT_GetGoldenRulesText();

constexpr uint32_t kAwaitJobPollMs = 50;
// Waits up to `timeoutMs` for a job to end; a compact ClientResponse text (UTF-8).
std::string INT_AwaitJobResult(int32_t jobId, uint32_t timeoutMs);
