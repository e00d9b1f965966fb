// Shared fixture of the JSON library tests: a fresh store for every test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "json/json.h"

class JsonTest : public testing::Test {
  protected:
    void SetUp() override { W_JSON_Init(); }

    // Parses `text`, failing the test when it does not parse.
    static int32_t Doc(const std::wstring& text) {
        const int32_t doc = W_JSON_ParseString(text);
        EXPECT_NE(doc, 0) << "does not parse: " << testing::PrintToString(text) << " "
                          << testing::PrintToString(W_JSON_GetLastErrorText());
        return doc;
    }

    static bool ErrorHas(const std::wstring& part) {
        return W_JSON_GetLastErrorText().find(part) != std::wstring::npos;
    }
};
