// Screen recognition: text clouds (clusters of strong edges of about a text's stroke width) found by one of three
// engines, and the region-first text search that looks for a text only around the best clouds and falls back to
// the whole capture. Everything runs on the calling thread, except the text searches it calls (which join their
// own threads).
#include "tools/computer_use/recognition/sym_regions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/container_mem.h"
#include "tools/computer_use/recognition/sym_internal.h"

namespace {

// Finds areas of a capture that are dense in edges, then runs the text search inside crops around
// them. Engines 2 and 4 share one path: gradient, binary mask, connected components, merging into
// lines. Engine 3 averages the gradient over blocks and joins active neighbours. Stages pass
// results on through lists owned by the caller; merging appends, so the cloud list has to be reset
// before it. The search moves matches back to full-capture coordinates with the clamped corner
// each crop reports, and turns to the whole capture when the clouds give it nothing.
constexpr int32_t kMaxRegionClouds = 64;  // more clouds than this: the whole capture is searched instead
// Compared with a strict less-than: a component of 7 pixels is dropped, one of 8 is kept.
constexpr int32_t kMinComponentPixels = 8;
// Share of the bounding box that is set: in a 10 x 10 box, 92 set pixels pass and 93 are dropped
// as a solid block.
constexpr double kMaxComponentFill = 0.92;
// Upper limit for a block side of twice the text height, so it takes effect from a text height of
// 24.
constexpr int32_t kMaxBlockSide = 48;

int32_t INT_SYM_ClampHeight(int32_t t) {
    // The lower limit keeps what is derived from the height usable: engine 3 gets blocks at least
    // 12 pixels wide, and the edge engines a merge spacing of at least 6.
    return std::clamp(t, 6, 200);
}

// Grey and gradient planes of a capture; the gradient mean is over the inner pixels.
struct Planes {
    // One byte per pixel, row by row. The outermost rows and columns stay 0, and the edge engines
    // overwrite this plane with their 0/1 mask.
    std::vector<uint8_t> gradient;
    int32_t width = 0;
    int32_t height = 0;
    // On the 0..255 scale of the gradient; the engines derive their thresholds from it, so they
    // adapt to how busy the capture is.
    double mean = 0.0;
};

// Needs at least 3 x 3 pixels, because the one-pixel border is left out and something must remain
// inside it. The grey plane is only a temporary here: once it has been built, both the success
// path and the failed allocation release it.
int32_t INT_SYM_BuildPlanes(const SymCapture& capture, Planes& planes) {
    if (!capture.pixels || capture.width < 3 || capture.height < 3) {
        return kSymErrInvalid;
    }
    uint8_t* grey = nullptr;
    const int32_t rc = SYM_BuildGrayPlane(capture, grey);
    if (rc != kSymOk) {
        return rc;
    }
    const int32_t w = capture.width;
    const int32_t h = capture.height;
    try {
        planes.gradient.assign(static_cast<size_t>(w) * h, 0);
    } catch (const std::bad_alloc&) {
        MemFree(grey);
        return kSymErrNoMemory;
    }
    int64_t sum = 0;
    for (int32_t y = 1; y < h - 1; ++y) {
        for (int32_t x = 1; x < w - 1; ++x) {
            const int64_t i = static_cast<int64_t>(y) * w + x;
            // Sum of the steps to the upper and the left neighbour: grey 200 with 180 above and 40
            // to the left gives 20 + 160 = 180.
            const int32_t g = std::abs(grey[i] - grey[i - w]) + std::abs(grey[i] - grey[i - 1]);
            // Two full steps add up to 510, which would wrap in a byte. The sum below reads the
            // capped value back, so the mean cannot exceed 255.
            planes.gradient[i] = static_cast<uint8_t>(std::min(255, g));
            sum += planes.gradient[i];
        }
    }
    MemFree(grey);
    planes.width = w;
    planes.height = h;
    const int64_t inner = static_cast<int64_t>(w - 2) * (h - 2);
    planes.mean = inner > 0 ? static_cast<double>(sum) / static_cast<double>(inner) : 0.0;
    return kSymOk;
}

void INT_SYM_ResetOutputs(SymCloudList& clouds, SymCloudSummary& summary) {
    clouds.count = 0;
    summary = SymCloudSummary{};
}

// Engines 2 and 4: threshold the gradient, find stroke-like components and merge them into lines of text.
int32_t INT_SYM_EdgeEngine(const SymCapture& capture,
                           int32_t textHeight,
                           int32_t engine,
                           SymCloudList& clouds,
                           SymCloudSummary& summary) {
    const double start = INT_SYM_ClockMs();
    INT_SYM_ResetOutputs(clouds, summary);
    summary.engine = engine;
    const int32_t t = INT_SYM_ClampHeight(textHeight);
    Planes planes;
    int32_t rc = INT_SYM_BuildPlanes(capture, planes);
    if (rc != kSymOk) {
        return rc;
    }
    const bool strokeEngine = engine == 4;
    // The threshold lies a fixed step above the mean gradient. With a mean of 20, engine 2 uses 30
    // and engine 4 uses 26, so engine 4 accepts fainter edges. The lower limits keep slight noise
    // out of the mask on a nearly flat capture, and the upper ones keep strong edges in on a busy
    // one.
    const auto threshold = static_cast<int32_t>(std::clamp<int64_t>(
        INT_SYM_RoundEven((strokeEngine ? 6.0 : 10.0) + planes.mean), strokeEngine ? 14 : 18, strokeEngine ? 84 : 96));
    // The mask reuses the gradient's memory. From here on the gradient values are gone, so
    // anything derived from them has to be computed earlier.
    std::vector<uint8_t>& mask = planes.gradient;
    for (uint8_t& g : mask) {
        g = g >= threshold ? 1 : 0;
    }
    // Room for 2048 components is tens of kilobytes, hence the heap. The nothrow form lets a
    // failure become an error code.
    std::unique_ptr<SymComponent[]> components(new (std::nothrow) SymComponent[kSymMaxComponents]);
    if (!components) {
        return kSymErrNoMemory;
    }
    int32_t count = 0;
    int32_t rejected = 0;
    // The text height t serves as the largest stroke here and as the grouping distance in the
    // merge below.
    rc = SYM_FindComponents(mask.data(), planes.width, planes.height, t, kSymMaxComponents, components.get(), count,
                            rejected);
    if (rc != kSymOk) {
        return rc;
    }
    // Adds its own rejections to the counter that SYM_FindComponents started, so the summary
    // covers both stages.
    SYM_MergeComponents(components.get(), count, t, engine, strokeEngine ? 1 : 0, clouds, rejected);
    summary.componentCount = count;
    summary.cloudCount = clouds.count;
    summary.rejected = rejected;
    summary.elapsedMs = INT_SYM_ClockMs() - start;
    return clouds.count > 0 ? kSymOk : kSymErrNothingFound;
}

}  // namespace

// round(0.5 + 2n / (1 + 2(w + h))), at least 1; 0 for an empty region.
int32_t SYM_StrokeEstimate(int32_t width, int32_t height, int64_t setPixels) {
    if (width <= 0 || height <= 0 || setPixels <= 0) {
        return 0;
    }
    const double estimate =
        0.5 + 2.0 * static_cast<double>(setPixels) / (1.0 + 2.0 * (static_cast<double>(width) + height));
    return static_cast<int32_t>(std::max<int64_t>(1, INT_SYM_RoundEven(estimate)));
}

// 4-connected components of the set pixels of mask (which is cleared on the way), without specks (8 pixels or
// fewer), slivers (under 2 x 2), solid blocks (fill above 0.92) and strokes thicker than the largest stroke.
int32_t SYM_FindComponents(uint8_t* mask,
                           int32_t width,
                           int32_t height,
                           int32_t largestStroke,
                           int32_t capacity,
                           SymComponent* components,
                           int32_t& count,
                           int32_t& rejected) {
    count = 0;
    if (!mask || !components || width <= 0 || height <= 0) {
        return kSymErrInvalid;
    }
    const int32_t m = std::min(std::max(largestStroke, 6), 200);
    // A capacity of 0 or less means the built-in limit. A larger one is cut to that limit, so the
    // array must hold the smaller of the two.
    const int32_t room = std::min(capacity > 0 ? capacity : kSymMaxComponents, kSymMaxComponents);
    std::vector<int64_t> stack;
    try {
        for (int32_t sy = 0; sy < height; ++sy) {
            for (int32_t sx = 0; sx < width; ++sx) {
                const int64_t seed = static_cast<int64_t>(sy) * width + sx;
                if (!mask[seed]) {
                    continue;
                }
                int32_t left = sx, right = sx, top = sy, bottom = sy;
                int64_t n = 0;
                // Pixels are cleared when they are pushed, not when they are popped. Otherwise a
                // pixel with several set neighbours would enter the stack more than once and be
                // counted twice in n.
                mask[seed] = 0;
                stack.assign(1, seed);
                // An explicit stack instead of recursion, since one component may cover a large
                // part of the capture and would nest too deeply.
                while (!stack.empty()) {
                    const int64_t i = stack.back();
                    stack.pop_back();
                    ++n;
                    const auto x = static_cast<int32_t>(i % width);
                    const auto y = static_cast<int32_t>(i / width);
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    // Neighbours outside the plane become -1. The tests on x matter because i + 1
                    // at the end of a row is a valid index, but belongs to the start of the next
                    // row.
                    const int64_t next[4] = {x > 0 ? i - 1 : -1, x + 1 < width ? i + 1 : -1, y > 0 ? i - width : -1,
                                             y + 1 < height ? i + width : -1};
                    for (int64_t k : next) {
                        if (k >= 0 && mask[k]) {
                            mask[k] = 0;
                            stack.push_back(k);
                        }
                    }
                }
                const int32_t w = right - left + 1;
                const int32_t h = bottom - top + 1;
                // These filters come after the fill, so the pixels of a dropped component are
                // already cleared and cannot seed another one.
                if (n < kMinComponentPixels || w < 2 || h < 2) {
                    continue;
                }
                const double fill = static_cast<double>(n) / (static_cast<double>(w) * h);
                if (fill > kMaxComponentFill) {
                    continue;
                }
                const int32_t stroke = SYM_StrokeEstimate(w, h, n);
                if (stroke > m) {
                    ++rejected;
                } else if (count < room) {
                    // The score is the empty share of the box: 60 set pixels in a 10 x 12 box give
                    // a fill of 0.5 and a score of 0.5.
                    components[count++] = SymComponent{
                        left, top, w, h, static_cast<int32_t>(n), stroke, std::clamp(1.0 - fill, 0.0, 1.0)};
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return kSymErrNoMemory;
    }
    return kSymOk;
}

// Groups components into lines: a component joins a group when it sits at about the group's vertical centre,
// within 3 x spacing horizontally and spacing vertically (and, with the stroke check, has a similar stroke).
void SYM_MergeComponents(const SymComponent* components,
                         int32_t count,
                         int32_t spacing,
                         int32_t engine,
                         int32_t strokeCheck,
                         SymCloudList& clouds,
                         int32_t& rejected) {
    if (!components || count <= 0) {
        return;
    }
    const int32_t b = std::max(spacing, 6);
    // Has to come before the loops, as grouped has exactly this many entries.
    count = std::min(count, kSymMaxComponents);
    char grouped[kSymMaxComponents] = {};
    for (int32_t first = 0; first < count; ++first) {
        if (grouped[first]) {
            continue;
        }
        grouped[first] = 1;
        const SymComponent& c0 = components[first];
        int32_t gl = c0.x, gt = c0.y, gr = c0.x + c0.width, gb = c0.y + c0.height;  // right and bottom exclusive
        int64_t pixels = c0.pixels;
        double mean = c0.stroke;
        int32_t members = 1;
        bool added = true;
        // Each addition can widen the box and bring components into reach that were passed over
        // earlier, so the scan repeats until a full pass adds nothing. Each repeat needs a newly
        // grouped component, which bounds the loop.
        while (added) {
            added = false;
            for (int32_t i = 0; i < count; ++i) {
                if (grouped[i]) {
                    continue;
                }
                const SymComponent& c = components[i];
                const int32_t gc = (gt + gb) / 2;
                const int32_t cc = c.height / 2 + c.y;
                // Empty space between the two boxes, 0 if they overlap on this axis. With a
                // spacing of 12 and a group ending at x = 20, a component starting at 56 has a gap
                // of 36 and may join; one at 57 may not.
                const int32_t hGap = c.x >= gr ? c.x - gr : (gl >= c.x + c.width ? gl - (c.x + c.width) : 0);
                const int32_t vGap = c.y >= gb ? c.y - gb : (gt >= c.y + c.height ? gt - (c.y + c.height) : 0);
                // The centre tolerance grows with the component's own height, so a tall letter can
                // join a line of low ones although their centres differ.
                if (std::abs(cc - gc) > c.height + b || hGap > 3 * b || vGap > b) {
                    continue;
                }
                if (strokeCheck) {
                    // With a mean stroke of 3.2, centre and allowed are both 4, so strokes from 1
                    // to 8 pass and 9 fails. In effect this turns away strokes much thicker than
                    // the group's, not thinner ones.
                    const int64_t centre = INT_SYM_RoundEven(0.5 + mean);
                    const int64_t allowed = std::max<int64_t>(2, INT_SYM_RoundEven(mean + 0.5));
                    if (std::llabs(c.stroke - centre) > allowed) {
                        continue;
                    }
                }
                grouped[i] = 1;
                gl = std::min(gl, c.x);
                gt = std::min(gt, c.y);
                gr = std::max(gr, c.x + c.width);
                gb = std::max(gb, c.y + c.height);
                pixels += c.pixels;
                // Running average that needs no list of members: a mean of 3 over two members and
                // a new stroke of 6 give (6 + 2 x 3) / 3 = 4. It must use members before the
                // increment.
                mean = (c.stroke + members * mean) / (1.0 + members);
                ++members;
                added = true;
            }
        }
        const int32_t w = gr - gl;
        const int32_t h = gb - gt;
        if (w <= 1 || h <= 1) {
            continue;
        }
        // Estimated again from all pixels over the box of the whole group, so a dense group can
        // fail here although each of its components passed.
        const int32_t stroke = SYM_StrokeEstimate(w, h, pixels);
        if (stroke > b) {
            ++rejected;
        } else if (clouds.count < kSymMaxClouds) {
            // Density scaled so that a box a little over half full already scores 1: 1000 pixels
            // in a 200 x 20 box give 1.8 x 0.25 = 0.45.
            const double score = std::clamp(1.8 * static_cast<double>(pixels) / (static_cast<double>(w) * h), 0.0, 1.0);
            clouds.clouds[clouds.count++] = SymTextCloud{gl, gt, w, h, score, stroke, engine};
        }
    }
}

int32_t SYM_TextCloudDetectEngine2(const SymCapture& capture,
                                   int32_t textHeight,
                                   SymCloudList& clouds,
                                   SymCloudSummary& summary) {
    return INT_SYM_EdgeEngine(capture, textHeight, 2, clouds, summary);
}

int32_t SYM_TextCloudDetectEngine4(const SymCapture& capture,
                                   int32_t textHeight,
                                   SymCloudList& clouds,
                                   SymCloudSummary& summary) {
    return INT_SYM_EdgeEngine(capture, textHeight, 4, clouds, summary);
}

// Engine 3: blocks of up to 48 x 48 pixels whose edge density passes a threshold, grouped; falls back to engine 2
// when it finds nothing useful.
int32_t SYM_TextCloudDetectEngine3(const SymCapture& capture,
                                   int32_t textHeight,
                                   SymCloudList& clouds,
                                   SymCloudSummary& summary) {
    const double start = INT_SYM_ClockMs();
    INT_SYM_ResetOutputs(clouds, summary);
    summary.engine = 3;
    const int32_t t = INT_SYM_ClampHeight(textHeight);
    Planes planes;
    const int32_t rc = INT_SYM_BuildPlanes(capture, planes);
    if (rc != kSymOk) {
        return rc;
    }
    const int32_t w = planes.width;
    const int32_t h = planes.height;
    const int32_t bs = std::min(2 * t, kMaxBlockSide);
    // Rounded up so that the remainder gets its own blocks: a width of 100 with blocks of 24 gives
    // 5 columns, the last one 4 pixels wide.
    const int32_t cols = (w + bs - 1) / bs;
    const int32_t rows = (h + bs - 1) / bs;
    // Uses the 0..1 scale of the block values. A mean of 25.5 gives 0.8 x 0.1 + 0.03 = 0.11, so a
    // block must be busier than average there. The lower limit of 0.04 keeps the blocks of a flat
    // capture inactive.
    const double tau = std::clamp(0.8 * (planes.mean / 255.0) + 0.03, 0.04, 0.16);
    std::vector<uint8_t> active;
    std::vector<int32_t> stack;
    try {
        active.assign(static_cast<size_t>(cols) * rows, 0);
        for (int32_t by = 0; by < rows; ++by) {
            for (int32_t bx = 0; bx < cols; ++bx) {
                int64_t sum = 0;
                int64_t n = 0;
                for (int32_t y = by * bs; y < std::min(h, (by + 1) * bs); ++y) {
                    for (int32_t x = bx * bs; x < std::min(w, (bx + 1) * bs); ++x) {
                        sum += planes.gradient[static_cast<size_t>(y) * w + x];
                        ++n;
                    }
                }
                // Divided by the pixels really present, so the cut-off blocks at the right and
                // bottom are judged on the same scale as full ones.
                const double value = n > 0 ? static_cast<double>(sum) / (255.0 * static_cast<double>(n)) : 0.0;
                active[static_cast<size_t>(by) * cols + bx] = value >= tau ? 1 : 0;
            }
        }
        int32_t lastBlocks = 0;
        for (int32_t seed = 0; seed < cols * rows; ++seed) {
            if (!active[seed]) {
                continue;
            }
            int32_t c0 = seed % cols, c1 = c0, r0 = seed / cols, r1 = r0, blocks = 0;
            active[seed] = 0;
            stack.assign(1, seed);
            while (!stack.empty()) {
                const int32_t i = stack.back();
                stack.pop_back();
                ++blocks;
                const int32_t c = i % cols;
                const int32_t r = i / cols;
                c0 = std::min(c0, c);
                c1 = std::max(c1, c);
                r0 = std::min(r0, r);
                r1 = std::max(r1, r);
                const int32_t next[4] = {c > 0 ? i - 1 : -1, c + 1 < cols ? i + 1 : -1, r > 0 ? i - cols : -1,
                                         r + 1 < rows ? i + cols : -1};
                for (int32_t k : next) {
                    if (k >= 0 && active[k]) {
                        active[k] = 0;
                        stack.push_back(k);
                    }
                }
            }
            const int32_t x = bs * c0;
            const int32_t y = bs * r0;
            // Block counts can reach past the capture; the minimum cuts the region back to its
            // last column, and the next line does the same for the last row.
            const int32_t bw = std::min(bs * (c1 - c0 + 1), w - x);
            const int32_t bh = std::min(bs * (r1 - r0 + 1), h - y);
            if (bw <= 1 || bh <= 1) {
                continue;
            }
            // A quarter of the height stands in for the stroke, which limits regions to about four
            // text heights. With a height of 12 and blocks of 24, two full rows give 48 / 4 = 12
            // and pass, three give 18 and are rejected.
            const int32_t stroke = std::max(1, bh / 4);
            if (stroke > t) {
                ++summary.rejected;
            } else if (clouds.count < kSymMaxClouds) {
                // Share of the bounding rectangle that is active: three blocks in an L shape
                // within 2 x 2 score 0.75.
                const double score = std::min(1.0, static_cast<double>(blocks) / ((r1 - r0 + 1) * (c1 - c0 + 1)));
                clouds.clouds[clouds.count++] = SymTextCloud{x, y, bw, bh, score, stroke, 3};
                summary.activeBlocks += blocks;
                lastBlocks = blocks;
            }
        }
        // With a single cloud, lastBlocks is the size of that cloud, so this also catches a lone
        // active block, which says little about where text is.
        if (clouds.count == 0 || (clouds.count == 1 && lastBlocks <= 1)) {
            auto fallback = std::unique_ptr<SymCloudList>(new SymCloudList());
            SymCloudSummary second;
            // The clouds are replaced only if engine 2 finds some; otherwise a lone block stays as
            // the result. Adopted clouds keep engine 2 in their own field, while the summary
            // reports 3.
            if (SYM_TextCloudDetectEngine2(capture, textHeight, *fallback, second) == kSymOk && fallback->count > 0) {
                clouds = *fallback;
                summary.componentCount = second.componentCount;
                summary.cloudCount = second.cloudCount;
                summary.rejected += second.rejected;
            }
        }
    } catch (const std::bad_alloc&) {
        return kSymErrNoMemory;
    }
    // Still 0 unless the fallback's clouds were adopted, in which case its count was copied above.
    if (summary.cloudCount == 0) {
        summary.cloudCount = clouds.count;
    }
    summary.engine = 3;
    summary.elapsedMs = INT_SYM_ClockMs() - start;
    return clouds.count > 0 ? kSymOk : kSymErrNothingFound;
}

int32_t SYM_TextCloudDetect(const SymCapture& capture,
                            int32_t engine,
                            int32_t textHeight,
                            SymCloudList& clouds,
                            SymCloudSummary& summary) {
    switch (engine) {
        case 2:
            return SYM_TextCloudDetectEngine2(capture, textHeight, clouds, summary);
        case 3:
            return SYM_TextCloudDetectEngine3(capture, textHeight, clouds, summary);
        case 4:
            return SYM_TextCloudDetectEngine4(capture, textHeight, clouds, summary);
        default:
            // Clears the outputs here too, so a caller that ignores the error does not read clouds
            // from an earlier call.
            INT_SYM_ResetOutputs(clouds, summary);
            return SYM_SetError("SYM_TextCloudDetect", "Unknown engine", kSymErrInvalid);
    }
}

// Copies the rectangle, clamped to the capture, into a new capture; left and top give the clamped corner.
int32_t SYM_HY_CropCaptureRect(const SymCapture& capture,
                               int32_t x,
                               int32_t y,
                               int32_t width,
                               int32_t height,
                               SymCapture& out,
                               int32_t& left,
                               int32_t& top) {
    const char* fn = "SYM_HY_CropCaptureRect";
    out = SymCapture{};
    left = 0;
    top = 0;
    if (!capture.pixels) {
        return SYM_SetError(fn, "Invalid capture", kSymErrInvalid);
    }
    if (width <= 0 || height <= 0) {
        return SYM_SetError(fn, "Invalid rect size", kSymErrInvalid);
    }
    const int32_t l = std::max(x, 0);
    const int32_t t = std::max(y, 0);
    // Right and bottom are inclusive, and 64-bit sums keep a large x plus width from overflowing.
    // With a capture 100 wide, x = -10 and width = 30 give columns 0 to 19, and left reports 0
    // rather than -10.
    const auto r = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(x) + width - 1, capture.width - 1));
    const auto b = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(y) + height - 1, capture.height - 1));
    // True when the rectangle lies wholly outside: x = 120 in a capture 100 wide gives l = 120 and
    // r = 99.
    if (r < l || b < t) {
        return SYM_SetError(fn, "Clamped rect empty", kSymErrInvalid);
    }
    const int32_t w = r - l + 1;
    const int32_t h = b - t + 1;
    uint8_t* pixels = INT_SYM_AllocPixels(w, h);
    if (!pixels) {
        return SYM_SetError(fn, "Out of memory", kSymErrNoMemory);
    }
    // Copied row by row because the row lengths differ: the source advances by the capture's
    // width, the copy by its own, with 4 bytes per pixel.
    for (int32_t row = 0; row < h; ++row) {
        std::memcpy(pixels + static_cast<int64_t>(row) * w * 4,
                    capture.pixels + ((static_cast<int64_t>(t) + row) * capture.width + l) * 4,
                    static_cast<size_t>(w) * 4);
    }
    out.pixels = pixels;
    INT_SYM_SetCaptureSize(out, w, h, capture.timeStamp);
    left = l;
    top = t;
    return kSymOk;
}

// Finds the text clouds, searches a margin around each (best first) and merges what is found in full-capture
// coordinates; with no usable clouds, or nothing found around them, the whole capture is searched.
int32_t SYM_HY_FindTextAdaptiveInCapture_Core(const SymCapture& capture,
                                              const std::string& text,
                                              const std::string& faceName,
                                              int32_t fontHeight,
                                              double threshold,
                                              int32_t scanSizes,
                                              int32_t bothPolarities,
                                              int32_t threads,
                                              int32_t engine,
                                              int32_t detectionTextHeight,
                                              SymTextResult& result,
                                              SymMatchList& list) {
    const char* fn = "SYM_HY_FindTextAdaptiveInCapture_Core";
    const double start = INT_SYM_ClockMs();
    list.count = 0;
    SYM_ResetTextResult(result);
    if (!capture.pixels || capture.width <= 0 || capture.height <= 0) {
        return SYM_SetError(fn, "Invalid capture", kSymErrInvalid);
    }
    if (text.find_first_not_of(' ') == std::string::npos) {
        return SYM_SetError(fn, "Empty text", kSymErrInvalid);
    }
    // Weight of the penalty for many matches in one crop. A text of 7 bytes or more should rarely
    // repeat, so it is penalised harder: three matches cost 0.08 x log2(4) = 0.16, against 0.02
    // for a short text.
    const double w0 = text.size() >= 7 ? 0.08 : 0.01;
    const std::string face = faceName.find_first_not_of(' ') == std::string::npos ? "Segoe UI" : faceName;
    const int32_t height = fontHeight < 6 || fontHeight > 200 ? 12 : fontHeight;
    threshold = threshold > 0.0 && threshold <= 1.0 ? threshold : 0.85;
    if (threads < 1) {
        threads = SYM_SuggestTextThreads(capture, height, scanSizes, bothPolarities, 1);
    }
    // The outer maximum keeps at least one thread, whatever the suggestion and the processor count
    // are.
    threads = std::max(1, std::min({threads, 32, SYM_GetProcessorCount()}));
    engine = engine >= 2 && engine <= 4 ? engine : 2;
    const int32_t detectHeight =
        detectionTextHeight < 6 || detectionTextHeight > 200 ? 2 * height : detectionTextHeight;

    // Shared by the early and the late fallback. It sets elapsed again from the outer start, so
    // the time spent on clouds and crops is included.
    auto wholeCapture = [&]() {
        const int32_t rc = SYM_FindTextAdaptive(capture, text, face, height, threshold, scanSizes, bothPolarities,
                                                threads, result, list);
        result.elapsed = INT_SYM_ClockMs() - start;
        return rc;
    };

    std::unique_ptr<SymCloudList> clouds(new (std::nothrow) SymCloudList());
    std::unique_ptr<SymMatchList> local(new (std::nothrow) SymMatchList());
    if (!clouds || !local) {
        return SYM_SetError(fn, "Out of memory", kSymErrNoMemory);
    }
    SymCloudSummary summary;
    const int32_t detected = SYM_TextCloudDetect(capture, engine, std::max(detectHeight, 12), *clouds, summary);
    const double detectMs = INT_SYM_ClockMs() - start;
    // The upper limit also protects visited below, which has one entry for each of at most 64
    // clouds, while a cloud list can hold 512.
    if (detected != kSymOk || clouds->count < 1 || clouds->count > kMaxRegionClouds) {
        return wholeCapture();
    }
    result.stageTimes[0] = detectMs;

    // Leaves room for glyph parts outside the cloud's box: with a height of 12, a 100 x 12 cloud
    // is searched as 148 x 60 unless the capture's edge cuts it.
    const int32_t margin = 2 * height;
    char visited[kMaxRegionClouds] = {};
    bool found = false;
    double bestAdjusted = -1.0;
    double bestRaw = -1.0;
    int32_t attempts = 0;
    int32_t sizes = 0;
    for (int32_t round = 0; round < clouds->count; ++round) {
        int32_t pick = -1;
        for (int32_t i = 0; i < clouds->count; ++i) {
            // Takes the best unvisited cloud, and the lower index on a tie. Each round marks one,
            // so there is still one to pick in each of the count rounds.
            if (!visited[i] && (pick < 0 || clouds->clouds[i].score > clouds->clouds[pick].score)) {
                pick = i;
            }
        }
        visited[pick] = 1;
        const SymTextCloud& c = clouds->clouds[pick];
        const double cropStart = INT_SYM_ClockMs();
        SymCapture crop;
        int32_t left = 0;
        int32_t top = 0;
        const int32_t cropped = SYM_HY_CropCaptureRect(capture, c.x - margin, c.y - margin, c.width + 2 * margin,
                                                       c.height + 2 * margin, crop, left, top);
        result.stageTimes[1] += INT_SYM_ClockMs() - cropStart;
        // A failed crop holds no pixels, so skipping SYM_FreeCapture is correct here.
        if (cropped != kSymOk) {
            continue;
        }
        SymTextResult sub;
        const int32_t rc =
            SYM_FindTextAdaptive(crop, text, face, height, threshold, scanSizes, bothPolarities, threads, sub, *local);
        attempts += sub.attempts;
        sizes += sub.sizes;
        // Slots 0 and 1 hold detection and cropping, so the inner search's stages move up by two
        // and its last two have no slot.
        for (int32_t s = 0; s + 2 < kSymTextStages; ++s) {
            result.stageTimes[s + 2] += sub.stageTimes[s];
        }
        if (rc == kSymOk && local->count > 0) {
            found = true;
            int32_t index = -1;
            const double b = SYM_BestMatchIndex(*local, index);
            if (index >= 0) {
                // Matches in one crop lower its rank: for a long text, 0.95 with three matches
                // gives 0.79 and loses to 0.88 with one match, which gives 0.80. bestScore still
                // reports the raw score.
                const double adjusted = b - w0 * std::log2(1.0 + local->count);
                if (adjusted > bestAdjusted || (adjusted == bestAdjusted && b > bestRaw)) {
                    bestAdjusted = adjusted;
                    bestRaw = b;
                    result.fontSize = sub.fontSize;
                    result.polarity = sub.polarity;
                    result.bestScore = b;
                }
            }
            for (int32_t i = 0; i < local->count; ++i) {
                // Records the font size found in this crop in each match, since the merged list
                // mixes crops whose sizes may differ. Must precede the append, which passes the
                // matches on.
                local->matches[i].scale = sub.fontSize;
            }
            SYM_AppendMatchesOffset(list, *local, left, top);
        }
        SYM_FreeCapture(crop);
    }
    if (list.count > 1) {
        // The margins make neighbouring crops overlap, so the same text can be found twice at the
        // same place. matchCount is therefore read only after this step.
        SYM_SuppressOverlaps(list, 0.06, 24, 0.45);
    }
    if (list.count > 0 && found) {
        result.matchCount = list.count;
        result.attempts = attempts;
        result.sizes = sizes;
        result.elapsed = INT_SYM_ClockMs() - start;
        return kSymOk;
    }
    return wholeCapture();
}
