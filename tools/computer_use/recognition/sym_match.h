// Screen recognition: template matching, match lists, text rendering into captures and theme analysis.
#pragma once

#include <cstdint>
#include <string>

#include "tools/computer_use/recognition/sym_capture.h"

constexpr int32_t kSymMaxMatches = 256;

struct SymMatch {
    int32_t classId = 0;  // 0 for template matches; a symbol class, or the tile index inside a tile worker
    double score = 0.0;   // 0..1, 1 = identical
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    double scale = 1.0;
};

// Entries 0..count-1 are valid. The caller owns the list (it is about 10 KB: keep it off small stacks).
struct SymMatchList {
    int32_t count = 0;
    SymMatch matches[kSymMaxMatches];
};

struct SymTile {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t index = 0;
    int32_t resultCount = 0;
};

// What one tile worker reads and writes: the grey planes are shared and read-only, the list and tile are its own.
struct SymTileJob {
    int32_t tileIndex = 0;
    const uint8_t* screenGray = nullptr;
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    const uint8_t* templateGray = nullptr;
    int32_t templateWidth = 0;
    int32_t templateHeight = 0;
    double threshold = 0.0;
    int64_t budget = 0;
    int32_t step = 1;
    int32_t tileX = 0;
    int32_t tileY = 0;
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    SymMatchList* list = nullptr;
    SymTile* tile = nullptr;
};

// --- grey planes
int32_t SYM_BuildGrayBuffer(const SymCapture& capture, uint8_t*& gray);
int32_t SYM_BuildGrayPlane(const SymCapture& capture, uint8_t*& gray);

// --- template matching
int32_t SYM_TemplateMatch(const SymCapture& screen, const SymCapture& templ, double threshold, SymMatchList& list);
int32_t SYM_TemplateMatch_MT(const SymCapture& screen,
                             const SymCapture& templ,
                             double threshold,
                             int32_t threads,
                             SymMatchList& list);
void SYM_ChooseTileGrid(int32_t screenWidth, int32_t screenHeight, int32_t tileCount, int32_t& columns, int32_t& rows);
int32_t SYM_BuildTiles(int32_t screenWidth,
                       int32_t screenHeight,
                       int32_t templateWidth,
                       int32_t templateHeight,
                       int32_t columns,
                       int32_t rows,
                       SymTile* tiles);
int32_t SYM_MatchTile(SymTileJob& job);
DWORD WINAPI SYM_MatchTileThread(LPVOID job);

// --- text pictures and capture analysis
int32_t SYM_RenderTextToBitmap(const std::string& text,
                               const std::string& faceName,
                               int32_t height,
                               int32_t bold,
                               SymCapture& capture);
int32_t SYM_RenderTextTemplate(const std::string& text,
                               const std::string& faceName,
                               int32_t height,
                               int32_t invert,
                               SymCapture& capture);
int32_t SYM_InvertCapture(SymCapture& capture);
int32_t SYM_AnalyzeCaptureTheme(const SymCapture& capture, int32_t& isDark, double& confidence);
int32_t SYM_FindTextOnScreen(const std::string& text,
                             const std::string& faceName,
                             int32_t height,
                             double threshold,
                             SymMatchList& list);

// --- match lists
int32_t SYM_BestMatch(const SymMatchList& list, SymMatch& best);
double SYM_BestMatchIndex(const SymMatchList& list, int32_t& index);
void SYM_CopyMatchList(const SymMatchList& source, SymMatchList& destination);
void SYM_SortMatchesByScore(SymMatchList& list);
double SYM_RectOverlap(int32_t x1, int32_t y1, int32_t w1, int32_t h1, int32_t x2, int32_t y2, int32_t w2, int32_t h2);
void SYM_AddMatch(SymMatchList& list, const SymMatch& match);
void SYM_AppendMatchesOffset(SymMatchList& destination, const SymMatchList& source, int32_t dx, int32_t dy);
void SYM_SuppressOverlaps(SymMatchList& list, double scoreMargin, int32_t mostKept, double overlapLimit);
