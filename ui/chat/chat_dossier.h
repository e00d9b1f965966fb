// The chat's research dossier: plain text made from a research payload (the result of the research tool), the
// header of a research turn's thinking text, and the handling of sources and URLs by whether the user asked for
// them. Pure text functions over a payload document or a text; any thread. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

// First line of a research turn's thinking text; the message list knows a research turn by it.
constexpr char kLMChatResearchMarker[] = "One-shot research via WebTools::Research";

// Capacities of the findings document as the dossier reads it.
constexpr int32_t kLMChatDossierMaxFindings = 8;
constexpr int32_t kLMChatDossierMaxConcepts = 10;
constexpr int32_t kLMChatDossierMaxSources = 20;

std::string LMChat_BuildResearchDossier(int32_t payload, const std::string& prompt, bool includeSources);
std::string LMChat_ResearchNote(int32_t payload);
bool LMChat_WantsSources(const std::string& text);
std::string LMChat_FormatSourcesList(int32_t findings);
std::string LMChat_SourcesSection(const std::string& text);
std::string LMChat_StripUrls(const std::string& text);
// The answer with the dossier's sources section appended when sources are wanted and the answer cites no URL.
std::string LMChat_ApplySourcesRule(const std::string& answer, const std::string& sources, bool includeSources);
