// UTF-8 to UTF-16: ASCII in SSE2 blocks, well-formed sequences decoded inline, malformed parts left to the
// platform. No shared state.
#include "core/utf8_wide.h"

#include <windows.h>
#include <emmintrin.h>

#include <climits>
#include <new>

namespace {

// Length of the well-formed UTF-8 sequence at p, whose lead byte is not ASCII, with its code point in `cp`; 0 when
// the bytes there are not one (overlong forms, surrogates and code points above U+10FFFF included).
size_t INT_WellFormedSequence(const unsigned char* p, const unsigned char* end, uint32_t& cp) {
    const unsigned char b0 = p[0];
    const size_t left = static_cast<size_t>(end - p);
    const auto isTail = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (left < 2 || !isTail(p[1])) {
            return 0;
        }
        cp = (static_cast<uint32_t>(b0 & 0x1F) << 6) | (p[1] & 0x3F);
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (left < 3 || !isTail(p[1]) || !isTail(p[2])) {
            return 0;
        }
        cp = (static_cast<uint32_t>(b0 & 0x0F) << 12) | (static_cast<uint32_t>(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        return cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF) ? 0 : 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (left < 4 || !isTail(p[1]) || !isTail(p[2]) || !isTail(p[3])) {
            return 0;
        }
        cp = (static_cast<uint32_t>(b0 & 0x07) << 18) | (static_cast<uint32_t>(p[1] & 0x3F) << 12) |
             (static_cast<uint32_t>(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
        return cp < 0x10000 || cp > 0x10FFFF ? 0 : 4;
    }
    return 0;
}

// Widens the ASCII bytes from p on, sixteen at a time, into w; returns the number of bytes taken (and units
// written). May store up to sixteen units past the taken ones, which the caller's buffer always has room for: it
// is as long as the input, and a unit is never written ahead of its byte.
size_t INT_WidenAsciiRun(const unsigned char* p, const unsigned char* end, wchar_t* w) {
    const __m128i zero = _mm_setzero_si128();
    size_t taken = 0;
    while (static_cast<size_t>(end - p) - taken >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + taken));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w + taken), _mm_unpacklo_epi8(chunk, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w + taken + 8), _mm_unpackhi_epi8(chunk, zero));
        const int high = _mm_movemask_epi8(chunk);
        if (high != 0) {
            return taken + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(high)));
        }
        taken += 16;
    }
    while (p + taken < end && p[taken] < 0x80) {
        w[taken] = static_cast<wchar_t>(p[taken]);
        ++taken;
    }
    return taken;
}

}  // namespace

// One pass into a buffer sized for the input: ASCII runs are widened in blocks and well-formed sequences decoded
// here; a malformed part (up to the next ASCII byte, where every decoder starts afresh) goes to the platform with
// flags 0, so invalid input gives the platform's replacement characters as the platform conversion always did.
const char* HTP_Utf8ToWideStep(const std::string& utf8, std::wstring& out, int32_t& errorCode) {
    errorCode = 0;
    out.clear();
    if (utf8.size() > static_cast<size_t>(INT_MAX)) {
        errorCode = ERROR_INVALID_PARAMETER;
        return "Size";
    }
    try {
        out.resize(utf8.size());  // UTF-16 never needs more units than UTF-8 has bytes
    } catch (const std::bad_alloc&) {
        errorCode = ERROR_OUTOFMEMORY;
        return "Convert";
    }
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const unsigned char* const end = p + utf8.size();
    wchar_t* const begin = out.data();
    wchar_t* w = begin;
    while (p < end) {
        const size_t ascii = INT_WidenAsciiRun(p, end, w);
        p += ascii;
        w += ascii;
        if (p == end) {
            break;
        }
        uint32_t cp = 0;
        const size_t length = INT_WellFormedSequence(p, end, cp);
        if (length == 4) {
            cp -= 0x10000;
            *w++ = static_cast<wchar_t>(0xD800 + (cp >> 10));
            *w++ = static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
        } else if (length != 0) {
            *w++ = static_cast<wchar_t>(cp);
        } else {
            const unsigned char* stop = p;
            while (stop < end && *stop >= 0x80) {
                ++stop;
            }
            const int room = static_cast<int>(out.size() - static_cast<size_t>(w - begin));
            const int units =
                MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(p), static_cast<int>(stop - p), w, room);
            if (units <= 0) {
                errorCode = static_cast<int32_t>(GetLastError());
                out.clear();
                return "Convert";
            }
            w += units;
            p = stop;
            continue;
        }
        p += length;
    }
    out.resize(static_cast<size_t>(w - begin));
    return nullptr;
}

bool HTP_Utf8ToWideInto(const std::string& utf8, std::wstring& out) {
    int32_t errorCode = 0;
    return HTP_Utf8ToWideStep(utf8, out, errorCode) == nullptr;
}
