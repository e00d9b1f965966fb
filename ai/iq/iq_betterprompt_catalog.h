// The BetterPrompt preset catalogue (prefix IQBP_): AUTO, MANUAL, the presets of "Prompt-Enhancements.txt" and a
// built-in fallback preset. Built once per process on first use; entries are appended or updated, never removed,
// so 1-based positions stay valid. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

struct IQBPPreset {
    std::string key;  // normalised
    std::string title;
    std::string description;
    std::string text;  // the template, lines joined by CR LF; empty for AUTO and MANUAL
};

std::string IQBP_NormalizeKey(const std::string& key);
void IQBP_EnsureCatalog();
int32_t IQBP_CatalogCount();                                // entries of the catalogue as it stands
bool IQBP_CatalogEntry(int32_t position, IQBPPreset& out);  // false outside 1..count
int32_t IQBP_FindPreset(const std::string& key);            // does not build the catalogue
void IQBP_AddOrUpdatePreset(const std::string& key,
                            const std::string& title,
                            const std::string& description,
                            const std::string& text);
int32_t IQBP_IsCatalogPreset(const std::string& key);  // does not build the catalogue
std::string IQBP_PresetText(const std::string& key);
std::string IQBP_DefaultPresetKey();
std::string IQBP_ModeWord(const std::string& key);
std::string IQBP_ResolveSelection(const std::string& key);
std::string IQBP_ResolvePromptText(const std::string& key,
                                   const std::string& manualText,
                                   const std::string& fallbackKey);
std::string IQBP_DescribeSelection(const std::string& key, const std::string& manualText);
std::string IQBP_FormatPresetCaption(const std::string& key, const std::string& title, const std::string& description);
std::string IQBP_PresetListText();
std::string IQBP_PresetTitle(const std::string& key);
std::string IQBP_PresetDescription(const std::string& key);
std::string IQBP_HeadingKey(const std::string& line);
std::wstring IQBP_FindCatalogFile();
int32_t IQBP_ImportCatalogFile();
std::string IQBP_FallbackPresetText();

// --- seams for tests
// The program folder and the current folder the preset file is looked for in; empty texts restore the real ones.
void IQBP_SetSearchFolders(const std::wstring& programFolder, const std::wstring& currentFolder);
// Empties the catalogue so that the next use builds it again.
void INT_IQBP_ResetCatalog();
