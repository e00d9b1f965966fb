// Shared set-up of the IQTools page's result tests: the JSON store, a fresh memory store in a scratch folder, and
// a document owner that reads members as UTF-8.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "json/json.h"
#include "json/load.h"
#include "support/test_env.h"
#include "tools/system/memory_store.h"

namespace stfix {

class Doc {
  public:
    explicit Doc(int32_t handle) : handle_(handle) {}
    explicit Doc(const std::string& text) : handle_(W_JSON_ParseStringUtf8(text)) {}
    ~Doc() {
        if (handle_ > 0)
            W_JSON_FreeHandle(handle_);
    }
    Doc(const Doc&) = delete;
    Doc& operator=(const Doc&) = delete;
    int32_t get() const { return handle_; }
    std::string Str(const std::string& path) const { return W_JSON_GetStringByPathUtf8(handle_, path); }
    std::string Num(const std::string& path) const { return W_JSON_GetNumberByPathUtf8(handle_, path); }
    bool Has(const std::string& path) const { return W_JSON_GetTypeByPathUtf8(handle_, path) != 0; }

  private:
    int32_t handle_;
};

class MemoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static bool jsonReady = false;
        if (!jsonReady) {
            W_JSON_Init();
            jsonReady = true;
        }
        scratch_ = testenv::MakeScratchDir(L"ui_iq");
        MCP_MemorySetFolder(scratch_ + L"\\Memory\\");
        MCP_MemoryInitTree();
    }
    void TearDown() override {
        MCP_MemoryFreeTree();
        MCP_MemorySetFolder(L"");
        testenv::RemoveTree(scratch_);
    }
    std::wstring scratch_;
};

}  // namespace stfix
