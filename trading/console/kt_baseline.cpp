// Reading the newest micro baseline report.
#include "trading/console/kt_baseline.h"

#include <windows.h>

#include "config/config_file.h"
#include "config/file_utils.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "trading/console/kt_result_console.h"
#include "json/json_doc.h"

// Finds the newest micro baseline report, reads it and copies a few of its figures into a flat
// record. The newest file is picked by comparing names, then its trimmed text is parsed as JSON
// and each figure is fetched by a dotted path. No state is kept, so each read scans the folder
// again and picks up a report added since the last one.
std::string INT_KT_NewestMicroBaselinePath() {
    const std::string folder = plain::Utf8(UTL_GetProgramFolder()) + "TestLogs\\";
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW(plain::Wide(folder + "KrakenMicroBaseline_*.json").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        return std::string();
    }
    std::string newest;
    do {
        // The search pattern matches folders as well as files, and a folder must not win the name
        // comparison.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            const std::string name = plain::Utf8(found.cFileName);
            if (name > newest) {  // byte-wise, so date-stamped names sort by date
                newest = name;
            }
        }
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return newest.empty() ? std::string() : folder + newest;
}

std::string INT_KT_ReadTextFile(const std::string& path) {
    return path.empty() ? std::string() : plain::Trim(UTL_ReadTextFileNoBom(path));
}

bool INT_KT_ReadMicroBaseline(KT_MicroBaseline& out) {
    out = KT_MicroBaseline();
    out.path = INT_KT_NewestMicroBaselinePath();
    const std::string text = INT_KT_ReadTextFile(out.path);
    // Empty text never reaches the parser. No report, an empty file and unparsable text therefore
    // all leave by the same return below.
    const JsonDoc doc(text.empty() ? 0 : W_JSON_ParseStringUtf8(text));
    if (!doc) {
        return false;
    }
    out.status = INT_KT_JsonTextAt(doc.get(), "evaluation.status");
    out.winning_preset = INT_KT_JsonTextAt(doc.get(), "evaluation.winning_mm_preset");
    out.realized_pnl = INT_KT_JsonNumberAt(doc.get(), "strategy.metrics.realized_pnl", 0);
    out.expectancy = INT_KT_JsonNumberAt(doc.get(), "strategy.metrics.expectancy_usd", 0);
    out.turnover = INT_KT_JsonNumberAt(doc.get(), "strategy.metrics.turnover", 0);
    out.median_hold_hours = INT_KT_JsonNumberAt(doc.get(), "strategy.metrics.median_hold_hours", 0);
    out.random_avg_pnl = INT_KT_JsonNumberAt(doc.get(), "random_baseline.summary.avg_realized_pnl", 0);
    out.buy_hold_pnl = INT_KT_JsonNumberAt(doc.get(), "buy_and_hold_reference.metrics.realized_pnl", 0);
    out.strategy_vs_random = INT_KT_JsonNumberAt(doc.get(), "evaluation.strategy_vs_random_delta", 0);
    // The figures stay in the record even when this gives false, so callers must go by the result
    // and not by the numbers.
    return !out.status.empty() || !out.winning_preset.empty();
}
