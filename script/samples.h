// Sample ZOL scripts and the assistant's tutorial page.
#pragma once

#include <cstdint>
#include <string>

// The sample for `key` (compared exactly): CR LF lines, no final line break; "" for another key.
std::string INT_GetSampleScript(const std::string& key);
int32_t INT_AssistantTutorial();
void INT_TutorialAddToolsConcept(int32_t doc, int32_t conceptsNode);
void INT_TutorialAddLanguageConcept(int32_t doc, int32_t conceptsNode);
void INT_TutorialAddSample(int32_t doc,
                           const std::wstring& path,
                           const std::wstring& title,
                           const std::wstring& description,
                           const std::string& key);
