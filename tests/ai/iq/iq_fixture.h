// Shared pieces of the IQ runtime tests: a memory store in a scratch folder, a fresh task table and a settable
// clock (milliseconds since local midnight).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ai/iq/iq_args.h"
#include "ai/iq/iq_register.h"
#include "ai/iq/iq_task_fields.h"
#include "ai/iq/iq_task_life.h"
#include "ai/iq/iq_tasks.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "support/test_env.h"
#include "tools/registry/reg_mode.h"
#include "tools/registry/registry.h"
#include "tools/registry/tool_states.h"
#include "tools/registry/tool_io_memory.h"
#include "tools/system/memory_store.h"

namespace iqfix {

inline int32_t& ClockMs() {
    static int32_t now = 36000000;  // 10:00:00.000
    return now;
}
inline int32_t FakeClock() {
    return ClockMs();
}

// The value of a memory-store key as UTF-8, or "<missing>".
inline std::string Memory(const std::string& key) {
    int32_t found = 0;
    int32_t fromTree = 0;
    std::string type;
    const std::string value = MCP_MemoryRecallEx(key, found, fromTree, type);
    return found != 0 ? value : "<missing>";
}

// The text item of a client response (and frees it).
inline std::string TakeText(int32_t doc) {
    EXPECT_GT(doc, 0);
    if (doc <= 0) {
        return std::string();
    }
    const std::string text = W_JSON_GetStringByPathUtf8(doc, "content[0].text");
    W_JSON_FreeHandle(doc);
    return text;
}

inline std::string JsonAt(const std::string& json, const std::string& path) {
    return W_JSON_GetValueFromTextUtf8(json, path);
}

class IqTest : public ::testing::Test {
  public:
    // A request document {"params":{"name": tool, "arguments": args}}; the caller frees it.
    static int32_t Request(const std::string& tool, const std::string& args) {
        const int32_t doc =
            W_JSON_ParseStringUtf8("{\"params\":{\"name\":" + IQ_JsonQuote(tool) + ",\"arguments\":" + args + "}}");
        EXPECT_GT(doc, 0);
        return doc;
    }

  protected:
    void SetUp() override {
        static bool jsonReady = false;
        if (!jsonReady) {
            W_JSON_Init();
            jsonReady = true;
        }
        scratch_ = testenv::MakeScratchDir(L"iq");
        MCP_MemorySetFolder(scratch_ + L"\\Memory\\");
        MCP_MemoryInitTree();
        ClockMs() = 36000000;
        IQAsync_SetClock(&FakeClock);
        INT_IQAsync_ResetForTests();
    }
    void TearDown() override {
        IQAsync_SetClock(nullptr);
        INT_IQAsync_ResetForTests();
        MCP_MemoryFreeTree();
        MCP_MemorySetFolder(L"");
        testenv::RemoveTree(scratch_);
    }
    // Begins a task and returns its id (slot in slot_).
    std::string Begin(const std::string& tool = "ChainOfThought", const std::string& payload = "{\"query\":\"q\"}") {
        std::string id;
        EXPECT_EQ(1, IQAsync_BeginTask(tool, payload, id, slot_, 0));
        return id;
    }
    std::wstring scratch_;
    int32_t slot_ = 0;
};

// The registry as start-up builds it for the IQ families, with the assistant and the IQ family's tools in their
// slots, every other family left out and the default tool states; Restore puts the families back.
class IqRegistry {
  public:
    static constexpr int32_t kIqFamilyOrder = 9;
    void Install() {
        for (int32_t order = 1; order <= kToolFamilySlots; ++order) {
            saved_[order] = MCP_SetToolFamilyRegistration(order, nullptr);
        }
        MCP_SetToolFamilyRegistration(1, saved_[1]);
        MCP_SetToolFamilyRegistration(kIqFamilyOrder, &INT_RegisterTools_IQ);
        INT_InitRegCategoryTable();
        MCP_GetDefaultToolPatternList();
        INT_SetShortRegistrationFlag(0);
        MCP_InitToolRegistry();
    }
    void Restore() {
        for (int32_t order = 1; order <= kToolFamilySlots; ++order) {
            MCP_SetToolFamilyRegistration(order, saved_[order]);
        }
        INT_FreeToolRegistrationState();
    }

  private:
    ToolFamilyRegisterFn saved_[kToolFamilySlots + 1] = {};
};

// For the in-process callers (the bridge, the waiting routines), whose calls meet the checks of an MCP tools/call.
class IqRegistryTest : public IqTest {
  protected:
    void SetUp() override {
        IqTest::SetUp();
        registry_.Install();
    }
    void TearDown() override {
        registry_.Restore();
        IqTest::TearDown();
    }

  private:
    IqRegistry registry_;
};

}  // namespace iqfix
