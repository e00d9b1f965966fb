// The fake OpenAI-compatible chat service of the endpoint and routing tests (tests/ai/local/peers/
// fake_endpoint.py), started once per test program, and JSON readers for the payloads the tests check.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/plain_text.h"
#include "json/json.h"
#include "support/fake_service.h"

namespace epfake {

using testenv::InitJson;
using Request = testenv::FakeRequest;

// The fake service; one per test program, started on first use. Its accepted key is Setup's ("" accepts any).
class FakeEndpoint : public testenv::FakeService {
  public:
    static FakeEndpoint& Get() {
        static FakeEndpoint fake;
        return fake;
    }

  private:
    FakeEndpoint() : FakeService("tests/ai/local/peers/fake_endpoint.py") {}
};

// A member of a JSON text as the JSON library reads it ("" when absent or not a string).
inline std::string StringAt(const std::string& json, const std::string& path) {
    const int32_t doc = W_JSON_ParseStringUtf8(json);
    const std::string value = doc > 0 ? W_JSON_GetStringByPathUtf8(doc, path) : std::string("<not JSON>");
    if (doc > 0) {
        W_JSON_FreeHandle(doc);
    }
    return value;
}
// The number or boolean text at path ("" when absent).
inline std::string ValueAt(const std::string& json, const std::string& path) {
    const int32_t doc = W_JSON_ParseStringUtf8(json);
    std::string value;
    if (doc > 0) {
        value = W_JSON_GetTypeByPathUtf8(doc, path) == 0 ? ""
                                                         : plain::Utf8(W_JSON_GetValueAsString(doc, plain::Wide(path)));
        W_JSON_FreeHandle(doc);
    }
    return value;
}
inline bool Has(const std::string& json, const std::string& path) {
    const int32_t doc = W_JSON_ParseStringUtf8(json);
    const bool has = doc > 0 && W_JSON_GetTypeByPathUtf8(doc, path) != 0;
    if (doc > 0) {
        W_JSON_FreeHandle(doc);
    }
    return has;
}

}  // namespace epfake
