#include "tools/registry/fm_policy.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <vector>

#include "config/wildcard.h"
#include "config/tool_result.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "net/http_headers.h"
#include "server/lifecycle.h"
#include "core/log.h"
#include "tools/registry/dispatch.h"
#include "core/plain_text.h"
#include "tools/registry/resolve.h"
#include "tools/registry/tool_confirm.h"
#include "tools/registry/tool_io_memory.h"
#include "tools/registry/tool_states.h"

using plain::Lower;
using plain::Trim;
using plain::Upper;
using plain::Utf8;
using plain::Wide;

namespace {

struct FmToken {
    std::string token;
    std::string key;     // the registered name the token was issued for
    std::string params;  // JSON text
    int64_t issued = 0;  // clock seconds
};

// g_tokenLock guards g_tokens (issue order).
std::mutex g_tokenLock;
std::vector<FmToken> g_tokens;

std::atomic<int32_t> g_whitelist{0};

int64_t SteadySeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
std::atomic<FmClockFn> g_clock{&SteadySeconds};

// The compact JSON text of `doc`, which is freed; "" for no document.
std::string DocText(int32_t doc) {
    const JsonDoc owned(doc);
    return owned ? Utf8(W_JSON_ToString(owned.get(), 0, 0)) : std::string();
}

// A ClientResponse with `status` as its status word, as compact JSON text.
std::string Answer(const std::string& status, const std::string& text) {
    return DocText(UTL_BuildClientResponseUtf8(status, text));
}

// "Category::Function" from the key's first two "::" fields; false when either is empty.
bool SplitKey(const std::string& key, std::string& joined) {
    const size_t sep = key.find("::");
    if (sep == std::string::npos) {
        return false;
    }
    const std::string category = key.substr(0, sep);
    const size_t next = key.find("::", sep + 2);
    const std::string function = key.substr(sep + 2, next == std::string::npos ? std::string::npos : next - sep - 2);
    if (category.empty() || function.empty()) {
        return false;
    }
    joined = category + "::" + function;
    return true;
}

bool OnList(int32_t kind, const std::string& canonical) {
    return Upper(MCP_GetToolPatternList(kind)).find(Upper("*" + canonical + "*")) != std::string::npos;
}

// Resolves the key to its registered name and checks the policy that holds for every run: the disabled list,
// the whitelist and eligibility. An answer text when refused; "" when allowed (canonical set).
std::string INT_Fm_CheckPolicy(const std::string& joined, std::string& canonical) {
    std::string code;
    std::string message;
    const int32_t index = INT_ResolveToolAlias(joined, canonical, code, message);
    if (index < 1) {
        return Answer(code.empty() ? "UNKNOWN_TOOL" : code, message);
    }
    if (OnList(2, canonical)) {
        return Answer("DISABLED_BY_ADMIN", "The function '" + canonical + "' is currently disabled.");
    }
    if (g_whitelist.load() != 0 && !OnList(0, canonical)) {
        return Answer("NOT_ON_WHITELIST", "The function '" + canonical + "' is not on the whitelist.");
    }
    if (!INT_IsToolCallEligible(index)) {
        return Answer(INT_GetToolIneligibleReason(index),
                      "The function '" + canonical + "' is not eligible in the current build or registration policy.");
    }
    return std::string();
}

std::string INT_Fm_IssueToken(const std::string& key, const std::string& params) {
    FmToken entry;
    entry.token = HTP_NewGuidText();
    entry.key = key;
    entry.params = params;
    entry.issued = g_clock.load()();
    std::lock_guard<std::mutex> lock(g_tokenLock);
    if (g_tokens.size() >= kFmMaxTokens) {
        g_tokens.erase(g_tokens.begin());
    }
    g_tokens.push_back(entry);
    return entry.token;
}

// > 0 valid (entry removed, key and params handed out), -1 expired (entry stays), 0 not in the table.
int32_t INT_Fm_ConsumeToken(const std::string& token, std::string& key, std::string& params) {
    const int64_t now = g_clock.load()();
    std::lock_guard<std::mutex> lock(g_tokenLock);
    for (size_t i = 0; i < g_tokens.size(); ++i) {
        if (g_tokens[i].token != token) {
            continue;
        }
        if (now - g_tokens[i].issued > kFmTokenLifetimeSec) {
            return -1;
        }
        key = g_tokens[i].key;
        params = g_tokens[i].params;
        g_tokens.erase(g_tokens.begin() + static_cast<std::ptrdiff_t>(i));
        return static_cast<int32_t>(i) + 1;
    }
    return 0;
}

// Runs an allowed call: request {"params": {"name", "arguments"}}, the user's confirmation of an "ask" tool,
// then the family dispatcher. The answer's JSON text ("" when the dispatcher produced nothing).
std::string INT_Fm_RunFunction(const std::string& canonical, const std::string& params) {
    const JsonDoc req(W_JSON_ParseString(L"{}"));
    if (!req) {
        return Answer("INTERNAL_ERROR", "Failed to create temporary parameter document.");
    }
    const std::string name = Lower(canonical);
    W_JSON_SetStringByPath(req.get(), L"params.name", Wide(name));
    if (W_JSON_SetRawJsonByPath(req.get(), L"params.arguments", Wide(params)) != 0) {
        return Answer("INTERNAL_ERROR", "Failed to set raw JSON arguments in wrapper.");
    }
    int32_t refusal = 0;
    if (MCP_ConfirmToolCallOrRefuse(canonical, req.get(), refusal) == 0) {
        return DocText(refusal);
    }
    return DocText(INT_DispatchCategorizedTool(name, req.get()));
}

}  // namespace

void MCP_Fm_SetClock(FmClockFn fn) {
    g_clock.store(fn != nullptr ? fn : &SteadySeconds);
}

std::string MCP_Fm_Execute(const std::string& functionKey, const std::string& paramsJson) {
    std::string joined;
    if (!SplitKey(functionKey, joined)) {
        return Answer("INVALID_KEY", "Invalid function_key format. Expected 'Category::Function'.");
    }
    std::string canonical;
    const std::string refused = INT_Fm_CheckPolicy(joined, canonical);
    if (!refused.empty()) {
        return refused;
    }
    if (OnList(1, canonical)) {
        const int32_t doc = W_JSON_ParseString(L"{}");
        if (doc <= 0) {
            return Answer("INTERNAL_ERROR", "Failed to create temporary parameter document.");
        }
        W_JSON_SetStringByPath(doc, L"status", L"CONFIRMATION_REQUIRED");
        W_JSON_SetStringByPath(doc, L"message", L"This is a sensitive operation and requires explicit confirmation.");
        W_JSON_SetStringByPath(doc, L"confirmation_token", Wide(INT_Fm_IssueToken(canonical, paramsJson)));
        return DocText(doc);
    }
    return INT_Fm_RunFunction(canonical, paramsJson);
}

std::string MCP_Fm_ConfirmToken(const std::string& token) {
    std::string key;
    std::string params;
    const int32_t r = INT_Fm_ConsumeToken(token, key, params);
    if (r == -1) {
        return Answer("TOKEN_EXPIRED", "The confirmation token has expired. Please re-issue the original command.");
    }
    if (r == 0) {
        return Answer("TOKEN_NOT_FOUND", "The confirmation token is invalid or has already been used.");
    }
    // The policy may have changed since the token was issued: it is checked again before the call runs.
    std::string canonical;
    const std::string refused = INT_Fm_CheckPolicy(key, canonical);
    if (!refused.empty()) {
        return refused;
    }
    return INT_Fm_RunFunction(canonical, params);
}

void MCP_Fm_SetConfirmList(const std::string& commaList) {
    {
        std::lock_guard<std::recursive_mutex> lock(MCP_PatternListLock());
        MCP_SetToolPatternLists(MCP_GetToolPatternList(0), "*" + UTL_ReplaceAll(commaList, ",", "*") + "*",
                                MCP_GetToolPatternList(2));
    }
    MCP_Log(kLogInfo, "Functional Memory Confirmation List has been updated.");
}

void MCP_Fm_SetWhitelistEnabled(int32_t on) {
    g_whitelist.store(on != 0 ? 1 : 0);
    MCP_Log(kLogInfo, std::string("Functional Memory Whitelist has been ") + (on != 0 ? "ENABLED" : "DISABLED") + ".");
}

std::string MCP_Fm_TakeResult(const std::string& key) {
    int32_t found = 0;
    int32_t fromMemory = 0;
    std::string type;
    const std::string value = INT_IO_MemoryRecallEx("fm::" + key, found, fromMemory, type);
    if (!value.empty()) {
        INT_IO_MemoryDeletePattern("fm::" + key);
    }
    return value;
}

int32_t MCP_Fm_StoreResultToMemory(const std::string& resultKey, const std::string& memoryKey) {
    const std::string value = MCP_Fm_TakeResult(resultKey);
    if (value.empty()) {
        return 0;
    }
    return INT_IO_MemoryStore(memoryKey, Wide(value), 1);
}

std::string MCP_Fm_GetResultLines(const std::string& resultKey, const std::string& lineNumbersJson) {
    int32_t found = 0;
    int32_t fromMemory = 0;
    std::string type;
    const std::string value = INT_IO_MemoryRecallEx("fm::" + resultKey, found, fromMemory, type);
    if (value.empty()) {
        return Answer("RESULT_NOT_FOUND", "No result found for key: " + resultKey);
    }
    const JsonDoc numbersDoc(W_JSON_ParseString(Wide(lineNumbersJson)));
    const int32_t numbers = numbersDoc.get();
    if (!numbersDoc) {
        return Answer("INVALID_PARAMS",
                      "Could not parse 'line_numbers' argument. It must be a valid JSON array of integers.");
    }
    std::vector<std::string> lines;
    W_JSON_SplitString(value, "\r\n", lines);
    const int32_t out = W_JSON_ParseString(L"{}");
    const int32_t count =
        W_JSON_GetTypeByPath(numbers, L"") == kJsonTypeArray ? W_JSON_ArrayGetLength(numbers, L"") : 0;
    for (int32_t i = 0; i < count && out > 0; ++i) {
        double n = 0.0;
        try {
            n = std::nearbyint(std::stod(Utf8(W_JSON_GetValueAsString(numbers, L"[" + std::to_wstring(i) + L"]"))));
        } catch (...) {
            continue;
        }
        if (n >= 1.0 && n <= static_cast<double>(lines.size())) {
            const int64_t line = static_cast<int64_t>(n);
            // Member named by the line number. (The number-to-text form " 3" loses its blank: the JSON library
            // trims every member key.)
            const std::wstring key = std::to_wstring(line);
            const int32_t root = W_JSON_Node_GetRootNode(out);
            const int32_t node =
                W_JSON_Node_Create(kJsonTypeString, root, key, Wide(lines[static_cast<size_t>(line - 1)]));
            if (node > 0) {
                W_JSON_Node_AddChild(root, node, key);
            }
        }
    }
    return DocText(out);
}
