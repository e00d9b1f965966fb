// CloudTools registration, dispatch, credential lookups and the tool-definition helpers.
//
// State: g_PictureHandlers, set by the picture family at start-up (before any listener exists) and read by the
// dispatcher afterwards; an atomic pair so a late setter never tears it. Everything else here is stateless.
#include "trading/exchanges/cloud_tools.h"

#include <windows.h>

#include <atomic>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "ai/providers/openai_settings.h"
#include "config/config_file.h"
#include "config/credentials.h"
#include "core/plain_text.h"
#include "core/lnvec.h"
#include "json/json.h"
#include "core/log.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_flags.h"
#include "tools/registry/tool_io_args.h"
#include "tools/registry/tool_table.h"
#include "trading/exchanges/binance_client.h"
#include "trading/exchanges/kraken_client.h"

namespace {

// One table describes the five tools; registration offers a row when its condition holds, and
// dispatch hands the request and the table to the registry. Registration asks first whether the
// category is on, then finds an OpenAI key and passes it to the provider module, then decides tool
// by tool from keys, switches and feature flags. The two image rows point to small forwarders that
// fetch the real handler at call time. The credential lookups here also serve the request
// handlers, as do the argument and result helpers.
constexpr char kCategory[] = "CloudTools";
// Marks a value that has not been turned back into plain text. INT_Usable treats such a value as
// absent, so it is never sent to a service as a key.
constexpr char kProtectedPrefix[] = "crypted-";

// Null until INT_CloudTools_SetPictureHandlers runs; a call in that state is answered with
// NOT_AVAILABLE.
std::atomic<CloudPictureHandlerFn> g_GenerateImageHandler{nullptr};
std::atomic<CloudPictureHandlerFn> g_PictureEditHandler{nullptr};

// Blanks trimmed; empty when the value is still in its protected form.
std::string INT_Usable(const std::string& value) {
    // Trimmed first, so leading blanks cannot hide the prefix. The search is pinned to position 0:
    // " crypted-abc" gives an empty text, while "my-crypted-x" passes unchanged.
    const std::string t = plain::Trim(value);
    return t.rfind(kProtectedPrefix, 0) == 0 ? std::string() : t;
}

// The chat router's key lookup for "openai" comes last: provider module, configuration, then the environment.
// The first two are the steps before it, so only the environment variable remains to be asked here.
std::string INT_OpenAIEnvironmentKey() {
    wchar_t buffer[4096];
    const DWORD n = GetEnvironmentVariableW(L"OPENAI_API_KEY", buffer, 4096);
    // Windows returns 0 for an unset variable, the length without the terminator on success, and
    // the size needed when the buffer is too small. A result of 4096 or more therefore means the
    // buffer holds no usable value, and up to 4095 characters are accepted.
    return n > 0 && n < 4096 ? plain::Utf8(std::wstring(buffer, n)) : std::string();
}

// Without a loaded configuration each switch reads as off.
int32_t INT_ConfigBool(const wchar_t* key) {
    return MCP_ConfigDoc > 0 && W_JSON_GetBooleanByPath(MCP_ConfigDoc, key) != 0 ? 1 : 0;
}

// The image options (parameters 2 to 9 of GenerateImage) and the output options that follow the target file; both
// image tools declare them alike.
constexpr ToolParamSpec kImageOptions[] = {
    {L"model", L"string", 0, L"Optional OpenAI image model id. Default from config OpenAIImageModel."},
    {L"size", L"string", 0, L"Optional image size. GPT-image models support auto|1024x1024|1536x1024|1024x1536."},
    {L"image_size", L"string", 0, L"Alias for size."},
    {L"quality", L"string", 0, L"Optional image quality: low|medium|high|auto."},
    {L"format", L"string", 0, L"Optional final output format: png|jpg|jpeg|webp|gif|tif|bmp (default png)."},
    {L"output_format", L"string", 0, L"Alias for format."},
    {L"background", L"string", 0, L"Optional background handling: auto|transparent|opaque."},
    {L"output_compression", L"integer", 0, L"Optional OpenAI output compression 0-100 for direct jpeg output."}};
// Kept apart from the lists around it because GenerateImage puts one more parameter,
// destination_path, between the target pair and the output options.
constexpr ToolParamSpec kTarget = {L"target", L"string", 0, L"file|memory|clipboard|both (default file)."};
constexpr ToolParamSpec kTargetFile = {L"target_file", L"string", 0, L"Optional output file path."};
constexpr ToolParamSpec kOutputOptions[] = {
    {L"output_memory_key", L"string", 0, L"Optional memory key when target includes memory."},
    {L"persistence", L"string", 0, L"temp|permanent for output_memory_key."},
    {L"to_clipboard", L"boolean", 0, L"Optional true|false: also copy output image to clipboard."},
    {L"resize_width", L"integer", 0, L"Optional target width in pixels."},
    {L"resize_height", L"integer", 0, L"Optional target height in pixels."},
    {L"resize_mode", L"string", 0, L"fit|stretch (default fit)."}};

// An image tool's parameters: its leading ones, the image options, its target ones, the output options.
std::vector<ToolParamSpec> INT_ImageToolParams(std::initializer_list<ToolParamSpec> leading,
                                               std::initializer_list<ToolParamSpec> targets) {
    // Parameters are declared in the order they are added, so the sequence of these steps is part
    // of the tool's definition. GenerateImage gets 1 + 8 + 3 + 6 = 18 parameters, PictureEdit 4 +
    // 8 + 2 + 6 = 20. The shared lists are constants fixed at compile time, so they are ready when
    // the table calls this during start-up.
    std::vector<ToolParamSpec> params(leading);
    params.insert(params.end(), std::begin(kImageOptions), std::end(kImageOptions));
    params.insert(params.end(), targets);
    params.insert(params.end(), std::begin(kOutputOptions), std::end(kOutputOptions));
    return params;
}

// Both credentials of an exchange: the client's own values (trimmed, taken as they are), else the stored ones.
int32_t INT_HasCredentials(const std::string& clientKey,
                           const std::string& clientSecret,
                           const char* keyName,
                           const char* secretName) {
    // Key and secret are looked up separately, so a key from the client can be completed by a
    // stored secret. The result is 1 only when both are found.
    std::string key = plain::Trim(clientKey);
    std::string secret = plain::Trim(clientSecret);
    if (key.empty()) {
        INT_CloudTools_LoadPlainKey(keyName, key);
    }
    if (secret.empty()) {
        INT_CloudTools_LoadPlainKey(secretName, secret);
    }
    return !key.empty() && !secret.empty() ? 1 : 0;
}

// Takes the tool name so that the answer names the tool that was called, as both image forwarders
// share it.
int32_t INT_PictureUnavailable(const char* tool) {
    return MCP_IO_FailedResponse(tool, "NOT_AVAILABLE", "The picture tools are not part of this build.");
}

int32_t INT_GenerateImage(int32_t doc) {
    // Loaded once into a local, so the pointer tested is the pointer called even if the setter
    // runs in between.
    const CloudPictureHandlerFn fn = g_GenerateImageHandler.load();
    return fn != nullptr ? fn(doc) : INT_PictureUnavailable("CloudTools::GenerateImage");
}

int32_t INT_PictureEdit(int32_t doc) {
    // The same single load as in INT_GenerateImage, for the same reason.
    const CloudPictureHandlerFn fn = g_PictureEditHandler.load();
    return fn != nullptr ? fn(doc) : INT_PictureUnavailable("CloudTools::PictureEdit");
}

// Registered under conditions (see INT_RegisterTools_Cloud), so rows are registered one by one.
const ToolRow kRows[] = {
    {L"CloudTools::GenerateImage", L"Generate image (Cloud)",
     L"Generate an image with OpenAI. Same arguments as Picturetools::GenerateImage.", &INT_GenerateImage,
     INT_ImageToolParams({{L"prompt", L"string", 1, L"Required image prompt."}},
                         {kTarget, kTargetFile, {L"destination_path", L"string", 0, L"Alias for target_file."}})},
    {L"CloudTools::PictureEdit", L"Edit image (Cloud)",
     L"Edit an image with OpenAI. Same arguments as Picturetools::PictureEdit.", &INT_PictureEdit,
     INT_ImageToolParams({{L"prompt", L"string", 1, L"Required edit prompt."},
                          {L"source", L"string", 0, L"file|memory|clipboard (default file)."},
                          {L"source_file", L"string", 0, L"Source image path when source=file."},
                          {L"source_memory_key", L"string", 0, L"Memory key when source=memory."}},
                         {kTarget, kTargetFile})},
    {L"CloudTools::OpenAITextToSpeech",
     L"OpenAI Text-to-Speech",
     L"Convert text to speech with OpenAI TTS and save to file.",
     &FM_CloudTools_OpenAITextToSpeech,
     {{L"text", L"string", 1, L"Text to synthesize."},
      {L"voice", L"string", 0, L"Voice: alloy/echo/fable/onyx/nova/shimmer."},
      {L"target_file", L"string", 0, L"Output audio file path (default auto path)."}}},
    {L"CloudTools::KrakenRequest",
     L"Kraken API Request",
     L"Call Kraken public/private REST endpoints with optional signed private mode.",
     &FM_CloudTools_KrakenRequest,
     {{L"endpoint", L"string", 1, L"Endpoint name like Time, AssetPairs, Balance, AddOrder."},
      {L"private", L"boolean", 0, L"true for /private endpoint with signature."},
      {L"params", L"string", 0, L"x-www-form-urlencoded payload, without nonce."},
      {L"api_key", L"string", 0, L"Optional Kraken API key override."},
      {L"api_secret", L"string", 0, L"Optional Kraken API secret (base64) override."}}},
    {L"CloudTools::BinanceRequest",
     L"Binance API Request",
     L"Call Binance public/private REST endpoints with HMAC-SHA256 authentication.",
     &FM_CloudTools_BinanceRequest,
     {{L"action", L"string", 1,
       L"Action: time, ticker, price, orderbook, klines, account, balance, openorders, placeorder, cancelorder, "
       L"orderstatus."},
      {L"symbol", L"string", 0, L"Trading symbol (e.g., BTCUSDT)."},
      {L"side", L"string", 0, L"Order side for placeorder: BUY or SELL."},
      {L"type", L"string", 0, L"Order type for placeorder: MARKET/LIMIT/STOP_LOSS/TAKE_PROFIT."},
      {L"quantity", L"number", 0, L"Order quantity for placeorder."},
      {L"price", L"number", 0, L"Limit price when required by order type."},
      {L"stopPrice", L"number", 0, L"Stop price for stop/take-profit types."},
      {L"timeInForce", L"string", 0, L"Optional TIF for LIMIT orders (GTC/IOC/FOK)."},
      {L"orderId", L"string", 0, L"Order id for cancelorder/orderstatus."},
      {L"params", L"string", 0, L"Additional parameters (JSON format)."},
      {L"api_key", L"string", 0, L"Optional Binance API key override."},
      {L"api_secret", L"string", 0, L"Optional Binance API secret override."}}},
};

// Has to stay below the rows: objects in one source file are initialised from top to bottom. The
// count is worked out from the array, so a new row needs no number changed here.
const ToolTable kTable{kCategory, kRows, sizeof(kRows) / sizeof(kRows[0])};

}  // namespace

// --- tool-definition and argument helpers

int32_t INT_CloudTools_AddTool(ToolFullDefArray& tools,
                               int32_t& count,
                               const std::wstring& name,
                               const std::wstring& title,
                               const std::wstring& description) {
    return MCP_Registry_AddTool(tools, count, name, title, description);
}

// Adds one parameter to a tool's list: takes a record from the pool, fills it, then links it.
// Texts are stored once in the text pool and the record keeps their ids.
void INT_CloudTools_AddParam(int32_t paramList,
                             const std::wstring& name,
                             const std::wstring& description,
                             const std::wstring& type,
                             int32_t required) {
    const int32_t ref = INT_AllocToolParam();
    McpParamDef* p = INT_ToolParamAt(ref);
    // With no record to fill, the list stays as it was and the tool is left without this
    // parameter.
    if (p == nullptr) {
        return;  // the pool has logged its exhaustion
    }
    p->nameId = MCP_ToolTextAdd(name);
    p->descriptionId = MCP_ToolTextAdd(description);
    p->typeId = MCP_ToolTextAdd(type);
    // Any non-zero value is stored as 1.
    p->required = required != 0 ? 1 : 0;
    // Linked last, so the list never holds a record that is only partly filled.
    LnVecAdd(paramList, ref);
}

// Takes over the document: the text is copied out first, then the handle is freed, and the caller
// must not use it again. INT_Complete relies on this and frees nothing itself.
int32_t INT_CloudTools_JsonResult(int32_t resultDoc) {
    const std::wstring text = W_JSON_ToString(resultDoc, 0, 0);
    W_JSON_FreeHandle(resultDoc);
    return MCP_IO_CompletedResponseW(text);
}

// The default applies only when the reading fails. A value that is present but empty comes back
// empty, which is why INT_Arg tests for emptiness before it tries the next form.
std::string INT_CloudTools_ArgText(int32_t doc, const std::string& path, const std::string& defaultValue) {
    std::string text;
    return INT_IO_ReadJsonAsText(doc, path, text, 1) ? text : defaultValue;
}

// Reduces the result to 0 or 1, the default included, so callers can compare with 0 or store it as
// a boolean.
int32_t INT_CloudTools_ArgBool(int32_t doc, const std::string& path, int32_t defaultValue) {
    return INT_IO_ReadJsonBoolByPath(doc, path, defaultValue) != 0 ? 1 : 0;
}

// --- credentials

int32_t INT_CloudTools_LoadPlainKey(const std::string& name, std::string& value) {
    // Overwrites the output in every case, so after a return of 0 it is empty, whatever it held
    // before. A stored value that is still protected counts as not found.
    value = INT_Usable(LoadRuntimeKeyPlain(name, name));
    return value.empty() ? 0 : 1;
}

std::string INT_CloudTools_OpenAIKey() {
    // Each source is filtered before the emptiness test, so a value still in protected form does
    // not end the search: with such a value in the provider module, the stored key is asked next
    // and the environment last.
    std::string key = INT_Usable(AIU_GetAPI_Key());
    if (key.empty()) {
        key = INT_Usable(LoadRuntimeKeyPlain("OpenAIAPIKey", "OpenAIAPIKey"));
    }
    if (key.empty()) {
        key = INT_Usable(INT_OpenAIEnvironmentKey());
    }
    return key;
}

int32_t INT_CloudTools_HasKrakenCredentials() {
    // The stored names are the ones the Kraken handler looks up. They have to stay equal, or the
    // tool could be offered while its private calls find no key.
    return INT_HasCredentials(KRAKEN_GetApiKey(), KRAKEN_GetApiSecret(), "KrakenAPIKey", "KrakenAPISecret");
}

int32_t INT_CloudTools_HasBinanceCredentials() {
    // Uses the same stored names as the Binance handler. The result helps decide whether the
    // category is on, but not whether the Binance tool itself is registered.
    return INT_HasCredentials(BINANCE_GetApiKey(), BINANCE_GetApiSecret(), "BinanceAPIKey", "BinanceAPISecret");
}

// --- family entry points

int32_t INT_CloudTools_IsCategoryEnabled() {
    // When the setting exists it decides alone, and neither feature flags nor credentials are
    // asked.
    if (MCP_ConfigDoc > 0 && W_JSON_FindNodeByPath(MCP_ConfigDoc, L"CloudToolsEnabled") != 0) {
        // The type is checked as well, so a text such as "true" in place of a boolean turns the
        // category off.
        return W_JSON_GetTypeByPath(MCP_ConfigDoc, L"CloudToolsEnabled") == kJsonTypeBoolean &&
                       W_JSON_GetBooleanByPath(MCP_ConfigDoc, L"CloudToolsEnabled") != 0
                   ? 1
                   : 0;
    }
    // Asked only when the setting is absent. The names have to match those of the table rows; a
    // tool missing here could not switch the category on by its flag.
    static const char* const kTools[] = {"CloudTools::OpenAITextToSpeech", "CloudTools::GenerateImage",
                                         "CloudTools::PictureEdit", "CloudTools::KrakenRequest",
                                         "CloudTools::BinanceRequest"};
    for (const char* tool : kTools) {
        if (MCP_GetToolFeatureState(tool) > 0) {
            return 1;
        }
    }
    // Last resort: one usable OpenAI key or one complete pair of exchange credentials is enough.
    // The checks stop at the first that succeeds.
    return !INT_CloudTools_OpenAIKey().empty() || INT_CloudTools_HasKrakenCredentials() != 0 ||
                   INT_CloudTools_HasBinanceCredentials() != 0
               ? 1
               : 0;
}

// Offers the tools whose conditions hold at the moment of the call; a key or switch that appears
// later has no effect until registration runs again.
void INT_RegisterTools_Cloud(ToolFullDefArray& tools, int32_t& count) {
    if (INT_CloudTools_IsCategoryEnabled() == 0) {
        MCP_Log(kLogInfo, "CloudTools: Category disabled by config/feature flags.");
        return;
    }
    const std::string openAIKey = INT_CloudTools_OpenAIKey();
    // The key may come from the configuration or the environment, so it is passed to the provider
    // module, which the speech and image calls work through. An empty result leaves the module's
    // own value untouched.
    if (!openAIKey.empty()) {
        AIU_SetAPI_Key(openAIKey);
    }
    // Serves the closing log line only; it does not influence which tools are registered.
    bool added = false;
    // The two image tools share one condition and come as a pair: a key and the configuration
    // switch. Whether their handlers are set is not asked here but at call time.
    if (!openAIKey.empty() && INT_ConfigBool(L"OpenAIImageToolEnabled") != 0) {
        MCP_RegisterToolRow(tools, count, kTable, L"CloudTools::GenerateImage");
        MCP_RegisterToolRow(tools, count, kTable, L"CloudTools::PictureEdit");
        added = true;
    }
    // The speech handler asks the same service switch again on each call, so switching it off
    // after registration still takes effect.
    if (!openAIKey.empty() && AIU_IsServiceEnabled("tts")) {
        MCP_RegisterToolRow(tools, count, kTable, L"CloudTools::OpenAITextToSpeech");
        added = true;
    }
    // Credentials are required even though the tool can also make public calls, so without them
    // Kraken's public endpoints are not offered either.
    if (INT_CloudTools_HasKrakenCredentials() != 0) {
        MCP_RegisterToolRow(tools, count, kTable, L"CloudTools::KrakenRequest");
        added = true;
    } else {
        MCP_Log(kLogInfo, "CloudTools::KrakenRequest not registered (credentials unavailable).");
    }
    // This tool depends on its feature flag alone. Missing credentials do not keep it out, and its
    // handler accepts a key and secret with the request.
    if (MCP_GetToolFeatureState("CloudTools::BinanceRequest") > 0) {
        MCP_RegisterToolRow(tools, count, kTable, L"CloudTools::BinanceRequest");
        added = true;
    } else {
        MCP_Log(kLogInfo, "CloudTools::BinanceRequest not registered (feature flag disabled).");
    }
    if (!added) {
        MCP_Log(kLogInfo, "CloudTools: Not registered (no credential-backed tools available).");
    }
}

const ToolTable& INT_CloudToolTable() {
    return kTable;
}

// Works with the full table, not just the rows that were registered, so the conditions above do
// not protect a handler. Checks that matter at call time, such as the service switch or the
// trading switch, belong in the handlers themselves.
int32_t FM_CloudTools_Dispatcher(int32_t doc) {
    return MCP_DispatchToolRow(kTable, doc);
}

// The two stores are separate steps, so a call running at the same moment can see the first
// handler already set and the second not yet. Passing null makes the tool concerned answer
// NOT_AVAILABLE again.
void INT_CloudTools_SetPictureHandlers(CloudPictureHandlerFn generateImage, CloudPictureHandlerFn pictureEdit) {
    g_GenerateImageHandler.store(generateImage);
    g_PictureEditHandler.store(pictureEdit);
}
