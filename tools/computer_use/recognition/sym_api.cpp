// Screen recognition: the host interface. It starts and stops the module, keeps the default text-search settings
// and answers searches with plain texts or small codes.
//
// State: the started flag and the defaults are process-wide and unlocked; the host starts the module, uses it from
// one thread and stops it, as it does with SYM_Initialize and SYM_Shutdown.
#include "tools/computer_use/recognition/sym_api.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "tools/computer_use/recognition/sym_internal.h"
#include "tools/computer_use/recognition/sym_regions.h"
#include "tools/computer_use/recognition/sym_symbols.h"

namespace {

constexpr int32_t kMaxClasses = 256;
constexpr const char* kStartFace = "Tahoma";
constexpr int32_t kStartHeight = 14;
constexpr double kStartThreshold = static_cast<double>(0.7f);  // a single-precision constant, widened
constexpr int32_t kDefaultWaitMs = 5000;
constexpr int32_t kDefaultPollMs = 500;

// Answer codes of the picture entry points.
constexpr int32_t kApiNotStarted = 1;
constexpr int32_t kApiBadSize = 2;
constexpr int32_t kApiCaptureFailed = 4;
constexpr int32_t kApiWriteFailed = 5;
constexpr int32_t kApiStartFailed = 99;

const char* const kNotInitialized = "ERROR|NOT_INITIALIZED";

bool g_started = false;
std::string g_face = kStartFace;
int32_t g_height = kStartHeight;
double g_threshold = kStartThreshold;

std::string INT_SYM_Score2(double score) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%.2f", score);
    return buf;
}

// The best entry of a single-threaded text search on the primary screen; false when the search fails or finds no
// entry above 0.
bool INT_SYM_SearchScreen(const std::string& text,
                          const std::string& face,
                          int32_t height,
                          double threshold,
                          SymMatch& best) {
    auto list = std::unique_ptr<SymMatchList>(new (std::nothrow) SymMatchList());
    if (!list) {
        return false;
    }
    if (SYM_FindTextOnScreen(text, face, height, threshold, *list) != kSymOk) {
        return false;
    }
    return SYM_BestMatch(*list, best) == 1;
}

int32_t INT_SYM_SaveCapture(SymCapture& capture, const std::string& path) {
    int32_t answer = kSymOk;
    if (!path.empty() && SYM_SaveToBMP(capture, path) != kSymOk) {
        answer = kApiWriteFailed;  // a picture that was not written is not reported as saved
    }
    SYM_FreeCapture(capture);
    return answer;
}

}  // namespace

std::string INT_SYM_FormatTextFound(const SymMatch& m) {
    return "FOUND|" + std::to_string(m.x) + "|" + std::to_string(m.y) + "|" + std::to_string(m.width) + "|" +
           std::to_string(m.height) + "|" + INT_SYM_Score2(m.score);
}

std::string INT_SYM_FormatSymbolFound(const SymMatch& m, int32_t originX, int32_t originY) {
    return "FOUND|" + std::to_string(m.classId) + "|" + INT_SYM_Score2(m.score) + "|" + std::to_string(originX + m.x) +
           "|" + std::to_string(originY + m.y);
}

// --- start and settings

// 0 started; 1 already started; 99 the module could not be prepared. A count not above 0 or above 256 means 256.
int32_t SYM_API_Start(int32_t numClasses) {
    if (numClasses <= 0 || numClasses > kMaxClasses) {
        numClasses = kMaxClasses;
    }
    if (g_started) {
        return 1;
    }
    if (SYM_Initialize(numClasses) != kSymOk) {
        return kApiStartFailed;
    }
    g_started = true;
    g_face = kStartFace;
    g_height = kStartHeight;
    g_threshold = kStartThreshold;
    return 0;
}

int32_t SYM_API_Stop() {
    if (!g_started) {
        return 1;
    }
    SYM_Shutdown();
    g_started = false;
    return 0;
}

int32_t SYM_API_IsStarted() {
    return g_started ? 1 : 0;
}

int32_t SYM_API_SetFont(const std::string& faceName, int32_t height) {
    if (!g_started) {
        return 1;
    }
    if (faceName.empty()) {
        return 2;
    }
    g_face = faceName;
    if (height > 0) {
        g_height = height;
    }
    return 0;
}

int32_t SYM_API_SetThreshold(double threshold) {
    if (!g_started) {
        return 1;
    }
    if (threshold < 0.0 || threshold > 1.0) {
        return 2;
    }
    g_threshold = threshold;
    return 0;
}

std::string SYM_API_Version() {
    return SYM_GetVersion();
}

std::string SYM_API_LastError() {
    return SYM_GetLastError();
}

int32_t SYM_API_Reserved(int32_t, int32_t) {
    return 0;
}

std::string SYM_API_Unsupported() {
    return g_started ? "NOT_IMPLEMENTED" : kNotInitialized;
}

// --- text on the primary screen

std::string SYM_API_FindText(const std::string& text, const std::string& faceName, int32_t height, double threshold) {
    if (!g_started) {
        return kNotInitialized;
    }
    if (text.empty()) {
        return "ERROR|EMPTY_TEXT";
    }
    SymMatch best;
    if (!INT_SYM_SearchScreen(text, faceName.empty() ? g_face : faceName, height > 0 ? height : g_height,
                              threshold > 0.0 ? threshold : g_threshold, best)) {
        return "NOT_FOUND";
    }
    return INT_SYM_FormatTextFound(best);
}

int32_t SYM_API_LocateText(const std::string& text, int32_t& x, int32_t& y, double& score) {
    if (!g_started || text.empty()) {
        return 0;
    }
    SymMatch best;
    if (!INT_SYM_SearchScreen(text, g_face, g_height, g_threshold, best)) {
        return 0;
    }
    x = best.x;
    y = best.y;
    score = best.score;
    return 1;
}

int32_t SYM_API_TextExists(const std::string& text) {
    int32_t x = 0;
    int32_t y = 0;
    double score = 0.0;
    return SYM_API_LocateText(text, x, y, score);
}

// Searches until the text appears (1) or the time limit has passed since the first attempt (0).
int32_t SYM_API_WaitForText(const std::string& text, int32_t timeLimitMs, int32_t pollIntervalMs) {
    if (!g_started) {
        return 0;
    }
    const DWORD limit = static_cast<DWORD>(timeLimitMs > 0 ? timeLimitMs : kDefaultWaitMs);
    const DWORD interval = static_cast<DWORD>(pollIntervalMs > 0 ? pollIntervalMs : kDefaultPollMs);
    const DWORD start = GetTickCount();
    for (;;) {
        if (SYM_API_TextExists(text) == 1) {
            return 1;
        }
        Sleep(interval);
        if (GetTickCount() - start >= limit) {
            return 0;
        }
    }
}

// --- symbols and pictures of the screen

int32_t SYM_API_FindSymbol(int32_t x, int32_t y, int32_t width, int32_t height, std::string& answer) {
    if (!g_started) {
        answer = kNotInitialized;
        return 0;
    }
    SymCapture capture;
    if (SYM_CaptureScreen(x, y, width, height, capture) != kSymOk) {
        answer = "ERROR|CAPTURE_FAILED";
        return 0;
    }
    SymFindParams params;
    SYM_DefaultFindParams(params);
    params.threshold = g_threshold;
    auto list = std::unique_ptr<SymMatchList>(new (std::nothrow) SymMatchList());
    SymMatch best;
    const bool found = list && SYM_FindSymbols(capture, params, *list) == kSymOk && SYM_BestMatch(*list, best) == 1;
    SYM_FreeCapture(capture);
    answer = found ? INT_SYM_FormatSymbolFound(best, x, y) : "NOT_FOUND";
    return found ? 1 : 0;
}

// 0 captured (and written when a path is given); 1 not started; 2 bad size; 4 capture failed; 5 not written.
int32_t SYM_API_SaveRegion(int32_t x, int32_t y, int32_t width, int32_t height, const std::string& path) {
    if (!g_started) {
        return kApiNotStarted;
    }
    if (width <= 0 || height <= 0) {
        return kApiBadSize;
    }
    SymCapture capture;
    if (SYM_CaptureScreen(x, y, width, height, capture) != kSymOk) {
        return kApiCaptureFailed;
    }
    return INT_SYM_SaveCapture(capture, path);
}

int32_t SYM_API_SaveScreen(const std::string& path) {
    if (!g_started) {
        return kApiNotStarted;
    }
    SymCapture capture;
    if (SYM_CapturePrimaryScreen(capture) != kSymOk) {
        return kApiCaptureFailed;
    }
    return INT_SYM_SaveCapture(capture, path);
}

// --- text in a given capture

int32_t SYM_API_FindTextInCapture(const SymCapture& capture,
                                  const std::string& text,
                                  const std::string& faceName,
                                  int32_t height,
                                  double threshold,
                                  int32_t scanSizes,
                                  int32_t bothPolarities,
                                  int32_t engine,
                                  int32_t detectionTextHeight,
                                  SymTextResult& result,
                                  SymMatchList& list) {
    return SYM_HY_FindTextAdaptiveInCapture_Core(capture, text, faceName, height, threshold, scanSizes, bothPolarities,
                                                 1, engine, detectionTextHeight, result, list);
}

int32_t SYM_API_FindTextInCaptureThreads(const SymCapture& capture,
                                         const std::string& text,
                                         const std::string& faceName,
                                         int32_t height,
                                         double threshold,
                                         int32_t scanSizes,
                                         int32_t bothPolarities,
                                         int32_t threads,
                                         int32_t engine,
                                         int32_t detectionTextHeight,
                                         SymTextResult& result,
                                         SymMatchList& list) {
    return SYM_HY_FindTextAdaptiveInCapture_Core(capture, text, faceName, height, threshold, scanSizes, bothPolarities,
                                                 threads, engine, detectionTextHeight, result, list);
}

// Threads: 1 when 1 is asked for; a larger request within 32 and the processors; otherwise as the work suggests.
int32_t SYM_API_FindTextInCaptureAuto(const SymCapture& capture,
                                      const std::string& text,
                                      const std::string& faceName,
                                      int32_t height,
                                      double threshold,
                                      int32_t scanSizes,
                                      int32_t bothPolarities,
                                      int32_t threads,
                                      int32_t engine,
                                      int32_t detectionTextHeight,
                                      SymTextResult& result,
                                      SymMatchList& list) {
    int32_t chosen = 1;
    if (threads > 1) {
        chosen = std::min({threads, 32, SYM_GetProcessorCount()});
    } else if (threads < 1) {
        int32_t suggested = 1;
        if (SYM_ShouldUseTextThreads(capture, height, scanSizes, bothPolarities, 1, suggested)) {
            chosen = suggested;
        }
    }
    if (chosen < 2) {
        chosen = 1;
    }
    return SYM_HY_FindTextAdaptiveInCapture_Core(capture, text, faceName, height, threshold, scanSizes, bothPolarities,
                                                 chosen, engine, detectionTextHeight, result, list);
}
