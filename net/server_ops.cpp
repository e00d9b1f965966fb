// The MCP server's operations as the socket library sees them. Written once at start-up, read by connection
// threads: each is an atomic pointer, so no lock is involved.
#include "net/server_ops.h"

#include <atomic>

namespace {

std::atomic<bool (*)()> g_stopRequested{nullptr};
std::atomic<void (*)(int32_t)> g_setHexDump{nullptr};
std::atomic<std::string (*)(const std::string&, const std::string&, const std::string&, int32_t&)> g_answerPost{
    nullptr};

}  // namespace

void NW_SetServerOps(const NW_ServerOps& ops) {
    g_stopRequested.store(ops.stopRequested);
    g_setHexDump.store(ops.setHexDumpInLogs);
    g_answerPost.store(ops.answerMcpPost);
}

bool INT_NW_ServerStopRequested() {
    bool (*stop)() = g_stopRequested.load();
    return stop != nullptr && stop();
}

void INT_NW_SetHexDumpInLogs(int32_t on) {
    if (void (*set)(int32_t) = g_setHexDump.load()) {
        set(on);
    }
}

// Without a server there is nobody to run the method: the client is told so instead of getting an empty answer.
std::string INT_NW_AnswerMcpPost(const std::string& method,
                                 const std::string& path,
                                 const std::string& body,
                                 int32_t& status) {
    if (auto answer = g_answerPost.load()) {
        return answer(method, path, body, status);
    }
    status = 503;
    return "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32000,\"message\":\"Server not started\"}}";
}
