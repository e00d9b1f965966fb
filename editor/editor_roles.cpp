// Role profiles (main thread only). The table lives as long as the dialog and is rebuilt whole by every
// UI_LoadProfiles; the file is written atomically, so a failed write leaves the previous file.
#include "editor/editor_roles.h"

#include "config/atomic_file.h"
#include "config/config_file.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "core/text_encoding.h"
#include "editor/editor_aliases.h"
#include "editor/editor_config.h"
#include "editor/editor_dialog.h"
#include "editor/editor_prompts.h"
#include "editor/editor_tools.h"
#include "json/json.h"
#include "json/json_doc.h"

namespace {

constexpr int32_t kInitialRoom = 50;
constexpr int32_t kGrowth = 10;
constexpr int32_t kCompletedSize = 10;
constexpr int32_t kComboVisibleItems = 20;
constexpr int32_t kComboDropWidth = 300;
constexpr wchar_t kNoProfile[] = L"(Kein Profil)";
constexpr wchar_t kSaveFailed[] = L"Fehler beim Speichern des Profils.";

struct Predefined {
    const wchar_t* id;
    const wchar_t* name;
    const wchar_t* description;
    const char* tools;  // comma-separated
};

constexpr Predefined kPredefined[kPredefinedProfiles] = {
    {L"junior_dev", L"Junior Entwickler", L"Lernfokus, Code-Erklaerungen, einfache Dateioperationen",
     "FileTools::ReadFile,FileTools::WriteFile,DataTools::Echo,IQTools::ChainOfThought,IQTools::BetterPrompt,"
     "DataTools::RegexSearch,ClipboardTools::Read,ClipboardTools::Write"},
    {L"senior_architect", L"Senior Architekt", L"Systemdesign, Code-Review, Architekturentscheidungen",
     "FileTools::ReadFile,FileTools::WriteFile,IQTools::Ensemble,IQTools::Debate,IQTools::TreeOfThought,"
     "TextTools::ApplyDiff,IQTools::CrossResolve,IQTools::Validate,FileTools::GetInfo"},
    {L"devops", L"DevOps Engineer", L"Deployment, Automation, System-Monitoring",
     "FileTools::ReadFile,FileTools::WriteFile,SystemTools::RunPowerShell,SystemTools::ListServices,"
     "SystemTools::StartService,SystemTools::StopService,SystemTools::ExecuteCommand,MemoryTools::Store,"
     "MemoryTools::Recall,FileTools::Zip"},
    {L"sysadmin", L"Systemadministrator", L"Windows-Server, Benutzerverwaltung, Berechtigungen",
     "SystemTools::ListProcesses,SystemTools::RestartService,SystemTools::ExecuteCommand,SystemTools::RunPowerShell,"
     "SystemTools::ListServices,SystemTools::IdentifySvchostService,SystemTools::ListRegistrySubKeys,"
     "SystemTools::ListRegistryValues,SystemTools::ConfirmOperation,MemoryTools::Store,ClipboardTools::Read"},
    {L"qa_tester", L"QA Tester", L"Testautomatisierung, Bug-Dokumentation",
     "DADover::Screenshot,DADover::MouseClick,DADover::SimKeyPress,TextTools::ApplyDiff,WebTools::FetchText,"
     "DataTools::FindText,MemoryTools::Store,FileTools::WriteFile,TimerTools::SetTimer,DADover::PatternSearch,"
     "DADover::FindText"},
    {L"security", L"Security Analyst", L"Schwachstellen-Analyse, Forensik",
     "IQTools::RedTeam,SystemTools::ListProcesses,SystemTools::IdentifyConhostParent,SystemTools::GetServiceDetails,"
     "SystemTools::ListRegistrySubKeys,SystemTools::ConfirmOperation,WebTools::FetchText,IQTools::Validate,"
     "DADover::Screenshot,MemoryTools::Store,DADover::PatternSearch,DADover::FindText"},
    {L"data_analyst", L"Data Analyst", L"CSV, JSON, Logs, Reports",
     "DataTools::CsvToJson,DataTools::JsonToCsv,DataTools::SortList,DataTools::RegexSearch,DataTools::TableToJson,"
     "DataTools::ParseKeyValue,DataTools::NormalizeWhitespace,DataTools::Chunk,MathTools::SmartSequence,"
     "FileTools::ReadFile,FileTools::WriteFile"},
    {L"tech_writer", L"Technical Writer", L"Dokumentation, Tutorials, Handbuecher",
     "FileTools::ReadFile,FileTools::WriteFile,TextTools::ApplyDiff,ClipboardTools::Read,IQTools::SelfCritique,"
     "IQTools::BetterPrompt,DataTools::NormalizeNewlines,MemoryTools::Store,WebTools::FetchText"},
    {L"support", L"Support (1st Level)", L"Kundenanfragen, Standardprobleme",
     "DataTools::Echo,WebTools::FetchText,MemoryTools::Recall,SystemTools::GetEnvironmentVariable,"
     "ClipboardTools::Read,IQTools::ChainOfThought,IQTools::BetterPrompt,FileTools::ReadFile,DataTools::FindText"},
    {L"dba", L"Database Administrator", L"Query-Optimierung, Backups",
     "SystemTools::ExecuteCommand,SystemTools::RunPowerShell,DataTools::RegexSearch,DataTools::SortList,"
     "MemoryTools::Store,TimerTools::SetTimer,DataTools::Chunk,IQTools::Validate,FileTools::ReadFile"},
    {L"web_frontend", L"Web-Entwickler (Frontend)", L"Webseiten, UI/UX, alle WebTools, TextTools, Bildbearbeitung",
     "WebTools::Search,WebTools::FetchText,WebTools::ExtractText,WebTools::FetchHeaders,WebTools::FetchMany,"
     "TextTools::ApplyDiff,TextTools::ApplyUnifiedDiff,DADover::LocateAppWindow,DADover::Screenshot,"
     "DADover::AnalyzeScreenshot,Picturetools::PictureResize,Picturetools::PictureCrop,ClipboardTools::Clear,"
     "Picturetools::GenerateImage,FileTools::AppendToFile,FileTools::FindText,FileTools::GetLines,"
     "FileTools::GetInfo,FileTools::List,FileTools::Copy"},
    {L"api_backend", L"API-Entwickler (Backend)", L"Schnittstellen, Endpoints",
     "WebTools::FetchText,WebTools::FetchHeaders,DataTools::JsonSelect,DataTools::ParseKeyValue,MemoryTools::Store,"
     "IQTools::Validate,DataTools::RegexSearch,DataTools::Chunk,SystemTools::ExecuteCommand"},
    {L"data_scientist", L"Data Scientist", L"ML-Modelle, Datenaufbereitung, Numerik",
     "DataTools::CsvToJson,DataTools::NormalizeWhitespace,DataTools::Chunk,MathTools::MonteCarlo,MemoryTools::Store,"
     "WebTools::FetchMany,DataTools::RegexReplace,IQTools::Iterate,FileTools::ReadFile,FileTools::WriteFile,"
     "MathTools::BinaryCalc,MathTools::BigIntCalc"},
    {L"project_manager", L"Project Manager", L"Sprint-Planung, Tracking",
     "TimerTools::SetTimer,MemoryTools::Store,ClipboardTools::Read,ClipboardTools::Write,IQTools::BetterPrompt,"
     "IQTools::SelfCritique,FileTools::ReadFile,FileTools::WriteFile,DataTools::TableToJson"},
    {L"marketing", L"Marketing Manager", L"Content, Kampagnen, Visual Assets",
     "IQTools::BetterPrompt,IQTools::SelfCritique,ClipboardTools::Read,ClipboardTools::Write,WebTools::FetchText,"
     "WebTools::Search,DataTools::NormalizeWhitespace,MemoryTools::Store,IQTools::Socratic,"
     "Picturetools::GenerateImage,Picturetools::PictureEdit"},
    {L"compliance", L"Compliance Officer", L"Rechtliche Konformitaet",
     "IQTools::Validate,IQTools::RedTeam,MemoryTools::Store,FileTools::ReadFile,FileTools::WriteFile,"
     "TextTools::ApplyDiff,IQTools::ExpertPanel,SystemTools::ConfirmOperation,TimerTools::SetTimer,"
     "IQTools::CrossResolve"},
    {L"it_trainer", L"IT-Trainer", L"Schulungen, Lerninhalte",
     "IQTools::ChainOfThought,IQTools::Socratic,IQTools::BetterPrompt,MemoryTools::Store,ClipboardTools::Write,"
     "DADover::Screenshot,DADover::PatternSearch,DADover::FindText,IQTools::SelfCritique,DataTools::TableToJson,"
     "FileTools::ReadFile"},
    {L"network_admin", L"Netzwerk-Administrator", L"Netzwerk-Ueberwachung, all SystemTools + Basis-Datei/Memory",
     "SystemTools::ConfirmOperation,SystemTools::CreateRegistryKey,SystemTools::DeleteRegistryKey,"
     "SystemTools::DeleteRegistryValue,SystemTools::ExecuteCommand,SystemTools::GetEnvironmentVariable,"
     "SystemTools::GetInstallPath,SystemTools::GetServiceDetails,SystemTools::IdentifyConhostParent,"
     "SystemTools::IdentifySvchostService,SystemTools::ListProcesses,SystemTools::ListRegistrySubKeys,"
     "SystemTools::ListRegistryValues,SystemTools::ListServices,SystemTools::RestartService,"
     "SystemTools::RunBatchFile,SystemTools::RunPowerShell,SystemTools::StartService,SystemTools::StopService,"
     "SystemTools::WriteRegistryValue"},
    {L"journalist", L"Recherche-Journalist", L"Faktenrecherche, Quellenpruefung",
     "WebTools::Search,WebTools::FetchText,WebTools::ExtractText,IQTools::MultiVote,IQTools::CrossResolve,"
     "IQTools::Validate,MemoryTools::Store,FileTools::ReadFile,FileTools::WriteFile,ClipboardTools::Read"},
    {L"cicd", L"CI/CD Pipeline Manager", L"Build, Deployment",
     "SystemTools::RunPowerShell,SystemTools::ExecuteCommand,FileTools::Zip,FileTools::Unzip,FileTools::Copy,"
     "FileTools::Move,TimerTools::SetTimer,MemoryTools::Store,TextTools::ApplyDiff,FileTools::ReadFile"},
    {L"ux_researcher", L"UX-Researcher", L"User-Tests, Feedback",
     "DADover::Screenshot,DADover::MouseClick,DADover::SimKeyPress,MemoryTools::Store,WebTools::FetchText,"
     "IQTools::ChainOfThought,IQTools::Debate,DADover::PatternSearch,DADover::FindText,ClipboardTools::Read,"
     "DataTools::SortList"},
    {L"accountant", L"Buchhalter/Controller", L"Reports, Zahlenanalyse, Praezisionsmathematik",
     "MathTools::LoopCalc,MathTools::SmartSequence,DataTools::CsvToJson,DataTools::SortList,DataTools::RegexSearch,"
     "MemoryTools::Store,FileTools::ReadFile,FileTools::WriteFile,ClipboardTools::Read,MathTools::BinaryCalc,"
     "MathTools::BigIntCalc"},
    {L"game_dev", L"Game-Developer (Indie)", L"Spieleentwicklung, Assets, Procedural Content",
     "MathTools::MonteCarlo,MathTools::RootFinder,DADover::Screenshot,ClipboardTools::Write,MemoryTools::Store,"
     "DataTools::JsonSelect,Picturetools::PictureConvert,IQTools::Iterate,DADover::PatternSearch,DADover::FindText,"
     "FileTools::ReadFile,FileTools::WriteFile,Picturetools::GenerateImage,Picturetools::PictureEdit"},
    {L"power_user", L"Power-User (Alleskoenner)", L"Taegliche Produktivitaet",
     "FileTools::ReadFile,FileTools::WriteFile,ClipboardTools::Read,ClipboardTools::Write,MemoryTools::Store,"
     "MemoryTools::Recall,WebTools::FetchText,IQTools::BetterPrompt,TimerTools::SetTimer,IQTools::SelfCritique"},
};

constexpr const char* kCompletion[] = {"ClipboardTools::Read", "ClipboardTools::Write", "DataTools::GetInfo",
                                       "IQTools::Validate", "WebTools::FetchText"};
constexpr const char* kBaseline[] = {"FileTools::GetDirectoryListing",
                                     "FileTools::ReadFile",
                                     "FileTools::WriteFile",
                                     "MemoryTools::ListKeys",
                                     "MemoryTools::Store",
                                     "MemoryTools::Recall",
                                     "MemoryTools::Delete",
                                     "SystemTools::GetCommandResult"};

std::vector<EditorProfile> g_profiles;  // profile k at g_profiles[k - 1]

std::wstring INT_Cut(const std::wstring& text, int32_t chars) {
    return text.substr(0, static_cast<size_t>(chars));
}

std::wstring INT_Key(const std::wstring& text) {
    return plain::UpperUnicode(plain::Trim(text));
}

void INT_EnableRow(const std::string& name) {
    const std::string resolved = plain::Upper(plain::Trim(Profiles_ResolveAlias(plain::Trim(name))));
    if (resolved.empty()) {
        return;
    }
    for (int32_t i = 1; i <= Tool_TableUpperBound(); ++i) {
        if (plain::Upper(plain::Trim(Tool_Name(i))) == resolved) {
            Tool_SetState(i, ToolState_Compose(1, ToolState_IsEssential(Tool_State(i))));
            return;
        }
    }
}

// File texts are UTF-8 when they decode as such, else the ANSI code page (older files).
std::wstring INT_DecodeFile(const std::string& bytes) {
    const std::wstring utf8 = plain::CodePageToWideStrict(bytes, CP_UTF8);
    return !utf8.empty() || bytes.empty() ? utf8 : plain::AnsiToWide(bytes);
}

std::wstring INT_ElementText(int32_t node) {
    switch (W_JSON_Node_GetType(node)) {
        case kJsonTypeString:
            return W_JSON_GetStringByNode(node);
        case kJsonTypeObject:
        case kJsonTypeArray:
            return std::wstring();
        default:
            return W_JSON_Node_ToString(node);
    }
}

std::wstring INT_StringMember(int32_t object, const wchar_t* key) {
    const int32_t node = W_JSON_Node_FindChildByName(object, key);
    return node > 0 && W_JSON_Node_GetType(node) == kJsonTypeString ? W_JSON_GetStringByNode(node) : std::wstring();
}

EditorProfile INT_ReadProfile(int32_t object) {
    EditorProfile p;
    p.isCustom = 1;
    if (W_JSON_Node_GetType(object) != kJsonTypeObject) {
        return p;
    }
    p.id = INT_Cut(INT_StringMember(object, L"id"), kProfileIdChars);
    p.name = INT_Cut(INT_StringMember(object, L"name"), kProfileNameChars);
    p.description = INT_Cut(INT_StringMember(object, L"description"), kProfileDescriptionChars);
    const int32_t tools = W_JSON_Node_FindChildByName(object, L"tools");
    if (tools > 0 && W_JSON_Node_GetType(tools) == kJsonTypeArray) {
        const int32_t n = std::min(W_JSON_ArrayGetLengthByNode(tools), kProfileMaxTools);
        for (int32_t i = 0; i < n; ++i) {
            p.tools.push_back(
                HTP_WideToUtf8(INT_Cut(INT_ElementText(W_JSON_Node_GetChildByIndex(tools, i + 1)), kProfileToolChars)));
        }
    }
    return p;
}

std::wstring INT_Quote(const std::wstring& text) {
    return L"\"" + W_JSON_EscapeString(plain::Trim(text)) + L"\"";
}

std::wstring INT_ProfileJson(const EditorProfile& p) {
    std::wstring json = L"{\"id\":" + INT_Quote(p.id) + L",\"name\":" + INT_Quote(p.name) + L",\"description\":" +
                        INT_Quote(p.description);
    if (!p.tools.empty()) {
        json += L",\"tools\":[";
        for (size_t i = 0; i < p.tools.size(); ++i) {
            json += (i == 0 ? L"" : L",") + INT_Quote(HTP_Utf8ToWide(p.tools[i]));
        }
        json += L"]";
    }
    return json + L"}";
}

// How the profile file reads: absent or empty holds no profiles; a file that cannot be read or does not hold a
// "profiles" array is unreadable, and is never written over, so that the profiles in it are not lost.
enum class ProfileFile { kNone, kList, kUnreadable };

ProfileFile INT_ReadProfileFile(const std::wstring& path, JsonDoc& doc, int32_t& list) {
    list = 0;
    if (UTL_FileExistsW(path) == 0) {
        return ProfileFile::kNone;
    }
    std::string bytes;
    if (UTL_ReadFileBytesW(path, bytes) == 0) {
        return ProfileFile::kUnreadable;
    }
    if (bytes.empty()) {
        return ProfileFile::kNone;
    }
    doc.reset(W_JSON_ParseString(INT_DecodeFile(bytes)));
    list = doc ? W_JSON_FindNodeByPath(doc.get(), L"profiles") : 0;
    return list > 0 && W_JSON_Node_GetType(list) == kJsonTypeArray ? ProfileFile::kList : ProfileFile::kUnreadable;
}

void INT_Reserve() {
    if (g_profiles.size() >= g_profiles.capacity()) {
        g_profiles.reserve(g_profiles.capacity() + kGrowth);
    }
}

}  // namespace

int32_t Profiles_Count() {
    return static_cast<int32_t>(g_profiles.size());
}

const EditorProfile* Profiles_Get(int32_t index) {
    return index >= 1 && index <= Profiles_Count() ? &g_profiles[index - 1] : nullptr;
}

std::wstring Profiles_FilePath() {
    return UTL_GetProgramFolder() + kProfilesFileName;
}

void Profiles_InitPredefined() {
    g_profiles.clear();
    g_profiles.shrink_to_fit();
    g_profiles.reserve(kInitialRoom);
    for (const Predefined& d : kPredefined) {
        EditorProfile p;
        p.id = d.id;
        p.name = d.name;
        p.description = d.description;
        const std::string list = d.tools;
        for (size_t from = 0; from < list.size();) {
            const size_t comma = list.find(',', from);
            p.tools.push_back(list.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
            from = comma == std::string::npos ? list.size() : comma + 1;
        }
        g_profiles.push_back(p);
        for (const char* extra : kCompletion) {
            if (static_cast<int32_t>(g_profiles.back().tools.size()) >= kCompletedSize) {
                break;
            }
            Profiles_AddTool(Profiles_Count(), extra);
        }
    }
}

void Profiles_LoadCustom(const std::wstring& path) {
    JsonDoc doc;
    int32_t list = 0;
    if (INT_ReadProfileFile(path, doc, list) != ProfileFile::kList) {
        return;
    }
    const int32_t n = W_JSON_ArrayGetLengthByNode(list);
    for (int32_t i = 0; i < n; ++i) {
        INT_Reserve();
        g_profiles.push_back(INT_ReadProfile(W_JSON_Node_GetChildByIndex(list, i + 1)));
    }
}

bool Profiles_SaveCustom(const std::wstring& path) {
    JsonDoc existing;
    int32_t list = 0;
    if (INT_ReadProfileFile(path, existing, list) == ProfileFile::kUnreadable) {
        MCP_Log(kLogError, L"Profiles_SaveCustom: " + path + L" cannot be read as a profile list; left as it is");
        return false;
    }
    std::wstring json = L"{\"profiles\":[";
    bool first = true;
    for (const EditorProfile& p : g_profiles) {
        if (p.isCustom == 1) {
            json += (first ? L"" : L",") + INT_ProfileJson(p);
            first = false;
        }
    }
    json += L"]}\r\n";
    JsonDoc check(W_JSON_ParseString(json));  // what is written must read back
    if (!check) {
        MCP_Log(kLogError, L"Profiles_SaveCustom: the profile text does not parse; nothing written");
        return false;
    }
    if (UTL_AtomicWriteFileW(path, HTP_WideToUtf8(json)) == 0) {
        MCP_Log(kLogError, L"Profiles_SaveCustom: cannot write " + path);
        return false;
    }
    return true;
}

bool Profiles_HasTool(int32_t index, const std::string& name) {
    const EditorProfile* p = Profiles_Get(index);
    const std::string wanted = plain::Upper(Profiles_ResolveAlias(name));
    if (p == nullptr || wanted.empty()) {
        return false;
    }
    for (const std::string& t : p->tools) {
        if (plain::Upper(Profiles_ResolveAlias(plain::Trim(t))) == wanted) {
            return true;
        }
    }
    return false;
}

void Profiles_AddTool(int32_t index, const std::string& name) {
    if (Profiles_Get(index) == nullptr) {
        return;
    }
    const std::string resolved = Profiles_ResolveAlias(name);
    EditorProfile& p = g_profiles[index - 1];
    if (!resolved.empty() && !Profiles_HasTool(index, resolved) &&
        static_cast<int32_t>(p.tools.size()) < kProfileMaxTools) {
        p.tools.push_back(resolved.substr(0, kProfileToolChars));
    }
}

int32_t Profiles_FindByName(const std::wstring& name) {
    const std::wstring wanted = INT_Key(name);
    for (int32_t i = 1; i <= Profiles_Count(); ++i) {
        if (INT_Key(g_profiles[i - 1].name) == wanted) {
            return i;
        }
    }
    return 0;
}

void Profiles_EnableBaseline() {
    for (const char* name : kBaseline) {
        INT_EnableRow(name);
    }
}

bool Profiles_Apply(HWND hDlg, int32_t index) {
    const EditorProfile* p = Profiles_Get(index);
    if (p == nullptr || hDlg == nullptr) {
        return false;
    }
    Tool_SetAllStates(0);
    Profiles_EnableBaseline();
    for (const std::string& t : p->tools) {
        INT_EnableRow(t);
    }
    return true;
}

int32_t Profiles_SaveCurrent(HWND hDlg, const std::wstring& name, const std::wstring& description) {
    int32_t index = Profiles_FindByName(name);
    if (index > 0 && g_profiles[index - 1].isCustom == 0) {
        UI_MessageBox(hDlg, L"Dieser Name ist ein vordefiniertes Profil und kann nicht ueberschrieben werden.",
                      L"Fehler", MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    if (index == 0) {
        INT_Reserve();
        g_profiles.emplace_back();
        index = Profiles_Count();
    }
    EditorProfile& p = g_profiles[index - 1];
    p.id = L"custom_" + std::to_wstring(index);
    p.name = INT_Cut(name, kProfileNameChars);
    p.description = INT_Cut(description, kProfileDescriptionChars);
    p.isCustom = 1;
    p.tools.clear();
    for (int32_t i = 1; i <= Tool_TableUpperBound() && static_cast<int32_t>(p.tools.size()) < kProfileMaxTools; ++i) {
        if (ToolState_Base(Tool_State(i)) == 1) {
            p.tools.push_back(Tool_Name(i));
        }
    }
    if (!Profiles_SaveCustom(Profiles_FilePath())) {
        UI_MessageBox(hDlg, kSaveFailed, L"Fehler", MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    return 1;
}

void UI_LoadProfiles(HWND hDlg) {
    Profiles_InitPredefined();
    Profiles_LoadCustom(Profiles_FilePath());
    HWND box = hDlg != nullptr ? GetDlgItem(hDlg, kEdProfile) : nullptr;
    if (box == nullptr) {
        return;
    }
    SendMessageW(box, CB_RESETCONTENT, 0, 0);
    SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kNoProfile));
    for (const EditorProfile& p : g_profiles) {
        const std::wstring name = plain::Trim(p.name);
        SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
    SendMessageW(box, CB_SETCURSEL, 0, 0);
    SendMessageW(box, CB_SETMINVISIBLE, kComboVisibleItems, 0);
    SendMessageW(box, CB_SETDROPPEDWIDTH, kComboDropWidth, 0);
    InvalidateRect(box, nullptr, TRUE);
}

void UI_Profiles_OnSelect(HWND hDlg) {
    if (hDlg == nullptr) {
        return;
    }
    const int32_t n = static_cast<int32_t>(SendDlgItemMessageW(hDlg, kEdProfile, CB_GETCURSEL, 0, 0)) + 1;
    const EditorProfile* p = Profiles_Get(n - 1);
    if (n < 2 || p == nullptr) {
        return;
    }
    const std::wstring name = plain::Trim(p->name);
    const std::wstring text = L"Profil '" + name + L"' anwenden?\r\n\r\n" + plain::Trim(p->description);
    if (UI_MessageBox(hDlg, text, L"Profil anwenden", MB_YESNO | MB_ICONQUESTION) != IDYES) {
        SendDlgItemMessageW(hDlg, kEdProfile, CB_SETCURSEL, 0, 0);
        return;
    }
    Tool_SetAllStates(0);
    Profiles_Apply(hDlg, n - 1);
    UI_FillToolList(hDlg);
    UI_SetStatus(hDlg, L"Profil angewendet: " + name);
}

void UI_Profiles_OnSave(HWND hDlg) {
    const std::wstring name = UI_InputBox(hDlg, L"Neues Profil",
                                          L"Geben Sie einen Namen f\u00fcr das neue Profil ein:\r\n"
                                          L"(Aktuelle Tool-Auswahl wird gespeichert)",
                                          L"Mein Profil");
    if (plain::Trim(name).empty()) {
        UI_SetStatus(hDlg, L"Profil speichern abgebrochen.");
        return;
    }
    const std::wstring description = UI_InputBox(
        hDlg, L"Beschreibung (optional)", L"Geben Sie eine kurze Beschreibung ein:", L"Benutzerdefiniertes Profil");
    if (Profiles_SaveCurrent(hDlg, name, description) == 0) {
        UI_SetStatus(hDlg, kSaveFailed);
        return;
    }
    UI_LoadProfiles(hDlg);
    const int32_t k = Profiles_FindByName(name);
    if (k > 0 && hDlg != nullptr) {
        SendDlgItemMessageW(hDlg, kEdProfile, CB_SETCURSEL, k, 0);
    }
    UI_SetStatus(hDlg, L"Profil gespeichert: " + name);
}
