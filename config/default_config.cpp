// The default configuration document: every key of a fresh "mcp_config.json" with its default value, and
// the built-in default state of every tool. Stateless; each call builds a new document.
#include "config/default_config.h"

#include <string>
#include <vector>

#include "config/config_internal.h"
#include "core/plain_text.h"
#include "config/text_utils.h"
#include "json/json.h"

const wchar_t* const kEssentialTools[kEssentialToolCount] = {
    L"ClipboardTools::Read",
    L"ClipboardTools::Write",
    L"ClipboardTools::Clear",
    L"Picturetools::PictureConvert",
    L"Picturetools::PictureCrop",
    L"Picturetools::PictureResize",
    L"DataTools::FindText",
    L"DataTools::GetInfo",
    L"DataTools::GetLines",
    L"DataTools::Replace",
    L"DataTools::Split",
    L"FileTools::FindText",
    L"FileTools::GetDirectoryListing",
    L"FileTools::GetInfo",
    L"FileTools::ReadFile",
    L"FileTools::WriteFile",
    L"FTPTools::List",
    L"IQTools::BetterPrompt",
    L"MathTools::LoopCalc",
    L"MathTools::ResolveFormula",
    L"MemoryTools::Delete",
    L"MemoryTools::ListKeys",
    L"MemoryTools::Recall",
    L"MemoryTools::Store",
    L"SystemTools::ExecuteCommand",
    L"SystemTools::ListProcesses",
    L"SystemTools::RunPowerShell",
};

namespace {

// One tool family: its tools in order, the state most of them have, and the tools whose state differs.
struct FamilyDefaults {
    const wchar_t* family;
    int32_t familyState;
    std::vector<const wchar_t*> tools;
    int32_t otherState;
    std::vector<const wchar_t*> others;
};

const std::vector<FamilyDefaults>& INT_Families() {
    static const std::vector<FamilyDefaults> kFamilies = {
        {L"ClipboardTools", 1, {L"Read", L"Write", L"Clear", L"GetFormats"}, 2, {L"Write"}},
        {L"CloudTools",
         0,
         {L"BinanceRequest", L"GenerateImage", L"KrakenRequest", L"OpenAITextToSpeech", L"PictureEdit"},
         0,
         {}},
        {L"DADover",
         1,
         {L"ListWindows", L"LocateAppWindow", L"LocateChildWindow", L"LocateGUIElement", L"LMStudioText",
          L"PatternSearch", L"FindText", L"MouseClick", L"Screenshot", L"GetWindowState", L"AnalyzeScreenshot",
          L"SetPosAndSize", L"SetWindowState", L"SimKeyPress"},
         0,
         {L"AnalyzeScreenshot"}},
        {L"DataTools",
         1,
         {L"Echo",
          L"CsvToJson",
          L"Chunk",
          L"FindText",
          L"GetInfo",
          L"GetLines",
          L"EchoTemplatePerfect",
          L"Join",
          L"JsonSelect",
          L"JsonToCsv",
          L"LoopStart",
          L"LoopStep",
          L"NormalizeNewlines",
          L"NormalizeWhitespace",
          L"ParseKeyValue",
          L"RegexReplace",
          L"RegexSearch",
          L"Replace",
          L"SortList",
          L"Split",
          L"TableToJson"},
         0,
         {L"Echo", L"Chunk", L"Join", L"NormalizeNewlines", L"NormalizeWhitespace"}},
        {L"FileTools",
         2,
         {L"AppendToFile", L"Copy", L"CreateDirectory", L"Delete", L"FindText", L"GetDirectoryListing", L"GetInfo",
          L"GetLines", L"List", L"Move", L"ReadFile", L"SearchInFiles", L"Unzip", L"WriteFile", L"Zip", L"FileExists"},
         1,
         {L"FindText", L"GetDirectoryListing", L"GetInfo", L"GetLines", L"List", L"ReadFile", L"SearchInFiles",
          L"FileExists"}},
        {L"FTPTools",
         2,
         {L"GetSelectedProfile", L"ListProfiles", L"SelectProfile", L"CreateDirectory", L"DeleteDirectoryRecursive",
          L"DeleteFile", L"DownloadFile", L"EditFile", L"List", L"Move", L"RemoveDirectory", L"Sync", L"UploadFile"},
         1,
         {L"GetSelectedProfile", L"ListProfiles", L"SelectProfile", L"List"}},
        {L"GMail",
         1,
         {L"ListMessages", L"Search", L"GetMessage", L"GetLabels", L"SendMessage", L"TrashMessage", L"ModifyLabels"},
         2,
         {L"SendMessage", L"TrashMessage", L"ModifyLabels"}},
        {L"IQTools",
         1,
         {L"BetterPrompt", L"ChainOfThought", L"CrossResolve", L"Debate", L"Ensemble", L"ExpertPanel", L"GetModel",
          L"GetResult", L"Hybrid", L"Iterate", L"MetaReason", L"MultiVote", L"Research", L"RedTeam", L"SelectModel",
          L"SelfCritique", L"Socratic", L"TreeOfThought", L"Validate"},
         0,
         {}},
        {L"M365",
         1,
         {L"ListMessages", L"GetMessage", L"GetFolders", L"SetReadState", L"SendMessage", L"DeleteMessage"},
         2,
         {L"SendMessage", L"DeleteMessage"}},
        {L"TradingAI", 1, {L"DecisionMenu", L"CalculateIndicator"}, 0, {}},
        {L"TradingIQ", 1, {L"Consensus", L"Learning", L"MultiVote", L"Scanner", L"Settings"}, 0, {}},
        {L"TradingKraken",
         1,
         {L"GetAccountState", L"GetOrders", L"GetTicker", L"GetOrderBook", L"GetAssetPairs", L"PlaceOrder",
          L"CancelOrder"},
         2,
         {L"PlaceOrder", L"CancelOrder"}},
        {L"MathTools",
         1,
         {L"BigIntCalc", L"BinaryCalc", L"Integrate", L"LoopCalc", L"LoopStart", L"LoopStep", L"MonteCarlo",
          L"Optimizer", L"ResolveFormula", L"RootFinder", L"SmartSequence"},
         0,
         {}},
        {L"MemoryTools",
         1,
         {L"Delete", L"Format", L"FromClipboard", L"FromFile", L"GetLines", L"JSON_Escape", L"JSON_Unescape",
          L"ListKeys", L"Recall", L"Store", L"StoreFromFile", L"ToClipboard", L"ToFile"},
         2,
         {L"Format", L"ToFile"}},
        {L"Office",
         2,
         {L"Outlook_ListFolders",
          L"Outlook_ListMessages",
          L"Outlook_GetMessage",
          L"Outlook_SendMail",
          L"Outlook_CreateTask",
          L"Outlook_ListContacts",
          L"Outlook_SearchContacts",
          L"Outlook_GetContact",
          L"Outlook_CreateContact",
          L"Outlook_UpdateContact",
          L"Outlook_DeleteContact",
          L"Outlook_CreateAppointment",
          L"Outlook_ListCalendar",
          L"Outlook_GetAppointment",
          L"Outlook_UpdateAppointment",
          L"Outlook_DeleteAppointment",
          L"Outlook_SearchCalendar",
          L"Word_CreateDocument",
          L"Word_OpenDocument",
          L"Word_SaveDocument",
          L"Word_AddText",
          L"Word_ReplaceText",
          L"Word_ExportPDF",
          L"Word_CloseDocument",
          L"Excel_CreateWorkbook",
          L"Excel_OpenWorkbook",
          L"Excel_ReadCell",
          L"Excel_WriteCell",
          L"Excel_ReadRange",
          L"Excel_WriteRange",
          L"Excel_ListSheets",
          L"Excel_AddSheet",
          L"Excel_DeleteSheet",
          L"Excel_WriteFormula",
          L"Excel_ReadFormula",
          L"Excel_AutoFit",
          L"Excel_SetCellFormat",
          L"Excel_Find",
          L"Excel_Sort",
          L"Excel_SaveWorkbook",
          L"Excel_CloseWorkbook",
          L"Excel_RunMacro",
          L"Excel_ExportPDF",
          L"Excel_Insert",
          L"Excel_Delete",
          L"PPT_CreatePresentation",
          L"PPT_OpenPresentation",
          L"PPT_AddSlide",
          L"PPT_AddText",
          L"PPT_ExportPDF",
          L"PPT_ClosePresentation",
          L"Publisher_CreatePublication",
          L"Publisher_OpenPublication",
          L"Publisher_AddPage",
          L"Publisher_AddTextFrame",
          L"Publisher_AddShape",
          L"Publisher_InsertImage",
          L"Publisher_ExportPDF",
          L"Publisher_SavePublication",
          L"Publisher_ClosePublication"},
         1,
         {L"Outlook_ListFolders", L"Outlook_ListMessages", L"Outlook_GetMessage", L"Outlook_ListContacts",
          L"Outlook_SearchContacts", L"Outlook_GetContact", L"Outlook_ListCalendar", L"Outlook_GetAppointment",
          L"Outlook_SearchCalendar", L"Excel_ReadCell", L"Excel_ReadRange", L"Excel_ListSheets", L"Excel_ReadFormula",
          L"Excel_Find"}},
        {L"Picturetools",
         1,
         {L"GenerateImage", L"PictureConvert", L"PictureEdit", L"PictureCrop", L"PictureResize"},
         0,
         {L"GenerateImage", L"PictureEdit"}},
        {L"SystemTools",
         2,
         {L"CreateRegistryKey",      L"DeleteRegistryKey",      L"DeleteRegistryValue",
          L"ConfirmOperation",       L"ExecuteCommand",         L"GetBaseDir",
          L"GetEnvironmentVariable", L"GetInstallPath",         L"GetServiceDetails",
          L"IdentifyConhostParent",  L"IdentifySvchostService", L"ListProcesses",
          L"ListRegistrySubKeys",    L"ListRegistryValues",     L"ListServices",
          L"RestartService",         L"RunBatchFile",           L"RunPowerShell",
          L"SetServiceDetails",      L"StartService",           L"StopService",
          L"UninstallService",       L"WriteRegistryValue"},
         1,
         {L"GetBaseDir", L"GetEnvironmentVariable", L"GetInstallPath", L"GetServiceDetails", L"IdentifyConhostParent",
          L"IdentifySvchostService", L"ListProcesses", L"ListRegistrySubKeys", L"ListRegistryValues", L"ListServices"}},
        {L"Teams",
         1,
         {L"ListChats", L"ListChatMessages", L"SendChatMessage", L"ListTeams", L"ListChannels", L"ListChannelMessages",
          L"SendChannelMessage", L"CreateMeeting", L"GetMeeting", L"ListContacts", L"GetContact", L"ListRelevantPeople",
          L"CreateContact", L"UpdateContact", L"DeleteContact"},
         2,
         {L"SendChatMessage", L"SendChannelMessage", L"CreateMeeting", L"CreateContact", L"UpdateContact",
          L"DeleteContact"}},
        {L"TaskTools",
         1,
         {L"RunCodeSync", L"RunCodeAsync", L"RunScriptSync", L"RunScriptAsync", L"CheckResult"},
         0,
         {}},
        {L"TextTools", 0, {L"ApplyDiff", L"ApplyUnifiedDiff"}, 2, {L"ApplyUnifiedDiff"}},
        {L"TimerTools",
         1,
         {L"ClearTimer", L"FindTimer", L"GetTimer", L"ListTimers", L"SetTimer", L"TestPrompt", L"UpdateTimer"},
         0,
         {}},
        {L"WebTools",
         1,
         {L"ExtractText", L"FetchHeaders", L"FetchMany", L"FetchText", L"Research", L"Research_Context",
          L"Research_SmartTrigger", L"Search"},
         0,
         {}},
        {L"TradingAI", 1, {L"CalculateIndicator_Live"}, 0, {}},
    };
    return kFamilies;
}

struct LooseFlag {
    const wchar_t* name;
    int32_t state;
};
constexpr LooseFlag kLooseFlags[] = {{L"apply_diff_edit", 1}, {L"task_check_result", 0}};

int32_t INT_StateInFamily(const FamilyDefaults& f, const std::wstring& tool) {
    for (const wchar_t* other : f.others) {
        if (tool == other)
            return f.otherState;
    }
    return f.familyState;
}

void INT_WriteFeatureFlags(int32_t doc) {
    W_JSON_EnsureObjectByPath(doc, L"featureFlags");
    for (const FamilyDefaults& f : INT_Families()) {
        for (const wchar_t* tool : f.tools) {
            W_JSON_SetStringByPath(doc, std::wstring(L"featureFlags.") + f.family + L"::" + tool,
                                   std::to_wstring(INT_StateInFamily(f, tool)));
        }
    }
    for (const LooseFlag& flag : kLooseFlags) {
        W_JSON_SetStringByPath(doc, std::wstring(L"featureFlags.") + flag.name, std::to_wstring(flag.state));
    }
}

void INT_WriteEndpointSettings(int32_t doc) {
    const std::wstring lm = L"EndpointSettings.LMStudio.";
    const std::wstring api = L"EndpointSettings.BuiltinApiServer.";
    W_JSON_EnsureObjectByPath(doc, L"EndpointSettings");
    W_JSON_EnsureObjectByPath(doc, L"EndpointSettings.LMStudio");
    W_JSON_SetBooleanByPath(doc, lm + L"Enabled", 1);
    W_JSON_SetStringByPath(doc, lm + L"Protocol", L"http");
    W_JSON_SetStringByPath(doc, lm + L"Host", L"127.0.0.1");
    W_JSON_ObjectSetNumberByPath(doc, lm + L"Port", 1234);
    W_JSON_SetStringByPath(doc, lm + L"Mode", L"openai_v1");
    W_JSON_SetStringByPath(doc, lm + L"BasePath", L"/v1");
    W_JSON_SetStringByPath(doc, lm + L"ChatPath", L"/chat/completions");
    W_JSON_SetStringByPath(doc, lm + L"ModelsPath", L"/models");
    W_JSON_EnsureObjectByPath(doc, L"EndpointSettings.BuiltinApiServer");
    W_JSON_SetBooleanByPath(doc, api + L"Enabled", 1);
    W_JSON_SetStringByPath(doc, api + L"BindAddress", L"127.0.0.1");
    W_JSON_ObjectSetNumberByPath(doc, api + L"BindPort", 8091);
    W_JSON_SetBooleanByPath(doc, api + L"OpenAIEnabled", 1);
    W_JSON_SetStringByPath(doc, api + L"OpenAIBasePath", L"/v1");
    W_JSON_SetStringByPath(doc, api + L"OpenAIChatPath", L"/v1/chat/completions");
    W_JSON_SetStringByPath(doc, api + L"OpenAIModelsPath", L"/v1/models");
    W_JSON_SetBooleanByPath(doc, api + L"AnthropicEnabled", 0);
    W_JSON_SetStringByPath(doc, api + L"AnthropicBasePath", L"/v1");
    W_JSON_SetStringByPath(doc, api + L"AnthropicMessagesPath", L"/v1/messages");
}

void INT_WriteRegistrationCategories(int32_t doc) {
    static const wchar_t* const kCategories[] = {
        L"ClipboardTools", L"CloudTools", L"DADover",     L"DataTools", L"FileTools",     L"FTPTools",
        L"GMail",          L"IQTools",    L"M365",        L"MathTools", L"MemoryTools",   L"Office",
        L"Picturetools",   L"SMTPTools",  L"SystemTools", L"TaskTools", L"UserTools",     L"Teams",
        L"TextTools",      L"TimerTools", L"TradingAI",   L"TradingIQ", L"TradingKraken", L"WebTools",
    };
    W_JSON_EnsureObjectByPath(doc, L"tool_registration_categories");
    for (const wchar_t* category : kCategories) {
        const std::wstring name = category;
        const int32_t level = (name == L"TaskTools" || name == L"UserTools") ? 0 : 2;
        W_JSON_ObjectSetNumberByPath(doc, L"tool_registration_categories." + name, level);
    }
}

void INT_WriteFtpProfile(int32_t doc, const std::wstring& prefix, bool withName, bool primary) {
    W_JSON_EnsureObjectByPath(doc, prefix.substr(0, prefix.size() - 1));
    if (withName)
        W_JSON_SetStringByPath(doc, prefix + L"name", L"");
    W_JSON_SetStringByPath(doc, prefix + L"host", L"");
    W_JSON_ObjectSetNumberByPath(doc, prefix + L"port", 22);
    W_JSON_SetStringByPath(doc, prefix + L"username", L"");
    W_JSON_SetStringByPath(doc, prefix + L"auth_mode", L"password");
    W_JSON_SetStringByPath(doc, prefix + L"remote_root", L"");
    W_JSON_SetStringByPath(doc, prefix + L"private_key_path", L"");
    if (primary)
        W_JSON_SetStringByPath(doc, prefix + L"private_key_passphrase", L"");
    W_JSON_SetStringByPath(doc, prefix + L"expected_host_fingerprint", L"");
    if (primary)
        W_JSON_SetStringByPath(doc, prefix + L"password", L"");
}

void INT_WriteFtpTools(int32_t doc) {
    W_JSON_EnsureObjectByPath(doc, L"ftp_tools");
    W_JSON_SetStringByPath(doc, L"ftp_tools.default_profile", L"profile1");
    for (int32_t i = 1; i <= 5; ++i) {
        INT_WriteFtpProfile(doc, L"ftp_tools.profile" + std::to_wstring(i) + L".", true, false);
    }
    INT_WriteFtpProfile(doc, L"ftp_tools.primary.", false, true);
}

void INT_WriteServiceKeys(int32_t doc) {
    auto str = [doc](const wchar_t* key, const wchar_t* value) { W_JSON_SetStringByPath(doc, key, value); };
    auto flag = [doc](const wchar_t* key, int32_t value) { W_JSON_SetBooleanByPath(doc, key, value); };
    str(L"SerperAPIKey", L"");
    str(L"OpenAIAPIKey", L"");
    flag(L"OpenAIServiceEnabled", 1);
    flag(L"OpenAIServiceChatEnabled", 1);
    flag(L"OpenAIServiceTranscribeEnabled", 1);
    flag(L"OpenAIServiceTTSEnabled", 1);
    flag(L"OpenAIServiceFlagsUserSet", 0);
    flag(L"OpenAIImageToolEnabled", 0);
    str(L"OpenAIImageGenerationsEndpoint", kDefaultImageGenerationsEndpoint);
    str(L"OpenAIImageEditsEndpoint", kDefaultImageEditsEndpoint);
    str(L"OpenAIImageModel", L"gpt-image-1");
    flag(L"CloudToolsEnabled", 0);
    flag(L"CloudToolsKrakenTradingEnabled", 0);
    flag(L"ProtectKeysMachineBinding", 1);
    str(L"KrakenAPIKey", L"");
    str(L"KrakenAPISecret", L"");
    str(L"BinanceAPIKey", L"");
    str(L"BinanceAPISecret", L"");
    flag(L"BinanceEnableTrading", 0);
    str(L"AmazonSPClientId", L"");
    str(L"AmazonSPClientSecret", L"");
    str(L"AmazonSPRefreshToken", L"");
    str(L"DeepSeekAPIKey", L"");
    str(L"OpenRouterAPIKey", L"");
    str(L"GrokAPIKey", L"");
    str(L"AgnesAPIKey", L"");
    W_JSON_ObjectSetNumberByPath(doc, L"IQTimeout", 25);
    W_JSON_ObjectSetNumberByPath(doc, L"IQAsyncMaxRuntimeSec", 360);
}

}  // namespace

// Built-in state (0, 1 or 2, without the essential mark) of a tool of the default document; -1 for a tool the
// default document does not list.
int32_t INT_Config_DefaultToolState(const std::wstring& toolName) {
    const size_t sep = toolName.find(L"::");
    if (sep != std::wstring::npos) {
        const std::wstring family = toolName.substr(0, sep);
        const std::wstring tool = toolName.substr(sep + 2);
        for (const FamilyDefaults& f : INT_Families()) {
            if (family != f.family)
                continue;
            for (const wchar_t* t : f.tools) {
                if (tool == t)
                    return INT_StateInFamily(f, tool);
            }
        }
        return -1;
    }
    for (const LooseFlag& flag : kLooseFlags) {
        if (toolName == flag.name)
            return flag.state;
    }
    return -1;
}

// Adds the essential mark (+4) to each essential tool's flag. A flag that is missing or empty starts from the
// tool's built-in default state, so marking never switches an essential tool off.
void INT_Config_MarkEssentialTools(int32_t doc) {
    if (doc <= 0)
        return;
    for (const wchar_t* tool : kEssentialTools) {
        const std::wstring key = std::wstring(L"featureFlags.") + tool;
        const std::wstring text = plain::Upper(plain::Trim(W_JSON_GetValueAsString(doc, key)));
        int32_t state;
        if (text.empty()) {
            state = INT_Config_DefaultToolState(tool);
            if (state < 0)
                state = 1;
        } else if (text == L"TRUE") {
            state = 1;
        } else if (text == L"FALSE") {
            state = 0;
        } else {
            state = INT_CfgLeadingNumber(text);
        }
        if (state < 0)
            state = 0;
        if (state > 6)
            state = 6;
        W_JSON_SetStringByPath(doc, key, std::to_wstring(state | 4));
    }
}

bool INT_Config_HasEssentialMarks(int32_t doc) {
    if (doc <= 0)
        return false;
    const int32_t v = UTL_JsonGetLongByPath(doc, L"featureFlags.MemoryTools::Recall", -1);
    return v >= 0 && (v & 4) != 0;
}

int32_t MCP_Config_BuildDefaultDocument() {
    const int32_t doc = W_JSON_ParseString(L"{}");
    if (doc == 0)
        return 0;
    W_JSON_ObjectSetNumberByPath(doc, L"port", 5555);
    W_JSON_SetBooleanByPath(doc, L"local_only", 1);
    W_JSON_ObjectSetNumberByPath(doc, L"log_level", 2);
    W_JSON_ObjectSetNumberByPath(doc, L"session_timeout_sec", 300);
    W_JSON_ObjectSetNumberByPath(doc, L"startup_credential_diagnostics", 1);
    W_JSON_EnsureObjectByPath(doc, L"gui");
    W_JSON_SetBooleanByPath(doc, L"gui.show_clock", 1);
    W_JSON_SetBooleanByPath(doc, L"gui.clock_24h", 1);
    W_JSON_SetBooleanByPath(doc, L"gui.clock_show_seconds", 1);
    W_JSON_SetBooleanByPath(doc, L"gui.show_utc", 0);
    INT_WriteEndpointSettings(doc);
    W_JSON_SetStringByPath(doc, L"ApiProviderAddress", L"127.0.0.1");
    W_JSON_ObjectSetNumberByPath(doc, L"ApiProviderPort", 8091);
    W_JSON_ObjectSetNumberByPath(doc, L"tool_registration_mode", 1);
    INT_WriteRegistrationCategories(doc);
    INT_WriteFeatureFlags(doc);
    INT_Config_MarkEssentialTools(doc);
    INT_WriteFtpTools(doc);
    INT_WriteServiceKeys(doc);
    return doc;
}
