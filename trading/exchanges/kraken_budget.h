// The Kraken client's daily budget of public REST requests (10 per local calendar day), kept in a one-line state
// file so that it survives restarts, and the CSV audit of every reservation and every request sent. Both files
// lie in the paper-week folder under the program's folder. Paths are UTF-8.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kKrakenDailyLimit = 10;

// --- files (each call creates every missing level of the folder)
std::string KRAKEN_PaperWeekFolder();  // "<program folder>PaperTrading\Kraken\MCP_PaperWeek\"
std::string KRAKEN_BudgetStatePath();
std::string KRAKEN_AuditCsvPath();
// The whole file with leading and trailing blanks removed; empty when it is missing or empty.
std::string KRAKEN_ReadFileText(const std::string& path);

// --- state and audit
// 1 when the state file exists after the atomic write of "<trimmed date>|<used>".
int32_t KRAKEN_WriteBudgetState(const std::string& date, int32_t used);
// 1 when the state is usable; status "ready", "initialized" (fresh start, state file just created) or "corrupt".
int32_t KRAKEN_ReadBudgetState(std::string& date, int32_t& used, std::string& status);
void KRAKEN_AppendAudit(const std::string& endpoint, const std::string& outcome, int32_t used, int32_t latencyMs);

// --- reservations and status (serialised with each other by the budget's own lock)
// 1 when one unit was reserved; 0 when blocked (KRAKEN_LastBudgetError names why). Every attempt is audited.
int32_t KRAKEN_ReservePublicCall(const std::string& endpoint, int32_t& used, int32_t& remaining);
// status: "ready", "initialized", "corrupt" or "ready_next_day" (a valid file of an earlier day; not rewritten).
void KRAKEN_BudgetStatus(std::string& date, int32_t& used, int32_t& remaining, std::string& status);
std::string KRAKEN_LastBudgetError();
