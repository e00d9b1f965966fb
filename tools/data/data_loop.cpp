// DataTools::LoopStart and DataTools::LoopStep: a counted loop that a model runs across tool calls. The state is a
// small JSON object kept as a permanent memory entry "Loop-Tool-<id>", so a loop survives a restart of the server.
//
// Values are 32-bit integers as the client gives them; the running value is advanced in 64 bits and stored as it
// is, so a step that leaves the 32-bit range ends the loop instead of wrapping round to the other end.
#include <cmath>
#include <cstdlib>
#include <string>

#include "config/tool_result.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "tools/data/data_common.h"
#include "tools/data/data_tools.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_args.h"
#include "tools/system/memory_internal.h"
#include "tools/system/memory_store.h"

using namespace datatools;

namespace {

constexpr int32_t kLoopMin = -2147483647;
constexpr int32_t kLoopMax = 2147483647;
// The id is part of a memory file name, which the store cuts at 240 characters: longer ids could share a state.
constexpr size_t kLoopMaxIdChars = 200;
// The instruction is stored in the state and returned on every step.
constexpr size_t kLoopMaxInstructionChars = 100000;
const char kKeyPrefix[] = "Loop-Tool-";

int32_t Error(const std::string& message) {
    return DEBUG_UTL_BuildClientResponse("ERROR", Wide(message));
}

// The readers below read the stored loop state (a plain object), with the rules of the matching ToolArgs readers.
// Required text: trimmed, one pair of enclosing double quotes removed; false when missing, empty, or an array or
// object.
bool ReadRequiredText(int32_t doc, const std::string& path, std::string& text) {
    int32_t status = 0;
    return JSON_ReadArgString(doc, path, text, 0, 1, 0, 0, 0, 1, ",", &status) != 0 && !text.empty();
}

bool ReadLoopId(const ToolArgs& args, std::string& id) {
    if (args.ReadText("loop_id", id) != ArgStatus::kRead || id.empty())
        return false;
    id = Trim(id);
    return !id.empty() && HTP_Utf8ToWide(id).size() <= kLoopMaxIdChars;
}

bool ReadInteger(int32_t doc, const std::string& path, int32_t& value) {
    int32_t status = 0;
    return JSON_ReadArgNumber(doc, path, value, 0, kLoopMin, kLoopMax, 0, 0, 0, 1, 0, &status) != 0;
}

// 0 or 1 (clamped); false when the argument is missing or unreadable.
bool ReadFlag(int32_t doc, const std::string& path, int32_t& value) {
    int32_t status = 0;
    return JSON_ReadArgNumber(doc, path, value, 0, 0, 1, 0, 0, 0, 1, 0, &status) != 0;
}

// The stored running value. A number beyond the 32-bit bounds (a loop advanced past them) keeps its value.
bool ReadCurrent(int32_t state, int64_t& value) {
    int32_t v = 0;
    if (!ReadInteger(state, "current", v))
        return false;
    value = v;
    if (W_JSON_GetTypeByPath(state, L"current") == kJsonTypeNumber) {
        const double d = std::nearbyint(std::strtod(Utf8(W_JSON_GetNumberByPath(state, L"current")).c_str(), nullptr));
        if (std::isfinite(d) && (d > kLoopMax || d < kLoopMin) && std::fabs(d) < 9.0e15)
            value = static_cast<int64_t>(d);
    }
    return true;
}

struct LoopView {
    std::string id;
    std::string key;
    int32_t start = 0;
    int32_t end = 0;
    int32_t step = 0;
    int64_t current = 0;
    int32_t deleteOnFinish = 1;  // LoopStart only
    std::string status;
    bool hasRunText = false;
    std::wstring runText;
};

// The loop response; empty when the document cannot be built.
std::wstring BuildResponse(const LoopView& v, bool withDeleteFlag) {
    const JsonDoc owner(W_JSON_ParseString(L"{}"));
    if (!owner)
        return std::wstring();
    const int32_t doc = owner.get();
    W_JSON_EnsureObjectByPath(doc, L"loop");
    W_JSON_SetStringByPath(doc, L"loop.loop_id", HTP_Utf8ToWide(v.id));
    W_JSON_SetStringByPath(doc, L"loop.state_key", HTP_Utf8ToWide(v.key));
    W_JSON_ObjectSetNumberByPath(doc, L"loop.start_value", v.start);
    W_JSON_ObjectSetNumberByPath(doc, L"loop.end_value", v.end);
    W_JSON_ObjectSetNumberByPath(doc, L"loop.step_value", v.step);
    W_JSON_ObjectSetNumberByPath(doc, L"loop.current_value", static_cast<double>(v.current));
    if (withDeleteFlag)
        W_JSON_ObjectSetNumberByPath(doc, L"loop.delete_on_finish", v.deleteOnFinish);
    if (v.hasRunText)
        W_JSON_SetStringByPath(doc, L"loop.run_text", v.runText);
    W_JSON_SetStringByPath(doc, L"loop.status", Wide(v.status));
    std::string pack;
    INT_OutcomePack_Set(pack, "out_kind", "memory_key");
    INT_OutcomePack_Set(pack, "out_name", v.key);
    INT_OutcomePack_Set(pack, "overwrite", "1");
    INT_OutcomePack_Set(pack, "changed", "1");
    INT_OutcomePack_Set(pack, "written", "1");
    INT_OutcomePack_Set(pack, "verified", "1");
    INT_OutcomePack_Set(pack, "restored", "0");
    AttachOutcome(doc, 0, std::string(), pack, L"");  // a missing outcome does not fail the step
    return W_JSON_ToString(doc, 0, 0);
}

// Removes exactly this key (its file and its cached copy); wildcard characters in the id have no pattern meaning.
bool DeleteStateKey(const std::string& key) {
    const std::wstring file = INT_Memory_FileNameOfKey(key);
    if (!file.empty())
        INT_Memory_DeleteFolderFile(file);
    INT_Memory_RemoveMapKey(key);
    return MCP_MemoryKeyExists(key) == 0;
}

std::wstring ReplaceValueToken(const std::wstring& instruction, int64_t value) {
    const std::wstring token = L"(value)";
    const std::wstring digits = std::to_wstring(value);
    std::wstring out;
    size_t from = 0;
    for (size_t at; (at = instruction.find(token, from)) != std::wstring::npos; from = at + token.size())
        out.append(instruction, from, at - from).append(digits);
    out.append(instruction, from, std::wstring::npos);
    return out;
}

}  // namespace

int32_t FM_Data_LoopStart(int32_t doc) {
    const ToolArgs args(doc);
    LoopView v;
    if (!ReadLoopId(args, v.id))
        return Error("Error: Required 'loop_id' missing or invalid.");
    std::string instruction;
    if (args.ReadText("instruction", instruction) != ArgStatus::kRead || instruction.empty())
        return Error("Error: Required 'instruction' missing or invalid.");
    if (HTP_Utf8ToWide(instruction).size() > kLoopMaxInstructionChars)
        return Error("Error: 'instruction' exceeds " + std::to_string(kLoopMaxInstructionChars) + " characters.");
    int32_t flag = 1;
    v.deleteOnFinish = (args.ReadInt("delete_on_finish", 0, 1, flag) && flag == 0) ? 0 : 1;
    if (!args.ReadInt("start_value", kLoopMin, kLoopMax, v.start))
        return Error("Error: Required 'start_value' missing or invalid.");
    if (!args.ReadInt("end_value", kLoopMin, kLoopMax, v.end))
        return Error("Error: Required 'end_value' missing or invalid.");
    if (!args.ReadInt("step_value", kLoopMin, kLoopMax, v.step))
        return Error("Error: Required 'step_value' missing or invalid.");
    if (v.step == 0)
        return Error("Error: 'step_value' must be non-zero.");
    v.key = kKeyPrefix + v.id;
    v.current = v.start;

    const JsonDoc owner(W_JSON_ParseString(L"{}"));
    if (!owner)
        return Error("Error: Out of memory while creating state JSON.");
    const int32_t state = owner.get();
    W_JSON_SetStringByPath(state, L"loop_id", HTP_Utf8ToWide(v.id));
    W_JSON_SetStringByPath(state, L"instruction", HTP_Utf8ToWide(instruction));
    W_JSON_ObjectSetNumberByPath(state, L"start", v.start);
    W_JSON_ObjectSetNumberByPath(state, L"end", v.end);
    W_JSON_ObjectSetNumberByPath(state, L"step", v.step);
    W_JSON_ObjectSetNumberByPath(state, L"current", v.start);
    W_JSON_ObjectSetNumberByPath(state, L"delete_on_finish", v.deleteOnFinish);
    const std::wstring stateText = W_JSON_ToString(state, 0, 0);
    if (stateText.empty())
        return Error("Error: Failed to serialize loop state JSON.");
    if (MCP_MemoryStore(v.key, stateText, 1, 0, 0) == 0)
        return Error("Error: MCP_MemoryStore failed while creating loop '" + v.id + "'.");

    v.status = "initialized";
    return DEBUG_UTL_BuildClientResponse("COMPLETED", BuildResponse(v, true));
}

int32_t FM_Data_LoopStep(int32_t doc) {
    const ToolArgs args(doc);
    LoopView v;
    if (!ReadLoopId(args, v.id))
        return Error("Error: Required 'loop_id' is missing or invalid.");
    int32_t requested = 0;
    const bool deleteGiven = args.ReadInt("delete_on_finish", 0, 1, requested);
    v.key = kKeyPrefix + v.id;
    if (MCP_MemoryKeyExists(v.key) == 0)
        return Error("Error: Loop key '" + v.id + "' not found.");
    const std::wstring stateText = MCP_MemoryRecall(v.key);
    if (stateText.empty())
        return Error("Error: Failed to load loop state for '" + v.id + "'.");
    const JsonDoc owner(W_JSON_ParseString(stateText));
    const int32_t state = owner.get();
    if (!owner)
        return Error("Error: Failed to parse loop state JSON for '" + v.id + "'.");

    std::string failure;
    std::string instruction;
    if (!ReadRequiredText(state, "instruction", instruction))
        failure = "Error: Loop state missing 'instruction' for '" + v.id + "'.";
    else if (!ReadInteger(state, "start", v.start))
        failure = "Error: Loop state missing/invalid 'start' for '" + v.id + "'.";
    else if (!ReadInteger(state, "end", v.end))
        failure = "Error: Loop state missing/invalid 'end' for '" + v.id + "'.";
    else if (!ReadInteger(state, "step", v.step))
        failure = "Error: Loop state missing/invalid 'step' for '" + v.id + "'.";
    else if (!ReadCurrent(state, v.current))
        failure = "Error: Loop state missing/invalid 'current' for '" + v.id + "'.";
    else if (v.step == 0)
        failure = "Error: Loop state has step=0 for '" + v.id + "'.";
    if (!failure.empty())
        return Error(failure);
    bool deleteOnFinish = true;
    if (deleteGiven) {
        deleteOnFinish = requested != 0;
    } else {
        int32_t stored = 1;
        deleteOnFinish = !ReadFlag(state, "delete_on_finish", stored) || stored != 0;
    }

    const bool finished = (v.step > 0 && v.current > v.end) || (v.step < 0 && v.current < v.end);
    if (finished) {
        if (deleteOnFinish && !DeleteStateKey(v.key))
            return Error("Error: Failed to delete loop state for '" + v.id + "'.");
        v.status = "finished";
        const std::wstring text = BuildResponse(v, false);
        return DEBUG_UTL_BuildClientResponse("COMPLETED", text);
    }

    v.hasRunText = true;
    v.runText = ReplaceValueToken(HTP_Utf8ToWide(instruction), v.current);
    v.current += v.step;
    W_JSON_ObjectSetNumberByPath(state, L"current", static_cast<double>(v.current));
    const std::wstring updated = W_JSON_ToString(state, 0, 0);
    if (updated.empty())
        return Error("Error: Failed to serialize updated loop state for '" + v.id + "'.");
    if (MCP_MemoryStore(v.key, updated, 1, 0, 0) == 0)
        return Error("Error: MCP_MemoryStore failed while advancing loop '" + v.id + "'.");
    v.status = "running";
    const std::wstring text = BuildResponse(v, false);
    return DEBUG_UTL_BuildClientResponse("COMPLETED", text.empty() ? v.runText : text);
}
