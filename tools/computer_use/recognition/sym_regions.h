// Screen recognition: detection of regions that look like text (text clouds) and the region-first text search.
#pragma once

#include <cstdint>
#include <string>

#include "tools/computer_use/recognition/sym_capture.h"
#include "tools/computer_use/recognition/sym_match.h"
#include "tools/computer_use/recognition/sym_text.h"

// Declares the data that passes through cloud detection, its separate stages and the text search
// built on them. Components are pieces of connected edge pixels; merging turns them into clouds,
// and a summary reports how the run went. The fixed limits bound the arrays, and results beyond
// them are dropped without an error. Rectangles are in pixels of the capture that was passed in.
constexpr int32_t kSymMaxComponents = 2048;
constexpr int32_t kSymMaxClouds = 512;

struct SymComponent {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    // Set pixels in the component, not the area of its box.
    int32_t pixels = 0;
    int32_t stroke = 0;
    double score = 0.0;
};

// Score and stroke are computed differently by the block engine and the edge engines, so compare
// them only between clouds of the same engine.
struct SymTextCloud {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    // From 0 to 1. Edge engines: scaled pixel density; engine 3: share of active blocks in the
    // rectangle.
    double score = 0.0;
    // Engine 3 stores a quarter of the region's height here, at least 1, not a measured stroke.
    int32_t stroke = 0;
    // Engine that made this cloud; it is 2 when engine 3 adopted the fallback's clouds.
    int32_t engine = 0;
};

// About 16 KB, so the search allocates it on the heap. Only the first count entries are valid.
struct SymCloudList {
    int32_t count = 0;
    SymTextCloud clouds[kSymMaxClouds];
};

struct SymCloudSummary {
    // The engine asked for, even if the clouds come from its fallback.
    int32_t engine = 0;
    double elapsedMs = 0.0;
    int32_t componentCount = 0;
    int32_t cloudCount = 0;
    // Counts blocks of stored clouds only, not those of rejected regions.
    int32_t activeBlocks = 0;  // engine 3
    // Candidates whose stroke was too thick. Specks, solid blocks and results beyond a limit are
    // not counted.
    int32_t rejected = 0;
};

// --- detection (0, 2 bad capture, 3 no memory, 7 no cloud)
int32_t SYM_TextCloudDetect(const SymCapture& capture,
                            int32_t engine,
                            int32_t textHeight,
                            SymCloudList& clouds,
                            SymCloudSummary& summary);
int32_t SYM_TextCloudDetectEngine2(const SymCapture& capture,
                                   int32_t textHeight,
                                   SymCloudList& clouds,
                                   SymCloudSummary& summary);
int32_t SYM_TextCloudDetectEngine3(const SymCapture& capture,
                                   int32_t textHeight,
                                   SymCloudList& clouds,
                                   SymCloudSummary& summary);
int32_t SYM_TextCloudDetectEngine4(const SymCapture& capture,
                                   int32_t textHeight,
                                   SymCloudList& clouds,
                                   SymCloudSummary& summary);

// --- stages of detection
int32_t SYM_StrokeEstimate(int32_t width, int32_t height, int64_t setPixels);
// Consumes the mask: pass a copy if it is needed afterwards.
int32_t SYM_FindComponents(uint8_t* mask,
                           int32_t width,
                           int32_t height,
                           int32_t largestStroke,
                           int32_t capacity,
                           SymComponent* components,
                           int32_t& count,
                           int32_t& rejected);
void SYM_MergeComponents(const SymComponent* components,
                         int32_t count,
                         int32_t spacing,
                         int32_t engine,
                         int32_t strokeCheck,
                         SymCloudList& clouds,
                         int32_t& rejected);

// --- region-first search
int32_t SYM_HY_CropCaptureRect(const SymCapture& capture,
                               int32_t x,
                               int32_t y,
                               int32_t width,
                               int32_t height,
                               SymCapture& out,
                               int32_t& left,
                               int32_t& top);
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
                                              SymMatchList& list);
