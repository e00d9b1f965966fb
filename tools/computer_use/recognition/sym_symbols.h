// Screen recognition: normalised 32 x 32 patches, the fixed patch scorer and symbol search.
#pragma once

#include <cstdint>

#include "tools/computer_use/recognition/sym_capture.h"
#include "tools/computer_use/recognition/sym_match.h"

// Turns windows of a capture into normalised grey patches, scores them by contrast, edges and ink
// shape, and thins out hits that lie close together. SYM_FindSymbols drives extraction, scoring
// and suppression in that order. The scorer answers class -1 until SYM_InitNetwork has succeeded.
constexpr int32_t kSymPatchSide = 32;
constexpr int32_t kSymPatchBytes = kSymPatchSide * kSymPatchSide;
constexpr int32_t kSymMaxScales = 5;

// Zero in a size, threshold, scale or step field selects the default, while a zero binarize really
// turns binarising off.
struct SymFindParams {
    int32_t minWidth = 8;
    int32_t minHeight = 8;
    int32_t maxWidth = 64;
    int32_t maxHeight = 64;
    double threshold = 0.6;
    int32_t scaleCount = 5;
    double scales[kSymMaxScales] = {0.5, 0.75, 1.0, 1.5, 2.0};
    int32_t step = 4;
    int32_t binarize = 1;
};

// --- classifier and scratch storage (prepared by SYM_Initialize, released by SYM_Shutdown)
int32_t SYM_InitPreprocess();
void SYM_FreePreprocess();
// Releases the earlier storage first, so it may be called again; a class count below 1 fails.
int32_t SYM_InitNetwork(int32_t numClasses);
void SYM_FreeNetwork();
int32_t SYM_InitMatch();
void SYM_FreeMatch();

// --- symbol search
void SYM_DefaultFindParams(SymFindParams& params);
int32_t SYM_FindSymbols(const SymCapture& capture, const SymFindParams& params, SymMatchList& list);
void SYM_ExtractPatch(const uint8_t* pixels,
                      int32_t captureWidth,
                      int32_t captureHeight,
                      int32_t x,
                      int32_t y,
                      int32_t windowWidth,
                      int32_t windowHeight,
                      uint8_t* patch,
                      int32_t binarize);
void SYM_ClassifyPatch(const uint8_t* patch, double scale, SymMatch& match);
int32_t SYM_SuppressNearSymbols(SymMatch* list, int32_t count, int32_t distance, int32_t fallbackDistance);

// --- grey-image filters
void SYM_EqualizeHistogram(uint8_t* gray, int32_t width, int32_t height);
// The two buffers must not overlap, because later pixels still read neighbours from the source.
void SYM_BilateralFilter(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t unused);
