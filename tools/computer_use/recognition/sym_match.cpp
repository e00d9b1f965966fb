// Screen recognition: grey planes, template matching by the sum of absolute grey differences (on the calling
// thread, or tiled over worker threads) and the operations on match lists.
//
// Threads: SYM_TemplateMatch_MT starts at most 32 workers per batch and joins every one of them before it goes on.
// Workers read the two grey planes and write only their own job's list and tile; the calling thread merges after
// the batch has ended, so no lock is needed. Everything else runs on the calling thread without shared state.
#include "tools/computer_use/recognition/sym_match.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "core/container_mem.h"
#include "tools/computer_use/recognition/sym_internal.h"

namespace {

constexpr double kDefaultThreshold = 0.8;
constexpr int32_t kMaxThreads = 32;
constexpr int32_t kTilesPerThread = 4;
constexpr int32_t kMaxTiles = 64;
constexpr int32_t kMaxGrayBytes = INT32_MAX;

double INT_SYM_MatchThreshold(double threshold) {
    return threshold > 0.0 && threshold <= 1.0 ? threshold : kDefaultThreshold;
}

// Difference budget: the largest sum of differences that can still reach the threshold.
int64_t INT_SYM_Budget(int64_t maxDifference, double threshold) {
    return std::max<int64_t>(0, maxDifference - INT_SYM_RoundEven(threshold * static_cast<double>(maxDifference)));
}

// Sum of |screen - template| over the template placed at (sx, sy); stops after the first complete template row
// that takes the sum over the budget (the result is then above the budget).
int64_t INT_SYM_DifferenceAt(const uint8_t* screen,
                             int32_t screenWidth,
                             const uint8_t* templ,
                             int32_t w,
                             int32_t h,
                             int32_t sx,
                             int32_t sy,
                             int64_t budget) {
    int64_t sum = 0;
    for (int32_t i = 0; i < h; ++i) {
        const uint8_t* s = screen + static_cast<int64_t>(sy + i) * screenWidth + sx;
        const uint8_t* t = templ + static_cast<int64_t>(i) * w;
        for (int32_t j = 0; j < w; ++j) {
            sum += std::abs(static_cast<int32_t>(s[j]) - static_cast<int32_t>(t[j]));
        }
        if (sum > budget) {
            break;
        }
    }
    return sum;
}

int32_t INT_SYM_LowestIndex(const SymMatchList& list) {
    int32_t lowest = 0;
    for (int32_t i = 1; i < list.count; ++i) {
        if (list.matches[i].score < list.matches[lowest].score) {
            lowest = i;
        }
    }
    return lowest;
}

int32_t INT_SYM_FillGray(const SymCapture& capture, uint8_t*& gray) {
    gray = nullptr;
    if (!capture.pixels || capture.width <= 0 || capture.height <= 0) {
        return kSymErrInvalid;
    }
    const int64_t n = static_cast<int64_t>(capture.width) * capture.height;
    if (n > kMaxGrayBytes) {
        return kSymErrNoMemory;
    }
    gray = static_cast<uint8_t*>(MemAlloc(static_cast<int32_t>(n)));
    if (!gray) {
        return kSymErrNoMemory;
    }
    for (int64_t i = 0; i < n; ++i) {
        const uint8_t* p = capture.pixels + i * 4;
        gray[i] = static_cast<uint8_t>(std::min(255, (77 * p[2] + 150 * p[1] + 29 * p[0]) / 256));
    }
    return kSymOk;
}

// Adds a duplicate-aware merge of one tile match at absolute (x, y) to the merged list.
void INT_SYM_MergeTileMatch(SymMatchList& merged, const SymMatch& m, int32_t x, int32_t y) {
    const int32_t halfW = m.width / 2;
    const int32_t halfH = m.height / 2;
    for (int32_t i = 0; i < merged.count; ++i) {
        SymMatch& d = merged.matches[i];
        if (std::abs(d.x - x) < halfW && std::abs(d.y - y) < halfH) {
            if (d.score < m.score) {
                d.x = x;
                d.y = y;
                d.width = m.width;
                d.height = m.height;
                d.score = m.score;
                d.scale = 1.0;
            }
            return;
        }
    }
    SYM_AddMatch(merged, SymMatch{0, m.score, x, y, m.width, m.height, 1.0});
}

}  // namespace

// --- grey planes

// Allocates (MemAlloc) and fills the grey plane of a 32-bit capture; the caller frees it with MemFree. gray is null
// on failure.
int32_t SYM_BuildGrayBuffer(const SymCapture& capture, uint8_t*& gray) {
    const int32_t rc = INT_SYM_FillGray(capture, gray);
    if (rc == kSymErrInvalid) {
        return SYM_SetError("SYM_BuildGrayBuffer", "Invalid capture", rc);
    }
    if (rc == kSymErrNoMemory) {
        return SYM_SetError("SYM_BuildGrayBuffer", "Out of memory", rc);
    }
    return rc;
}

// As SYM_BuildGrayBuffer, but leaves the error report to the caller.
int32_t SYM_BuildGrayPlane(const SymCapture& capture, uint8_t*& gray) {
    return INT_SYM_FillGray(capture, gray);
}

// --- template matching

// Every position whose score 1 - differences / (w x h x 255) reaches the threshold, in scan order; a full list keeps
// the 256 best. On a capture check failure the list is left untouched.
int32_t SYM_TemplateMatch(const SymCapture& screen, const SymCapture& templ, double threshold, SymMatchList& list) {
    const char* fn = "SYM_TemplateMatch";
    if (!screen.pixels || !templ.pixels) {
        return SYM_SetError(fn, "Null buffer", kSymErrInvalid);
    }
    if (templ.width > screen.width || templ.height > screen.height) {
        return SYM_SetError(fn, "Template larger than screen", kSymErrInvalid);
    }
    threshold = INT_SYM_MatchThreshold(threshold);
    list.count = 0;
    const int32_t w = templ.width;
    const int32_t h = templ.height;
    if (w <= 0 || h <= 0) {
        return kSymOk;  // nothing to compare: no difference can be scored
    }
    const int64_t maxDifference = static_cast<int64_t>(w) * h * 255;
    const int64_t budget = INT_SYM_Budget(maxDifference, threshold);
    uint8_t* screenGray = nullptr;
    uint8_t* templGray = nullptr;
    int32_t rc = SYM_BuildGrayBuffer(screen, screenGray);
    if (rc != kSymOk) {
        return rc;
    }
    rc = SYM_BuildGrayBuffer(templ, templGray);
    if (rc != kSymOk) {
        MemFree(screenGray);
        return rc;
    }
    for (int32_t y = 0; y <= screen.height - h; ++y) {
        for (int32_t x = 0; x <= screen.width - w; ++x) {
            const int64_t sum = INT_SYM_DifferenceAt(screenGray, screen.width, templGray, w, h, x, y, budget);
            if (sum > budget) {
                continue;
            }
            const double score = 1.0 - static_cast<double>(sum) / static_cast<double>(maxDifference);
            if (score >= threshold) {
                SYM_AddMatch(list, SymMatch{0, score, x, y, w, h, 1.0});
            }
        }
    }
    MemFree(screenGray);
    MemFree(templGray);
    return kSymOk;
}

// The most nearly square grid of columns x rows = tileCount for a W x H screen (fewest columns on ties).
void SYM_ChooseTileGrid(int32_t screenWidth, int32_t screenHeight, int32_t tileCount, int32_t& columns, int32_t& rows) {
    const int32_t n = std::max(1, tileCount);
    columns = 1;
    rows = n;
    int64_t best = static_cast<int64_t>(screenWidth) + screenHeight;
    for (int32_t c = 1; c <= n; ++c) {
        if (n % c != 0) {
            continue;
        }
        const int32_t r = n / c;
        const int64_t cost = std::llabs(static_cast<int64_t>(screenWidth / c) - screenHeight / r);
        if (cost < best) {
            best = cost;
            columns = c;
            rows = r;
        }
    }
}

// Fills columns x rows tiles (row by row) that overlap their left and upper neighbours by the template size, so a
// match that straddles a border lies whole in one tile. Returns the number of tiles.
int32_t SYM_BuildTiles(int32_t screenWidth,
                       int32_t screenHeight,
                       int32_t templateWidth,
                       int32_t templateHeight,
                       int32_t columns,
                       int32_t rows,
                       SymTile* tiles) {
    if (!tiles || columns <= 0 || rows <= 0) {
        return 0;
    }
    const int32_t tw = screenWidth / columns;
    const int32_t th = screenHeight / rows;
    int32_t index = 0;
    for (int32_t j = 0; j < rows; ++j) {
        for (int32_t k = 0; k < columns; ++k) {
            const int32_t x0 = std::max(0, k * tw - (k > 0 ? templateWidth : 0));
            const int32_t y0 = std::max(0, j * th - (j > 0 ? templateHeight : 0));
            const int32_t x1 =
                k == columns - 1 ? screenWidth - 1 : std::min(templateWidth + (k + 1) * tw - 1, screenWidth - 1);
            const int32_t y1 =
                j == rows - 1 ? screenHeight - 1 : std::min(templateHeight + (j + 1) * th - 1, screenHeight - 1);
            SymTile& t = tiles[index];
            t.x = x0;
            t.y = y0;
            t.width = std::max(1, x1 - x0 + 1);
            t.height = std::max(1, y1 - y0 + 1);
            t.index = index;
            t.resultCount = 0;
            ++index;
        }
    }
    return index;
}

// Searches one tile; matches carry tile-relative positions and the tile index as their class.
int32_t SYM_MatchTile(SymTileJob& job) {
    if (!job.list) {
        return 1;
    }
    SymMatchList& list = *job.list;
    list.count = 0;
    const int32_t w = job.templateWidth;
    const int32_t h = job.templateHeight;
    if (!job.screenGray || !job.templateGray || w <= 0 || h <= 0 || job.tileWidth < w || job.tileHeight < h) {
        return 0;
    }
    const int64_t maxDifference = static_cast<int64_t>(w) * h * 255;
    const int64_t budget = std::max<int64_t>(0, job.budget);
    const int32_t step = std::max(1, job.step);
    for (int32_t y = 0; y <= job.tileHeight - h; y += step) {
        for (int32_t x = 0; x <= job.tileWidth - w; x += step) {
            const int64_t sum = INT_SYM_DifferenceAt(job.screenGray, job.screenWidth, job.templateGray, w, h,
                                                     job.tileX + x, job.tileY + y, budget);
            if (sum > budget) {
                continue;
            }
            const double score = 1.0 - static_cast<double>(sum) / static_cast<double>(maxDifference);
            if (score >= job.threshold) {
                SYM_AddMatch(list, SymMatch{job.tileIndex, score, x, y, w, h, 1.0});
            }
        }
    }
    return 0;
}

DWORD WINAPI SYM_MatchTileThread(LPVOID param) {
    auto* job = static_cast<SymTileJob*>(param);
    if (!job || !job->list) {
        return 1;
    }
    SYM_MatchTile(*job);
    if (job->tile) {
        job->tile->resultCount = job->list->count;
    }
    return 0;
}

// Tiled search over up to 32 threads at a time. Matches of neighbouring positions (closer than half the template
// in both directions) are merged into the best one. The list is emptied before the checks.
int32_t SYM_TemplateMatch_MT(const SymCapture& screen,
                             const SymCapture& templ,
                             double threshold,
                             int32_t threads,
                             SymMatchList& list) {
    const char* fn = "SYM_TemplateMatch_MT";
    list.count = 0;
    if (!screen.pixels || !templ.pixels) {
        return SYM_SetError(fn, "Null buffer", kSymErrInvalid);
    }
    if (templ.width > screen.width || templ.height > screen.height) {
        return SYM_SetError(fn, "Template too large", kSymErrInvalid);
    }
    threshold = INT_SYM_MatchThreshold(threshold);
    threads = std::clamp(threads, 1, kMaxThreads);
    const int32_t tileCount = std::min(kTilesPerThread * threads, kMaxTiles);
    const int32_t w = templ.width;
    const int32_t h = templ.height;
    const int64_t maxDifference = static_cast<int64_t>(std::max(0, w)) * std::max(0, h) * 255;
    const int64_t budget = INT_SYM_Budget(maxDifference, threshold);

    uint8_t* screenGray = nullptr;
    uint8_t* templGray = nullptr;
    int32_t rc = SYM_BuildGrayPlane(screen, screenGray);
    if (rc != kSymOk) {
        return SYM_SetError(fn, "Screen gray allocation failed", rc);
    }
    rc = SYM_BuildGrayPlane(templ, templGray);
    if (rc != kSymOk) {
        MemFree(screenGray);
        return SYM_SetError(fn, "Template gray allocation failed", rc);
    }
    auto* lists = static_cast<SymMatchList*>(MemAlloc(static_cast<int32_t>(sizeof(SymMatchList) * kMaxTiles)));
    if (!lists) {
        MemFree(screenGray);
        MemFree(templGray);
        return SYM_SetError(fn, "Out of memory", kSymErrNoMemory);
    }
    for (int32_t i = 0; i < kMaxTiles; ++i) {
        new (&lists[i]) SymMatchList();
    }

    int32_t columns = 1;
    int32_t rows = 1;
    SYM_ChooseTileGrid(screen.width, screen.height, tileCount, columns, rows);
    SymTile tiles[kMaxTiles];
    SymTileJob jobs[kMaxTiles];
    const int32_t n = SYM_BuildTiles(screen.width, screen.height, w, h, columns, rows, tiles);

    for (int32_t first = 0; first < n; first += threads) {
        const int32_t last = std::min(n, first + threads);
        HANDLE handles[kMaxThreads];
        int32_t started = 0;
        for (int32_t t = first; t < last; ++t) {
            SymTileJob& job = jobs[t];
            job = SymTileJob{
                t, screenGray, screen.width, screen.height,  templGray,       w,         h,        threshold, budget,
                1, tiles[t].x, tiles[t].y,   tiles[t].width, tiles[t].height, &lists[t], &tiles[t]};
            tiles[t].resultCount = 0;
            HANDLE thread = INT_SYM_StartThread(SYM_MatchTileThread, &job);
            if (thread) {
                handles[started++] = thread;
            } else {
                SYM_MatchTile(job);  // no thread: the tile is searched here, so nothing is lost
                tiles[t].resultCount = lists[t].count;
            }
        }
        if (started > 0) {
            WaitForMultipleObjects(static_cast<DWORD>(started), handles, TRUE, INFINITE);
            for (int32_t i = 0; i < started; ++i) {
                CloseHandle(handles[i]);
            }
        }
    }

    for (int32_t t = 0; t < n; ++t) {
        for (int32_t i = 0; i < lists[t].count; ++i) {
            const SymMatch& m = lists[t].matches[i];
            INT_SYM_MergeTileMatch(list, m, tiles[t].x + m.x, tiles[t].y + m.y);
        }
    }
    MemFree(lists);
    MemFree(screenGray);
    MemFree(templGray);
    return kSymOk;
}

// --- match lists

// Appends while there is room; a full list swaps its lowest entry (the first of equal lowest) for a strictly
// better match.
void SYM_AddMatch(SymMatchList& list, const SymMatch& match) {
    if (list.count < 0) {
        list.count = 0;
    }
    if (list.count < kSymMaxMatches) {
        list.matches[list.count++] = match;
        return;
    }
    const int32_t lowest = INT_SYM_LowestIndex(list);
    if (match.score > list.matches[lowest].score) {
        list.matches[lowest] = match;
    }
}

void SYM_AppendMatchesOffset(SymMatchList& destination, const SymMatchList& source, int32_t dx, int32_t dy) {
    const int32_t count = std::clamp(source.count, 0, kSymMaxMatches);
    for (int32_t i = 0; i < count; ++i) {
        SymMatch m = source.matches[i];
        m.x += dx;
        m.y += dy;
        SYM_AddMatch(destination, m);
    }
}

// 1 with the best entry (highest score above 0, the first of equal highest); 0 with the "no match" entry.
int32_t SYM_BestMatch(const SymMatchList& list, SymMatch& best) {
    int32_t index = -1;
    const int32_t count = std::clamp(list.count, 0, kSymMaxMatches);
    for (int32_t i = 0; i < count; ++i) {
        if (list.matches[i].score > 0.0 && (index < 0 || list.matches[i].score > list.matches[index].score)) {
            index = i;
        }
    }
    if (index < 0) {
        best = SymMatch{-1, 0.0, 0, 0, 0, 0, 1.0};
        return 0;
    }
    best = list.matches[index];
    return 1;
}

// The highest score and, in index, its position (the first of equal highest); -1 and -1 for an empty list.
double SYM_BestMatchIndex(const SymMatchList& list, int32_t& index) {
    index = -1;
    double best = -1.0;
    const int32_t count = std::clamp(list.count, 0, kSymMaxMatches);
    for (int32_t i = 0; i < count; ++i) {
        if (index < 0 || list.matches[i].score > best) {
            best = list.matches[i].score;
            index = i;
        }
    }
    return best;
}

void SYM_CopyMatchList(const SymMatchList& source, SymMatchList& destination) {
    destination = source;
}

// Orders the valid entries by falling score with pairwise swaps; equal scores are never swapped with each other.
void SYM_SortMatchesByScore(SymMatchList& list) {
    const int32_t count = std::clamp(list.count, 0, kSymMaxMatches);
    for (int32_t i = 0; i + 1 < count; ++i) {
        for (int32_t j = i + 1; j < count; ++j) {
            if (list.matches[i].score < list.matches[j].score) {
                std::swap(list.matches[i], list.matches[j]);
            }
        }
    }
}

// Intersection over union of two rectangles; 0 for empty rectangles or no overlap.
double SYM_RectOverlap(int32_t x1, int32_t y1, int32_t w1, int32_t h1, int32_t x2, int32_t y2, int32_t w2, int32_t h2) {
    if (w1 <= 0 || h1 <= 0 || w2 <= 0 || h2 <= 0) {
        return 0.0;
    }
    const int64_t ow =
        std::min<int64_t>(static_cast<int64_t>(x1) + w1, static_cast<int64_t>(x2) + w2) - std::max(x1, x2);
    const int64_t oh =
        std::min<int64_t>(static_cast<int64_t>(y1) + h1, static_cast<int64_t>(y2) + h2) - std::max(y1, y2);
    if (ow <= 0 || oh <= 0) {
        return 0.0;
    }
    const double overlap = static_cast<double>(ow) * static_cast<double>(oh);
    const double area = static_cast<double>(w1) * h1 + static_cast<double>(w2) * h2 - overlap;
    return area > 0.0 ? overlap / area : 0.0;
}

// Keeps, best first, up to mostKept entries within scoreMargin of the best that overlap no kept entry by the limit
// or more; the rest of the list is zero-filled.
void SYM_SuppressOverlaps(SymMatchList& list, double scoreMargin, int32_t mostKept, double overlapLimit) {
    if (list.count <= 1) {
        return;
    }
    list.count = std::min(list.count, kSymMaxMatches);
    scoreMargin = std::max(0.0, scoreMargin);
    mostKept = mostKept >= 1 && mostKept <= kSymMaxMatches ? mostKept : 24;
    overlapLimit = overlapLimit > 0.0 && overlapLimit < 1.0 ? overlapLimit : 0.45;
    SYM_SortMatchesByScore(list);
    const double floor = std::max(0.0, list.matches[0].score - scoreMargin);
    SymMatch kept[kSymMaxMatches];
    int32_t keptCount = 0;
    for (int32_t i = 0; i < list.count && keptCount < mostKept; ++i) {
        const SymMatch& m = list.matches[i];
        if (m.score < floor) {
            break;
        }
        bool clear = true;
        for (int32_t k = 0; k < keptCount && clear; ++k) {
            clear = SYM_RectOverlap(m.x, m.y, m.width, m.height, kept[k].x, kept[k].y, kept[k].width, kept[k].height) <
                    overlapLimit;
        }
        if (clear) {
            kept[keptCount++] = m;
        }
    }
    for (int32_t i = 0; i < kSymMaxMatches; ++i) {
        list.matches[i] = i < keptCount ? kept[i] : SymMatch{0, 0.0, 0, 0, 0, 0, 0.0};
    }
    list.count = keptCount;
}
