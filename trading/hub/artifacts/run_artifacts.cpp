// Run artifacts of routed trade decisions.
//
// State: g_lock guards g_issued (the names handed out lately, so that two decisions of one millisecond get two
// files) and g_waiting (artifacts whose write failed, tried again before each later write). Files are written
// outside the lock. Any thread may call in; the router calls from tool calls and timer runs.
#include "trading/hub/artifacts/run_artifacts.h"

#include <windows.h>

#include <cmath>
#include <deque>
#include <mutex>
#include <vector>

#include "config/atomic_file.h"
#include "config/config_file.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "json/conveniences.h"
#include "tools/files/path_routines.h"
#include "trading/exchanges/exch_common.h"
#include "trading/intelligence/tiq_common.h"

namespace {

constexpr size_t kIssuedNamesKept = 64;
constexpr int32_t kNameSuffixMax = 999;  // "_2" .. "_999" after a name that is taken
constexpr int32_t kMsPerDay = 86400000;
constexpr int32_t kJsonArray = 2;
constexpr int32_t kJsonString = 3;

const char* const kStringMembers[] = {"request_id", "task_id", "scanner_top_pair", "scanner_top_signal_type",
                                      "scanner_top_trend"};
const char* const kNumberMembers[] = {"scanner_top_rank", "scanner_top_score", "scanner_selected_rank",
                                      "scanner_selected_score", "scanner_score_gap_from_top"};
const char* const kArrayMember = "near_miss_candidates";

struct WaitingArtifact {
    std::wstring path;
    std::string text;
};

std::mutex g_lock;
std::deque<std::wstring> g_issued;       // upper-cased full paths, newest last
std::vector<WaitingArtifact> g_waiting;  // oldest first, at most kKtWaitingArtifactsMax

// "PaperTrading\Kraken\Artifacts\" of the program folder, made through its UTF-16 name: the program folder may
// hold letters that the ANSI code page cannot name. A failure is logged; the write then fails and says so.
std::wstring INT_ArtifactFolder() {
    std::wstring folder = UTL_GetProgramFolder();
    if (!folder.empty() && folder.back() != L'\\') {
        folder += L'\\';
    }
    folder += L"PaperTrading\\Kraken\\Artifacts\\";
    int32_t error = 0;
    int32_t created = 0;
    if (!INT_File_EnsureDirTree(folder, error, created)) {
        MCP_Log(kLogError, L"KT_MicroRunArtifactPath: cannot create " + folder + L", code " + std::to_wstring(error));
    }
    return folder;
}

std::string INT_TwoDigits(int32_t value) {
    return value < 10 ? "0" + std::to_string(value) : std::to_string(value);
}

// mode_run_MM-DD-YYYY_hhmmss_nnnnnn, the six digits being the milliseconds since local midnight.
std::string INT_BaseName(const std::string& mode, const SYSTEMTIME& now) {
    const int32_t ms = ((now.wHour * 60 + now.wMinute) * 60 + now.wSecond) * 1000 + now.wMilliseconds;
    std::string digits = std::to_string((ms % kMsPerDay) % 1000000);
    digits.insert(0, 6 - digits.size(), '0');
    const std::string time = INT_TwoDigits(now.wHour) + INT_TwoDigits(now.wMinute) + INT_TwoDigits(now.wSecond);
    return KT_MicroArtifactModeWord(mode) + "_run_" + INT_EXCH_DateText(now) + "_" + time + "_" + digits;
}

bool INT_NameTaken(const std::wstring& path) {
    const std::wstring key = plain::UpperUnicode(path);
    for (const std::wstring& issued : g_issued) {
        if (issued == key) {
            return true;
        }
    }
    return UTL_FileExistsW(path) == 1;
}

void INT_RememberIssued(const std::wstring& path) {
    g_issued.push_back(plain::UpperUnicode(path));
    if (g_issued.size() > kIssuedNamesKept) {
        g_issued.pop_front();
    }
}

// A string member: a JSON string whose trimmed text is not empty.
bool INT_ReadString(int32_t source, const std::string& path, std::string& value) {
    if (TIQ_Type(source, path) != kJsonString) {
        return false;
    }
    value = plain::Trim(TIQ_Str(source, path));
    return !value.empty();
}

// A number member: a JSON number, or a string (or true/false) read as the number it begins with.
bool INT_ReadNumber(int32_t source, const std::string& path, double& value) {
    bool found = false;
    const std::string text = plain::Trim(TIQ_NumText(source, path, found));
    if (!found || text.empty()) {
        return false;
    }
    value = TIQ_LeadingNumber(text);
    return std::isfinite(value);
}

// Copies the lifted members that the source holds, looking under each prefix in turn ("" is the top level); a
// member the source lacks leaves what an earlier source gave.
void INT_LiftMembers(int32_t artifact, int32_t source, const std::vector<std::string>& prefixes) {
    for (const char* member : kStringMembers) {
        std::string value;
        for (const std::string& prefix : prefixes) {
            if (INT_ReadString(source, prefix + member, value)) {
                TIQ_SetStr(artifact, member, value);
                break;
            }
        }
    }
    for (const char* member : kNumberMembers) {
        double value = 0;
        for (const std::string& prefix : prefixes) {
            if (INT_ReadNumber(source, prefix + member, value)) {
                TIQ_SetNum(artifact, member, value);
                break;
            }
        }
    }
    for (const std::string& prefix : prefixes) {
        const std::string path = prefix + kArrayMember;
        if (TIQ_Type(source, path) == kJsonArray) {
            TIQ_SetRaw(artifact, kArrayMember, plain::Utf8(W_JSON_GetObjectAsString(source, plain::Wide(path))));
            break;
        }
    }
}

// The artifact document as one line, or "" when no document could be made.
std::string INT_ArtifactText(const std::string& contractJson, const std::string& resultJson) {
    JsonDoc artifact = TIQ_NewObjectDoc();
    if (!artifact) {
        return std::string();
    }
    TIQ_SetStr(artifact.get(), "contract_json", contractJson);
    TIQ_SetStr(artifact.get(), "result_json", resultJson);
    if (JsonDoc contract = TIQ_ParseDoc(contractJson)) {
        INT_LiftMembers(artifact.get(), contract.get(), {""});
    }
    if (JsonDoc result = TIQ_ParseDoc(resultJson)) {
        INT_LiftMembers(artifact.get(), result.get(), {"", "trade_result."});
    }
    const SYSTEMTIME now = INT_EXCH_NowLocal();
    TIQ_SetStr(artifact.get(), "written_at", INT_EXCH_DateText(now) + " " + INT_EXCH_TimeText(now));
    return TIQ_DocText(artifact.get()) + "\r\n";
}

// Keeps an artifact that could not be written for the next write; when the list is full the oldest one is given
// up, and the log says which.
void INT_KeepWaiting(WaitingArtifact artifact) {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_waiting.size() >= kKtWaitingArtifactsMax) {
        MCP_Log(kLogError,
                L"KT_MicroWriteRunArtifact: too many artifacts waiting, given up: " + g_waiting.front().path);
        g_waiting.erase(g_waiting.begin());
    }
    g_waiting.push_back(std::move(artifact));
}

// Tries the artifacts that earlier writes could not place; those that fail again wait on.
void INT_WriteWaiting() {
    std::vector<WaitingArtifact> waiting;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        waiting.swap(g_waiting);
    }
    for (WaitingArtifact& artifact : waiting) {
        if (UTL_AtomicWriteFileW(artifact.path, artifact.text) == 1) {
            MCP_Log(kLogInfo, L"KT_MicroWriteRunArtifact: written late: " + artifact.path);
        } else {
            INT_KeepWaiting(std::move(artifact));
        }
    }
}

}  // namespace

std::string KT_MicroArtifactModeWord(const std::string& mode) {
    std::string word = plain::Lower(plain::Trim(mode)).substr(0, kKtArtifactModeChars);
    for (char& c : word) {
        const bool plainChar = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!plainChar) {
            c = '_';
        }
    }
    return word.empty() ? std::string("paper") : word;
}

std::string KT_MicroRunArtifactPath(const std::string& mode) {
    const std::wstring folder = INT_ArtifactFolder();
    const std::wstring base = folder + plain::Wide(INT_BaseName(mode, INT_EXCH_NowLocal()));
    std::lock_guard<std::mutex> hold(g_lock);
    std::wstring path = base + L".json";
    for (int32_t n = 2; n <= kNameSuffixMax && INT_NameTaken(path); ++n) {
        path = base + L"_" + std::to_wstring(n) + L".json";
    }
    INT_RememberIssued(path);
    return plain::Utf8(path);
}

// The contract and result texts are kept whole as strings, whether or not they parse; the lifted members come from
// the contract's top level, then from the result (top level, else under "trade_result."), so the result wins.
int32_t KT_MicroWriteRunArtifact(const std::string& path,
                                 const std::string& contractJson,
                                 const std::string& resultJson) {
    if (plain::Trim(path).empty()) {
        MCP_Log(kLogError, "KT_MicroWriteRunArtifact: no artifact path");
        return 0;
    }
    if (INT_Path_IsDirectory(plain::Wide(path))) {  // no later write could place it there
        MCP_Log(kLogError, "KT_MicroWriteRunArtifact: the artifact path names a folder: " + path);
        return 0;
    }
    WaitingArtifact artifact{plain::Wide(path), INT_ArtifactText(contractJson, resultJson)};
    if (artifact.text.empty()) {
        MCP_Log(kLogError, L"KT_MicroWriteRunArtifact: cannot create the artifact document for " + artifact.path);
        return 0;
    }
    INT_WriteWaiting();
    int32_t error = 0;
    int32_t created = 0;
    INT_File_EnsureDirTree(INT_Path_ParentDir(artifact.path), error, created);  // a folder removed since
    if (UTL_AtomicWriteFileW(artifact.path, artifact.text) == 1) {
        return 1;
    }
    MCP_Log(kLogError, L"KT_MicroWriteRunArtifact: cannot write " + artifact.path + L"; kept for the next write");
    INT_KeepWaiting(std::move(artifact));
    return 0;
}
