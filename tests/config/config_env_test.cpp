// Program-wide set-up of the configuration tests and the helpers of config_test_util.h.
#include <gtest/gtest.h>

#include <mutex>

#include <windows.h>

#include "config/config_file.h"
#include "config/hmac_base64.h"
#include "config/key_store.h"
#include "config/key_store_internal.h"
#include "config/machine_identity.h"
#include "json/json.h"
#include "core/log.h"
#include "tests/config/config_test_util.h"

namespace cfgtest {
namespace {

std::mutex g_logLock;
std::wstring g_logText;
std::wstring g_programFolder;

void CaptureLog(const std::wstring& text) {
    std::lock_guard<std::mutex> hold(g_logLock);
    g_logText += text;
}

std::wstring FakeProgramFolder() {
    return g_programFolder;
}

std::string g_fakeComputerName;

MachineIdentity FakeIdentity(bool full) {
    MachineIdentity id;
    id.computerName = g_fakeComputerName;
    if (full) {
        id.machineGuid = "11111111-2222-3333-4444-555555555555";
        id.productId = "00000-00000-00000-AAAAA";
        id.volumeSerial = "1234ABCD";
    }
    return id;
}

class ConfigTestEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        W_JSON_Init();
        MCP_Log_Init();
        MCP_SetConsoleLogging(0);
        MCP_Log_SetWindowSink(&CaptureLog);
    }
};

const testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new ConfigTestEnvironment);

}  // namespace

std::wstring TakeLog() {
    for (int i = 0; i < 64; ++i)
        MCP_Log_FlushToWindow();  // each flush moves at most a few hundred lines
    std::lock_guard<std::mutex> hold(g_logLock);
    std::wstring text;
    text.swap(g_logText);
    return text;
}

std::wstring Json(int32_t doc) {
    return doc > 0 ? W_JSON_ToString(doc, 0, 0) : std::wstring();
}

ProgramFolderOverride::ProgramFolderOverride(const std::wstring& folder) {
    g_programFolder = folder;
    UTL_SetProgramFolderSource(&FakeProgramFolder);
}

ProgramFolderOverride::~ProgramFolderOverride() {
    UTL_SetProgramFolderSource(nullptr);
}

FakeMachine::FakeMachine(const std::string& computerName) : previous_(g_fakeComputerName) {
    g_fakeComputerName = computerName;
    MCP_SetMachineIdentitySource(&FakeIdentity);
}

FakeMachine::~FakeMachine() {
    g_fakeComputerName = previous_;
    if (previous_.empty())
        MCP_SetMachineIdentitySource(nullptr);
}

PortableText::PortableText(const std::string& text) {
    SetEnvironmentVariableA(kPortableKeyEnvVar, text.empty() ? nullptr : text.c_str());
}

PortableText::~PortableText() {
    SetEnvironmentVariableA(kPortableKeyEnvVar, nullptr);
}

std::string OlderBoundValue(const std::string& name, const std::string& plain) {
    std::string cipher;
    if (!INT_KeyStore_EncryptWithStrategy(plain, name, kKeyBindStrict, cipher))
        return std::string();
    return "crypted-" + UTL_Base64Encode(cipher);
}

}  // namespace cfgtest
