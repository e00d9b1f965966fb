// Screen recognition: adaptive text finding. The text is rendered at several sizes and in one or both polarities,
// each rendering is template-matched against the capture, matches are re-scored by an ink-weighted comparison,
// less plausible attempts are penalised, and the list of the best attempt is kept.
//
// Threads: the threaded form runs the one or two attempts of a size on job threads (each job's template search
// starts its own tile workers) and joins them before scoring. Jobs share only the read-only capture; each writes
// its own job record, so no lock is needed.
#include "tools/computer_use/recognition/sym_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "tools/computer_use/recognition/sym_internal.h"

namespace {

// Locates a string in a capture by drawing it as a template and matching that template at one or
// more heights, dark on light, light on dark or both. Arguments are first normalised into one
// TextSearch; an attempt then renders, matches and rescores into a scratch list. The attempt with
// the highest penalised score has its list copied to the caller, and a last pass removes overlaps
// and refreshes the summary. The sequential and threaded forms share these steps and score
// attempts in the same order, so ties fall the same way.
constexpr const char* kDefaultFace = "Segoe UI";
constexpr int32_t kDefaultFontHeight = 12;
constexpr double kDefaultTextThreshold = 0.85;
// Measured in bytes, so text with multi-byte characters counts as long with fewer than seven
// characters.
constexpr int32_t kLongTextBytes = 7;
// From this confidence on, only the polarity that fits the theme is tried. 0.45 means a mean
// luminance at least 57.6 away from 128, so about 70 or darker, or 186 or lighter.
constexpr double kThemeClear = 0.45;
constexpr int32_t kMaxTextThreads = 32;

// An empty string counts as blank too, but tabs and line breaks count as text.
bool INT_SYM_Blank(const std::string& s) {
    return s.find_first_not_of(' ') == std::string::npos;
}

// The weights add up to 256, so white stays 255 and an even grey keeps its value. Bytes are in
// blue, green, red order.
int32_t INT_SYM_Gray256(const uint8_t* p) {
    return std::min(255, (77 * p[2] + 150 * p[1] + 29 * p[0]) / 256);
}

// A start at 86399900 and an end at 100 give 200 ms. Only one midnight is allowed for, so a span
// of a day or more comes out short.
double INT_SYM_Since(double startMs) {
    double d = INT_SYM_ClockMs() - startMs;
    if (d < 0) {
        d += 86400000.0;  // the clock is the time of day: a search may run over midnight
    }
    return d;
}

// The argument defaults both forms share.
struct TextSearch {
    std::string face;
    int32_t height = kDefaultFontHeight;
    double threshold = kDefaultTextThreshold;
    // Score taken off per log2(1 + matches).
    double countWeight = 0.0;
    // Score taken off per pixel that a size lies below the requested height.
    double sizeWeight = 0.0;
    SymSizeList sizes;
    int32_t polarities = 1;
    // Also serves as the index of the fitting polarity: 1 is a dark capture and light text on
    // dark.
    int32_t isDark = 0;
    double confidence = 0.0;
};

// Replaces unusable arguments by defaults instead of failing, so the search forms only have to
// check the capture and the text.
TextSearch INT_SYM_Prepare(const SymCapture& capture,
                           const std::string& text,
                           const std::string& faceName,
                           int32_t fontHeight,
                           double threshold,
                           int32_t scanSizes,
                           int32_t bothPolarities) {
    TextSearch s;
    s.face = INT_SYM_Blank(faceName) ? kDefaultFace : faceName;
    s.height = fontHeight < 6 || fontHeight > 200 ? kDefaultFontHeight : fontHeight;
    // A NaN threshold fails both comparisons and takes the default as well.
    s.threshold = threshold > 0.0 && threshold <= 1.0 ? threshold : kDefaultTextThreshold;
    const bool longText = text.size() >= kLongTextBytes;
    s.countWeight = longText ? 0.08 : 0.01;
    s.sizeWeight = longText ? 0.008 : 0.02;
    if (scanSizes) {
        // Both ranges cover eight percentages. Long text starts at 80 percent, below the requested
        // height, which is where the size penalty comes in.
        SYM_BuildTextSizes(s.height, longText ? 80 : 100, longText ? 150 : 170, 10, s.sizes);
    } else {
        s.sizes.count = 1;
        s.sizes.sizes[0] = s.height;
    }
    s.polarities = bothPolarities ? 2 : 1;
    // Zero confidence leaves the theme without influence: with two polarities both are tried and
    // neither is penalised.
    if (SYM_AnalyzeCaptureTheme(capture, s.isDark, s.confidence) != kSymOk) {
        s.isDark = 0;
        s.confidence = 0.0;
    }
    return s;
}

// Polarity 0 is dark text on light, 1 is light on dark. A single-polarity search uses 0 whatever
// the theme. With two, a dark capture at confidence 0.6 tries only 1, and at 0.3 tries both.
bool INT_SYM_PolarityTried(const TextSearch& s, int32_t j) {
    if (s.polarities == 1) {
        return j == 0;
    }
    return s.confidence < kThemeClear || j == s.isDark;
}

// The running choice of the best attempt.
struct Acceptance {
    // An attempt has to beat -1, so one whose penalties push it slightly below zero can still be
    // accepted.
    double bestAdjusted = -1.0;
    double bestRaw = -1.0;
};

// Scores one attempt's best score b over n entries and, when it beats the attempts so far, copies its list.
void INT_SYM_ScoreAttempt(const TextSearch& s,
                          Acceptance& acc,
                          int32_t size,
                          int32_t polarity,
                          double b,
                          const SymMatchList& attemptList,
                          SymTextResult& result,
                          SymMatchList& out) {
    // For long text one match costs 0.08 and seven cost 0.24, so a rendering that matches in many
    // places loses to one that matches in few.
    const double countPenalty = s.countWeight * std::log2(1.0 + attemptList.count);
    // Matters for confidences from 0.2 up to 0.45, since above that the other polarity is not
    // tried at all. At 0.3 the misfit costs 0.06.
    const double themePenalty =
        s.polarities == 2 && s.confidence >= 0.2 && polarity != s.isDark ? 0.1 * s.confidence + 0.03 : 0.0;
    // Larger sizes cost nothing. Long text at size 16 for a requested 20 loses 4 x 0.008 = 0.032.
    const double sizePenalty = size < s.height ? (s.height - size) * s.sizeWeight : 0.0;
    const double adjusted = b - countPenalty - themePenalty - sizePenalty;
    // Equal adjusted scores are settled by the raw score, and a complete tie keeps the earlier
    // attempt, so the order of the calls matters.
    if (adjusted > acc.bestAdjusted || (adjusted == acc.bestAdjusted && b > acc.bestRaw)) {
        acc.bestAdjusted = adjusted;
        acc.bestRaw = b;
        // A copy is needed because the callers reuse the attempt's list for the next size or
        // polarity.
        SYM_CopyMatchList(attemptList, out);
        result.fontSize = size;
        result.polarity = polarity;
        // The raw score is reported; penalties only steer the choice between attempts.
        result.bestScore = b;
        result.matchCount = out.count;
    }
}

// Final suppression and the summary fields both forms fill the same way.
void INT_SYM_Finish(SymTextResult& result, SymMatchList& list) {
    if (list.count > 1) {
        SYM_SuppressOverlaps(list, 0.06, 24, 0.45);
    }
    result.matchCount = list.count;
    int32_t index = -1;
    const double best = SYM_BestMatchIndex(list, index);
    result.bestScore = index >= 0 ? best : 0.0;
}

// Both forms call this after clearing their outputs, so a rejected input leaves an empty result
// and no matches.
int32_t INT_SYM_CheckInput(const char* fn, const SymCapture& capture, const std::string& text) {
    if (!capture.pixels || capture.width <= 0 || capture.height <= 0) {
        return SYM_SetError(fn, "Invalid capture", kSymErrInvalid);
    }
    if (INT_SYM_Blank(text)) {
        return SYM_SetError(fn, "Empty text", kSymErrInvalid);
    }
    return kSymOk;
}

// Capacity must be at least 1, since capacity - 1 would wrap at 0. A capacity of 8 keeps up to 7
// bytes and the terminator, and the cut may fall inside a multi-byte character.
void INT_SYM_CopyBounded(char* dst, size_t capacity, const std::string& src) {
    const size_t n = std::min(capacity - 1, src.size());
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

}  // namespace

void SYM_ResetTextResult(SymTextResult& result) {
    result = SymTextResult{};
}

// Sizes round(0.5 + p x height / 100) for p = first, first + step, ... last, within 6..200, without repeats.
int32_t SYM_BuildTextSizes(int32_t fontHeight,
                           int32_t firstPercent,
                           int32_t lastPercent,
                           int32_t step,
                           SymSizeList& sizes) {
    const int32_t height = fontHeight < 6 || fontHeight > 200 ? kDefaultFontHeight : fontHeight;
    const int32_t first = firstPercent < 50 || firstPercent > 300 ? 80 : firstPercent;
    // The fallback of 150 can still lie below first: 200 and 100 become 200 and 150, the loop
    // yields nothing, and the height itself is used.
    const int32_t last = lastPercent < first || lastPercent > 400 ? 150 : lastPercent;
    const int32_t by = step < 1 || step > 100 ? 10 : step;
    sizes = SymSizeList{};
    // Sizes grow with the percentage, so when the list is full it is the largest that are left
    // out.
    for (int32_t p = first; p <= last && sizes.count < kSymMaxTextSizes; p += by) {
        const auto size = static_cast<int32_t>(
            std::clamp<int64_t>(INT_SYM_RoundEven(0.5 + static_cast<double>(p) * height / 100.0), 6, 200));
        // Small heights make neighbouring percentages collide: at height 6, 120 and 130 percent
        // give 7.7 and 8.3, both rounded to 8. A repeat would cost a whole extra render and match.
        if (std::find(sizes.sizes, sizes.sizes + sizes.count, size) == sizes.sizes + sizes.count) {
            sizes.sizes[sizes.count++] = size;
        }
    }
    if (sizes.count == 0) {
        sizes.sizes[sizes.count++] = height;
    }
    return kSymOk;
}

// Similarity of the template at (x, y) in which ink (pixels far from the corners' background) weighs four times as
// much as background; 0 when the template does not lie wholly inside the screen.
double SYM_TextContrastScore(const SymCapture& screen, const SymCapture& templ, int32_t x, int32_t y) {
    const int32_t w = templ.width;
    const int32_t h = templ.height;
    // The sums are made in 64 bits so that a large x or y cannot overflow and slip past the bounds
    // test.
    if (!screen.pixels || !templ.pixels || w <= 0 || h <= 0 || x < 0 || y < 0 ||
        static_cast<int64_t>(x) + w > screen.width || static_cast<int64_t>(y) + h > screen.height) {
        return 0.0;
    }
    auto tp = [&](int32_t j, int32_t i) {
        return INT_SYM_Gray256(templ.pixels + (static_cast<int64_t>(i) * w + j) * 4);
    };
    // The renderer leaves a 2-pixel margin round the text, so the corners normally hold plain
    // background. Measuring it instead of assuming white makes the same code work for inverted
    // templates.
    const int32_t bg = (tp(0, 0) + tp(w - 1, 0) + tp(0, h - 1) + tp(w - 1, h - 1)) / 4;
    int64_t difference = 0;
    int64_t weights = 0;
    for (int32_t i = 0; i < h; ++i) {
        for (int32_t j = 0; j < w; ++j) {
            const int32_t t = tp(j, i);
            const int32_t s =
                INT_SYM_Gray256(screen.pixels + ((static_cast<int64_t>(y) + i) * screen.width + x + j) * 4);
            // Without the weight, missing text would barely count. With 20 black pixels among 100
            // on white and a blank white screen, the score is 1 - 80/160 = 0.5, where equal
            // weights would give 0.8.
            const int32_t weight = std::abs(t - bg) >= 24 ? 4 : 1;
            difference += weight * std::abs(t - s);
            weights += weight * 255;
        }
    }
    if (weights <= 0) {
        return 0.0;
    }
    return std::clamp(1.0 - static_cast<double>(difference) / static_cast<double>(weights), 0.0, 1.0);
}

// Blends 65 percent contrast score with 35 percent match score in place. A contrast of 0.8 and a
// match of 0.9 give 0.835, so an entry may end below the search threshold and still stay. Entries
// are not sorted again, so the best one has to be looked up afterwards.
void SYM_RescoreTextMatches(const SymCapture& screen, const SymCapture& templ, SymMatchList& list) {
    // Keeps the loop inside the array whatever count the list carries; the count itself is not
    // changed.
    const int32_t count = std::clamp(list.count, 0, kSymMaxMatches);
    for (int32_t i = 0; i < count; ++i) {
        SymMatch& m = list.matches[i];
        m.score = std::clamp(0.65 * SYM_TextContrastScore(screen, templ, m.x, m.y) + 0.35 * m.score, 0.0, 1.0);
    }
}

// Threads worth using for a text search over the capture: about one per 700000 pixel-attempts, fewer on small
// captures, never more than the processors.
int32_t SYM_SuggestTextThreads(const SymCapture& capture,
                               int32_t fontHeight,
                               int32_t scanSizes,
                               int32_t bothPolarities,
                               int32_t attemptsFactor) {
    const int32_t processors = std::clamp(SYM_GetProcessorCount(), 1, kMaxTextThreads);
    if (capture.width <= 0 || capture.height <= 0) {
        // Without a size there is no work to estimate, so half the processors are suggested.
        return processors > 1 ? processors / 2 : 1;
    }
    const int64_t factor = std::min(std::max(1, attemptsFactor), 32);
    // Eight stands for the percentages of a size scan, and a second polarity doubles the work.
    const int64_t work = (bothPolarities ? (scanSizes ? 16 : 2) : (scanSizes ? 8 : 1)) * factor;
    const double heightFactor =
        fontHeight >= 1 && fontHeight <= 11 ? 1.35 : (fontHeight >= 12 && fontHeight <= 17 ? 1.15 : 1.0);
    const int64_t pixels = static_cast<int64_t>(capture.width) * capture.height;
    // A 1920 x 1080 capture with one size and polarity at height 12 gives 2073600 x 1.15 =
    // 2384640; adding 699999 and dividing gives 4.4, so 4 threads before the caps.
    int64_t threads = std::max<int64_t>(
        1, INT_SYM_RoundEven((699999.0 + static_cast<double>(pixels) * work * heightFactor) / 700000.0));
    // 800 x 600 has 480000 pixels and gets at most 2 threads, 1280 x 720 has 921600 and gets at
    // most 4, however many attempts are planned.
    if (pixels < 600000) {
        threads = std::min<int64_t>(threads, 2);
    } else if (pixels < 1400000) {
        threads = std::min<int64_t>(threads, 4);
    }
    threads = std::min<int64_t>(threads, processors);
    return static_cast<int32_t>(std::clamp<int64_t>(threads, 1, kMaxTextThreads));
}

// A false return goes together with threads set to 1, so the output can be passed on without
// looking at the return value.
bool SYM_ShouldUseTextThreads(const SymCapture& capture,
                              int32_t fontHeight,
                              int32_t scanSizes,
                              int32_t bothPolarities,
                              int32_t attemptsFactor,
                              int32_t& threads) {
    const int32_t processors = std::max(1, SYM_GetProcessorCount());
    threads = std::clamp(SYM_SuggestTextThreads(capture, fontHeight, scanSizes, bothPolarities, attemptsFactor), 1,
                         processors);
    if (processors == 1) {
        threads = 1;
        return false;
    }
    const int64_t pixels = static_cast<int64_t>(std::max(0, capture.width)) * std::max(0, capture.height);
    const int64_t units =
        pixels * (scanSizes ? 8 : 1) * (bothPolarities ? 2 : 1) * std::min(std::max(1, attemptsFactor), 32);
    // Below this amount of work one thread is used. A 400 x 300 capture counts 120000 for one size
    // and stays single, but 960000 with a size scan and passes.
    if (units < 320000) {
        threads = 1;
        return false;
    }
    return threads > 1;
}

// Runs one attempt of the threaded search: render, tiled match, and (when something matched) rescoring and the
// best entry. The status becomes the attempt's result code.
DWORD WINAPI SYM_TextJobThread(LPVOID param) {
    auto* job = static_cast<SymTextJob*>(param);
    if (!job) {
        return 1;
    }
    // Records are reused from size to size, so old results are cleared before anything can fail.
    // An attempt without matches keeps best at -1.
    job->best = -1.0;
    job->bestIndex = -1;
    job->renderMs = job->matchMs = job->totalMs = 0.0;
    job->list.count = 0;
    job->status = kSymStatusPending;
    job->threads = std::max(1, job->threads);
    const double start = INT_SYM_ClockMs();
    SymCapture templ;
    int32_t rc = SYM_RenderTextTemplate(job->text, job->faceName, job->fontSize, job->polarity == 1 ? 1 : 0, templ);
    job->renderMs = INT_SYM_Since(start);
    if (rc == kSymOk) {
        const double matchStart = INT_SYM_ClockMs();
        rc = SYM_TemplateMatch_MT(job->screen, templ, job->threshold, job->threads, job->list);
        if (rc == kSymOk && job->list.count > 0) {
            SYM_RescoreTextMatches(job->screen, templ, job->list);
            job->best = SYM_BestMatchIndex(job->list, job->bestIndex);
        }
        // Rescoring is included in the match time.
        job->matchMs = INT_SYM_Since(matchStart);
    }
    SYM_FreeCapture(templ);
    job->totalMs = INT_SYM_Since(start);
    job->status = rc;
    return 0;
}

// Attempts one after another on the calling thread with the single-threaded template search.
int32_t SYM_FindTextAdaptiveInCapture_ST(const SymCapture& capture,
                                         const std::string& text,
                                         const std::string& faceName,
                                         int32_t fontHeight,
                                         double threshold,
                                         int32_t scanSizes,
                                         int32_t bothPolarities,
                                         SymTextResult& result,
                                         SymMatchList& list) {
    const double start = INT_SYM_ClockMs();
    SYM_ResetTextResult(result);
    list.count = 0;
    const int32_t rc = INT_SYM_CheckInput("SYM_FindTextAdaptiveInCapture_ST", capture, text);
    if (rc != kSymOk) {
        return rc;
    }
    const TextSearch s = INT_SYM_Prepare(capture, text, faceName, fontHeight, threshold, scanSizes, bothPolarities);
    Acceptance acc;
    // One scratch list serves all attempts, and its count is reset before each match.
    auto attempt = std::unique_ptr<SymMatchList>(new (std::nothrow) SymMatchList());
    if (!attempt) {
        return SYM_SetError("SYM_FindTextAdaptiveInCapture_ST", "Out of memory", kSymErrNoMemory);
    }
    for (int32_t k = 0; k < s.sizes.count; ++k) {
        const int32_t size = s.sizes.sizes[k];
        for (int32_t j = 0; j < 2; ++j) {
            if (!INT_SYM_PolarityTried(s, j)) {
                continue;
            }
            SymCapture templ;
            // A failed render or match skips only this attempt. If none succeeds, the call still
            // returns kSymOk with zero matches.
            if (SYM_RenderTextTemplate(text, s.face, size, j, templ) != kSymOk) {
                continue;
            }
            attempt->count = 0;
            if (SYM_TemplateMatch(capture, templ, s.threshold, *attempt) == kSymOk && attempt->count > 0) {
                SYM_RescoreTextMatches(capture, templ, *attempt);
                int32_t index = -1;
                const double b = SYM_BestMatchIndex(*attempt, index);
                if (index >= 0) {
                    INT_SYM_ScoreAttempt(s, acc, size, j, b, *attempt, result, list);
                }
            }
            SYM_FreeCapture(templ);
        }
    }
    INT_SYM_Finish(result, list);
    result.sizes = s.sizes.count;
    // Counts the planned attempts: eight sizes in two polarities report 16 even when a clear theme
    // let only eight run.
    result.attempts = s.polarities * s.sizes.count;
    result.elapsed = INT_SYM_Since(start);
    return kSymOk;
}

// The attempts of one size run side by side (one job per polarity), each with the tiled template search.
int32_t SYM_FindTextAdaptiveInCapture_MT(const SymCapture& capture,
                                         const std::string& text,
                                         const std::string& faceName,
                                         int32_t fontHeight,
                                         double threshold,
                                         int32_t scanSizes,
                                         int32_t bothPolarities,
                                         int32_t threads,
                                         SymTextResult& result,
                                         SymMatchList& list) {
    const char* fn = "SYM_FindTextAdaptiveInCapture_MT";
    const double start = INT_SYM_ClockMs();
    SYM_ResetTextResult(result);
    list.count = 0;
    const int32_t rc = INT_SYM_CheckInput(fn, capture, text);
    if (rc != kSymOk) {
        return rc;
    }
    double stageStart = INT_SYM_ClockMs();
    const TextSearch s = INT_SYM_Prepare(capture, text, faceName, fontHeight, threshold, scanSizes, bothPolarities);
    // Points into the caller's result, so the result must not be reset from here on or the times
    // would be lost.
    double* stage = result.stageTimes;
    stage[0] += INT_SYM_Since(stageStart);

    const int32_t processors = std::clamp(SYM_GetProcessorCount(), 1, kMaxTextThreads);
    // A count below 1 means 4; the caps then apply, so two processors give 2.
    const int32_t t = std::min({threads < 1 ? 4 : threads, kMaxTextThreads, processors});
    // One record per possible polarity, refilled for the next size only after both attempts have
    // ended.
    std::unique_ptr<SymTextJob[]> jobs(new (std::nothrow) SymTextJob[2]);
    if (!jobs) {
        return SYM_SetError(fn, "Out of memory", kSymErrNoMemory);
    }
    Acceptance acc;
    int32_t attempts = 0;
    for (int32_t sizeIndex = 0; sizeIndex < s.sizes.count; ++sizeIndex) {
        const int32_t size = s.sizes.sizes[sizeIndex];
        stageStart = INT_SYM_ClockMs();
        int32_t k = 0;
        for (int32_t j = 0; j < 2; ++j) {
            if (!INT_SYM_PolarityTried(s, j)) {
                continue;
            }
            SymTextJob& job = jobs[k++];
            job.screen = capture;  // shares the pixels, read-only
            INT_SYM_CopyBounded(job.text, sizeof(job.text), text);
            INT_SYM_CopyBounded(job.faceName, sizeof(job.faceName), s.face);
            job.fontSize = size;
            job.polarity = j;
            job.threshold = s.threshold;
            job.status = kSymStatusPending;
            job.best = -1.0;
            job.bestIndex = -1;
            job.list.count = 0;
        }
        attempts += k;
        if (k == 0) {
            continue;
        }
        int32_t budget = t;
        // The requested count is granted per job while processors remain: 4 threads on 16
        // processors give two jobs a budget of 8, on 7 processors a budget of 7.
        if (k > 1 && t < processors) {
            budget = std::min(t * k, processors);
        }
        // Guarantees a thread for each job, even when the budget is 1 and there are two jobs.
        budget = std::max(budget, k);
        for (int32_t i = 0; i < k; ++i) {
            // The remainder goes to the first jobs, so a budget of 7 is split into 4 and 3.
            jobs[i].threads = std::max(1, budget / k) + (i < budget - k * (budget / k) ? 1 : 0);
        }
        stage[1] += INT_SYM_Since(stageStart);

        stageStart = INT_SYM_ClockMs();
        HANDLE handles[2];
        int32_t started = 0;
        // A lone attempt gains nothing from another thread, so it runs here, with its tiled match
        // still using the job's thread count.
        if (k == 1) {
            SYM_TextJobThread(&jobs[0]);
        } else {
            for (int32_t i = 0; i < k; ++i) {
                HANDLE h = INT_SYM_StartThread(SYM_TextJobThread, &jobs[i]);
                if (h) {
                    // Only started threads enter the array, which keeps it free of gaps for the
                    // wait below.
                    handles[started++] = h;
                } else {
                    SYM_TextJobThread(&jobs[i]);  // no thread: the attempt runs here instead
                }
            }
        }
        // When an attempt ran on this thread, its whole duration is counted here and not in the
        // waiting time.
        stage[2] += INT_SYM_Since(stageStart);
        stageStart = INT_SYM_ClockMs();
        if (started > 0) {
            // Scoring reads the records and the next size overwrites them, so neither may begin
            // before both threads have ended.
            WaitForMultipleObjects(static_cast<DWORD>(started), handles, TRUE, INFINITE);
            for (int32_t i = 0; i < started; ++i) {
                CloseHandle(handles[i]);
            }
        }
        stage[3] += INT_SYM_Since(stageStart);

        stageStart = INT_SYM_ClockMs();
        // Jobs are scored in polarity order, not in the order they finished, which keeps ties
        // independent of thread timing.
        for (int32_t i = 0; i < k; ++i) {
            SymTextJob& job = jobs[i];
            // Times of jobs that ran side by side are added up, so these two stages can exceed the
            // elapsed time.
            stage[4] += job.renderMs;
            stage[5] += job.matchMs;
            if (job.status != kSymOk || job.list.count <= 0) {
                continue;
            }
            int32_t index = job.bestIndex;
            double b = job.best;
            if (b < 0) {
                b = SYM_BestMatchIndex(job.list, index);
            }
            if (index >= 0) {
                INT_SYM_ScoreAttempt(s, acc, job.fontSize, job.polarity, b, job.list, result, list);
            }
        }
        stage[6] += INT_SYM_Since(stageStart);
    }
    stageStart = INT_SYM_ClockMs();
    INT_SYM_Finish(result, list);
    stage[7] += INT_SYM_Since(stageStart);
    result.sizes = s.sizes.count;
    // Counts the jobs really set up, so polarities skipped for a clear theme are left out, unlike
    // in the sequential form.
    result.attempts = attempts > 0 ? attempts : s.polarities * s.sizes.count;
    result.elapsed = INT_SYM_Since(start);
    return kSymOk;
}

int32_t SYM_FindTextAdaptive(const SymCapture& capture,
                             const std::string& text,
                             const std::string& faceName,
                             int32_t fontHeight,
                             double threshold,
                             int32_t scanSizes,
                             int32_t bothPolarities,
                             int32_t threads,
                             SymTextResult& result,
                             SymMatchList& list) {
    // Zero and negative counts also select the sequential form, so the threaded form's default of
    // 4 applies only when that form is called directly.
    if (threads < 2) {
        return SYM_FindTextAdaptiveInCapture_ST(capture, text, faceName, fontHeight, threshold, scanSizes,
                                                bothPolarities, result, list);
    }
    return SYM_FindTextAdaptiveInCapture_MT(capture, text, faceName, fontHeight, threshold, scanSizes, bothPolarities,
                                            threads, result, list);
}
