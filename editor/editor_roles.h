// Role profiles: named selections of tools. Applying one enables its tools and eight baseline tools and disables
// every other tool, essential marks kept. 24 profiles are built in; custom ones live in "mcp_editor_profiles.json"
// beside the executable.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kProfileIdChars = 50;
constexpr int32_t kProfileNameChars = 100;
constexpr int32_t kProfileDescriptionChars = 255;
constexpr int32_t kProfileMaxTools = 60;
constexpr int32_t kProfileToolChars = 60;
constexpr int32_t kPredefinedProfiles = 24;
constexpr wchar_t kProfilesFileName[] = L"mcp_editor_profiles.json";

struct EditorProfile {
    std::wstring id;
    std::wstring name;
    std::wstring description;
    std::vector<std::string> tools;  // ToolCount is its size, at most kProfileMaxTools
    int32_t isCustom = 0;
};

int32_t Profiles_Count();
const EditorProfile* Profiles_Get(int32_t index);  // 1-based; nullptr outside
std::wstring Profiles_FilePath();                  // beside the executable

void Profiles_InitPredefined();
void Profiles_LoadCustom(const std::wstring& path);
// True when the text was written; false when it could not be built or written (the caller reports it).
bool Profiles_SaveCustom(const std::wstring& path);
bool Profiles_HasTool(int32_t index, const std::string& name);
void Profiles_AddTool(int32_t index, const std::string& name);
int32_t Profiles_FindByName(const std::wstring& name);
void Profiles_EnableBaseline();
bool Profiles_Apply(HWND hDlg, int32_t index);
int32_t Profiles_SaveCurrent(HWND hDlg, const std::wstring& name, const std::wstring& description);
void UI_LoadProfiles(HWND hDlg);

// The main dialog's two profile commands: a choice in the profile box and "Profil speichern...".
void UI_Profiles_OnSelect(HWND hDlg);
void UI_Profiles_OnSave(HWND hDlg);
