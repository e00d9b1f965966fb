// Kraken daily request budget and its audit file.
//
// State: only g_LastBudgetError lives in memory; every reservation and status read reads the state file again,
// so the count survives restarts and is shared by every thread. g_BudgetLock serialises reservations and status
// reads with each other and guards g_LastBudgetError. The budget has a lock of its own rather than the server's
// request lock: a trading worker that reserves a unit while a tool call on the request thread waits for that
// worker (a synchronous market scan does) would otherwise wait for ever.
#include "trading/exchanges/kraken_budget.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "config/atomic_file.h"
#include "config/config_file.h"
#include "config/file_utils.h"
#include "core/plain_text.h"
#include "trading/exchanges/exch_common.h"

namespace {

std::recursive_mutex g_BudgetLock;  // see the file comment
std::string g_LastBudgetError;      // guarded by g_BudgetLock

constexpr char kAuditHeader[] = "local_date,local_time,timezone,endpoint,outcome,used,limit,latency_ms";
constexpr char kAuditZone[] = "Europe/Berlin";  // fixed label, whatever the machine's zone

// The longest numeric prefix (sign, digits, one point) read as a number, rounded; 0 when there is none.
int64_t INT_LeadingNumber(const std::string& text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    const size_t digitsFrom = i;
    bool point = false;
    while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || (text[i] == '.' && !point))) {
        point = point || text[i] == '.';
        ++i;
    }
    std::string number = text.substr(0, i);
    if (i == digitsFrom || number.find_first_of("0123456789") == std::string::npos) {
        return 0;
    }
    if (number.back() == '.') {
        number.pop_back();
    }
    const double value = std::strtod(number.c_str(), nullptr);
    if (!std::isfinite(value) || std::fabs(value) > 1e15) {
        return value < 0 ? -1000000 : 1000000;
    }
    return std::llround(value);
}

std::string INT_Commaless(std::string s) {
    for (char& c : s) {
        if (c == ',') {
            c = ';';
        }
    }
    return s;
}

}  // namespace

// --- files

std::string KRAKEN_PaperWeekFolder() {
    const std::string folder = plain::Utf8(UTL_GetProgramFolder()) + "PaperTrading\\Kraken\\MCP_PaperWeek\\";
    UTL_MakeAllDirs(folder);
    return folder;
}

std::string KRAKEN_BudgetStatePath() {
    return KRAKEN_PaperWeekFolder() + "raw_request_budget.state";
}

std::string KRAKEN_AuditCsvPath() {
    return KRAKEN_PaperWeekFolder() + "kraken_request_audit.csv";
}

std::string KRAKEN_ReadFileText(const std::string& path) {
    std::string bytes;
    if (UTL_ReadFileBytesW(plain::Wide(path), bytes) == 0) {
        return std::string();
    }
    return plain::Trim(bytes);
}

// --- state and audit

int32_t KRAKEN_WriteBudgetState(const std::string& date, int32_t used) {
    const std::string path = KRAKEN_BudgetStatePath();
    UTL_AtomicWriteFileW(plain::Wide(path), plain::Trim(date) + "|" + std::to_string(used));
    return UTL_FileExistsW(plain::Wide(path));
}

// Reading: a valid "date|count" gives "ready"; a missing state file is a fresh start only when no audit file
// exists beside it (then the file is created with today's date and 0); everything else is "corrupt".
int32_t KRAKEN_ReadBudgetState(std::string& date, int32_t& used, std::string& status) {
    date.clear();
    used = 0;
    status = "corrupt";
    const std::string text = KRAKEN_ReadFileText(KRAKEN_BudgetStatePath());
    if (!text.empty()) {
        const size_t bar = text.find('|');
        if (bar == std::string::npos || bar == 0) {
            return 0;
        }
        date = plain::Trim(text.substr(0, bar));
        const int64_t count = INT_LeadingNumber(plain::Trim(text.substr(bar + 1)));
        used = static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>(count, INT32_MAX), INT32_MIN));
        if (date.empty() || count < 0 || count > kKrakenDailyLimit) {
            return 0;
        }
        status = "ready";
        return 1;
    }
    if (UTL_FileExistsW(plain::Wide(KRAKEN_AuditCsvPath())) != 0) {
        return 0;
    }
    date = INT_EXCH_LocalDateText();
    status = "initialized";
    return KRAKEN_WriteBudgetState(date, 0);
}

// Failures to write the line are not reported: the audit must never block a request.
void KRAKEN_AppendAudit(const std::string& endpoint, const std::string& outcome, int32_t used, int32_t latencyMs) {
    const std::wstring path = plain::Wide(KRAKEN_AuditCsvPath());
    const bool isNew = UTL_FileExistsW(path) == 0;
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    std::string text;
    if (isNew) {
        text = std::string(kAuditHeader) + "\r\n";
    }
    text += INT_EXCH_LocalDateText() + "," + INT_EXCH_LocalTimeText() + "," + kAuditZone + "," +
            INT_Commaless(endpoint) + "," + INT_Commaless(outcome) + "," + std::to_string(used) + "," +
            std::to_string(kKrakenDailyLimit) + "," + std::to_string(latencyMs) + "\r\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

// --- reservations and status

int32_t KRAKEN_ReservePublicCall(const std::string& endpoint, int32_t& used, int32_t& remaining) {
    std::lock_guard<std::recursive_mutex> hold(g_BudgetLock);
    g_LastBudgetError.clear();
    used = 0;
    remaining = 0;
    std::string date;
    std::string status;
    int32_t stored = 0;
    int32_t result = 0;
    std::string outcome;
    if (KRAKEN_ReadBudgetState(date, stored, status) == 0) {
        g_LastBudgetError = "KRAKEN_DAILY_BUDGET_STATE_INVALID";
        outcome = "blocked_state_invalid";
    } else {
        const std::string today = INT_EXCH_LocalDateText();
        if (date != today) {
            date = today;
            stored = 0;
        }
        if (stored < kKrakenDailyLimit) {
            used = stored + 1;
            remaining = kKrakenDailyLimit - used;
            if (KRAKEN_WriteBudgetState(date, used) == 0) {
                g_LastBudgetError = "KRAKEN_DAILY_BUDGET_STATE_WRITE_FAILED";
                outcome = "blocked_state_write_failed";
            } else {
                outcome = "reserved";
                result = 1;
            }
        } else {
            used = stored;
            g_LastBudgetError = "KRAKEN_DAILY_BUDGET_EXHAUSTED";
            outcome = "blocked_budget_exhausted";
        }
    }
    KRAKEN_AppendAudit(endpoint, outcome, used, 0);
    return result;
}

void KRAKEN_BudgetStatus(std::string& date, int32_t& used, int32_t& remaining, std::string& status) {
    std::lock_guard<std::recursive_mutex> hold(g_BudgetLock);
    if (KRAKEN_ReadBudgetState(date, used, status) == 0) {
        remaining = 0;
        return;
    }
    const std::string today = INT_EXCH_LocalDateText();
    if (date != today) {
        date = today;
        used = 0;
        status = "ready_next_day";
    }
    remaining = std::max(0, kKrakenDailyLimit - used);
}

std::string KRAKEN_LastBudgetError() {
    std::lock_guard<std::recursive_mutex> hold(g_BudgetLock);
    return g_LastBudgetError;
}
