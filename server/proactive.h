// Proactive registration: announces the server's tools to a host that wants to be told rather than ask, with one
// request "setToolsProvider" carrying the current tools/list payload. Nothing in the program calls either entry;
// they are offered for a host that knows such an address (ProactiveRegister) or puts it in the environment
// (INT_RegisterWithLMStudioHost).
#pragma once

#include <cstdint>
#include <string>

// Result codes of ProactiveRegister.
constexpr int32_t kProactiveOk = 0;            // the host answered 200
constexpr int32_t kProactiveNoAddress = 1;     // empty address: nothing sent
constexpr int32_t kProactiveNetworkError = 2;  // no HTTP answer
constexpr int32_t kProactiveRejected = 3;      // the host answered with another status
constexpr int32_t kProactiveBuildFailed = 5;   // the tool list or the request could not be built

// POSTs {"jsonrpc":"2.0","method":"setToolsProvider","id":1,"params":{"tools":[...]}} to `url` and returns one of
// the codes above. Runs on the calling thread; the cached tools/list text is rebuilt first when it does not fit
// the current registration mode.
int32_t ProactiveRegister(const std::string& url);

// The environment variable that names the LM Studio host for INT_RegisterWithLMStudioHost.
constexpr wchar_t kLMStudioHostVariable[] = L"LMSTUDIO_MCP_HOST";

// POSTs {"method":"setToolsProvider","params":{"tools":[...]}} to the address in LMSTUDIO_MCP_HOST. Returns 1 when
// the host answered 200 or the variable is not set (nothing to do), 0 when the request could not be built, failed
// or was refused. The cached tools/list text is rebuilt first when it does not fit the current mode; a list that
// cannot be built is not sent.
int32_t INT_RegisterWithLMStudioHost();
