#include "server/stdio.h"

#include <windows.h>

#include <cstring>

#include "net/sock_core.h"
#include "server/jsonrpc.h"
#include "server/lifecycle.h"
#include "server/lifecycle_internal.h"
#include "core/log.h"

namespace {

constexpr const char* kParseErrorAnswer =
    "{\"jsonrpc\":\"2.0\",\"error\":{\"code\":-32700,\"message\":\"Parse error\"},\"id\":null}";

bool INT_IsBlank(const std::string& s) {
    for (char c : s) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    }
    return true;
}

bool INT_WriteAll(HANDLE out, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const size_t left = data.size() - done;
        const DWORD want = left > 0x10000000 ? 0x10000000 : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(out, data.data() + done, want, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

// Answers one message line (its line end already removed). False when standard output cannot be written.
bool INT_ServeLine(HANDLE out, std::string line) {
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (INT_IsBlank(line))
        return true;
    return INT_WriteAll(out, INT_ProcessCommand(line) + "\r\n");
}

}  // namespace

int32_t MCP_ConsoleInit(const std::wstring& configPath) {
    if (MCP_Init(configPath) != 1) {
        MCP_Log(kLogError, std::string("Failed to initialize MCP. Exiting."));
        return 1;
    }
    if (NW_Initialize() == 0) {
        MCP_Log(kLogError, std::string("Failed to initialize Network Layer. Exiting."));
        return 2;
    }
    return 0;
}

void MCP_RunStdioLoop() {
    if (MCP_IsInitialized() == 0)
        MCP_Init(std::wstring());
    if (!INT_FillToolsListCache(std::string()).empty()) {
        MCP_Log(kLogInfo, std::string("Server started in STDIO mode. Tool cache is populated."));
    } else {
        MCP_Log(kLogWarn, std::string("Server started in STDIO mode. Tool cache is EMPTY."));
    }
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    std::string pending;      // bytes of the message being received
    bool discarding = false;  // the current line outgrew kMaxStdioMessageBytes: drop it up to its line end
    std::string chunk(kStdioReadBytes, '\0');
    bool writable = true;
    while (writable) {
        DWORD got = 0;
        if (in == nullptr || in == INVALID_HANDLE_VALUE ||
            !ReadFile(in, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr) || got == 0) {
            break;
        }
        size_t pos = 0;
        while (writable && pos < got) {
            const char* begin = chunk.data() + pos;
            const void* found = memchr(begin, '\n', got - pos);
            const size_t len = found != nullptr ? static_cast<const char*>(found) - begin : got - pos;
            if (!discarding)
                pending.append(begin, len);
            if (!discarding && pending.size() > kMaxStdioMessageBytes) {
                MCP_Log(kLogWarn, std::string("MCP_RunStdioLoop: message line too long; discarded."));
                pending.clear();
                pending.shrink_to_fit();
                discarding = true;
                writable = INT_WriteAll(out, std::string(kParseErrorAnswer) + "\r\n");
            }
            pos += len;
            if (found == nullptr)
                break;
            ++pos;  // the line feed
            if (discarding) {
                discarding = false;
            } else {
                writable = INT_ServeLine(out, pending);
                pending.clear();
            }
        }
    }
    if (writable && !discarding)
        INT_ServeLine(out, pending);
    MCP_Log(kLogInfo, std::string("Server shutting down STDIO mode (EOF received)."));
}
