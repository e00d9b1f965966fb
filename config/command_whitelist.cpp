// The command whitelist of the script runner. Both values are guarded by MCP_CommandWhitelistLock(); the log
// line of the switch is written after the lock is released.
#include "config/command_whitelist.h"

#include <mutex>

#include "config/config_internal.h"
#include "core/plain_text.h"
#include "core/log.h"

std::string MCP_CommandWhitelist = "*";
int32_t MCP_CommandWhitelistEnabled = 0;

std::recursive_mutex& MCP_CommandWhitelistLock() {
    static std::recursive_mutex lock;
    return lock;
}

void MCP_SetCommandWhitelist(const std::string& list) {
    std::string stored = "*";
    std::lock_guard<std::recursive_mutex> hold(MCP_CommandWhitelistLock());
    if (!plain::Trim(list).empty()) {
        size_t start = 0;
        while (start <= list.size()) {
            const size_t comma = list.find(',', start);
            const size_t end = comma == std::string::npos ? list.size() : comma;
            std::string entry = plain::Upper(plain::Trim(list.substr(start, end - start)));
            if (!entry.empty()) {
                if (entry.back() != '.')
                    entry.push_back('.');
                stored += entry + "*";
            }
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    MCP_CommandWhitelist = stored;
}

std::string MCP_GetCommandWhitelist() {
    std::string copy;
    {
        std::lock_guard<std::recursive_mutex> hold(MCP_CommandWhitelistLock());
        copy = MCP_CommandWhitelist;
    }
    if (copy.size() < 2)
        return std::string();
    copy = copy.substr(1, copy.size() - 2);
    for (char& c : copy) {
        if (c == '*')
            c = ',';
    }
    return copy;
}

void MCP_SetCommandWhitelistEnabled(int32_t flag) {
    const int32_t value = flag != 0 ? 1 : 0;
    {
        std::lock_guard<std::recursive_mutex> hold(MCP_CommandWhitelistLock());
        MCP_CommandWhitelistEnabled = value;
    }
    MCP_Log(kLogInfo, std::string("Command Whitelist has been ") + (value ? "ENABLED" : "DISABLED") + ".");
}
