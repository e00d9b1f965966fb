// Pictures built in code for the recognition tests: solid and noisy captures, pasting, and a test window with
// known coloured rectangles.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/container_mem.h"
#include "tools/computer_use/recognition/sym_capture.h"

namespace symtest {

// A capture that frees itself (the module's captures are plain records).
struct OwnedCapture {
    SymCapture c;
    OwnedCapture() = default;
    OwnedCapture(const OwnedCapture&) = delete;
    OwnedCapture& operator=(const OwnedCapture&) = delete;
    ~OwnedCapture() { SYM_FreeCapture(c); }
};

inline void MakeSolid(SymCapture& c, int32_t w, int32_t h, uint8_t b, uint8_t g, uint8_t r) {
    c.pixels = static_cast<uint8_t*>(MemAlloc(w * h * 4));
    c.width = w;
    c.height = h;
    c.bitsPerPixel = 32;
    c.stride = w * 4;
    for (int32_t i = 0; i < w * h; ++i) {
        c.pixels[i * 4] = b;
        c.pixels[i * 4 + 1] = g;
        c.pixels[i * 4 + 2] = r;
    }
}

inline void MakeGrey(SymCapture& c, int32_t w, int32_t h, uint8_t v) {
    MakeSolid(c, w, h, v, v, v);
}

// Grey noise from a fixed linear congruential sequence: no two windows of a few pixels look alike.
inline void MakeNoise(SymCapture& c, int32_t w, int32_t h, uint32_t seed) {
    MakeGrey(c, w, h, 0);
    uint32_t state = seed;
    for (int32_t i = 0; i < w * h; ++i) {
        state = state * 1664525u + 1013904223u;
        const auto v = static_cast<uint8_t>(state >> 24);
        c.pixels[i * 4] = c.pixels[i * 4 + 1] = c.pixels[i * 4 + 2] = v;
    }
}

inline void SetPixel(SymCapture& c, int32_t x, int32_t y, uint8_t v) {
    uint8_t* p = c.pixels + (y * c.width + x) * 4;
    p[0] = p[1] = p[2] = v;
}

// Copies the w x h block at (sx, sy) of src into a new capture.
inline void Cut(const SymCapture& src, int32_t sx, int32_t sy, int32_t w, int32_t h, SymCapture& out) {
    MakeGrey(out, w, h, 0);
    for (int32_t r = 0; r < h; ++r) {
        std::memcpy(out.pixels + r * w * 4, src.pixels + ((sy + r) * src.width + sx) * 4, w * 4);
    }
}

// Pastes all of src into dst at (dx, dy).
inline void Paste(const SymCapture& src, SymCapture& dst, int32_t dx, int32_t dy) {
    for (int32_t r = 0; r < src.height; ++r) {
        std::memcpy(dst.pixels + ((dy + r) * dst.width + dx) * 4, src.pixels + r * src.width * 4, src.width * 4);
    }
}

inline uint32_t PixelRgb(const SymCapture& c, int32_t x, int32_t y) {
    const uint8_t* p = c.pixels + (y * c.width + x) * 4;
    return (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
}

}  // namespace symtest
