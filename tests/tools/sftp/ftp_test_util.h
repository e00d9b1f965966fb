// Small helpers shared by the FTPTools tests: request documents, response texts and a test configuration.
// Header-only: only *_test.cpp files join the test program.
#pragma once

#include <cstdint>
#include <string>

#include "config/config_file.h"
#include "config/credentials.h"
#include "core/plain_text.h"
#include "json/json.h"

namespace ftptest {

// The JSON store is set up once per program: a second W_JSON_Init would free every document, the configuration
// and the registry's included.
inline void JsonOnce() {
    static const bool done = [] {
        W_JSON_Init();
        return true;
    }();
    (void)done;
}

// A parsed request document (UTF-8 JSON); the caller frees it.
inline int32_t Doc(const std::string& json) {
    JsonOnce();
    return W_JSON_ParseString(plain::Wide(json));
}

// A tools/call request for "FTPTools::<tool>" with the arguments object (JSON text) and, when not empty, the
// session id at "meta.session_id" and "params.session_id", as the server puts it there.
inline int32_t Call(const std::string& tool, const std::string& argsJson, const std::string& sessionId = "") {
    std::string json = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"FTPTools::)" + tool +
                       R"(","arguments":)" + argsJson;
    if (!sessionId.empty()) {
        json += R"(,"session_id":")" + sessionId + R"("},"meta":{"session_id":")" + sessionId + R"("}})";
    } else {
        json += "}}";
    }
    return Doc(json);
}

inline std::string Status(int32_t response) {
    return plain::Utf8(W_JSON_GetValueAsString(response, L"status"));
}

inline std::string Text(int32_t response) {
    return plain::Utf8(W_JSON_GetValueAsString(response, L"content[0].text"));
}

// The result document inside a COMPLETED response (parsed from its text); the caller frees it. 0 otherwise.
inline int32_t Result(int32_t response) {
    if (Status(response) != "COMPLETED") {
        return 0;
    }
    return W_JSON_ParseString(W_JSON_GetValueAsString(response, L"content[0].text"));
}

inline std::string Str(int32_t doc, const std::string& path) {
    if (W_JSON_GetTypeByPath(doc, plain::Wide(path)) != 3) {
        return "<not a string>";
    }
    return plain::Utf8(W_JSON_GetStringByPath(doc, plain::Wide(path)));
}

// A JSON number at the path; -12345 for a missing path or another type (flags must be numbers, not booleans).
inline double Num(int32_t doc, const std::string& path) {
    if (W_JSON_GetTypeByPath(doc, plain::Wide(path)) != 4) {
        return -12345.0;
    }
    return std::stod(plain::Utf8(W_JSON_GetValueAsString(doc, plain::Wide(path))));
}

// Installs `json` as the active configuration (no runtime snapshot) until destroyed.
class TestConfig {
  public:
    explicit TestConfig(const std::string& json) : saved_(MCP_ConfigDoc) {
        JsonOnce();
        MCP_Config_RefreshRuntimeSnapshot(0);
        MCP_ConfigDoc = W_JSON_ParseString(plain::Wide(json));
    }
    ~TestConfig() {
        if (MCP_ConfigDoc > 0) {
            W_JSON_FreeHandle(MCP_ConfigDoc);
        }
        MCP_ConfigDoc = saved_;
    }
    TestConfig(const TestConfig&) = delete;
    TestConfig& operator=(const TestConfig&) = delete;

  private:
    int32_t saved_ = 0;
};

// Runs a tool call and frees the request; the caller frees the response.
inline int32_t Invoke(int32_t (*handler)(int32_t), int32_t request) {
    const int32_t response = handler(request);
    W_JSON_FreeHandle(request);
    return response;
}

}  // namespace ftptest
