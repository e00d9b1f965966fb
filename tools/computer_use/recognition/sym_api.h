// Screen recognition: entry points for a host program, answering with plain texts ("FOUND|...", "NOT_FOUND",
// "ERROR|...") or small codes. The server itself uses the capture and matching headers directly.
#pragma once

#include <cstdint>
#include <string>

#include "tools/computer_use/recognition/sym_capture.h"
#include "tools/computer_use/recognition/sym_match.h"
#include "tools/computer_use/recognition/sym_text.h"

// --- start and settings
int32_t SYM_API_Start(int32_t numClasses);
int32_t SYM_API_Stop();
int32_t SYM_API_IsStarted();
int32_t SYM_API_SetFont(const std::string& faceName, int32_t height);
int32_t SYM_API_SetThreshold(double threshold);
std::string SYM_API_Version();
std::string SYM_API_LastError();
int32_t SYM_API_Reserved(int32_t a, int32_t b);
std::string SYM_API_Unsupported();

// --- text on the primary screen
std::string SYM_API_FindText(const std::string& text, const std::string& faceName, int32_t height, double threshold);
int32_t SYM_API_LocateText(const std::string& text, int32_t& x, int32_t& y, double& score);
int32_t SYM_API_TextExists(const std::string& text);
int32_t SYM_API_WaitForText(const std::string& text, int32_t timeLimitMs, int32_t pollIntervalMs);

// --- symbols and pictures of the screen
int32_t SYM_API_FindSymbol(int32_t x, int32_t y, int32_t width, int32_t height, std::string& answer);
int32_t SYM_API_SaveRegion(int32_t x, int32_t y, int32_t width, int32_t height, const std::string& path);
int32_t SYM_API_SaveScreen(const std::string& path);

// --- text in a given capture (region-first search)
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
                                  SymMatchList& list);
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
                                         SymMatchList& list);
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
                                      SymMatchList& list);
