// Text codec of the tool I/O layer. UTF-8 and UTF-16 are converted by hand in single passes with an ASCII fast
// path: the rules are exact on every platform (no replacement characters, no locale) and a 50 MB file decodes
// without a second scan. ANSI goes through the active code page and must convert back without loss.
#include "tools/registry/tool_io_codec.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "json/json.h"
#include "tools/registry/outcome.h"
#include "core/plain_text.h"

using plain::Lower;
using plain::Trim;
using plain::Upper;

namespace {

// One top bit for each of eight bytes. ANDed with eight bytes loaded as one integer it is zero
// exactly when all of them are below 0x80, and the byte order of the machine makes no difference.
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

bool HasUtf8Bom(const std::string& b) {
    return b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xEF && static_cast<unsigned char>(b[1]) == 0xBB &&
           static_cast<unsigned char>(b[2]) == 0xBF;
}

// Two bytes decide, so a file holding nothing but FF FE counts as marked and decodes to an empty
// text.
bool HasLeBom(const std::string& b) {
    return b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xFE;
}

bool HasBeBom(const std::string& b) {
    return b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFE && static_cast<unsigned char>(b[1]) == 0xFF;
}

// Position of the next CR or LF at or after i, n when there is none.
size_t NextBreak(const wchar_t* s, size_t i, size_t n) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi16(L'\r');
    const __m128i lf = _mm_set1_epi16(L'\n');
    // Eight 16-bit units fill one register. The bound keeps the load inside the text, and the last
    // zero to seven units are left to the plain loop below, which does the whole search in builds
    // without SSE2.
    while (i + 8 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, cr), _mm_cmpeq_epi16(v, lf)));
        if (mask != 0) {
            // The byte mask carries two bits per unit, hence the division. A break in lane 3 sets
            // bits 6 and 7, the lowest set bit is 6, and 6 / 2 gives i + 3.
            return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask))) / 2;
        }
        i += 8;
    }
#endif
    for (; i < n; ++i) {
        if (s[i] == L'\r' || s[i] == L'\n') {
            return i;
        }
    }
    return n;
}

bool HasZeroByte(const char* p, size_t n) {
    return n > 0 && std::memchr(p, 0, n) != nullptr;
}

// Returns false so that a caller can set both outs and leave in one statement, `return Fail(...)`.
bool Fail(std::string& code, std::wstring& message, const char* c, const wchar_t* m) {
    code = c;
    message = m;
    return false;
}

// Decodes strict UTF-8 into `out` (sized by the caller to at least n units); returns the units written, or -1
// at the first ill-formed sequence. With out == nullptr it only validates.
int64_t DecodeUtf8(const unsigned char* p, size_t n, wchar_t* out) {
    // i counts bytes read and w units written. w never passes i, because one to three bytes give
    // one unit and four bytes give two; that is why n units of room are enough, even for the
    // 16-unit stores below.
    size_t i = 0;
    int64_t w = 0;
    while (i < n) {
#if defined(__SSE2__)
        // Sixteen ASCII bytes at a time, widened to sixteen code units.
        if (out != nullptr) {
            const __m128i zero = _mm_setzero_si128();
            while (i + 16 <= n) {
                const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
                // One byte of 0x80 or more ends the wide loop without consuming the chunk. The
                // narrower steps below then walk up to that byte, and the outer loop returns here
                // after the sequence is decoded.
                if (_mm_movemask_epi8(chunk) != 0) {
                    break;
                }
                // Interleaving with zero bytes makes each byte the low half of a 16-bit unit: 41
                // becomes 0x0041. The low eight bytes go first to keep the text in order.
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + w), _mm_unpacklo_epi8(chunk, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + w + 8), _mm_unpackhi_epi8(chunk, zero));
                i += 16;
                w += 16;
            }
        }
#endif
        // Eight ASCII bytes at a time.
        while (i + 8 <= n) {
            uint64_t chunk;
            // Copying into a local integer keeps the load valid for an unaligned p + i.
            std::memcpy(&chunk, p + i, 8);
            if ((chunk & kHighBits) != 0) {
                break;
            }
            if (out != nullptr) {
                for (int k = 0; k < 8; ++k) {
                    out[w + k] = static_cast<wchar_t>(p[i + k]);
                }
            }
            i += 8;
            w += 8;
        }
        // The block loops may have consumed the input to its end, and p[i] below would then read
        // past it.
        if (i >= n) {
            break;
        }
        const unsigned char c = p[i];
        if (c < 0x80) {
            if (out != nullptr) {
                out[w] = static_cast<wchar_t>(c);
            }
            ++i;
            ++w;
            continue;
        }
        uint32_t cp = 0;
        size_t len = 0;
        // Allowed range of the second byte. It is narrowed for four lead bytes, because that is
        // where overlong forms, surrogates and values above U+10FFFF show up; later bytes have the
        // plain range 80 to BF.
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        // Starts at C2: C0 and C1 could only begin overlong forms of ASCII, so they fall through
        // to the refusal along with stray continuation bytes and F5 to FF.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
            if (c == 0xE0) {
                // E0 followed by 80 to 9F would spell a value below 0x800, which belongs in two
                // bytes.
                lo = 0xA0;
            } else if (c == 0xED) {
                // ED followed by A0 to BF would spell D800 to DFFF: ED A0 80 is the surrogate
                // D800.
                hi = 0x9F;
            }
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
            if (c == 0xF0) {
                // F0 followed by 80 to 8F would spell a value below 0x10000, which belongs in
                // three bytes.
                lo = 0x90;
            } else if (c == 0xF4) {
                // F4 8F BF BF is U+10FFFF, the last code point; a second byte of 90 would go
                // beyond it.
                hi = 0x8F;
            }
        } else {
            return -1;
        }
        // A sequence cut off by the end of the input is ill-formed. The check must come before the
        // reads of p[i + 1] and the bytes after it.
        if (i + len > n) {
            return -1;
        }
        const unsigned char c1 = p[i + 1];
        if (c1 < lo || c1 > hi) {
            return -1;
        }
        // Each continuation byte adds six bits. E2 82 AC starts as 2, becomes 0x82 here and 0x20AC
        // after the loop.
        cp = (cp << 6) | (c1 & 0x3F);
        for (size_t k = 2; k < len; ++k) {
            const unsigned char ck = p[i + k];
            if (ck < 0x80 || ck > 0xBF) {
                return -1;
            }
            cp = (cp << 6) | (ck & 0x3F);
        }
        // Beyond 16 bits the code point becomes a surrogate pair. U+1F600 less 0x10000 is 0xF600;
        // its upper ten bits 0x3D give D83D and its lower ten bits 0x200 give DE00. Without an
        // output buffer only the count moves on by two.
        if (cp >= 0x10000) {
            if (out != nullptr) {
                cp -= 0x10000;
                out[w] = static_cast<wchar_t>(0xD800 + (cp >> 10));
                out[w + 1] = static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
            }
            w += 2;
        } else {
            if (out != nullptr) {
                out[w] = static_cast<wchar_t>(cp);
            }
            ++w;
        }
        i += len;
    }
    return w;
}

// Sizes the text for the worst case of one unit per byte, decodes in place and cuts it to the
// units written. Empty input is valid and gives an empty text; on failure the partly written text
// is dropped.
bool DecodeUtf8Into(const char* p, size_t n, std::wstring& text) {
    text.clear();
    if (n == 0) {
        return true;
    }
    text.resize(n);
    const int64_t w = DecodeUtf8(reinterpret_cast<const unsigned char*>(p), n, &text[0]);
    if (w < 0) {
        text.clear();
        return false;
    }
    text.resize(static_cast<size_t>(w));
    return true;
}

// Validates the code units of a UTF-16 body (surrogates paired). Message on failure, else nullptr.
const wchar_t* Utf16Problem(const unsigned char* p, size_t n, bool bigEndian) {
    if (n % 2 != 0) {
        return L"UTF-16 data has an odd byte count.";
    }
    const size_t units = n / 2;
    // Offset of the more significant byte within a unit. That byte alone tells whether a unit is a
    // surrogate, so the low bytes are not read.
    const int hiByte = bigEndian ? 0 : 1;
    size_t i = 0;
    while (i < units) {
        const unsigned char h = p[2 * i + hiByte];
        // D8 to DF share their top five bits, so one masked compare passes over all units that are
        // not surrogates.
        if ((h & 0xF8) != 0xD8) {
            ++i;
            continue;
        }
        // A low surrogate is reached here only when no high one came before it, since a valid pair
        // is stepped over as a whole further down.
        if (h >= 0xDC) {
            return L"UTF-16 data contains an unpaired low surrogate.";
        }
        if (i + 1 >= units) {
            return L"UTF-16 data ends with an unpaired high surrogate.";
        }
        const unsigned char h2 = p[2 * (i + 1) + hiByte];
        if (h2 < 0xDC || h2 > 0xDF) {
            return L"UTF-16 high surrogate is not followed by a low surrogate.";
        }
        i += 2;
    }
    return nullptr;
}

// Appends the UTF-8 form of well-formed UTF-16 to `out`; false at an unpaired surrogate.
bool EncodeUtf8Append(const std::wstring& text, std::string& out) {
    // Works in two passes: the first checks the surrogates and counts the bytes, the second writes
    // into a buffer of exactly that size. `out` is resized only after the first pass has
    // succeeded, so a refusal leaves its former content untouched.
    const wchar_t* s = text.data();
    const size_t n = text.size();
    size_t need = 0;
    for (size_t i = 0; i < n; ++i) {
#if defined(__SSE2__)
        while (i + 8 <= n) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            // Masking with FF80 leaves zero for units below 0x80. All eight lanes compare equal to
            // zero only when the result is 0xFFFF, and each unit then needs one byte.
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(a, _mm_set1_epi16(static_cast<short>(0xFF80))),
                                                  _mm_setzero_si128())) != 0xFFFF) {
                break;
            }
            need += 8;
            i += 8;
        }
        // The block loop moves i itself and may reach n, so the bound has to be tested again
        // before s[i] is read.
        if (i >= n) {
            break;
        }
#endif
        const uint32_t u = static_cast<uint16_t>(s[i]);
        if (u < 0x80) {
            need += 1;
        } else if (u < 0x800) {
            need += 2;
        } else if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= n) {
                return false;
            }
            const uint32_t u2 = static_cast<uint16_t>(s[i + 1]);
            if (u2 < 0xDC00 || u2 > 0xDFFF) {
                return false;
            }
            need += 4;
            // Steps over the low surrogate just checked, so that the next round does not take it
            // for an unpaired one.
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        } else {
            need += 3;
        }
    }
    // Bytes already in `out` stay in front; INT_IO_EncodeTextBytes relies on this to put the
    // byte-order mark there first.
    const size_t base = out.size();
    out.resize(base + need);
    unsigned char* o = reinterpret_cast<unsigned char*>(&out[0]) + base;
    for (size_t i = 0; i < n; ++i) {
#if defined(__SSE2__)
        // Sixteen ASCII code units at a time, narrowed to sixteen bytes.
        while (i + 16 <= n) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 8));
            const __m128i high = _mm_or_si128(a, b);
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(high, _mm_set1_epi16(static_cast<short>(0xFF80))),
                                                  _mm_setzero_si128())) != 0xFFFF) {
                break;
            }
            // The pack instruction saturates at 255, which does not matter here: the test above
            // lets through only units below 0x80, and they narrow exactly.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(a, b));
            o += 16;
            i += 16;
        }
        if (i >= n) {
            break;
        }
#endif
        uint32_t u = static_cast<uint16_t>(s[i]);
        if (u < 0x80) {
            *o++ = static_cast<unsigned char>(u);
        } else if (u < 0x800) {
            *o++ = static_cast<unsigned char>(0xC0 | (u >> 6));
            *o++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
        } else if (u >= 0xD800 && u <= 0xDBFF) {
            // Reads the low surrogate without a check because the first pass has proved it is
            // there. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80.
            // The ++i also consumes the second unit.
            const uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + (static_cast<uint16_t>(s[++i]) - 0xDC00);
            *o++ = static_cast<unsigned char>(0xF0 | (cp >> 18));
            *o++ = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        } else {
            *o++ = static_cast<unsigned char>(0xE0 | (u >> 12));
            *o++ = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
        }
    }
    return true;
}

// True when some line break of the text is not `eol` (a scan without copying).
bool LineEndingsDiffer(const std::wstring& text, const std::wstring& eol) {
    const wchar_t* s = text.data();
    const size_t n = text.size();
    // The target is told apart by its length: two units mean CR LF, otherwise its first unit is
    // the one break allowed.
    const bool crlf = eol.size() == 2;
    const wchar_t single = eol.empty() ? L'\n' : eol[0];
    for (size_t i = NextBreak(s, 0, n); i < n; i = NextBreak(s, i + 1, n)) {
        const bool pair = s[i] == L'\r' && i + 1 < n && s[i + 1] == L'\n';
        // For a CR LF target a lone CR or LF differs. For a single-unit target a CR LF pair
        // differs, even though one of its halves equals the target.
        if (crlf ? !pair : (pair || s[i] != single)) {
            return true;
        }
        if (pair) {
            ++i;
        }
    }
    return false;
}

// Compares exactly, so callers pass the mode trimmed and in upper case. An empty mode is accepted.
bool IsLineMode(const std::string& m) {
    return m.empty() || m == "NONE" || m == "CRLF" || m == "LF" || m == "CR" || m == "MIXED" || m == "KEEP";
}

// The result of the lookup is dropped. INT_IO_ApplyFileEncoding asks the pack directly for the
// mark flags, where it matters whether the key was found.
std::string PackValue(const std::string& pack, const char* key) {
    std::string v;
    INT_OutcomePack_Get(pack, key, v);
    return v;
}

// The leading decimal number of a text, 0 when it has none.
double LeadingNumber(const std::string& text) {
    const std::string t = Trim(text);
    size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
    const size_t start = i;
    while (i < t.size() && ((t[i] >= '0' && t[i] <= '9') || t[i] == '.')) {
        ++i;
    }
    // No digit or point after the optional sign, as in "yes" or "-", counts as 0.
    if (i == start) {
        return 0.0;
    }
    // The scan also accepts texts such as "." that std::stod refuses with an exception, and a very
    // long number can be out of range. Both give 0. For "1.2.3" std::stod stops at the second
    // point and returns 1.2.
    try {
        return std::stod(t.substr(0, i));
    } catch (...) {
        return 0.0;
    }
}

}  // namespace

// A byte-order mark decides at once and the body behind it is not checked. Unmarked bytes are run
// through DecodeUtf8 without a buffer, which validates only; pure ASCII therefore reports "utf8".
std::string INT_IO_DetectEncoding(const std::string& bytes) {
    if (bytes.empty()) {
        return "ansi";
    }
    if (HasLeBom(bytes)) {
        return "utf16le";
    }
    if (HasBeBom(bytes)) {
        return "utf16be";
    }
    if (HasUtf8Bom(bytes)) {
        return "utf8bom";
    }
    return DecodeUtf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr) >= 0 ? "utf8"
                                                                                                        : "ansi";
}

// Adds the code word to the verdict of Utf16Problem. A byte-order mark in front is not skipped but
// passes as an ordinary unit, since its high byte lies outside D8 to DF.
bool INT_IO_ValidateUtf16(const std::string& bytes, int32_t bigEndian, std::string& code, std::wstring& message) {
    code.clear();
    message.clear();
    const wchar_t* problem =
        Utf16Problem(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), bigEndian != 0);
    if (problem != nullptr) {
        return Fail(code, message, "INVALID_UTF16", problem);
    }
    return true;
}

bool INT_IO_DecodeUtf8Strict(const std::string& bytes, std::wstring& text) {
    return DecodeUtf8Into(bytes.data(), bytes.size(), text);
}

// Walks from break to break and notes which styles occur. A CR directly followed by LF counts as
// one CRLF; "\n\r" is an LF and then a CR, hence "MIXED".
std::string INT_IO_DetectLineEnding(const std::wstring& text) {
    bool crlf = false;
    bool cr = false;
    bool lf = false;
    const wchar_t* s = text.data();
    const size_t n = text.size();
    for (size_t i = NextBreak(s, 0, n); i < n; i = NextBreak(s, i + 1, n)) {
        if (s[i] == L'\r') {
            if (i + 1 < n && s[i + 1] == L'\n') {
                crlf = true;
                ++i;
            } else {
                cr = true;
            }
        } else {
            lf = true;
        }
        // A second style settles the answer, so the rest of a long text need not be scanned.
        if (static_cast<int>(crlf) + static_cast<int>(cr) + static_cast<int>(lf) >= 2) {
            return "MIXED";
        }
    }
    if (crlf) {
        return "CRLF";
    }
    if (lf) {
        return "LF";
    }
    return cr ? "CR" : "NONE";
}

namespace {

// The byte-order marks found at the start of the bytes.
struct Marks {
    // At most one of the three is set, because the marks begin with different bytes: EF, FF and
    // FE. INT_IO_DecodeTextBytes fills the fields by position, so their order matters.
    bool utf8 = false;
    bool le = false;
    bool be = false;
};

// Resolves the request to "utf8", "utf16le", "utf16be" or "ansi". "auto" follows the mark; unmarked bytes that
// are valid UTF-8 are decoded into `text` at once (`decoded` set) so that they are not scanned twice.
bool ChooseDecoding(const std::string& bytes,
                    const std::string& req,
                    const Marks& marks,
                    std::string& chosen,
                    std::wstring& text,
                    bool& decoded,
                    std::string& code,
                    std::wstring& message) {
    // An explicit request passes through as it is; whether a mark contradicts it is checked later
    // by the DecodeAs functions.
    chosen = req;
    decoded = false;
    if (req == "utf8bom") {
        if (!marks.utf8) {
            return Fail(code, message, "ENCODING_MISMATCH", L"The requested UTF-8 BOM is missing.");
        }
        // With the mark confirmed this is plain UTF-8 from here on, and DecodeAsUtf8 skips the
        // mark and reports it in bomFlag.
        chosen = "utf8";
    } else if (req == "auto") {
        if (marks.utf8) {
            chosen = "utf8";
        } else if (marks.le) {
            chosen = "utf16le";
        } else if (marks.be) {
            // Has to come before the UTF-8 attempt, because a zero byte is well-formed UTF-8 and
            // would get through. It also stops unmarked UTF-16 of plain ASCII text: "ab" is 61 00
            // 62 00.
            chosen = "utf16be";
        } else if (HasZeroByte(bytes.data(), bytes.size())) {
            return Fail(code, message, "BINARY_INPUT", L"NUL bytes are not valid in an unmarked text file.");
        } else if (DecodeUtf8Into(bytes.data(), bytes.size(), text)) {
            // Empty input ends up here too, so with "auto" its mode is "utf8".
            chosen = "utf8";
            decoded = true;
        } else {
            chosen = "ansi";
        }
    }
    return true;
}

bool DecodeAsUtf8(const std::string& bytes,
                  const Marks& marks,
                  std::wstring& text,
                  int32_t& bomFlag,
                  std::string& code,
                  std::wstring& message) {
    // FF and FE could not pass as UTF-8 anyway; testing the marks first gives the caller the more
    // exact reason.
    if (marks.le || marks.be) {
        return Fail(code, message, "ENCODING_MISMATCH", L"UTF-16 BOM conflicts with requested UTF-8.");
    }
    // A mark is skipped and reported even when plain "utf8" was requested, so it does not turn up
    // as a character at the start of the text.
    const size_t skip = marks.utf8 ? 3 : 0;
    if (HasZeroByte(bytes.data() + skip, bytes.size() - skip)) {
        return Fail(code, message, "BINARY_INPUT", L"NUL bytes are not accepted as UTF-8 text.");
    }
    if (!DecodeUtf8Into(bytes.data() + skip, bytes.size() - skip, text)) {
        return Fail(code, message, "INVALID_UTF8", L"Malformed UTF-8 input.");
    }
    bomFlag = marks.utf8 ? 1 : 0;
    return true;
}

bool DecodeAsAnsi(const std::string& bytes,
                  const Marks& marks,
                  std::wstring& text,
                  std::string& code,
                  std::wstring& message) {
    if (marks.utf8 || marks.le || marks.be) {
        return Fail(code, message, "ENCODING_MISMATCH", L"Unicode BOM conflicts with requested ANSI encoding.");
    }
    if (HasZeroByte(bytes.data(), bytes.size())) {
        return Fail(code, message, "BINARY_INPUT", L"NUL bytes are not accepted as ANSI text.");
    }
    text = W_JSON_AcpToWString(bytes);
    // The conversion gives no error of its own here, so an empty result for non-empty bytes is
    // taken as failure.
    if (!bytes.empty() && text.empty()) {
        return Fail(code, message, "DECODE_FAILED", L"ANSI decoding failed for the active Windows code page.");
    }
    return true;
}

bool DecodeAsUtf16(const std::string& bytes,
                   bool be,
                   const Marks& marks,
                   std::wstring& text,
                   int32_t& bomFlag,
                   std::string& code,
                   std::wstring& message) {
    if (marks.utf8) {
        return Fail(code, message, "ENCODING_MISMATCH", L"UTF-8 BOM conflicts with requested UTF-16 encoding.");
    }
    if (!be && marks.be) {
        return Fail(code, message, "ENCODING_MISMATCH", L"UTF-16BE BOM conflicts with requested UTF-16LE.");
    }
    if (be && marks.le) {
        return Fail(code, message, "ENCODING_MISMATCH", L"UTF-16LE BOM conflicts with requested UTF-16BE.");
    }
    // Any UTF-16 mark still set at this point agrees with the byte order asked for. Zero bytes are
    // not refused as in the other two decoders, because each ASCII character holds one in UTF-16.
    const size_t skip = (marks.le || marks.be) ? 2 : 0;
    const unsigned char* body = reinterpret_cast<const unsigned char*>(bytes.data()) + skip;
    const size_t n = bytes.size() - skip;
    if (const wchar_t* problem = Utf16Problem(body, n, be)) {
        return Fail(code, message, "INVALID_UTF16", problem);
    }
    bomFlag = skip != 0 ? 1 : 0;
    text.resize(n / 2);
    if (!be) {
        // Copies the bytes straight into the units, which rests on a two-byte wchar_t and a
        // little-endian machine. Utf16Problem has already ensured that n is even.
        std::memcpy(&text[0], body, n);
    } else {
        for (size_t i = 0; i < n / 2; ++i) {
            // The first byte is the upper half: 20 AC becomes 0x20AC.
            text[i] = static_cast<wchar_t>((body[2 * i] << 8) | body[2 * i + 1]);
        }
    }
    return true;
}

}  // namespace

bool INT_IO_DecodeTextBytes(const std::string& bytes,
                            const std::string& requested,
                            std::wstring& text,
                            std::string& mode,
                            int32_t& bomFlag,
                            std::string& lineEnding,
                            std::string& code,
                            std::wstring& message) {
    // The outs are reset before anything can fail. mode is set only at the end, so after a failure
    // it is still empty.
    text.clear();
    mode.clear();
    bomFlag = 0;
    lineEnding = "NONE";
    code.clear();
    message.clear();
    std::string req = Lower(Trim(requested));
    if (req.empty()) {
        req = "auto";
    }
    if (req != "auto" && req != "utf8" && req != "utf8bom" && req != "utf16le" && req != "utf16be" && req != "ansi") {
        return Fail(code, message, "UNSUPPORTED_ENCODING", L"Unsupported text encoding request.");
    }
    // The order of the values must follow the fields of Marks.
    const Marks marks{HasUtf8Bom(bytes), HasLeBom(bytes), HasBeBom(bytes)};
    std::string chosen;
    bool decoded = false;
    if (!ChooseDecoding(bytes, req, marks, chosen, text, decoded, code, message)) {
        return false;
    }
    bool ok = true;
    if (chosen == "utf8") {
        // If ChooseDecoding has already filled the text, the second decoding is skipped. bomFlag
        // then rightly stays 0, as that path is taken only for unmarked bytes.
        ok = decoded || DecodeAsUtf8(bytes, marks, text, bomFlag, code, message);
    } else if (chosen == "ansi") {
        ok = DecodeAsAnsi(bytes, marks, text, code, message);
    } else {
        ok = DecodeAsUtf16(bytes, chosen == "utf16be", marks, text, bomFlag, code, message);
    }
    if (!ok) {
        return false;
    }
    mode = chosen;
    lineEnding = INT_IO_DetectLineEnding(text);
    return true;
}

bool INT_IO_EncodeTextBytes(const std::wstring& text,
                            const std::string& encoding,
                            int32_t bomFlag,
                            const std::string& lineMode,
                            std::string& bytes,
                            std::string& code,
                            std::wstring& message) {
    bytes.clear();
    code.clear();
    message.clear();
    std::string enc = Lower(Trim(encoding));
    bool bom = bomFlag != 0;
    if (enc == "utf8bom") {
        enc = "utf8";
        // The name "utf8bom" asks for the mark by itself, whatever bomFlag says.
        bom = true;
    }
    if (!IsLineMode(Upper(Trim(lineMode)))) {
        return Fail(code, message, "INVALID_LINE_ENDING", L"Unsupported line-ending mode.");
    }
    if (enc != "utf8" && enc != "utf16le" && enc != "utf16be" && enc != "ansi") {
        return Fail(code, message, "UNSUPPORTED_ENCODING", L"Unsupported output text encoding.");
    }
    // Views the text's own memory as little-endian bytes, so that the check made when decoding
    // also serves here and supplies the same messages.
    const auto utf16Problem = [&]() {
        return Utf16Problem(reinterpret_cast<const unsigned char*>(text.data()), text.size() * sizeof(wchar_t), false);
    };
    if (enc == "utf8") {
        if (bom) {
            bytes = "\xEF\xBB\xBF";
        }
        // The UTF-8 encoder validates as it goes; the exact reason is looked up only when it refuses.
        if (!EncodeUtf8Append(text, bytes)) {
            // Removes the mark that may already have been written, since a failed call must hand
            // back empty bytes.
            bytes.clear();
            const wchar_t* problem = utf16Problem();
            return Fail(code, message, problem != nullptr ? "INVALID_UTF16" : "ENCODE_FAILED",
                        problem != nullptr ? problem : L"UTF-8 encoding failed.");
        }
        return true;
    }
    // The UTF-16 branches copy units without looking at them, and the ANSI conversion reports no
    // bad surrogates here, so the text is checked before either is used.
    if (const wchar_t* problem = utf16Problem()) {
        return Fail(code, message, "INVALID_UTF16", problem);
    }
    if (enc == "utf16le" || enc == "utf16be") {
        const bool be = enc == "utf16be";
        const size_t skip = bom ? 2 : 0;
        bytes.resize(skip + text.size() * 2);
        if (bom) {
            bytes[0] = be ? '\xFE' : '\xFF';
            bytes[1] = be ? '\xFF' : '\xFE';
        }
        if (!be) {
            if (!text.empty()) {
                std::memcpy(&bytes[skip], text.data(), text.size() * 2);
            }
        } else {
            for (size_t i = 0; i < text.size(); ++i) {
                const uint16_t u = static_cast<uint16_t>(text[i]);
                // The upper byte goes first: 0x20AC is stored as 20 AC.
                bytes[skip + 2 * i] = static_cast<char>(u >> 8);
                bytes[skip + 2 * i + 1] = static_cast<char>(u & 0xFF);
            }
        }
        return true;
    }
    // ANSI
    if (bom) {
        return Fail(code, message, "ENCODING_MISMATCH", L"ANSI output cannot carry a Unicode BOM.");
    }
    bytes = W_JSON_WStringToAcp(text);
    if (!text.empty() && bytes.empty()) {
        return Fail(code, message, "ENCODE_FAILED", L"ANSI encoding failed for the active Windows code page.");
    }
    // Converting back and comparing finds characters the code page cannot hold: one replaced by a
    // question mark, for instance, comes back as a question mark and no longer equals the
    // original.
    if (W_JSON_AcpToWString(bytes) != text) {
        bytes.clear();
        return Fail(code, message, "ANSI_LOSSY",
                    L"Text is not representable without loss in the active Windows code page.");
    }
    return true;
}

// Scans first and returns without copying when all breaks already match. Otherwise the new text is
// built in a separate string, because s points into `text` until the final swap.
bool INT_IO_ConvertLineEndings(std::wstring& text, const std::wstring& eol) {
    if (!LineEndingsDiffer(text, eol)) {
        return false;
    }
    const wchar_t* s = text.data();
    const size_t n = text.size();
    size_t breaks = 0;
    for (size_t i = NextBreak(s, 0, n); i < n; i = NextBreak(s, i + 1, n)) {
        ++breaks;
        if (s[i] == L'\r' && i + 1 < n && s[i + 1] == L'\n') {
            ++i;
        }
    }
    std::wstring out;
    // An upper bound that spares reallocation while appending: n still includes the old breaks.
    // "a\r\nb\nc" turned to LF reserves 6 + 2 * 1 = 8 units and uses 5.
    out.reserve(n + breaks * eol.size());
    size_t run = 0;  // start of the text since the last break
    // Copies the run before each break, then the new break. For "a\rb\n" and a CR LF target the
    // breaks are at 1 and 3: "a" and "\r\n" are written, run becomes 2, then "b" and "\r\n",
    // giving "a\r\nb\r\n".
    for (size_t i = NextBreak(s, 0, n); i < n; i = NextBreak(s, i + 1, n)) {
        out.append(s + run, i - run);
        out += eol;
        if (s[i] == L'\r' && i + 1 < n && s[i + 1] == L'\n') {
            ++i;
        }
        run = i + 1;
    }
    // The text after the last break; nothing is added when the text ends with one.
    out.append(s + run, n - run);
    text.swap(out);
    return true;
}

bool INT_IO_ApplyFileEncoding(const std::wstring& text,
                              const std::string& pack,
                              std::string& bytes,
                              std::string& code,
                              std::wstring& message) {
    bytes.clear();
    code.clear();
    message.clear();
    const std::string mode = Upper(Trim(PackValue(pack, "file_line_ending")));
    // These modes write the breaks as they are in the text, so the eol worked out below is not
    // used.
    const bool keep = mode == "KEEP" || mode == "MIXED" || mode == "NONE";
    std::wstring eol = L"\r\n";
    // "CRLF" contains both shorter names and is therefore tested first. An empty mode matches none
    // of the branches and keeps the CR LF default. The search accepts longer words too, but
    // INT_IO_EncodeTextBytes then refuses them with INVALID_LINE_ENDING.
    if (mode.find("CRLF") != std::string::npos) {
        eol = L"\r\n";
    } else if (mode.find("LF") != std::string::npos && mode.find("CR") == std::string::npos) {
        eol = L"\n";
    } else if (mode.find("CR") != std::string::npos && mode.find("LF") == std::string::npos) {
        eol = L"\r";
    }
    std::string enc = Lower(Trim(PackValue(pack, "file_enc_mode")));
    if (enc.empty()) {
        enc = "utf8";
    }
    // Stays 0 for "utf8" and "ansi"; for ANSI a set flag would make the encoder refuse the text.
    int32_t bom = 0;
    if (enc == "utf8bom") {
        enc = "utf8";
        bom = 1;
    } else if (enc == "utf16le") {
        std::string v;
        // The flag is read as a number: "1" asks for a mark, while "0", a missing key or a word
        // such as "true" gives none.
        bom = (INT_OutcomePack_Get(pack, "file_bom_utf16le", v) && LeadingNumber(v) != 0.0) ? 1 : 0;
    } else if (enc == "utf16be") {
        std::string v;
        bom = (INT_OutcomePack_Get(pack, "file_bom_utf16be", v) && LeadingNumber(v) != 0.0) ? 1 : 0;
    }
    bool ok = false;
    std::wstring converted;
    // The text is copied only when a break really has to change; otherwise the caller's text is
    // encoded directly.
    if (!keep && LineEndingsDiffer(text, eol)) {
        converted = text;
        INT_IO_ConvertLineEndings(converted, eol);
        ok = INT_IO_EncodeTextBytes(converted, enc, bom, mode, bytes, code, message);
    } else {
        ok = INT_IO_EncodeTextBytes(text, enc, bom, mode, bytes, code, message);
    }
    // Makes sure that false comes with a code word, even if the encoder left it empty.
    if (!ok && code.empty()) {
        return Fail(code, message, "ENCODE_FAILED", L"Failed to encode text for file write.");
    }
    return ok;
}

void INT_IO_NormalizeFileEncodingPack(const std::string& defaultEncoding,
                                      const std::string& defaultLineEnding,
                                      int32_t defaultBomUtf16le,
                                      std::string& pack) {
    // A key holding only blanks counts as missing. The default is trimmed and lower-cased, and a
    // name outside the list below is replaced by "utf8".
    if (Trim(PackValue(pack, "file_enc_mode")).empty()) {
        std::string enc = Lower(Trim(defaultEncoding));
        if (enc != "utf8" && enc != "utf8bom" && enc != "utf16le" && enc != "ansi") {
            enc = "utf8";
        }
        INT_OutcomePack_Set(pack, "file_enc_mode", enc);
    }
    if (Trim(PackValue(pack, "file_line_ending")).empty()) {
        std::string eol = Upper(Trim(defaultLineEnding));
        // The default must name one concrete break, so "KEEP", "MIXED" or an empty text becomes
        // "CRLF".
        if (eol != "CRLF" && eol != "LF" && eol != "CR") {
            eol = "CRLF";
        }
        INT_OutcomePack_Set(pack, "file_line_ending", eol);
    }
    // Reads the encoding back from the pack, so it must run after the first step, which may just
    // have filled it in. An empty pack with the defaults "utf16le", "lf" and 1 ends up with
    // "utf16le", "LF" and the flag "1".
    if (Lower(Trim(PackValue(pack, "file_enc_mode"))) == "utf16le" &&
        Trim(PackValue(pack, "file_bom_utf16le")).empty()) {
        INT_OutcomePack_Set(pack, "file_bom_utf16le", defaultBomUtf16le != 0 ? "1" : "0");
    }
}

int32_t INT_IO_OutputChanged(int32_t srcKind,
                             const std::wstring& srcText,
                             const std::string& rawBytes,
                             const std::wstring& newText,
                             const std::string& pack) {
    // Comparing bytes also catches changes of encoding, mark or line ending that the text alone
    // does not show. With raw bytes "a\n" and a pack asking for CRLF, the new text "a\n" encodes
    // to "a\r\n" and counts as changed; with raw bytes "a\r\n" it does not.
    if (srcKind == 3 && !rawBytes.empty()) {
        std::string bytes;
        std::string code;
        std::wstring message;
        // If the new text cannot be encoded, the answer comes from the text comparison below and
        // the error is dropped.
        if (INT_IO_ApplyFileEncoding(newText, pack, bytes, code, message)) {
            return bytes != rawBytes ? 1 : 0;
        }
    }
    // Equal UTF-16 texts have equal UTF-8 forms and the other way round.
    return srcText != newText ? 1 : 0;
}

bool INT_IO_Utf16ToUtf8(const std::wstring& text, std::string& out) {
    // EncodeUtf8Append adds to what is there, so old content has to go first.
    out.clear();
    if (!EncodeUtf8Append(text, out)) {
        out.clear();
        return false;
    }
    return true;
}
