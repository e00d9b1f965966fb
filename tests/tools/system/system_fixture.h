// Request documents and result readers for the SystemTools tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "json/json.h"
#include "tools/system/system_dispatch.h"
#include "tools/system/system_text.h"

namespace sysfix {

inline void InitJson() {
    static bool ready = false;
    if (!ready) {
        W_JSON_Init();
        ready = true;
    }
}

// Owns one JSON document.
class Doc {
  public:
    explicit Doc(int32_t handle) : handle_(handle) {}
    ~Doc() {
        if (handle_ > 0) {
            W_JSON_FreeHandle(handle_);
        }
    }
    Doc(const Doc&) = delete;
    Doc& operator=(const Doc&) = delete;
    int32_t get() const { return handle_; }

    std::string Str(const std::wstring& path) const { return systext::Utf8(W_JSON_GetStringByPath(handle_, path)); }
    std::string Status() const { return Str(L"status"); }
    std::string Text() const { return Str(L"content[0].text"); }
    std::string Code() const { return Str(L"error_code"); }
    std::string Message() const { return Str(L"error_message"); }
    std::string Json() const { return systext::Utf8(W_JSON_ToString(handle_, 0, 0)); }
    // True when the result carries "isError": true, as MCP clients read it.
    bool IsError() const {
        return W_JSON_GetTypeByPath(handle_, L"isError") == kJsonTypeBoolean &&
               W_JSON_GetBooleanByPath(handle_, L"isError") != 0;
    }

  private:
    int32_t handle_;
};

// A tools/call request for "SystemTools::<tool>" with `argumentsJson` (an object text) as its arguments.
inline int32_t Request(const std::string& tool, const std::string& argumentsJson = "{}") {
    InitJson();
    const std::string text =
        "{\"params\":{\"name\":\"SystemTools::" + tool + "\",\"arguments\":" + argumentsJson + "}}";
    return W_JSON_ParseString(systext::Wide(text));
}

// Calls the tool through the family dispatcher and returns the result document's handle (owned by the caller).
inline int32_t Call(const std::string& tool, const std::string& argumentsJson = "{}") {
    Doc request(Request(tool, argumentsJson));
    EXPECT_GT(request.get(), 0) << argumentsJson;
    return FM_System_Dispatcher(request.get());
}

// A JSON string literal of `text` (for building argument objects).
inline std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out.push_back(c);
        }
    }
    return out + "\"";
}

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace sysfix
