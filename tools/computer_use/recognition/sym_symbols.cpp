// Screen recognition: normalised 32 x 32 grey patches, the fixed patch scorer (edge density, contrast and ink
// shape), the symbol search that slides a window over a capture, and two stand-alone grey-image filters.
//
// State: the preprocessing scratch buffer, the classifier's working storage and the match buffer are process-wide
// and unlocked; SYM_Initialize and SYM_Shutdown (re)create them, and symbol finding is used by one host thread at a
// time between the two.
#include "tools/computer_use/recognition/sym_symbols.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/container_mem.h"
#include "tools/computer_use/recognition/sym_internal.h"

namespace {

constexpr int32_t kScratchBytes = 65536;  // one window of up to 256 x 256 grey values
constexpr int32_t kMatchBufferBytes = 9216;
constexpr int32_t kMaxWindowSide = 256;
constexpr int32_t kNetworkBlocks = 11;
// The classifier's working storage: ten fixed blocks (375808 bytes together) and one block of 1032 bytes per class.
constexpr int32_t kFixedBlockBytes[kNetworkBlocks - 1] = {36864, 128, 73728, 256, 147456, 512, 65536, 256, 50944, 128};
constexpr int32_t kBytesPerClass = 1032;
constexpr int32_t kSuppressDistance = 8;

uint8_t* g_scratch = nullptr;  // preprocessing scratch; non-null exactly while ready
void* g_networkBlocks[kNetworkBlocks] = {};
bool g_networkReady = false;
int32_t g_numClasses = 0;
uint8_t* g_matchBuffer = nullptr;
// Grey values of the window being extracted and its 2-pixel border; used beside g_scratch (same contract).
int16_t g_windowGrey[(kMaxWindowSide + 4) * (kMaxWindowSide + 4)];

int32_t INT_SYM_Gray1000(const uint8_t* p) {
    return (299 * p[2] + 587 * p[1] + 114 * p[0]) / 1000;
}

double INT_SYM_DefaultScale(int32_t i) {
    static const SymFindParams defaults;
    return defaults.scales[i];
}

// Applies the defaults to the zero fields of the caller's parameters (binarise flag excepted).
SymFindParams INT_SYM_EffectiveParams(const SymFindParams& in) {
    const SymFindParams d;
    SymFindParams p = in;
    p.minWidth = p.minWidth ? p.minWidth : d.minWidth;
    p.minHeight = p.minHeight ? p.minHeight : d.minHeight;
    p.maxWidth = p.maxWidth ? p.maxWidth : d.maxWidth;
    p.maxHeight = p.maxHeight ? p.maxHeight : d.maxHeight;
    if (p.threshold == 0.0 || p.threshold == 60.0) {
        p.threshold = 0.6;  // 60 is read as the percentage form of the default
    }
    // A step below 1 would never advance the scan.
    p.step = p.step > 0 ? p.step : d.step;
    // The record holds five scales: a larger or negative count cannot be honoured and takes the defaults.
    if (p.scaleCount <= 0 || p.scaleCount > kSymMaxScales) {
        p.scaleCount = kSymMaxScales;
        for (int32_t i = 0; i < kSymMaxScales; ++i) {
            p.scales[i] = d.scales[i];
        }
    }
    for (int32_t i = 0; i < p.scaleCount; ++i) {
        if (!(p.scales[i] > 0.0)) {
            p.scales[i] = INT_SYM_DefaultScale(i);
        }
    }
    return p;
}

}  // namespace

// --- classifier and scratch storage

int32_t SYM_InitPreprocess() {
    if (g_scratch) {
        return kSymOk;
    }
    g_scratch = static_cast<uint8_t*>(MemAlloc(kScratchBytes));
    if (!g_scratch) {
        return SYM_SetError("SYM_InitPreprocess", "Out of memory", kSymErrNoMemory);
    }
    return kSymOk;
}

void SYM_FreePreprocess() {
    g_scratch = static_cast<uint8_t*>(MemFree(g_scratch));
}

// Reserves the classifier's storage for numClasses; on failure every block already had is freed again.
int32_t SYM_InitNetwork(int32_t numClasses) {
    SYM_FreeNetwork();
    for (int32_t i = 0; i < kNetworkBlocks; ++i) {
        const int64_t bytes =
            i < kNetworkBlocks - 1 ? kFixedBlockBytes[i] : static_cast<int64_t>(kBytesPerClass) * numClasses;
        g_networkBlocks[i] = bytes > 0 && bytes <= INT32_MAX ? MemAlloc(static_cast<int32_t>(bytes)) : nullptr;
        if (!g_networkBlocks[i]) {
            SYM_FreeNetwork();
            return SYM_SetError("SYM_InitNetwork", "Out of memory", kSymErrNoMemory);
        }
    }
    g_numClasses = numClasses;
    g_networkReady = true;
    return kSymOk;
}

void SYM_FreeNetwork() {
    for (void*& block : g_networkBlocks) {
        block = MemFree(block);
    }
    g_networkReady = false;
    g_numClasses = 0;
}

int32_t SYM_InitMatch() {
    if (g_matchBuffer) {
        return kSymOk;
    }
    g_matchBuffer = static_cast<uint8_t*>(MemAlloc(kMatchBufferBytes));
    if (!g_matchBuffer) {
        return SYM_SetError("SYM_InitMatch", "Out of memory", kSymErrNoMemory);
    }
    return kSymOk;
}

void SYM_FreeMatch() {
    g_matchBuffer = static_cast<uint8_t*>(MemFree(g_matchBuffer));
}

// --- patches

// Writes the normalised 32 x 32 grey patch of the window (x, y, windowWidth, windowHeight) of a 32-bit capture.
// Invalid input gives an all-zero patch, which the scorer rejects. Never fails otherwise.
void SYM_ExtractPatch(const uint8_t* pixels,
                      int32_t captureWidth,
                      int32_t captureHeight,
                      int32_t x,
                      int32_t y,
                      int32_t windowWidth,
                      int32_t windowHeight,
                      uint8_t* patch,
                      int32_t binarize) {
    if (!patch) {
        return;
    }
    std::fill(patch, patch + kSymPatchBytes, 0);
    if ((!g_scratch && SYM_InitPreprocess() != kSymOk) || !pixels || captureWidth <= 0 || captureHeight <= 0 ||
        windowWidth < 1 || windowWidth > kMaxWindowSide || windowHeight < 1 || windowHeight > kMaxWindowSide) {
        return;
    }
    // Grey values of the window and a 2-pixel border (for the 5 x 5 local means); -1 marks pixels outside.
    const int32_t ew = windowWidth + 4;
    const int32_t eh = windowHeight + 4;
    int16_t* grey = g_windowGrey;
    for (int32_t i = 0; i < eh; ++i) {
        for (int32_t j = 0; j < ew; ++j) {
            const int64_t cx = static_cast<int64_t>(x) + j - 2;
            const int64_t cy = static_cast<int64_t>(y) + i - 2;
            const bool inside = cx >= 0 && cy >= 0 && cx < captureWidth && cy < captureHeight;
            grey[static_cast<size_t>(i) * ew + j] =
                inside ? static_cast<int16_t>(
                             INT_SYM_Gray1000(pixels + (static_cast<int64_t>(cy) * captureWidth + cx) * 4))
                       : static_cast<int16_t>(-1);
        }
    }
    const bool straight = windowWidth == kSymPatchSide && windowHeight == kSymPatchSide;
    uint8_t* window = straight ? patch : g_scratch;
    for (int32_t i = 0; i < windowHeight; ++i) {
        for (int32_t j = 0; j < windowWidth; ++j) {
            const int32_t g = grey[static_cast<size_t>(i + 2) * ew + j + 2];
            int32_t v = g < 0 ? 0 : g;
            if (binarize) {
                int32_t sum = 0;
                int32_t n = 0;
                for (int32_t di = 0; di < 5; ++di) {
                    for (int32_t dj = 0; dj < 5; ++dj) {
                        const int32_t q = grey[static_cast<size_t>(i + di) * ew + j + dj];
                        if (q >= 0) {
                            sum += q;
                            ++n;
                        }
                    }
                }
                const int32_t m = n > 0 ? sum / n : 0;
                if (std::abs(v - (m - 2)) >= 15) {
                    v = v > m - 2 ? 255 : 0;
                }
            }
            window[i * windowWidth + j] = static_cast<uint8_t>(v);
        }
    }
    if (!straight) {
        for (int32_t i = 0; i < kSymPatchSide; ++i) {
            const double sy = static_cast<double>(i) * (windowHeight - 1) / 31.0;
            const int32_t y0 = static_cast<int32_t>(sy);
            const int32_t y1 = std::min(y0 + 1, windowHeight - 1);
            const double fy = sy - y0;
            for (int32_t j = 0; j < kSymPatchSide; ++j) {
                const double sx = static_cast<double>(j) * (windowWidth - 1) / 31.0;
                const int32_t x0 = static_cast<int32_t>(sx);
                const int32_t x1 = std::min(x0 + 1, windowWidth - 1);
                const double fx = sx - x0;
                const double top = window[y0 * windowWidth + x0] * (1 - fx) + window[y0 * windowWidth + x1] * fx;
                const double bottom = window[y1 * windowWidth + x0] * (1 - fx) + window[y1 * windowWidth + x1] * fx;
                patch[i * kSymPatchSide + j] =
                    static_cast<uint8_t>(std::clamp<int64_t>(INT_SYM_RoundEven(top * (1 - fy) + bottom * fy), 0, 255));
            }
        }
    }
    const auto [lo, hi] = std::minmax_element(patch, patch + kSymPatchBytes);
    const int32_t min = *lo;
    const int32_t range = std::max(1, *hi - min);
    for (int32_t k = 0; k < kSymPatchBytes; ++k) {
        patch[k] = static_cast<uint8_t>(255 * (patch[k] - min) / range);
    }
}

// Class 1..3 and a score in 0.05..0.98 for a patch that looks like a symbol; class -1, score 0 otherwise (also
// while the classifier is not prepared).
void SYM_ClassifyPatch(const uint8_t* patch, double scale, SymMatch& match) {
    match = SymMatch{-1, 0.0, 0, 0, kSymPatchSide, kSymPatchSide, scale};
    if (!g_networkReady || !patch) {
        return;
    }
    int32_t edges = 0;
    int64_t sum = 0;
    int64_t sumSquares = 0;
    int32_t dark = 0;
    int32_t columnInk[kSymPatchSide] = {};
    int32_t rowInk[kSymPatchSide] = {};
    for (int32_t i = 0; i < kSymPatchSide; ++i) {
        for (int32_t j = 0; j < kSymPatchSide; ++j) {
            const int32_t p = patch[i * kSymPatchSide + j];
            if (j > 0 && std::abs(p - patch[i * kSymPatchSide + j - 1]) >= 24) {
                ++edges;
            }
            if (i > 0 && std::abs(p - patch[(i - 1) * kSymPatchSide + j]) >= 24) {
                ++edges;
            }
            sum += p;
            sumSquares += p * p;
            dark += p < 96 ? 1 : 0;
            if (p < 120) {
                ++columnInk[j];
                ++rowInk[i];
            }
        }
    }
    const double mean = static_cast<double>(sum) / kSymPatchBytes;
    const double variance = std::max(0.0, static_cast<double>(sumSquares) / kSymPatchBytes - mean * mean);
    const double deviation = std::sqrt(variance);
    if (deviation < 18.0 || static_cast<double>(dark) / kSymPatchBytes < 0.01) {
        return;
    }
    const double edgeDensity = static_cast<double>(edges) / (31.0 * 2.0 * 32.0);
    const int32_t colMax = *std::max_element(columnInk, columnInk + kSymPatchSide);
    const int32_t rowMax = std::max(1, *std::max_element(rowInk, rowInk + kSymPatchSide));
    const double ratio = static_cast<double>(colMax) / rowMax;
    match.classId = ratio > 1.35 ? 2 : (ratio < 0.74 ? 3 : 1);
    match.score = std::clamp(deviation / 90.0 + 0.25 + 0.7 * edgeDensity, 0.05, 0.98);
}

// Zeroes later entries that lie closer than the distance (in both x and y) to a stronger or equal earlier entry,
// then packs the survivors to the front in their order. Returns their number.
int32_t SYM_SuppressNearSymbols(SymMatch* list, int32_t count, int32_t distance, int32_t fallbackDistance) {
    if (!list || count <= 0) {
        return 0;
    }
    const int32_t d = distance != 0 ? distance : fallbackDistance;
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!(list[i].score > 0.0)) {
            continue;
        }
        for (int32_t j = i + 1; j < count; ++j) {
            if (std::abs(list[j].x - list[i].x) < d && std::abs(list[j].y - list[i].y) < d &&
                list[j].score <= list[i].score) {
                list[j].score = 0.0;
            }
        }
        list[kept++] = list[i];  // kept <= i, and entries before i are never looked at again
    }
    return kept;
}

// --- symbol search

void SYM_DefaultFindParams(SymFindParams& params) {
    params = SymFindParams{};
}

// Slides a window over the capture at every scale. At scale s the scan runs over the capture as if it were s times
// its size; the window taken at scan position (x, y) is the capture square at (x / s, y / s) of side 32 / s
// (rounded, 1..256), normalised to 32 x 32, and that square is the reported box.
int32_t SYM_FindSymbols(const SymCapture& capture, const SymFindParams& params, SymMatchList& list) {
    const char* fn = "SYM_FindSymbols";
    if (!SYM_IsInitialized()) {
        return SYM_SetError(fn, "Not initialized", kSymErrNotInitialized);
    }
    if (!capture.pixels || capture.width <= 0 || capture.height <= 0) {
        return SYM_SetError(fn, "No capture data", kSymErrSystem);
    }
    const SymFindParams p = INT_SYM_EffectiveParams(params);
    auto* patch = static_cast<uint8_t*>(MemAlloc(kSymPatchBytes));
    if (!patch) {
        return SYM_SetError(fn, "Out of memory", kSymErrNoMemory);
    }
    list.count = 0;
    for (int32_t k = 0; k < p.scaleCount; ++k) {
        const double s = p.scales[k];
        const int64_t scannedW = INT_SYM_RoundEven(s * capture.width);
        const int64_t scannedH = INT_SYM_RoundEven(s * capture.height);
        const auto side =
            static_cast<int32_t>(std::clamp<int64_t>(INT_SYM_RoundEven(kSymPatchSide / s), 1, kMaxWindowSide));
        for (int64_t y = 0; y <= scannedH - kSymPatchSide; y += p.step) {
            for (int64_t x = 0; x <= scannedW - kSymPatchSide; x += p.step) {
                const auto cx = static_cast<int32_t>(INT_SYM_RoundEven(x / s));
                const auto cy = static_cast<int32_t>(INT_SYM_RoundEven(y / s));
                SYM_ExtractPatch(capture.pixels, capture.width, capture.height, cx, cy, side, side, patch, p.binarize);
                SymMatch m;
                SYM_ClassifyPatch(patch, s, m);
                if (m.score >= p.threshold && m.classId >= 0 && list.count < kSymMaxMatches) {
                    list.matches[list.count++] = SymMatch{m.classId, m.score, cx, cy, side, side, s};
                }
            }
        }
    }
    MemFree(patch);
    list.count =
        list.count > 0 ? SYM_SuppressNearSymbols(list.matches, list.count, kSuppressDistance, kSuppressDistance) : 0;
    return kSymOk;
}

// --- grey-image filters

// Spreads the grey levels over 0..255 by their running histogram; leaves the buffer alone when the tables cannot
// be had or the picture has a single level.
void SYM_EqualizeHistogram(uint8_t* gray, int32_t width, int32_t height) {
    if (!gray || width <= 0 || height <= 0) {
        return;
    }
    auto* histogram = static_cast<int32_t*>(MemAlloc(1024));
    auto* running = static_cast<int32_t*>(MemAlloc(1024));
    if (histogram && running) {
        const int64_t pixels = static_cast<int64_t>(width) * height;
        for (int64_t i = 0; i < pixels; ++i) {
            ++histogram[gray[i]];
        }
        int64_t c = 0;
        int64_t c0 = 0;
        for (int32_t v = 0; v < 256; ++v) {
            c += histogram[v];
            running[v] = static_cast<int32_t>(c);
            if (c0 == 0 && c > 0) {
                c0 = c;
            }
        }
        if (pixels - c0 > 0) {
            for (int64_t i = 0; i < pixels; ++i) {
                gray[i] = static_cast<uint8_t>((running[gray[i]] - c0) * 255 / (pixels - c0));
            }
        }
    }
    MemFree(histogram);
    MemFree(running);
}

// Edge-keeping smoothing over the 5 x 5 neighbourhood (spatial sigma 2, grey sigma 30).
void SYM_BilateralFilter(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t) {
    if (!source || !destination || width <= 0 || height <= 0) {
        return;
    }
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const int32_t centre = source[static_cast<int64_t>(y) * width + x];
            double weights = 0.0;
            double total = 0.0;
            for (int32_t dy = -2; dy <= 2; ++dy) {
                for (int32_t dx = -2; dx <= 2; ++dx) {
                    const int32_t nx = x + dx;
                    const int32_t ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height) {
                        continue;
                    }
                    const int32_t v = source[static_cast<int64_t>(ny) * width + nx];
                    const double w = std::exp(-(dx * dx + dy * dy) / 8.0) *
                                     std::exp(-static_cast<double>((v - centre) * (v - centre)) / 1800.0);
                    weights += w;
                    total += w * v;
                }
            }
            destination[static_cast<int64_t>(y) * width + x] =
                weights > 0.0 ? static_cast<uint8_t>(std::clamp<int64_t>(INT_SYM_RoundEven(total / weights), 0, 255))
                              : static_cast<uint8_t>(centre);
        }
    }
}
