// Pure helpers of the GUI-element locator: reading a vision model's short answers (a cell pair, a presence flag
// with a quadrant word, a quadrant number) and the rectangle arithmetic that follows from them. Rectangles here are
// left, top, width, height in image pixels. Nothing keeps state; failures show only in the result.
#pragma once

#include <cstdint>
#include <string>

int32_t CU_ParseTwoInts(const std::string& text, int32_t& first, int32_t& second);
// presence 1/0 (-1 only for an empty answer, which returns 0); quadrant one of the nine words or "unknown".
int32_t CU_ParseVerifyAnswer(const std::string& answer, int32_t& presence, std::string& quadrant);
int32_t CU_QuadrantDirection(const std::string& quadrant, int32_t& dx, int32_t& dy);
int32_t CU_ParseQuadrantNumber(const std::string& answer);  // 1..4, or 0
int32_t CU_QuadrantRect(int32_t left,
                        int32_t top,
                        int32_t width,
                        int32_t height,
                        int32_t quadrant,
                        int32_t& outLeft,
                        int32_t& outTop,
                        int32_t& outWidth,
                        int32_t& outHeight);
int32_t CU_ApplyAspectRatio(int32_t left,
                            int32_t top,
                            int32_t width,
                            int32_t height,
                            float ratio,
                            const std::string& anchor,
                            int32_t& outLeft,
                            int32_t& outTop,
                            int32_t& outWidth,
                            int32_t& outHeight);
