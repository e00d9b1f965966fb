#include "tools/computer_use/cu_tool_common.h"

#include "core/plain_text.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "tools/computer_use/cu_input.h"
#include "tools/computer_use/cu_windows.h"
#include "tools/registry/outcome.h"

namespace cutool {

int32_t Int(const ToolArgs& args, const std::string& name, int32_t defaultValue) {
    return CU_ArgInt(args.doc(), ToolArgs::Path(name), defaultValue);
}

std::string Text(const ToolArgs& args, const std::string& name, const std::string& defaultText) {
    return plain::Trim(CU_ArgText(args.doc(), ToolArgs::Path(name), defaultText));
}

std::string RawText(const ToolArgs& args, const std::string& name) {
    return CU_ArgText(args.doc(), ToolArgs::Path(name), std::string());
}

float Float(const ToolArgs& args, const std::string& name, float defaultValue) {
    return CU_ArgFloat(args.doc(), ToolArgs::Path(name), defaultValue);
}

std::wstring AnsiToWide(const std::string& ansi) {
    return HTP_Utf8ToWide(HTP_AnsiToUtf8(ansi));
}

ToolPayload NewResult(const std::string& tool) {
    ToolPayload result;
    result.SetText(L"status", L"ok");
    result.SetText(L"tool", plain::Wide(tool));
    return result;
}

void SetNum(int32_t doc, const std::string& path, double value) {
    W_JSON_ObjectSetNumberByPath(doc, plain::Wide(path), value);
}

void SetText(int32_t doc, const std::string& path, const std::wstring& value) {
    W_JSON_SetStringByPath(doc, plain::Wide(path), value);
}

void SetAnsi(int32_t doc, const std::string& path, const std::string& ansi) {
    SetText(doc, path, AnsiToWide(ansi));
}

void SetUtf8(int32_t doc, const std::string& path, const std::string& utf8) {
    SetText(doc, path, HTP_Utf8ToWide(utf8));
}

void SetRect(int32_t doc, const std::string& prefix, const RECT& r) {
    SetNum(doc, prefix + ".left", r.left);
    SetNum(doc, prefix + ".top", r.top);
    SetNum(doc, prefix + ".right", r.right);
    SetNum(doc, prefix + ".bottom", r.bottom);
}

int32_t Finish(const ToolPayload& result) {
    result.SetNumber(L"current_topwindow", CU_GetCurrentTopWindow());
    return result.Respond();
}

int32_t NoDocument(const std::string& tool) {
    return MCP_IO_FailedResponse(tool, "INTERNAL_ERROR", "Could not create the result document.");
}

}  // namespace cutool
