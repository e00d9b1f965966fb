#include "tools/registry/outcome.h"

#include <vector>

#include "config/wildcard.h"
#include "config/text_utils.h"
#include "config/tool_result.h"
#include "json/json.h"
#include "server/tools_call.h"
#include "core/plain_text.h"

using plain::Trim;
using plain::Upper;

namespace {

// The key of one pack entry: the text before its first "=" (the whole entry without one), trimmed.
std::string EntryKey(const std::string& entry) {
    const size_t eq = entry.find('=');
    return Trim(eq == std::string::npos ? entry : entry.substr(0, eq));
}

int32_t FailureResponse(const char* status,
                        const std::string& tool,
                        const std::string& code,
                        const std::string& message) {
    const int32_t doc = DEBUG_UTL_BuildClientResponse(status, UTL_FormatToolError(tool, code, message));
    MCP_MarkErrorResult(doc);
    return doc;
}

}  // namespace

std::string INT_OutcomePack_Escape(const std::string& text) {
    std::string r = UTL_ReplaceAll(text, "%", "%25");
    r = UTL_ReplaceAll(r, "|", "%7C");
    return UTL_ReplaceAll(r, "=", "%3D");
}

std::string INT_OutcomePack_Unescape(const std::string& text) {
    std::string r = UTL_ReplaceAll(text, "%7C", "|");
    r = UTL_ReplaceAll(r, "%3D", "=");
    return UTL_ReplaceAll(r, "%25", "%");
}

bool INT_OutcomePack_Get(const std::string& pack, const std::string& key, std::string& value) {
    value.clear();
    const std::string k = Upper(Trim(key));
    if (k.empty() || pack.empty()) {
        return false;
    }
    const std::string up = Upper(pack);
    size_t start = 0;
    if (up.compare(0, k.size() + 1, k + "=") != 0) {
        const size_t hit = up.find("|" + k + "=");
        if (hit == std::string::npos) {
            return false;
        }
        start = hit + 1;
    }
    size_t end = pack.find('|', start);
    if (end == std::string::npos) {
        end = pack.size();
    }
    const size_t eq = pack.find('=', start);
    if (eq == std::string::npos || eq >= end) {
        return false;
    }
    value = INT_OutcomePack_Unescape(pack.substr(eq + 1, end - eq - 1));
    return true;
}

void INT_OutcomePack_Remove(std::string& pack, const std::string& key) {
    const std::string k = Upper(Trim(key));
    if (k.empty() || pack.empty()) {
        return;
    }
    std::string kept;
    size_t pos = 0;
    bool first = true;
    while (pos <= pack.size()) {
        size_t bar = pack.find('|', pos);
        if (bar == std::string::npos) {
            bar = pack.size();
        }
        const std::string entry = pack.substr(pos, bar - pos);
        if (Upper(EntryKey(entry)) != k) {
            if (!first) {
                kept += "|";
            }
            kept += entry;
            first = false;
        }
        pos = bar + 1;
    }
    pack = kept;
}

bool INT_OutcomePack_Set(std::string& pack, const std::string& key, const std::string& value) {
    const std::string k = Trim(key);
    if (k.empty()) {
        return false;
    }
    INT_OutcomePack_Remove(pack, k);
    if (!pack.empty()) {
        pack += "|";
    }
    pack += k + "=" + INT_OutcomePack_Escape(value);
    return true;
}

// The detected encoding's name: "file_enc_id" holds its number (1 to 6), which never names a UTF-16 form.
int32_t UTL_EncodingCodeFromOutcome(const std::string& outcomePack) {
    std::string value;
    if (!INT_OutcomePack_Get(outcomePack, "file_enc_mode", value))
        value.clear();
    std::string v = plain::Trim(value);
    for (char& c : v) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    if (v == "utf16le" || v == "utf-16le" || v == "utf16" || v == "utf-16")
        return 2;
    if (v == "utf16be" || v == "utf-16be")
        return 3;
    return 1;
}

std::string INT_IO_EmptyText() {
    return std::string();
}

int32_t MCP_IO_FailedResponse(const std::string& tool, const std::string& code, const std::string& message) {
    return FailureResponse("FAILED", tool, code, message);
}

int32_t MCP_IO_ErrorResponse(const std::string& tool, const std::string& code, const std::string& message) {
    return FailureResponse("ERROR", tool, code, message);
}

int32_t MCP_IO_CompletedResponseW(const std::wstring& text) {
    return DEBUG_UTL_BuildClientResponse("COMPLETED", text);
}

int32_t MCP_IO_CompletedResponse(const std::string& ansiText) {
    return DEBUG_UTL_BuildClientResponse("COMPLETED", W_JSON_AcpToWString(ansiText));
}
