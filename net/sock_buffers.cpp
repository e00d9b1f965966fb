// Socket receive buffers. g_bufferLock (re-entrant: a read stores its leftover back through the setters while it
// holds the lock) guards g_tables; the lock itself lives for the whole process, so a call that races the library's
// clean-up finds the tables gone and fails instead of touching freed memory.
#include "net/sock_buffers.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "net/sock_internal.h"
#include "core/text_encoding.h"

namespace {

constexpr size_t kNwPreviewChars = 50;

struct Tables {
    std::map<SOCKET, std::string> bytes;  // "ANSI" buffers: bytes as received, UTF-8 when converted
    std::map<SOCKET, std::wstring> wide;  // "Unicode" buffers
};

std::recursive_mutex g_bufferLock;  // guards g_tables
std::unique_ptr<Tables> g_tables;   // null before NW_Initialize_BufferSystem and after the clean-up

template <typename Text>
std::string INT_Preview(const Text& text) {
    std::string shown;
    if constexpr (std::is_same_v<Text, std::wstring>) {
        shown = HTP_WideToUtf8(text.substr(0, kNwPreviewChars));
    } else {
        shown = text.substr(0, kNwPreviewChars);
    }
    return "\"" + shown + (text.size() > kNwPreviewChars ? "..." : "") + "\"";
}

std::string INT_Node(bool present) {
    return present ? "1" : "0";
}

bool INT_CheckHandle(SOCKET s, const char* operation) {
    if (NW_IsValidSocket(s)) {
        return true;
    }
    nwlog::Error(std::string(operation) + ": Invalid socket handle " + nwlog::Plain(static_cast<int64_t>(s)));
    return false;
}

}  // namespace

void NW_Initialize_BufferSystem() {
    std::lock_guard<std::recursive_mutex> lock(g_bufferLock);
    if (!g_tables) {
        g_tables = std::make_unique<Tables>();
    }
    if (nwlog::DebugOn()) {
        nwlog::Debug("NW_Initialize_BufferSystem: Initialized. g_pSocketBuffersA=1, g_pSocketBuffersW=2");
    }
}

void NW_Cleanup_BufferSystem() {
    nwlog::Debug("NW_Cleanup_BufferSystem: Starting cleanup.");
    {
        std::lock_guard<std::recursive_mutex> lock(g_bufferLock);
        g_tables.reset();
    }
    nwlog::Debug("NW_Cleanup_BufferSystem: Cleanup complete.");
}

bool INT_NW_BufferSystemReady() {
    std::lock_guard<std::recursive_mutex> lock(g_bufferLock);
    return g_tables != nullptr;
}

int32_t NW_CreateSocketBuffer(SOCKET s) {
    if (!INT_CheckHandle(s, "NW_CreateSocketBuffer")) {
        return 0;
    }
    std::lock_guard<std::recursive_mutex> lock(g_bufferLock);
    if (!g_tables) {
        return 0;
    }
    const bool hasA = g_tables->bytes.count(s) != 0;
    const bool hasW = g_tables->wide.count(s) != 0;
    if (nwlog::DebugOn()) {
        nwlog::Debug("NW_CreateSocketBuffer: Socket " + nwlog::Plain(s) + ", LnSsTreGot=" + INT_Node(hasA) +
                     ", LnWsTreGot=" + INT_Node(hasW));
    }
    if (hasA || hasW) {
        nwlog::Debug("NW_CreateSocketBuffer: Buffer already exists for socket " + nwlog::Plain(s));
    } else {
        g_tables->bytes[s];
        nwlog::Debug("NW_CreateSocketBuffer: Created new ANSI buffer for socket " + nwlog::Plain(s));
    }
    return 1;
}

void NW_DestroySocketBuffer(SOCKET s) {
    if (!INT_CheckHandle(s, "NW_DestroySocketBuffer")) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(g_bufferLock);
    if (!g_tables) {
        return;
    }
    const std::string before = ", Before: LnSsTreGot=" + INT_Node(g_tables->bytes.count(s) != 0) +
                               ", LnWsTreGot=" + INT_Node(g_tables->wide.count(s) != 0);
    g_tables->bytes.erase(s);
    g_tables->wide.erase(s);
    if (nwlog::DebugOn()) {
        nwlog::Debug("NW_DestroySocketBuffer: Socket " + nwlog::Plain(s) + before +
                     ", After: LnSsTreGot=0, LnWsTreGot=0");
    }
}

int32_t NW_SetSocketBufferA(SOCKET s, const std::string& bytes) {
    if (!INT_CheckHandle(s, "NW_SetSocketBufferA")) {
        return 0;
    }
    std::lock_guard<std::recursive_mutex> lock(g_bufferLock);
    if (!g_tables) {
        return 0;
    }
    g_tables->wide.erase(s);
    g_tables->bytes[s] = bytes;
    if (nwlog::DebugOn()) {
        nwlog::Debug("NW_SetSocketBufferA: Set ANSI buffer for socket " + nwlog::Plain(s) + ", Length=" +
                     nwlog::Plain(static_cast<int64_t>(bytes.size())) + ", Content=" + INT_Preview(bytes));
    }
    return 1;
}

int32_t NW_SetSocketBufferW(SOCKET s, const std::wstring& text) {
    if (!INT_CheckHandle(s, "NW_SetSocketBufferW")) {
        return 0;
    }
    std::lock_guard<std::recursive_mutex> lock(g_bufferLock);
    if (!g_tables) {
        return 0;
    }
    g_tables->bytes.erase(s);
    g_tables->wide[s] = text;
    if (nwlog::DebugOn()) {
        nwlog::Debug("NW_SetSocketBufferW: Set Unicode buffer for socket " + nwlog::Plain(s) +
                     ", Length=" + nwlog::Plain(static_cast<int64_t>(text.size())) + ", Content=" + INT_Preview(text));
    }
    return 1;
}

int32_t NW_AppendToSocketBufferA(SOCKET s, const std::string& bytes) {
    if (!NW_IsValidSocket(s)) {
        return 0;
    }
    if (bytes.empty()) {
        return 1;
    }
    std::lock_guard<std::recursive_mutex> lock(g_bufferLock);
    if (!g_tables) {
        return 0;
    }
    auto wide = g_tables->wide.find(s);
    if (wide != g_tables->wide.end()) {
        // The buffer changes kind: the whole wide text as UTF-8, then the new bytes.
        return NW_SetSocketBufferA(s, HTP_WideToUtf8(wide->second) + bytes);
    }
    auto entry = g_tables->bytes.find(s);
    if (entry == g_tables->bytes.end()) {
        nwlog::Debug("NW_AppendToSocketBufferA: Auto-creating buffer for socket " + nwlog::Plain(s));
        entry = g_tables->bytes.emplace(s, std::string()).first;
    }
    entry->second += bytes;
    return 1;
}

int32_t NW_AppendToSocketBufferW(SOCKET s, const std::wstring& text) {
    if (!NW_IsValidSocket(s)) {
        return 0;
    }
    if (text.empty()) {
        return 1;
    }
    std::lock_guard<std::recursive_mutex> lock(g_bufferLock);
    if (!g_tables) {
        return 0;
    }
    auto bytes = g_tables->bytes.find(s);
    if (bytes != g_tables->bytes.end()) {
        return NW_SetSocketBufferW(s, HTP_Utf8ToWide(bytes->second) + text);
    }
    auto entry = g_tables->wide.find(s);
    if (entry == g_tables->wide.end()) {
        nwlog::Debug("NW_AppendToSocketBufferW: Auto-creating buffer for socket " + nwlog::Plain(s));
        entry = g_tables->wide.emplace(s, std::wstring()).first;
    }
    entry->second += text;
    return 1;
}

std::string NW_GetSocketBufferA(SOCKET s) {
    if (!INT_CheckHandle(s, "NW_GetSocketBufferA")) {
        return std::string();
    }
    std::string copy;
    {
        std::lock_guard<std::recursive_mutex> lock(g_bufferLock);
        if (!g_tables) {
            return std::string();
        }
        auto entry = g_tables->bytes.find(s);
        if (entry != g_tables->bytes.end()) {
            copy = entry->second;
        }
    }
    if (nwlog::DebugOn()) {
        nwlog::Debug("NW_GetSocketBufferA: Retrieved buffer for socket " + nwlog::Plain(s) +
                     ", Length=" + nwlog::Plain(static_cast<int64_t>(copy.size())) + ", Content=" + INT_Preview(copy));
    }
    return copy;
}

std::wstring NW_GetSocketBufferW(SOCKET s) {
    if (!INT_CheckHandle(s, "NW_GetSocketBufferW")) {
        return std::wstring();
    }
    std::wstring copy;
    {
        std::lock_guard<std::recursive_mutex> lock(g_bufferLock);
        if (!g_tables) {
            return std::wstring();
        }
        auto entry = g_tables->wide.find(s);
        if (entry != g_tables->wide.end()) {
            copy = entry->second;
        }
    }
    if (nwlog::DebugOn()) {
        nwlog::Debug("NW_GetSocketBufferW: Retrieved buffer for socket " + nwlog::Plain(s) +
                     ", Length=" + nwlog::Plain(static_cast<int64_t>(copy.size())) + ", Content=" + INT_Preview(copy));
    }
    return copy;
}

void NW_ClearSocketBuffer(SOCKET s) {
    if (!INT_CheckHandle(s, "NW_ClearSocketBuffer")) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(g_bufferLock);
    if (!g_tables) {
        return;
    }
    auto bytes = g_tables->bytes.find(s);
    if (bytes != g_tables->bytes.end()) {
        bytes->second.clear();
        nwlog::Debug("NW_ClearSocketBuffer: Cleared ANSI buffer for socket " + nwlog::Plain(s));
        return;
    }
    auto wide = g_tables->wide.find(s);
    if (wide != g_tables->wide.end()) {
        wide->second.clear();
        nwlog::Debug("NW_ClearSocketBuffer: Cleared Unicode buffer for socket " + nwlog::Plain(s));
        return;
    }
    nwlog::Debug("NW_ClearSocketBuffer: No buffer to clear for socket " + nwlog::Plain(s));
}

std::string NW_ReadFromSocketBufferA(SOCKET s, int64_t count) {
    if (!NW_IsValidSocket(s) || count <= 0) {
        nwlog::Error("NW_ReadFromSocketBufferA: Invalid parameters for socket " +
                     nwlog::Plain(static_cast<int64_t>(s)));
        return std::string();
    }
    std::lock_guard<std::recursive_mutex> lock(g_bufferLock);
    if (!g_tables) {
        return std::string();
    }
    auto bytes = g_tables->bytes.find(s);
    auto wide = g_tables->wide.find(s);
    const bool debug = nwlog::DebugOn();
    if (debug) {
        nwlog::Debug("NW_ReadFromSocketBufferA: BEFORE read - Socket " + nwlog::Plain(s) +
                     ", LnSsTreGot=" + INT_Node(bytes != g_tables->bytes.end()) +
                     ", LnWsTreGot=" + INT_Node(wide != g_tables->wide.end()));
    }
    std::string content;
    if (bytes != g_tables->bytes.end()) {
        content = bytes->second;
    } else if (wide != g_tables->wide.end()) {
        content = HTP_WideToUtf8(wide->second);
    } else {
        nwlog::Debug("NW_ReadFromSocketBufferA: Socket " + nwlog::Plain(s) + " has no buffer.");
        return std::string();
    }
    if (debug) {
        nwlog::Debug("NW_ReadFromSocketBufferA: Socket " + nwlog::Plain(s) + ", Requested " + nwlog::Plain(count) +
                     " bytes, Buffer contains " + nwlog::Plain(static_cast<int64_t>(content.size())) +
                     " bytes, Content=" + INT_Preview(content));
    }
    if (content.empty()) {
        nwlog::Debug("NW_ReadFromSocketBufferA: Socket " + nwlog::Plain(s) + " buffer is empty.");
        return std::string();
    }
    const size_t k = static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(content.size())));
    std::string taken = content.substr(0, k);
    NW_SetSocketBufferA(s, content.substr(k));
    if (debug) {
        nwlog::Debug("NW_ReadFromSocketBufferA: Reading " + nwlog::Plain(static_cast<int64_t>(k)) +
                     " bytes from socket " + nwlog::Plain(s) + ", Data=\"" + taken + "\"");
        nwlog::Debug("NW_ReadFromSocketBufferA: Leftover buffer length " +
                     nwlog::Plain(static_cast<int64_t>(content.size() - k)) + " for socket " + nwlog::Plain(s));
    }
    return taken;
}

std::wstring NW_ReadFromSocketBufferW(SOCKET s, int64_t count) {
    if (!NW_IsValidSocket(s) || count <= 0) {
        nwlog::Error("NW_ReadFromSocketBufferW: Invalid parameters for socket " +
                     nwlog::Plain(static_cast<int64_t>(s)));
        return std::wstring();
    }
    std::lock_guard<std::recursive_mutex> lock(g_bufferLock);
    if (!g_tables) {
        return std::wstring();
    }
    auto bytes = g_tables->bytes.find(s);
    auto wide = g_tables->wide.find(s);
    const bool debug = nwlog::DebugOn();
    if (debug) {
        nwlog::Debug("NW_ReadFromSocketBufferW: BEFORE read - Socket " + nwlog::Plain(s) +
                     ", LnSsTreGot=" + INT_Node(bytes != g_tables->bytes.end()) +
                     ", LnWsTreGot=" + INT_Node(wide != g_tables->wide.end()));
    }
    std::wstring content;
    if (wide != g_tables->wide.end()) {
        content = wide->second;
    } else if (bytes != g_tables->bytes.end()) {
        content = HTP_Utf8ToWide(bytes->second);
    } else {
        nwlog::Debug("NW_ReadFromSocketBufferW: Socket " + nwlog::Plain(s) + " has no buffer.");
        return std::wstring();
    }
    if (debug) {
        nwlog::Debug("NW_ReadFromSocketBufferW: Socket " + nwlog::Plain(s) + ", Requested " + nwlog::Plain(count) +
                     " chars, Buffer contains " + nwlog::Plain(static_cast<int64_t>(content.size())) +
                     " chars, Content=" + INT_Preview(content));
    }
    if (content.empty()) {
        nwlog::Debug("NW_ReadFromSocketBufferW: Socket " + nwlog::Plain(s) + " buffer is empty.");
        return std::wstring();
    }
    const size_t k = static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(content.size())));
    std::wstring taken = content.substr(0, k);
    NW_SetSocketBufferW(s, content.substr(k));
    if (debug) {
        nwlog::Debug("NW_ReadFromSocketBufferW: Reading " + nwlog::Plain(static_cast<int64_t>(k)) +
                     " chars from socket " + nwlog::Plain(s) + ", Data=\"" + HTP_WideToUtf8(taken) + "\"");
        nwlog::Debug("NW_ReadFromSocketBufferW: Leftover buffer length " +
                     nwlog::Plain(static_cast<int64_t>(content.size() - k)) + " for socket " + nwlog::Plain(s));
    }
    return taken;
}
