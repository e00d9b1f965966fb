#include "tools/computer_use/cu_tool_common.h"

#include "core/plain_text.h"
#include "json/json.h"
#include "net/text_encoding.h"
#include "tools/computer_use/cu_input.h"
#include "tools/computer_use/cu_windows.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_io_args.h"
#include "tools/registry/tools_list.h"

namespace cutool {

std::string ArgPath(const std::string& name) {
    return "params.arguments." + name;
}

int32_t Int(int32_t doc, const std::string& name, int32_t defaultValue) {
    return CU_ArgInt(doc, ArgPath(name), defaultValue);
}

std::string Text(int32_t doc, const std::string& name, const std::string& defaultText) {
    return plain::Trim(CU_ArgText(doc, ArgPath(name), defaultText));
}

std::string RawText(int32_t doc, const std::string& name) {
    return CU_ArgText(doc, ArgPath(name), std::string());
}

int32_t Bool(int32_t doc, const std::string& name, int32_t defaultValue) {
    return INT_IO_ReadJsonBoolByPath(doc, ArgPath(name), defaultValue) != 0 ? 1 : 0;
}

bool Present(int32_t doc, const std::string& name) {
    return INT_JsonPathExists(doc, ArgPath(name));
}

std::string ToAnsi(const std::string& utf8) {
    if (utf8.empty()) {
        return utf8;
    }
    const std::string ansi = HTP_ConvertCodePage(utf8, CP_UTF8, CP_ACP);
    return ansi.empty() ? utf8 : ansi;
}

std::wstring AnsiToWide(const std::string& ansi) {
    return HTP_Utf8ToWide(HTP_AnsiToUtf8(ansi));
}

int32_t NewResult(const std::string& tool) {
    const int32_t doc = W_JSON_NewObjectDoc();
    if (doc <= 0) {
        return 0;
    }
    W_JSON_SetStringByPath(doc, L"status", L"ok");
    W_JSON_SetStringByPath(doc, L"tool", plain::Wide(tool));
    return doc;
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

int32_t Finish(int32_t doc) {
    SetNum(doc, "current_topwindow", CU_GetCurrentTopWindow());
    return CU_CompleteWithDoc(doc);
}

int32_t NoDocument(const std::string& tool) {
    return MCP_IO_FailedResponse(tool, "INTERNAL_ERROR", "Could not create the result document.");
}

}  // namespace cutool
