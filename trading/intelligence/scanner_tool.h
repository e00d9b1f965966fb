// "TradingIQ::Scanner": the handler (a scan inside the call or a background IQ task) and the thread procedure
// of the background scan job (prefix DEVU_). Texts are UTF-8.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

int32_t FM_TradingIQ_Scanner(int32_t request);  // client response document; the caller frees it

std::string DEVU_ArgText(int32_t request, const std::string& name);
std::string DEVU_NormalizePairList(const std::string& text);
int32_t DEVU_CountPairs(const std::string& text);
std::string DEVU_NormalizeExecMode(const std::string& text);  // "sync", "async" or "auto"
int32_t DEVU_ShouldRunAsync(const std::string& whitelist, const std::string& mode, int32_t& pairs);
std::string DEVU_BuildTaskPayload(const std::string& whitelist,
                                  const std::string& paramsJson,
                                  int32_t requestId,
                                  const std::string& mode);
DWORD WINAPI DEVU_ScanJobThread(LPVOID token);

// Seam: starts the background job's thread (1 MB stack) and returns its handle, or nullptr when it could not be
// started. nullptr restores CreateThread.
using DEVU_ThreadStartFn = HANDLE (*)(LPTHREAD_START_ROUTINE proc, LPVOID arg);
void DEVU_SetJobThreadStarter(DEVU_ThreadStartFn fn);
