// Set-up of the TextTools tests: the files scratch folder and memory store, and the TextTools family registered
// in the real registry (the handlers ask it whether the family is enabled).
#pragma once

#include "files_fixture.h"
#include "tools/files/text_tools.h"
#include "tools/registry/registry.h"

class TextToolsTest : public filesfix::FilesTest {
  protected:
    void SetUp() override {
        FilesTest::SetUp();
        int32_t count = 0;
        INT_InitToolRegistrationState(count);
        INT_RegisterTools_Text(g_mcp_AllTools, count);
    }
    void TearDown() override {
        INT_FreeToolRegistrationState();
        FilesTest::TearDown();
    }

    // Calls the family dispatcher with {"params":{"name": tool, "arguments": args}}.
    int32_t Text(const std::string& tool, const std::string& args) {
        const std::string text =
            "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":" + filesfix::J(tool) +
            ",\"arguments\":" + args + "}}";
        const int32_t req = W_JSON_ParseString(HTP_Utf8ToWide(text));
        EXPECT_GT(req, 0) << text;
        const int32_t resp = FM_Text_Dispatcher(req);
        W_JSON_FreeHandle(req);
        return resp;
    }
    static int32_t StoreMemory(const std::string& key, const std::string& value) {
        return MCP_MemoryStore(key, HTP_Utf8ToWide(value), 0, 0, 0);
    }
};
