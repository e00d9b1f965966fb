// Paper-trade evidence of a learning cycle: the newest trades of the paper ledger reduced to key figures, sample
// lines for a model to read, and an indicator snapshot of the traded pair on the analysis module's synthetic market.
// Reads files and the analysis module only; no state of its own; runs on the learning worker thread.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kLearningSampleLinesMax = 20;

// Every figure is 0 when it cannot be computed (fewer than two trades, no wins, no losses).
struct KT_LearningEvidence {
    std::string sample_lines;  // snapshot line, then up to 20 trade lines, newest first, CR LF between lines
    std::string metrics_text;  // one line of counts, figures and indicators
    double win_rate_pct = 0;
    double expectancy_usd = 0;
    double drawdown_pct = 0;  // largest drop from the running equity peak, percent of the peak
    double profit_factor = 0;
    double avg_win_usd = 0;
    double avg_loss_usd = 0;  // a positive number
    double equity_delta_usd = 0;
};

// The number of trades in the sample (0..lookback; a lookback below 1 counts as 1).
int32_t KT_Learning_CollectEvidence(int32_t lookback, KT_LearningEvidence& evidence);
