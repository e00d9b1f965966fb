// Feature flags: the per-tool states of the configuration's "featureFlags" object read into a flag list (legacy
// tool names mapped onto their current names); the registry applies the list to its tools at start-up
// (MCP_Config_ApplyFeatureFlags in tools/registry/tool_flags.cpp).
//
// No state of its own and no lock: the routines read the document they are given.
#include "config/feature_flags.h"

#include "config/config_file.h"
#include "config/config_internal.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "core/log.h"

namespace {

// Legacy names of tools kept in older configuration files, upper-cased, with the current name of each.
struct LegacyAlias {
    const char* legacy;
    const char* canonical;
};

const LegacyAlias kLegacyAliases[] = {
    {"DADOVER::GENERATEIMAGE", "Picturetools::GenerateImage"},
    {"CLOUDTOOLS::GENERATEIMAGE", "CloudTools::GenerateImage"},
    {"DADOVER::PICTUREEDIT", "Picturetools::PictureEdit"},
    {"CLOUDTOOLS::PICTUREEDIT", "CloudTools::PictureEdit"},
    {"DADOVER::MOUSESIM", "DADover::MouseClick"},
    {"DADOVER::KEYSIM", "DADover::SimKeyPress"},
    {"DADOVER::GDIPLUS_IMAGE", "Picturetools::PictureConvert"},
    {"DADOVER::PICTURECONVERT", "Picturetools::PictureConvert"},
    {"DADOVER::PICTURECROP", "Picturetools::PictureCrop"},
    {"DADOVER::PICTURERESIZE", "Picturetools::PictureResize"},
    {"DATATOOLS::ECHO", "DataTools::GetInfo"},
    {"DATATOOLS::CHUNK", "DataTools::Split"},
    {"DATATOOLS::NORMALIZEWHITESPACE", "DataTools::RegexReplace"},
    {"DATATOOLS::NORMALIZENEWLINES", "DataTools::Replace"},
    {"FILETOOLS::COPY", "FileTools::Copy"},
    {"TRADINGAI::DECISIONMENU", "TradingAI::DecisionMenu"},
    {"TRADINGAI_DECISIONMENU", "TradingAI::DecisionMenu"},
    {"TRADINGAI.DECISIONMENU", "TradingAI::DecisionMenu"},
    {"TRADINGAI::CALCULATEINDICATOR", "TradingAI::CalculateIndicator"},
    {"TRADINGAI_CALCULATEINDICATOR", "TradingAI::CalculateIndicator"},
    {"TRADINGAI.CALCULATEINDICATOR", "TradingAI::CalculateIndicator"},
    {"TRADINGAI::CALCULATEINDICATOR_LIVE", "TradingAI::CalculateIndicator"},
    {"TRADINGAI_CALCULATEINDICATOR_LIVE", "TradingAI::CalculateIndicator"},
    {"TRADINGAI.CALCULATEINDICATOR_LIVE", "TradingAI::CalculateIndicator"},
    {"TRADINGIQ::CONSENSUS", "TradingIQ::Consensus"},
    {"TRADINGIQ_CONSENSUS", "TradingIQ::Consensus"},
    {"TRADINGIQ.CONSENSUS", "TradingIQ::Consensus"},
    {"TRADINGIQ::LEARNING", "TradingIQ::Learning"},
    {"TRADINGIQ_LEARNING", "TradingIQ::Learning"},
    {"TRADINGIQ.LEARNING", "TradingIQ::Learning"},
    {"TRADINGIQ::MULTIVOTE", "TradingIQ::MultiVote"},
    {"TRADINGIQ_MULTIVOTE", "TradingIQ::MultiVote"},
    {"TRADINGIQ.MULTIVOTE", "TradingIQ::MultiVote"},
    {"TRADINGIQ::SCANNER", "TradingIQ::Scanner"},
    {"TRADINGIQ_SCANNER", "TradingIQ::Scanner"},
    {"TRADINGIQ.SCANNER", "TradingIQ::Scanner"},
    {"SYSTEMTOOLS::CONFIRMOPERATION", "SystemTools::ConfirmOperation"},
};

// Position (1-based) of the first of the first `count` entries whose trimmed name equals `name` without regard
// to case; 0 when none does or the name is empty.
int32_t INT_FindFlag(const std::vector<FeatureFlagEntry>& list, int32_t count, const std::wstring& name) {
    const std::wstring wanted = plain::Upper(plain::Trim(name));
    if (wanted.empty())
        return 0;
    for (int32_t i = 0; i < count && i < static_cast<int32_t>(list.size()); ++i) {
        if (plain::Upper(plain::Trim(list[i].name)) == wanted)
            return i + 1;
    }
    return 0;
}

// Only string values are flags; any other member type reads as the empty text (state 0).
std::wstring INT_StringValue(int32_t nodeId) {
    return W_JSON_Node_GetType(nodeId) == kJsonTypeString ? W_JSON_GetStringByNode(nodeId) : std::wstring();
}

int32_t INT_StateOf(int32_t doc, int32_t valueNode, const std::wstring& path) {
    const std::wstring overriding = plain::Trim(W_JSON_GetStringByPath(doc, path));
    return INT_Config_ParseFlagState(overriding.empty() ? INT_StringValue(valueNode) : overriding);
}

void INT_Append(std::vector<FeatureFlagEntry>& list,
                std::vector<int32_t>& canonicalMarks,
                int32_t& count,
                const std::wstring& name,
                int32_t state,
                int32_t canonical) {
    if (count >= static_cast<int32_t>(list.size())) {
        list.resize(list.size() + kFeatureFlagListStep);
        canonicalMarks.resize(list.size());
    }
    list[count].name = name.substr(0, kFeatureFlagNameChars);
    list[count].state = state;
    canonicalMarks[count] = canonical;
    ++count;
}

struct ObjectMember {
    std::wstring key;
    int32_t valueNode;
};

std::vector<ObjectMember> INT_Members(int32_t objectNode) {
    std::vector<ObjectMember> members;
    const int32_t keys = JSON_ObjTree_GetHandle(objectNode);
    if (keys == 0)
        return members;
    for (int32_t e = JSON_ObjTree_First(keys); e != 0; e = JSON_ObjTree_Next(e)) {
        members.push_back({JSON_ObjTree_GetKey(e), JSON_ObjTree_GetValue(e)});
    }
    return members;
}

void INT_ReadRunFlags(int32_t doc,
                      int32_t runNode,
                      std::vector<FeatureFlagEntry>& list,
                      std::vector<int32_t>& canonicalMarks,
                      int32_t& count) {
    for (const ObjectMember& m : INT_Members(runNode)) {
        const std::wstring key = plain::Trim(m.key);
        if (key.empty())
            continue;
        const int32_t state = INT_StateOf(doc, m.valueNode, L"featureFlags.Run." + key);
        const std::wstring name = L"Run::" + key;
        const int32_t at = INT_FindFlag(list, count, name);
        if (at == 0) {
            INT_Append(list, canonicalMarks, count, name, state, 1);
        } else {
            list[at - 1].state = state;
        }
    }
}

}  // namespace

std::string MCP_Config_ResolveLegacyToolAlias(const std::string& name) {
    const std::string trimmed = plain::Trim(name);
    if (trimmed.empty()) {
        return std::string();
    }
    const std::string key = plain::Upper(trimmed);
    for (const LegacyAlias& a : kLegacyAliases) {
        if (key == a.legacy) {
            return a.canonical;
        }
    }
    if (plain::StartsWith(key, "RUN::")) {
        return "Run::" + trimmed.substr(5);
    }
    return trimmed;
}

int32_t INT_Config_NormalizeFlagState(int32_t value) {
    if (value < 0 || value > 7)
        return 0;
    const int32_t low = (value & 3) == 3 ? 0 : (value & 3);
    return low | (value & 4);
}

int32_t INT_Config_ParseFlagState(const std::wstring& value) {
    std::wstring text = plain::Trim(value);
    if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"')
        text = text.substr(1, text.size() - 2);
    text = plain::Upper(plain::Trim(text));
    if (text == L"TRUE")
        return 1;
    if (text == L"FALSE")
        return 0;
    return INT_Config_NormalizeFlagState(INT_CfgLeadingNumber(text));
}

// A canonical member always wins over a legacy alias of the same tool, whatever their order; among aliases the
// last one wins. Members of the nested "Run" object give "Run::" entries.
int32_t MCP_Config_ReadFeatureFlagList(int32_t doc, std::vector<FeatureFlagEntry>& list) {
    list.assign(kFeatureFlagListStep, FeatureFlagEntry{});
    std::vector<int32_t> canonicalMarks(kFeatureFlagListStep, 0);
    int32_t count = 0;
    const int32_t flagsNode = doc > 0 ? W_JSON_FindNodeByPath(doc, L"featureFlags") : 0;
    int32_t runNode = 0;
    for (const ObjectMember& m : INT_Members(flagsNode)) {
        const std::wstring key = plain::Trim(m.key);
        if (plain::Upper(key) == L"RUN") {
            if (W_JSON_Node_GetType(m.valueNode) == kJsonTypeObject)
                runNode = m.valueNode;
            continue;
        }
        if (key.empty())
            continue;
        std::wstring name = HTP_Utf8ToWide(MCP_Config_ResolveLegacyToolAlias(HTP_WideToUtf8(key)));
        if (name.empty())
            name = key;
        const int32_t canonical = plain::Upper(plain::Trim(name)) == plain::Upper(key) ? 1 : 0;
        const int32_t state = INT_StateOf(doc, m.valueNode, L"featureFlags." + key);
        const int32_t at = INT_FindFlag(list, count, name);
        if (at == 0) {
            INT_Append(list, canonicalMarks, count, name, state, canonical);
        } else if (canonical || !canonicalMarks[at - 1]) {
            list[at - 1].state = state;
            if (canonical)
                canonicalMarks[at - 1] = 1;
        }
    }
    if (runNode != 0)
        INT_ReadRunFlags(doc, runNode, list, canonicalMarks, count);
    if (count == 0)
        list.assign(1, FeatureFlagEntry{});
    return count;
}
