// The model behind the cloud settings window: the settings' text rules, the load of every control from the
// configuration document and the running subsystems, and the save that validates, writes and pushes them back.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cmath>
#include <cstdlib>

#include "ai/providers/openai_settings.h"
#include "ai/providers/openrouter_settings.h"
#include "config/config_file.h"
#include "config/config_loader.h"
#include "config/credentials.h"
#include "config/endpoint_settings.h"
#include "config/key_store.h"
#include "config/secret_lookup.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "json/getters.h"
#include "json/setters.h"
#include "server/lifecycle.h"
#include "tools/registry/reg_mode.h"
#include "tools/registry/tools_list.h"
#include "ui/chat/chat_dictation.h"
#include "ui/cloud/cloud_settings.h"

using plain::Trim;
using plain::Utf8;
using plain::Wide;

namespace {

// A save clamps the IQ run time to 60..86400 seconds, both ends included.
constexpr int32_t kMinAsyncRuntimeSec = 60;
constexpr int32_t kMaxAsyncRuntimeSec = 86400;
// Shown on load when the stored run time is below the minimum, which covers a missing or
// unreadable number because that reads as 0.
constexpr int32_t kShownAsyncRuntimeDefault = 360;
constexpr int32_t kMaxResearchDepth = 300;
// Counted in bytes of the UTF-8 text; a token of exactly 64 still passes.
constexpr size_t kMaxHostToken = 64;
constexpr DWORD kTrialBindTimeoutMs = 1000;
// The OpenAI client's own host under the fixed image paths.
const std::string kImagesDefault = std::string(kAiuDefaultHost) + "/v1/images/generations";
const std::string kImageEditsDefault = std::string(kAiuDefaultHost) + "/v1/images/edits";

// Guards: while either is set a save does nothing (the program's own writes into the controls raise changes).
int32_t g_loading = 0;
// Set only around the commit, whose write-backs into the controls could otherwise start a second
// save inside the first.
int32_t g_saving = 0;
CSetMessageBoxFn g_box = nullptr;
// Held as a copy. Both pointers stay null until the shell installs its hooks, so each is tested
// before it is called.
CSetShellHooks g_shell;

// The number at the start of the text, 0 without one.
double INT_CSet_Numeric(const std::string& text) {
    // strtod stops at the first character that fits no number, so "8080abc" gives 8080 and "abc"
    // gives 0. Infinity and NaN also become 0, which keeps them out of the rounding and the
    // integer cast that follow.
    const std::string t = Trim(text);
    char* end = nullptr;
    const double value = std::strtod(t.c_str(), &end);
    return end == t.c_str() || !std::isfinite(value) ? 0.0 : value;
}

// Rounds half away from zero ("12.5" gives 13) and limits the result before the cast, since
// casting a double outside the int32_t range is undefined behaviour.
int32_t INT_CSet_Rounded(const std::string& text) {
    const double v = std::round(INT_CSet_Numeric(text));
    return v > 2147483647.0 ? 2147483647 : v < -2147483647.0 ? -2147483647 : static_cast<int32_t>(v);
}

std::string INT_CSet_Text(HWND hwnd, int32_t id) {
    return Trim(Utf8(CSet_GetText(hwnd, id)));
}

// Reads the live configuration document, not the file, so it also sees values a save has just set.
std::string INT_CSet_DocText(const char* key) {
    return Trim(Utf8(W_JSON_GetValueAsString(MCP_ConfigDoc, Wide(key))));
}

// The default applies only to an empty value; text that is present but not a known word goes
// through the number rule of CSet_ParseBool.
bool INT_CSet_DocBool(const char* key, bool defaultValue) {
    return CSet_ParseBool(INT_CSet_DocText(key), defaultValue);
}

// Changes the document in memory only; the file is written later, in INT_CSet_Commit.
void INT_CSet_SetDocBool(const char* key, bool value) {
    W_JSON_SetBooleanByPath(MCP_ConfigDoc, Wide(key), value ? 1 : 0);
}

void INT_CSet_Warn(const std::wstring& text) {
    if (g_box != nullptr)
        g_box(nullptr, text, L"Settings", MB_OK | MB_ICONWARNING);
    else
        MessageBoxW(nullptr, text.c_str(), L"Settings", MB_OK | MB_ICONWARNING);
}

std::wstring INT_CSet_Num(int32_t n) {
    return std::to_wstring(n);
}

// Used on save only. The load treats a value under the minimum differently: a stored 30 is shown
// as 360, while a typed 30 is saved as 60.
int32_t INT_CSet_ClampRuntime(int32_t seconds) {
    return seconds < kMinAsyncRuntimeSec   ? kMinAsyncRuntimeSec
           : seconds > kMaxAsyncRuntimeSec ? kMaxAsyncRuntimeSec
                                           : seconds;
}

// "serper" survives only while a Serper key can be resolved. The load and the save both pass
// through here, so a stored "serper" without a key is shown as "ddg", and the next successful save
// stores "ddg".
std::string INT_CSet_ResearchProvider(const std::string& text, bool hasSerper) {
    const std::string provider = CSet_NormalizeResearchProvider(text);
    return provider == "serper" && !hasSerper ? "ddg" : provider;
}

void INT_CSet_LoadEndpoints(HWND hwnd) {
    // Works from a copy of the running endpoint settings, not from the document, so the controls
    // show what the subsystems use now.
    const EndpointSettingsState s = MCP_Endpoint_GetSettings();
    CSet_SetCheck(hwnd, kCSetLmEnabled, s.lmStudio.enabled);
    CSet_SelectListText(hwnd, kCSetLmProtocol, Wide(s.lmStudio.protocol));
    CSet_SetText(hwnd, kCSetLmHost, Wide(s.lmStudio.host));
    CSet_SetText(hwnd, kCSetLmPort, INT_CSet_Num(s.lmStudio.port));
    CSet_SelectListText(hwnd, kCSetLmMode, Wide(s.lmStudio.mode));
    CSet_SetText(hwnd, kCSetLmBasePath, Wide(s.lmStudio.basePath));
    CSet_SetText(hwnd, kCSetLmChatPath, Wide(s.lmStudio.chatPath));
    CSet_SetText(hwnd, kCSetLmModelsPath, Wide(s.lmStudio.modelsPath));
    CSet_SetText(hwnd, kCSetLmToken, Wide(s.lmStudio.token));
    CSet_SetCheck(hwnd, kCSetApiEnabled, s.builtinApi.enabled);
    CSet_SetText(hwnd, kCSetBindAddress, Wide(s.builtinApi.bindAddress));
    CSet_SetText(hwnd, kCSetBindPort, INT_CSet_Num(s.builtinApi.bindPort));
    CSet_SetCheck(hwnd, kCSetOpenAICompat, s.builtinApi.openAIEnabled);
    CSet_SetText(hwnd, kCSetOpenAIBasePath, Wide(s.builtinApi.openAIBasePath));
    CSet_SetText(hwnd, kCSetOpenAIChatPath, Wide(s.builtinApi.openAIChatPath));
    CSet_SetText(hwnd, kCSetOpenAIModelsPath, Wide(s.builtinApi.openAIModelsPath));
    CSet_SetCheck(hwnd, kCSetAnthropicCompat, s.builtinApi.anthropicEnabled);
    CSet_SetText(hwnd, kCSetAnthropicBasePath, Wide(s.builtinApi.anthropicBasePath));
    CSet_SetText(hwnd, kCSetAnthropicMessagesPath, Wide(s.builtinApi.anthropicMessagesPath));
}

// The values of one save, collected from the controls before any check.
struct SaveValues {
    bool shortMode = false, showUtc = false, apiEnabled = false, lmEnabled = false, openAICompat = false,
         anthropicCompat = false;
    // Already normalised: scheme, port and path are cut off, and an empty text has become the
    // loopback address.
    std::string bindHost;
    // 0 is outside the allowed range, so a port that was never filled in cannot pass the check.
    int32_t bindPort = 0;
    // lmHostText keeps the trimmed text as typed beside the normalised lmHost, so that the check
    // can judge what the user really entered.
    std::string lmProtocol, lmHostText, lmHost, lmMode, lmBasePath, lmChatPath, lmModelsPath, lmToken;
    int32_t lmPort = 0;
    // These two and the depth are filled by INT_CSet_Check, not by INT_CSet_Collect; a commit
    // without the check before it would store an empty provider and time budget.
    std::string provider, timeBudget;
    int32_t depth = 3;
};

// Normalises but refuses nothing. Values out of range are carried on unchanged so that
// INT_CSet_Check can name the problem.
SaveValues INT_CSet_Collect(HWND hwnd) {
    SaveValues v;
    v.shortMode = CSet_GetCheck(hwnd, kCSetShortRegistration) != 0;
    v.showUtc = CSet_GetCheck(hwnd, kCSetShowUtc) != 0;
    v.apiEnabled = CSet_GetCheck(hwnd, kCSetApiEnabled) != 0;
    v.lmEnabled = CSet_GetCheck(hwnd, kCSetLmEnabled) != 0;
    v.openAICompat = CSet_GetCheck(hwnd, kCSetOpenAICompat) != 0;
    v.anthropicCompat = CSet_GetCheck(hwnd, kCSetAnthropicCompat) != 0;
    v.bindHost = CSet_NormalizeBindHost(INT_CSet_Text(hwnd, kCSetBindAddress));
    // Not clamped on purpose of the range check: "70000" stays 70000 and "abc" becomes 0, and both
    // are then refused.
    v.bindPort = INT_CSet_Rounded(INT_CSet_Text(hwnd, kCSetBindPort));
    v.lmProtocol = INT_Endpoint_NormalizeProtocol(Utf8(CSet_GetListText(hwnd, kCSetLmProtocol)));
    v.lmHostText = INT_CSet_Text(hwnd, kCSetLmHost);
    v.lmHost = INT_Endpoint_NormalizeHost(v.lmHostText, "127.0.0.1");
    v.lmPort = INT_CSet_Rounded(INT_CSet_Text(hwnd, kCSetLmPort));
    v.lmMode = plain::Lower(Trim(Utf8(CSet_GetListText(hwnd, kCSetLmMode))));
    // The list gives no text when nothing is selected, and the mode must not be stored empty.
    if (v.lmMode.empty())
        v.lmMode = "openai_v1";
    v.lmBasePath = INT_Endpoint_NormalizePath(INT_CSet_Text(hwnd, kCSetLmBasePath), "/v1");
    v.lmChatPath = INT_Endpoint_NormalizePath(INT_CSet_Text(hwnd, kCSetLmChatPath), "/chat/completions");
    v.lmModelsPath = INT_Endpoint_NormalizePath(INT_CSet_Text(hwnd, kCSetLmModelsPath), "/models");
    v.lmToken = INT_CSet_Text(hwnd, kCSetLmToken);
    return v;
}

// The first failed check's message, or empty. A host typed with characters no host can have is refused here
// rather than quietly replaced by the loopback address.
std::wstring INT_CSet_Check(HWND hwnd, SaveValues& v, bool hasSerper) {
    // The checks run in a fixed order and the first failure wins, so the user sees one message at
    // a time. The trial bind comes last because it opens a real socket and needs a host and port
    // that have already passed.
    if (!CSet_IsValidHostToken(v.bindHost))
        return L"Invalid built-in API bind address. Use localhost or a valid host/IP token.";
    if (v.bindPort < 1 || v.bindPort > 65535)
        return L"Invalid built-in API bind port. Allowed range: 1..65535.";
    // An empty typed host skips the second test, leaving the decision to the normalised host
    // alone. A typed "localhost", in any case, is judged by its normalised form.
    const std::string typedHost = plain::Lower(v.lmHostText) == "localhost" ? v.lmHost : v.lmHostText;
    if (!CSet_IsValidHostToken(v.lmHost) || (!typedHost.empty() && !CSet_IsValidHostToken(typedHost)))
        return L"Invalid LM Studio host / IP.";
    if (v.lmPort < 1 || v.lmPort > 65535)
        return L"Invalid LM Studio port. Allowed range: 1..65535.";
    // From here the check also completes the values: provider, time budget and depth are never
    // refused, only brought into an allowed form, and INT_CSet_Commit relies on them.
    v.provider = INT_CSet_ResearchProvider(Utf8(CSet_GetListText(hwnd, kCSetResearchProvider)), hasSerper);
    v.timeBudget = CSet_NormalizeTimeBudget(INT_CSet_Text(hwnd, kCSetTimeBudget));
    v.depth = CSet_ParseDepth(INT_CSet_Text(hwnd, kCSetDepth), 3);
    // The port is tried only when the listener is switched on, so a busy port does not stop the
    // user from saving with the API off. The raw address is passed because CSet_CanBindBuiltinApi
    // normalises it itself.
    if (v.apiEnabled && !CSet_CanBindBuiltinApi(INT_CSet_Text(hwnd, kCSetBindAddress), v.bindPort))
        return L"Address/port is already in use and cannot be bound.";
    return std::wstring();
}

void INT_CSet_CommitEndpoints(HWND hwnd, const SaveValues& v) {
    // Starts from the running settings rather than an empty state, so any field without a control
    // here keeps its value when the whole state is set back.
    EndpointSettingsState s = MCP_Endpoint_GetSettings();
    s.lmStudio.enabled = v.lmEnabled ? 1 : 0;
    s.lmStudio.protocol = v.lmProtocol;
    s.lmStudio.host = v.lmHost;
    s.lmStudio.port = v.lmPort;
    s.lmStudio.mode = v.lmMode;
    s.lmStudio.basePath = v.lmBasePath;
    s.lmStudio.chatPath = v.lmChatPath;
    s.lmStudio.modelsPath = v.lmModelsPath;
    s.lmStudio.token = v.lmToken;
    s.builtinApi.enabled = v.apiEnabled ? 1 : 0;
    s.builtinApi.bindAddress = v.bindHost;
    s.builtinApi.bindPort = v.bindPort;
    s.builtinApi.openAIEnabled = v.openAICompat ? 1 : 0;
    // The five path fields of the built-in API are not part of SaveValues; they are read from the
    // controls here and normalised with their own fallbacks, so no check sees them.
    s.builtinApi.openAIBasePath = INT_Endpoint_NormalizePath(INT_CSet_Text(hwnd, kCSetOpenAIBasePath), "/v1");
    s.builtinApi.openAIChatPath =
        INT_Endpoint_NormalizePath(INT_CSet_Text(hwnd, kCSetOpenAIChatPath), "/v1/chat/completions");
    s.builtinApi.openAIModelsPath =
        INT_Endpoint_NormalizePath(INT_CSet_Text(hwnd, kCSetOpenAIModelsPath), "/v1/models");
    s.builtinApi.anthropicEnabled = v.anthropicCompat ? 1 : 0;
    s.builtinApi.anthropicBasePath = INT_Endpoint_NormalizePath(INT_CSet_Text(hwnd, kCSetAnthropicBasePath), "/v1");
    s.builtinApi.anthropicMessagesPath =
        INT_Endpoint_NormalizePath(INT_CSet_Text(hwnd, kCSetAnthropicMessagesPath), "/v1/messages");
    MCP_Endpoint_SetSettings(s);
}

// Normalised values go back into the fields that show them differently.
void INT_CSet_WriteBack(HWND hwnd, const SaveValues& v) {
    if (INT_CSet_Text(hwnd, kCSetBindAddress) != v.bindHost)
        CSet_SetText(hwnd, kCSetBindAddress, Wide(v.bindHost));
    if (INT_CSet_Text(hwnd, kCSetBindPort) != std::to_string(v.bindPort))
        CSet_SetText(hwnd, kCSetBindPort, INT_CSet_Num(v.bindPort));
    if (Trim(Utf8(CSet_GetListText(hwnd, kCSetResearchProvider))) != v.provider)
        CSet_SelectListText(hwnd, kCSetResearchProvider, Wide(v.provider));
    if (INT_CSet_Text(hwnd, kCSetTimeBudget) != v.timeBudget)
        CSet_SetText(hwnd, kCSetTimeBudget, Wide(v.timeBudget));
    if (INT_CSet_Text(hwnd, kCSetDepth) != std::to_string(v.depth))
        CSet_SetText(hwnd, kCSetDepth, INT_CSet_Num(v.depth));
}

void INT_CSet_Commit(HWND hwnd, const SaveValues& v, bool master, bool chat, bool stt, bool tts) {
    // The endpoint state must be set first: the LM Studio settings are applied and the document is
    // written further down through calls that take no values from here.
    INT_CSet_CommitEndpoints(hwnd, v);
    AIU_SetServiceFlags(master, chat, stt, tts);
    // Both image endpoints are read back from the document, where CSet_SaveSettings has just put
    // them with the default in place of an empty field.
    AIU_SetImagesEndpoint(INT_CSet_DocText("OpenAIImageGenerationsEndpoint"));
    AIU_SetImageEditsEndpoint(INT_CSet_DocText("OpenAIImageEditsEndpoint"));
    MCP_KeyStore_SetMachineBinding(CSet_GetCheck(hwnd, kCSetProtectKeys));
    MCP_SetRegistrationMode(v.shortMode ? 1 : 0, 1);
    // Stored before the label hook runs, so that the hook can already read the new clock mode.
    MCP_GuiShowUtc.store(v.showUtc ? 1 : 0);
    if (g_shell.updateClockLabel != nullptr)
        g_shell.updateClockLabel();
    MCP_Endpoint_ApplyLMStudioSettings();
    MCP_Endpoint_WriteSettingsToDoc(MCP_ConfigDoc);
    W_JSON_SetStringByPath(MCP_ConfigDoc, L"ResearchDefaultProvider", Wide(v.provider));
    W_JSON_SetStringByPath(MCP_ConfigDoc, L"ResearchDefaultTimeBudget", Wide(v.timeBudget));
    W_JSON_ObjectSetNumberByPath(MCP_ConfigDoc, L"ResearchDefaultMaxDepth", v.depth);
    INT_CSet_SetDocBool("ResearchDefaultIncludeSources", CSet_GetCheck(hwnd, kCSetIncludeSources) != 0);
    // Runs while g_saving is set, so a change message raised by these writes ends in a save that
    // returns 0 at once.
    INT_CSet_WriteBack(hwnd, v);
    CSet_RefreshUrlDisplays(hwnd);
    if (g_shell.updateRegPayloadLabel != nullptr)
        g_shell.updateRegPayloadLabel();
    // An empty path means that the document and the running parts are updated but no file is
    // written; the self-test clears the path to get exactly this. The document has to be complete
    // by now, as later changes to it would miss the file.
    if (!Trim(MCP_ConfigFilePath).empty())
        MCP_ConfigIO_SaveToFile(MCP_ConfigDoc, MCP_ConfigFilePath, L"mcp_config.json", 1, 2, 0);
    MCP_MarkToolCacheDirty();
    // The keys are resolved once and handed to both the provider slots and the running clients, so
    // the two hold the same text. A key that cannot be resolved is passed on as an empty string.
    const std::string openAI = CSet_ResolveKeyPlain("OpenAIAPIKey", "OpenAIAPIKey");
    const std::string openRouter = CSet_ResolveKeyPlain("OpenRouterAPIKey", "OpenRouterAPIKey");
    MCP_Config_SetProviderKey(ProviderKeySlot::kOpenAI, openAI);
    MCP_Config_SetProviderKey(ProviderKeySlot::kOpenRouter, openRouter);
    MCP_Config_SetProviderKey(ProviderKeySlot::kAgnes, CSet_ResolveKeyPlain("AgnesAPIKey", "AgnesAPIKey"));
    AIU_SetAPI_Key(openAI);
    AIO_SetAPI_Key(openRouter);
    // Comes after every write to the document and after the provider keys, so the refresh starts
    // from the finished state of this save.
    MCP_Config_RefreshRuntimeSnapshot(MCP_ConfigDoc);
    MCP_RebuildRegistrationPayload();
    LMChat_RefreshDictateButton();
    // The enabled states and the OpenAI gate are brought up to date last, once the flags and keys
    // they may depend on are in place.
    CSet_UpdateEnabledStates(hwnd);
    CSet_UpdateOpenAIGate(hwnd);
}

// A listening socket on the address and port for a moment; the address resolves first unless it is every
// address ("0.0.0.0").
int32_t INT_CSet_TrialBind(const std::string& host, int32_t port) {
    // IPv4 only: the name is looked up with AF_INET hints, so a host with no IPv4 address counts
    // as not bindable. Winsock must already be started in the process, or the lookup and the
    // socket call fail and the result is 0.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u_short>(port));
    if (host == "0.0.0.0") {
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
    } else {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        addrinfo* found = nullptr;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
            return 0;
        // Takes the first address found and copies it out before the list is freed; nothing may
        // point into the list afterwards.
        addr.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return 0;
    const DWORD timeout = kTrialBindTimeoutMs;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
    // With exclusive use the bind fails if another socket already holds the address and port, even
    // one that allows reuse. Without it the trial could succeed beside a foreign listener.
    BOOL exclusive = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof(exclusive));
    // listen runs only after a successful bind, and both must succeed for the address to count as
    // free.
    const bool ok = bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 && listen(s, 1) == 0;
    // Closed on success as well, because the trial must release the port before the real listener
    // can take it. The answer therefore describes this moment only and reserves nothing.
    closesocket(s);
    return ok ? 1 : 0;
}

}  // namespace

// The pointer is kept for the whole module, so a test that sets it should pass null when it ends
// to get the real box back.
void CSet_SetMessageBox(CSetMessageBoxFn fn) {
    g_box = fn;
}

void CSet_SetShellHooks(const CSetShellHooks& hooks) {
    g_shell = hooks;
}

// The guards are shared by the whole module, not kept per window: one left at 1 would make every
// later save return 0, even from a new window.
void CSet_ClearBusyFlags() {
    g_loading = 0;
    g_saving = 0;
}

// Words are matched in any case. Other text counts as true when it starts with a number other than
// zero: "2" is true, while "maybe" reads as 0 and is false even if the default is true.
bool CSet_ParseBool(const std::string& text, bool defaultValue) {
    const std::string t = plain::Upper(Trim(text));
    if (t.empty())
        return defaultValue;
    if (t == "1" || t == "TRUE" || t == "YES" || t == "ON")
        return true;
    if (t == "0" || t == "FALSE" || t == "NO" || t == "OFF")
        return false;
    return INT_CSet_Numeric(t) != 0.0;
}

// Anything but "serper" becomes "ddg", including empty text. Whether a Serper key exists is
// decided by INT_CSet_ResearchProvider, not here.
std::string CSet_NormalizeResearchProvider(const std::string& text) {
    const std::string t = plain::Lower(Trim(text));
    return t == "serper" ? t : "ddg";
}

// Only trims and changes case, so " 15m " becomes "15M"; the form of the budget is not checked.
std::string CSet_NormalizeTimeBudget(const std::string& text) {
    const std::string t = plain::Upper(Trim(text));
    return t.empty() ? "10m" : t;
}

// Zero, negative and unreadable text all give the default, and so does "0.4", which rounds to 0.
// "500" is cut to 300. A default of 0 or less becomes 1, so the result is always at least 1.
int32_t CSet_ParseDepth(const std::string& text, int32_t defaultValue) {
    const int32_t depth = INT_CSet_Rounded(text);
    if (depth <= 0)
        return defaultValue <= 0 ? 1 : defaultValue;
    return depth > kMaxResearchDepth ? kMaxResearchDepth : depth;
}

std::string CSet_NormalizeBindHost(const std::string& text) {
    std::string host = Trim(text);
    const std::string lower = plain::Lower(host);
    if (lower.rfind("http://", 0) == 0)
        host = host.substr(7);
    else if (lower.rfind("https://", 0) == 0)
        host = host.substr(8);
    host = host.substr(0, host.find('/'));
    host = Trim(host.substr(0, host.find(':')));
    if (host.empty() || plain::Lower(host) == "localhost")
        return "127.0.0.1";
    return host;
}

// Checks characters and length only, not whether the name exists, so "a..b" passes while "my_host"
// and anything with a colon or space fail.
bool CSet_IsValidHostToken(const std::string& text) {
    if (text.empty() || text.size() > kMaxHostToken)
        return false;
    // The unsigned type matters: isalnum is undefined for negative values, which a plain char can
    // give for bytes above 127.
    for (unsigned char c : text) {
        if (!std::isalnum(c) && c != '-' && c != '.')
            return false;
    }
    return true;
}

// Tries the sources in turn and stops at the first that gives text: the running client, the
// provider slot, the runtime key lookup and last the secret in the configuration document. A key
// in use therefore wins over a stored one.
std::string CSet_ResolveKeyPlain(const std::string& nameText, const std::string& aliasText) {
    const std::string name = Trim(nameText);
    if (name.empty())
        return std::string();
    const std::string alias = Trim(aliasText).empty() ? name : Trim(aliasText);
    // The name is compared in any case. Names other than these three, such as "SerperAPIKey", have
    // no client or slot and start at the runtime lookup.
    const std::string upper = plain::Upper(name);
    std::string value;
    if (upper == "OPENAIAPIKEY") {
        value = Trim(AIU_GetAPI_Key());
        if (value.empty())
            value = MCP_Config_GetProviderKey(ProviderKeySlot::kOpenAI);
    } else if (upper == "OPENROUTERAPIKEY") {
        value = Trim(AIO_GetAPI_Key());
        if (value.empty())
            value = MCP_Config_GetProviderKey(ProviderKeySlot::kOpenRouter);
    } else if (upper == "AGNESAPIKEY") {
        value = MCP_Config_GetProviderKey(ProviderKeySlot::kAgnes);
    }
    if (Trim(value).empty())
        value = Trim(LoadRuntimeKeyPlain(name, alias));
    if (value.empty() && MCP_ConfigDoc > 0) {
        value = Trim(MCPV_LoadSecret(MCP_ConfigDoc, name, alias));
        // When the active document is a different one from the configuration document, the value
        // found is also put in the key cache under the active one. A value still marked "crypted-"
        // is kept out of the cache.
        const int32_t snapshot = MCP_Config_GetActiveDoc();
        if (!value.empty() && value.rfind("crypted-", 0) != 0 && snapshot > 0 && snapshot != MCP_ConfigDoc)
            INT_KeyCache_Set(snapshot, name, alias, value);
    }
    if (value.rfind("crypted-", 0) == 0)
        return std::string();  // an undeciphered value is never handed on
    return Trim(value);
}

// More than a query: a key that the client lacks but another source can supply is handed to the
// client here, so the next call finds it at the first step. The log gets only the length of the
// key, never its text, and this must stay so.
int32_t CSet_HasOpenAIKey() {
    std::string key = Trim(AIU_GetAPI_Key());
    MCP_Log(kLogDebug, "CSet_HasOpenAIKey: AIU_GetAPI_Key len=" + std::to_string(key.size()));
    if (key.empty()) {
        key = CSet_ResolveKeyPlain("OpenAIAPIKey", "OpenAIAPIKey");
        if (key.empty())
            MCP_Log(kLogWarn, "CSet_HasOpenAIKey: OpenAIAPIKey not available from runtime/config decode path.");
        else
            AIU_SetAPI_Key(key);
        MCP_Log(kLogDebug, "CSet_HasOpenAIKey: Runtime/config key plain len=" + std::to_string(key.size()));
    }
    MCP_Log(kLogInfo, "CSet_HasOpenAIKey: Final result=" + std::string(key.empty() ? "0" : "1") +
                          ", key len=" + std::to_string(key.size()));
    return key.empty() ? 0 : 1;
}

int32_t CSet_HasSerperKey() {
    return CSet_ResolveKeyPlain("SerperAPIKey", "SerperAPIKey").empty() ? 0 : 1;
}

int32_t CSet_AddressesOverlap(const std::string& a, const std::string& b) {
    const std::string x = INT_Endpoint_NormalizeHost(a, "127.0.0.1");
    const std::string y = INT_Endpoint_NormalizeHost(b, "127.0.0.1");
    return x == "0.0.0.0" || y == "0.0.0.0" || x == y ? 1 : 0;
}

int32_t CSet_CanBindBuiltinApi(const std::string& address, int32_t port) {
    const std::string host = CSet_NormalizeBindHost(address);
    if (!CSet_IsValidHostToken(host) || port < 1 || port > 65535)
        return 0;
    const std::string mcpAddress = MCP_LocalOnly.load() != 0 ? "127.0.0.1" : "0.0.0.0";
    if (port == MCP_ServerPort.load() && CSet_AddressesOverlap(host, mcpAddress))
        return 0;
    // Must come before the trial bind: the built-in listener already holds its port, so a trial
    // there would fail and a save with unchanged settings would be refused.
    const EndpointSettingsState running = MCP_Endpoint_GetSettings();
    if (running.builtinApi.enabled != 0 && running.builtinApi.bindPort == port &&
        CSet_AddressesOverlap(INT_Endpoint_NormalizeHost(running.builtinApi.bindAddress, "127.0.0.1"), host))
        return 1;  // the listener as it already runs
    return INT_CSet_TrialBind(host, port);
}

void CSet_LoadSettings(HWND hwnd) {
    if (MCP_ConfigDoc <= 0)
        return;
    // Filling the controls raises change messages, and this guard turns the saves they start into
    // no-ops; otherwise a half-filled window would be written back.
    g_loading = 1;
    const bool hasKey = CSet_HasOpenAIKey() != 0;
    const bool hasSerper = CSet_HasSerperKey() != 0;
    const int32_t switches[] = {kCSetOpenAIMaster, kCSetOpenAIChat, kCSetOpenAITranscribe, kCSetOpenAITts};
    const char* keys[] = {"OpenAIServiceEnabled", "OpenAIServiceChatEnabled", "OpenAIServiceTranscribeEnabled",
                          "OpenAIServiceTTSEnabled"};
    bool stored[4];
    // A switch missing from the document counts as on, so allOn becomes false only when at least
    // one is stored as off.
    bool allOn = true;
    for (int i = 0; i < 4; ++i) {
        stored[i] = INT_CSet_DocBool(keys[i], true);
        allOn = allOn && stored[i];
    }
    const std::string userSetText = INT_CSet_DocText("OpenAIServiceFlagsUserSet");
    // Without the user-set mark, one stored "off" is taken as proof of a choice. If only chat is
    // stored as false, allOn is false, userSet becomes true and chat alone is shown unchecked.
    // With the mark stored as false, the stored values are ignored and all four are shown on.
    const bool userSet = userSetText.empty() ? !allOn : CSet_ParseBool(userSetText, false);
    // Without a key all four are shown unchecked, whatever is stored; the stored values themselves
    // are not touched.
    for (int i = 0; i < 4; ++i)
        CSet_SetCheck(hwnd, switches[i], hasKey && (userSet ? stored[i] : true));
    CSet_SetCheck(hwnd, kCSetCloudTools, INT_CSet_DocBool("CloudToolsEnabled", false));
    CSet_SetCheck(hwnd, kCSetKrakenTrading, INT_CSet_DocBool("CloudToolsKrakenTradingEnabled", false));
    const std::string images = INT_CSet_DocText("OpenAIImageGenerationsEndpoint");
    const std::string edits = INT_CSet_DocText("OpenAIImageEditsEndpoint");
    CSet_SetText(hwnd, kCSetImageGenerate, Wide(images.empty() ? kImagesDefault : images));
    CSet_SetText(hwnd, kCSetImageEdit, Wide(edits.empty() ? kImageEditsDefault : edits));
    const bool bind = INT_CSet_DocBool("ProtectKeysMachineBinding", true);
    CSet_SetCheck(hwnd, kCSetProtectKeys, bind);
    // Loading also pushes this setting into the key store, so opening the window brings the store
    // in line with the document.
    MCP_KeyStore_SetMachineBinding(bind ? 1 : 0);
    const int32_t runtime = INT_CSet_Rounded(INT_CSet_DocText("IQAsyncMaxRuntimeSec"));
    CSet_SetText(hwnd, kCSetAsyncRuntime,
                 INT_CSet_Num(runtime < kMinAsyncRuntimeSec   ? kShownAsyncRuntimeDefault
                              : runtime > kMaxAsyncRuntimeSec ? kMaxAsyncRuntimeSec
                                                              : runtime));
    INT_CSet_LoadEndpoints(hwnd);
    CSet_SelectListText(hwnd, kCSetResearchProvider,
                        Wide(INT_CSet_ResearchProvider(INT_CSet_DocText("ResearchDefaultProvider"), hasSerper)));
    CSet_SetText(hwnd, kCSetTimeBudget, Wide(CSet_NormalizeTimeBudget(INT_CSet_DocText("ResearchDefaultTimeBudget"))));
    CSet_SetText(hwnd, kCSetDepth, INT_CSet_Num(CSet_ParseDepth(INT_CSet_DocText("ResearchDefaultMaxDepth"), 3)));
    CSet_SetCheck(hwnd, kCSetIncludeSources, INT_CSet_DocBool("ResearchDefaultIncludeSources", true));
    CSet_SetCheck(hwnd, kCSetShortRegistration, MCP_IsShortRegistrationMode() == 1);
    CSet_SetCheck(hwnd, kCSetShowUtc, MCP_GuiShowUtc.load() != 0);
    // These three work on the state of the controls, so they run after the fields are filled, and
    // still under the loading guard because they may change controls themselves.
    CSet_ApplyEndpointModeDefaults(hwnd);
    CSet_UpdateEnabledStates(hwnd);
    CSet_UpdateOpenAIGate(hwnd);
    g_loading = 0;
}

int32_t CSet_SaveSettings(HWND hwnd) {
    // The guards make a nested call return 0 without a message, the same result as a failed check.
    if (g_loading != 0 || g_saving != 0 || MCP_ConfigDoc <= 0)
        return 0;
    const bool hasKey = CSet_HasOpenAIKey() != 0;
    const bool hasSerper = CSet_HasSerperKey() != 0;
    bool master = CSet_GetCheck(hwnd, kCSetOpenAIMaster) != 0, chat = CSet_GetCheck(hwnd, kCSetOpenAIChat) != 0,
         stt = CSet_GetCheck(hwnd, kCSetOpenAITranscribe) != 0, tts = CSet_GetCheck(hwnd, kCSetOpenAITts) != 0;
    // Without a key the window shows the switches off because it has to, not because the user
    // chose so. The document keeps its stored flags in that case and only the running flags are
    // set to off, so the choice returns with the key.
    if (hasKey) {
        INT_CSet_SetDocBool("OpenAIServiceEnabled", master);
        INT_CSet_SetDocBool("OpenAIServiceChatEnabled", chat);
        INT_CSet_SetDocBool("OpenAIServiceTranscribeEnabled", stt);
        INT_CSet_SetDocBool("OpenAIServiceTTSEnabled", tts);
        // Marks the flags as a choice, so the next load shows them as stored even when the user
        // has switched everything on.
        INT_CSet_SetDocBool("OpenAIServiceFlagsUserSet", true);
    } else {
        master = chat = stt = tts = false;
    }
    INT_CSet_SetDocBool("CloudToolsEnabled", CSet_GetCheck(hwnd, kCSetCloudTools) != 0);
    INT_CSet_SetDocBool("CloudToolsKrakenTradingEnabled", CSet_GetCheck(hwnd, kCSetKrakenTrading) != 0);
    const std::string images = INT_CSet_Text(hwnd, kCSetImageGenerate);
    const std::string edits = INT_CSet_Text(hwnd, kCSetImageEdit);
    W_JSON_SetStringByPath(MCP_ConfigDoc, L"OpenAIImageGenerationsEndpoint",
                           Wide(images.empty() ? kImagesDefault : images));
    W_JSON_SetStringByPath(MCP_ConfigDoc, L"OpenAIImageEditsEndpoint",
                           Wide(edits.empty() ? kImageEditsDefault : edits));
    INT_CSet_SetDocBool("ProtectKeysMachineBinding", CSet_GetCheck(hwnd, kCSetProtectKeys) != 0);
    const int32_t runtime = INT_CSet_ClampRuntime(INT_CSet_Rounded(INT_CSet_Text(hwnd, kCSetAsyncRuntime)));
    W_JSON_ObjectSetNumberByPath(MCP_ConfigDoc, L"IQAsyncMaxRuntimeSec", runtime);
    // Takes effect for the running process at once, with the same clamped number that went into
    // the document.
    MCP_IQAsyncMaxRuntimeSec.store(runtime);

    // Collect, check and commit must run in this order, since the check fills the last fields of
    // the values that the commit writes.
    SaveValues values = INT_CSet_Collect(hwnd);
    const std::wstring problem = INT_CSet_Check(hwnd, values, hasSerper);
    if (!problem.empty()) {
        INT_CSet_Warn(problem);
        return 0;
    }
    g_saving = 1;
    INT_CSet_Commit(hwnd, values, master, chat, stt, tts);
    g_saving = 0;
    return 1;
}
