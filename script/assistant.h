// The assistant tool "zol_server_assistant": its tools/list entry, its call entry and its actions.
// The assistant only reads tables filled at start-up and its own documents, so it takes no lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/registry/registry.h"

// The assistant's arguments (none required), registered with the tool and shown in its tools/list entry.
const std::vector<ToolParamSpec>& INT_AssistantParams();
// A new document holding the assistant's tools/list entry (caller frees it), 0 on failure.
int32_t INT_BuildAssistantToolSchema();
// The assistant's result document for a tools/call request (caller frees it); 0 when none could be built.
int32_t INT_HandleAssistantCall(int32_t doc, const std::string& toolName);

std::string INT_AssistantReadAction(int32_t doc, const std::string& toolName);
// Registered tool names (registry order), then the assistant's 24 action keys.
void INT_GetAssistantActions(std::vector<std::string>& list);
int32_t INT_AssistantDispatchAction(const std::string& action, const std::string& argument);
int32_t INT_AssistantMainMenu();
int32_t INT_AssistantConfigPath();
std::string INT_GetConfigFolderEscaped();
int32_t INT_AssistantListUserScripts();
int32_t INT_AssistantReadThisFirst(const std::string& key);

// Knowledge-base actions.
int32_t INT_AssistantTopicInfo(const std::string& topic);
int32_t INT_AssistantCommandInfo(const std::string& command);
int32_t INT_AssistantListCategories();
int32_t INT_AssistantFindByCategory(const std::string& category);
int32_t INT_AssistantFindByKeyword(const std::string& keyword);
int32_t INT_AssistantGoldenRules();
int32_t INT_AssistantSampleScript(const std::string& key);
int32_t INT_AssistantToolInfo(const std::string& toolName);
