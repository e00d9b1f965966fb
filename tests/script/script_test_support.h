// Shared pieces of the script runner tests: a child process that stands in for the robot, and the reader of the
// packed text lists that a host receives.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace scripttest {

// Starts helpers/script_child.exe <sleepMs> <exitCode>; the caller closes both handles. hProcess is nullptr when
// the start failed.
inline PROCESS_INFORMATION StartChild(int sleepMs, int exitCode) {
    std::wstring cmd = L"\"" + testenv::HelperExe(L"script_child") + L"\" " + std::to_wstring(sleepMs) + L" " +
                       std::to_wstring(exitCode);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
        pi = PROCESS_INFORMATION{};
    }
    return pi;
}

inline void CloseChild(PROCESS_INFORMATION& pi) {
    if (pi.hThread)
        CloseHandle(pi.hThread);
    if (pi.hProcess)
        CloseHandle(pi.hProcess);
    pi = PROCESS_INFORMATION{};
}

// Reads a packed text list the way a host does; false when the bytes do not form whole entries.
inline bool UnpackTextList(const std::string& packed, std::vector<std::string>& texts) {
    texts.clear();
    size_t pos = 0;
    auto byteAt = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(packed[i])); };
    while (pos < packed.size()) {
        if (pos + 2 > packed.size())
            return false;
        uint32_t length = byteAt(pos) | (byteAt(pos + 1) << 8);
        pos += 2;
        if (length == 0xFFFF) {
            if (pos + 4 > packed.size())
                return false;
            length = byteAt(pos) | (byteAt(pos + 1) << 8) | (byteAt(pos + 2) << 16) | (byteAt(pos + 3) << 24);
            pos += 4;
        }
        if (pos + length > packed.size())
            return false;
        texts.push_back(packed.substr(pos, length));
        pos += length;
    }
    return true;
}

}  // namespace scripttest
