// Screen recognition: finding a given text in a capture at unknown size and polarity.
#pragma once

#include <cstdint>
#include <string>

#include "tools/computer_use/recognition/sym_capture.h"
#include "tools/computer_use/recognition/sym_match.h"

constexpr int32_t kSymTextStages = 11;
constexpr int32_t kSymMaxTextSizes = 32;
constexpr int32_t kSymTextJobBytes = 260;  // text buffer of a job: at most 259 bytes of text
constexpr int32_t kSymFaceBytes = 64;      // face-name buffer of a job: at most 63 bytes
constexpr int32_t kSymStatusPending = 7;   // a job's status until its attempt has run

struct SymTextResult {
    int32_t fontSize = 0;
    int32_t polarity = 0;  // 0 dark text on light, 1 light text on dark
    double bestScore = 0.0;
    double elapsed = 0.0;  // milliseconds
    int32_t sizes = 0;
    int32_t attempts = 0;
    int32_t matchCount = 0;
    double stageTimes[kSymTextStages] = {};
};

struct SymSizeList {
    int32_t count = 0;
    int32_t sizes[kSymMaxTextSizes] = {};
};

// One (size, polarity) attempt of the threaded search; the screen capture is shared and read-only.
struct SymTextJob {
    SymCapture screen;
    char text[kSymTextJobBytes] = {};
    char faceName[kSymFaceBytes] = {};
    int32_t fontSize = 0;
    int32_t polarity = 0;
    double threshold = 0.0;
    int32_t threads = 1;
    int32_t status = kSymStatusPending;
    double best = -1.0;
    int32_t bestIndex = -1;
    double renderMs = 0.0;
    double matchMs = 0.0;
    double totalMs = 0.0;
    SymMatchList list;
};

// --- searches
int32_t SYM_FindTextAdaptiveInCapture_ST(const SymCapture& capture,
                                         const std::string& text,
                                         const std::string& faceName,
                                         int32_t fontHeight,
                                         double threshold,
                                         int32_t scanSizes,
                                         int32_t bothPolarities,
                                         SymTextResult& result,
                                         SymMatchList& list);
int32_t SYM_FindTextAdaptiveInCapture_MT(const SymCapture& capture,
                                         const std::string& text,
                                         const std::string& faceName,
                                         int32_t fontHeight,
                                         double threshold,
                                         int32_t scanSizes,
                                         int32_t bothPolarities,
                                         int32_t threads,
                                         SymTextResult& result,
                                         SymMatchList& list);
int32_t SYM_FindTextAdaptive(const SymCapture& capture,
                             const std::string& text,
                             const std::string& faceName,
                             int32_t fontHeight,
                             double threshold,
                             int32_t scanSizes,
                             int32_t bothPolarities,
                             int32_t threads,
                             SymTextResult& result,
                             SymMatchList& list);

// --- parts of the search
int32_t SYM_BuildTextSizes(int32_t fontHeight,
                           int32_t firstPercent,
                           int32_t lastPercent,
                           int32_t step,
                           SymSizeList& sizes);
double SYM_TextContrastScore(const SymCapture& screen, const SymCapture& templ, int32_t x, int32_t y);
void SYM_RescoreTextMatches(const SymCapture& screen, const SymCapture& templ, SymMatchList& list);
int32_t SYM_SuggestTextThreads(const SymCapture& capture,
                               int32_t fontHeight,
                               int32_t scanSizes,
                               int32_t bothPolarities,
                               int32_t attemptsFactor);
bool SYM_ShouldUseTextThreads(const SymCapture& capture,
                              int32_t fontHeight,
                              int32_t scanSizes,
                              int32_t bothPolarities,
                              int32_t attemptsFactor,
                              int32_t& threads);
void SYM_ResetTextResult(SymTextResult& result);
DWORD WINAPI SYM_TextJobThread(LPVOID job);
