/*
 * Checks the conversion between file bytes and text in both directions. The tables cover detecting
 * an encoding, strict decoding with its refusals, encoding, and the "pack", a string of key=value
 * pairs joined by "|" that records how a file was encoded so that it can be written back the same
 * way. Changed output is judged on the encoded bytes for file sources. Two randomised tests then
 * compare the codec with the Windows conversion and the line break code with a simple loop. Both
 * use fixed seeds.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <random>

#include "tests/tools/registry/io_fixture.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_io_codec.h"

namespace {

using iofix::U8;

// Takes ints because values such as 0xFF can't go into a braced list of signed char without a
// narrowing error. Appending one at a time also keeps zero bytes, at which a string built from a
// plain literal would end.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) {
        s.push_back(static_cast<char>(v));
    }
    return s;
}

TEST(ToolIoCodec, DetectsEncodingsByMarkAndStrictUtf8Scan) {
    // The refused sequences follow from the bits they carry: ED A0 80 gives 0xD000 + 0x800 =
    // 0xD800, a surrogate, and F4 90 80 80 gives 0x100000 + 0x10000 = 0x110000, one past the last
    // code point. A single bad sequence makes the whole input "ansi".
    const std::pair<std::string, const char*> cases[] = {
        {"", "ansi"},
        {Bytes({0xFF, 0xFE}), "utf16le"},
        {Bytes({0xFE, 0xFF, 0x00, 0x41}), "utf16be"},
        {Bytes({0xEF, 0xBB, 0xBF}), "utf8bom"},
        {"plain ascii", "utf8"},
        {Bytes({0xC3, 0xA9}), "utf8"},
        {Bytes({0xE9}), "ansi"},                    // a Latin-1 letter alone
        {Bytes({0xED, 0xA0, 0x80}), "ansi"},        // an encoded surrogate
        {Bytes({0xF4, 0x90, 0x80, 0x80}), "ansi"},  // above U+10FFFF
        {Bytes({0xC0, 0xAF}), "ansi"},              // overlong
        {Bytes({0xE2, 0x82}), "ansi"},              // cut off by the end
        {Bytes({0xF0, 0x9F, 0x98, 0x80}), "utf8"},  // U+1F600
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.first));
        EXPECT_EQ(INT_IO_DetectEncoding(c.first), c.second);
    }
}

TEST(ToolIoCodec, DecodesWithModeMarkAndLineEnding) {
    struct Case {
        std::string bytes;
        const char* request;
        std::wstring text;
        const char* mode;
        int32_t bom;
        const char* style;
    };
    // A marked UTF-8 file reports mode "utf8" with bom 1, not "utf8bom", and the mark is left out
    // of the text. Empty input decodes as "utf8", although detection alone calls it "ansi". The
    // request is trimmed and its case ignored, and "" works like "auto". UTF-16 without a mark is
    // decoded only on an explicit request.
    const Case cases[] = {
        {"", "auto", L"", "utf8", 0, "NONE"},
        {Bytes({0xEF, 0xBB, 0xBF, 'a'}), "auto", L"a", "utf8", 1, "NONE"},
        {Bytes({0xEF, 0xBB, 0xBF, 'a'}), "utf8", L"a", "utf8", 1, "NONE"},
        {Bytes({0xEF, 0xBB, 0xBF, 'a'}), " UTF8BOM ", L"a", "utf8", 1, "NONE"},
        {Bytes({'a', 0, 'b', 0}), "utf16le", L"ab", "utf16le", 0, "NONE"},
        {Bytes({0xFF, 0xFE, 'a', 0, 0x0D, 0, 0x0A, 0}), "", L"a\r\n", "utf16le", 1, "CRLF"},
        {Bytes({0xFE, 0xFF, 0x00, 0x41}), "utf16be", L"A", "utf16be", 1, "NONE"},
        {Bytes({0x00, 0x41, 0x00, 0x0A}), "utf16be", L"A\n", "utf16be", 0, "LF"},
        {Bytes({0xE9, '\r'}), "auto", L"\u00e9\r", "ansi", 0, "CR"},
        {Bytes({0xC3, 0xA9, '\r', '\n', '\n'}), "auto", L"\u00e9\r\n\n", "utf8", 0, "MIXED"},
        {Bytes({0xF0, 0x9F, 0x98, 0x80}), "auto", L"\U0001F600", "utf8", 0, "NONE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes) + " as " + c.request);
        std::wstring text;
        std::string mode;
        // -1 is neither of the expected values, so a decoder that forgets to set the mark flag
        // fails.
        int32_t bom = -1;
        std::string style;
        std::string code;
        std::wstring message;
        ASSERT_TRUE(INT_IO_DecodeTextBytes(c.bytes, c.request, text, mode, bom, style, code, message))
            << code << " " << U8(message);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(bom, c.bom);
        EXPECT_EQ(style, c.style);
        EXPECT_EQ(code, "");
    }
}

TEST(ToolIoCodec, StrictDecodingRefusals) {
    struct Case {
        std::string bytes;
        const char* request;
        const char* code;
        const wchar_t* message;
    };
    // Several rows also pin the order of checks. FF FE 'a' 00 as utf8 contains a zero byte but
    // reports the conflicting mark, and the five bytes EF BB BF 'a' 00 as utf16le have an odd
    // count but again report the mark. So a caller learns of a wrong request before hearing about
    // damaged data. In the surrogate rows the byte order matters: 3D D8 is 0xD83D in little
    // endian, a high surrogate with nothing after it.
    const Case cases[] = {
        {"a", "latin1", "UNSUPPORTED_ENCODING", L"Unsupported text encoding request."},
        {"a", "utf8bom", "ENCODING_MISMATCH", L"The requested UTF-8 BOM is missing."},
        {Bytes({0xFF, 0xFE, 'a', 0}), "utf8", "ENCODING_MISMATCH", L"UTF-16 BOM conflicts with requested UTF-8."},
        {Bytes({0xEF, 0xBB, 0xBF, 'a'}), "ansi", "ENCODING_MISMATCH",
         L"Unicode BOM conflicts with requested ANSI encoding."},
        {Bytes({0xEF, 0xBB, 0xBF, 'a', 0}), "utf16le", "ENCODING_MISMATCH",
         L"UTF-8 BOM conflicts with requested UTF-16 encoding."},
        {Bytes({0xFE, 0xFF, 0, 'a'}), "utf16le", "ENCODING_MISMATCH",
         L"UTF-16BE BOM conflicts with requested UTF-16LE."},
        {Bytes({0xFF, 0xFE, 0x41, 0x00}), "utf16be", "ENCODING_MISMATCH",
         L"UTF-16LE BOM conflicts with requested UTF-16BE."},
        {Bytes({'a', 0, 'b', 0}), "auto", "BINARY_INPUT", L"NUL bytes are not valid in an unmarked text file."},
        {Bytes({'a', 0}), "utf8", "BINARY_INPUT", L"NUL bytes are not accepted as UTF-8 text."},
        {Bytes({'a', 0}), "ansi", "BINARY_INPUT", L"NUL bytes are not accepted as ANSI text."},
        {Bytes({0xC3, 0x28}), "utf8", "INVALID_UTF8", L"Malformed UTF-8 input."},
        {Bytes({0xED, 0xA0, 0x80}), "utf8", "INVALID_UTF8", L"Malformed UTF-8 input."},
        {Bytes({0xFF, 0xFE, 0x41}), "utf16le", "INVALID_UTF16", L"UTF-16 data has an odd byte count."},
        {Bytes({0x3D, 0xD8}), "utf16le", "INVALID_UTF16", L"UTF-16 data ends with an unpaired high surrogate."},
        {Bytes({0x3D, 0xD8, 0x41, 0x00}), "utf16le", "INVALID_UTF16",
         L"UTF-16 high surrogate is not followed by a low surrogate."},
        {Bytes({0xD8, 0x3D, 0xD8, 0x3D}), "utf16be", "INVALID_UTF16",
         L"UTF-16 high surrogate is not followed by a low surrogate."},
        {Bytes({0x00, 0xDC}), "utf16le", "INVALID_UTF16", L"UTF-16 data contains an unpaired low surrogate."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes) + " as " + c.request);
        std::wstring text = L"stale";
        std::string mode;
        int32_t bom = 0;
        std::string style;
        std::string code;
        std::wstring message;
        EXPECT_FALSE(INT_IO_DecodeTextBytes(c.bytes, c.request, text, mode, bom, style, code, message));
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(message, c.message);
        // A refusal must not leave old or half-decoded text behind, so the stale value has to be
        // gone.
        EXPECT_EQ(text, L"");
    }
}

TEST(ToolIoCodec, EncodesEachEncodingAndRefusesWhatItCannotCarry) {
    struct Case {
        std::wstring text;
        const char* encoding;
        int32_t bom;
        const char* lineMode;
        std::string bytes;  // expected on success
        const char* code;   // "" for success
    };
    // The line mode is only checked for a known name here: "a\r\n" with "LF" still yields 0D 00 0A
    // 00, and "WINDOWS" is refused although the text has no line break. "utf8bom" writes its mark
    // even with bom 0, whereas "ansi" with bom 1 is refused because that encoding has no mark.
    const Case cases[] = {
        {L"a\u00e9", "utf8", 0, "", Bytes({'a', 0xC3, 0xA9}), ""},
        {L"a", "utf8bom", 0, "CRLF", Bytes({0xEF, 0xBB, 0xBF, 'a'}), ""},
        {L"\U0001F600", "utf8", 0, "keep", Bytes({0xF0, 0x9F, 0x98, 0x80}), ""},
        {L"a\r\n", "utf16le", 1, "LF", Bytes({0xFF, 0xFE, 'a', 0, 0x0D, 0, 0x0A, 0}), ""},
        {L"A", "utf16be", 1, "NONE", Bytes({0xFE, 0xFF, 0x00, 0x41}), ""},
        {L"A", "utf16be", 0, "MIXED", Bytes({0x00, 0x41}), ""},
        {L"\u00e9", "ansi", 0, "CR", Bytes({0xE9}), ""},  // code page 1252
        {L"\u4e2d", "ansi", 0, "", "", "ANSI_LOSSY"},
        {L"a", "ansi", 1, "", "", "ENCODING_MISMATCH"},
        {L"a", "utf8", 0, "WINDOWS", "", "INVALID_LINE_ENDING"},
        {L"a", "latin1", 0, "", "", "UNSUPPORTED_ENCODING"},
        {std::wstring(1, static_cast<wchar_t>(0xD800)), "utf16le", 0, "", "", "INVALID_UTF16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.text) + " as " + c.encoding);
        std::string bytes = "stale";
        std::string code;
        std::wstring message;
        const bool ok = INT_IO_EncodeTextBytes(c.text, c.encoding, c.bom, c.lineMode, bytes, code, message);
        EXPECT_EQ(ok, std::string(c.code).empty());
        EXPECT_EQ(code, c.code);
        // On failure the expected bytes are empty, so this also checks that "stale" was cleared.
        EXPECT_EQ(bytes, c.bytes);
    }
}

TEST(ToolIoCodec, FileEncodingFollowsThePack) {
    struct Case {
        const char* pack;
        std::wstring text;
        std::string bytes;
    };
    // Unlike INT_IO_EncodeTextBytes, this step does convert line breaks. An empty pack means UTF-8
    // with CRLF, so "a\r\nb\rc" becomes "a\r\nb\r\nc": the existing pair stays one break and the
    // lone CR grows to a pair. KEEP and MIXED leave the breaks as they are, since neither names
    // one style to convert to. For UTF-16 the mark depends on the bom key of that byte order.
    const Case cases[] = {
        {"file_line_ending=LF", L"a\r\nb\rc", "a\nb\nc"},
        {"file_line_ending=KEEP", L"a\r\nb\rc", "a\r\nb\rc"},
        {"", L"a\r\nb\rc", "a\r\nb\r\nc"},
        {"file_line_ending=CR|file_enc_mode=utf8", L"a\nb", "a\rb"},
        {"file_enc_mode=utf16le|file_bom_utf16le=1|file_line_ending=NONE", L"a", Bytes({0xFF, 0xFE, 'a', 0})},
        {"file_enc_mode=utf16le|file_bom_utf16le=0|file_line_ending=LF", L"a", Bytes({'a', 0})},
        {"file_enc_mode=utf16be|file_bom_utf16be=1|file_line_ending=CRLF", L"a\n",
         Bytes({0xFE, 0xFF, 0, 'a', 0, 0x0D, 0, 0x0A})},
        {"file_enc_mode= UTF8BOM |file_line_ending=MIXED", L"a\n\r\n",
         Bytes({0xEF, 0xBB, 0xBF, 'a', '\n', '\r', '\n'})},
        {"file_enc_mode=ansi|file_line_ending=CRLF", L"\u00e9\n", Bytes({0xE9, '\r', '\n'})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pack);
        std::string bytes;
        std::string code;
        std::wstring message;
        ASSERT_TRUE(INT_IO_ApplyFileEncoding(c.text, c.pack, bytes, code, message)) << code;
        EXPECT_EQ(bytes, c.bytes);
    }
    std::string bytes;
    std::string code;
    std::wstring message;
    // The pack can name an encoding that can't hold the new text. Writing then fails with a code
    // and doesn't replace the character.
    EXPECT_FALSE(INT_IO_ApplyFileEncoding(L"\u4e2d", "file_enc_mode=ansi", bytes, code, message));
    EXPECT_EQ(code, "ANSI_LOSSY");
}

TEST(ToolIoCodec, PackDefaultsOnlyFillWhatIsMissing) {
    std::string pack;
    // Values are cleaned before they are stored: the encoding is trimmed and lowered, the line
    // ending raised to capitals.
    INT_IO_NormalizeFileEncodingPack(" UTF16LE ", "lf", 1, pack);
    EXPECT_EQ(pack, "file_enc_mode=utf16le|file_line_ending=LF|file_bom_utf16le=1");
    pack = "file_enc_mode=utf16be|file_line_ending=weird";
    INT_IO_NormalizeFileEncodingPack("ansi", "CR", 1, pack);
    EXPECT_EQ(pack, "file_enc_mode=utf16be|file_line_ending=weird");  // values already there stay
    pack.clear();
    // Neither "utf16be" nor "NEL" is taken over as a default; the pack gets utf8 and CRLF instead.
    // A pack that already holds utf16be keeps it, as the case above shows.
    INT_IO_NormalizeFileEncodingPack("utf16be", "NEL", 0, pack);
    EXPECT_EQ(pack, "file_enc_mode=utf8|file_line_ending=CRLF");
}

TEST(ToolIoCodec, OutputChangedComparesEncodedBytesForFileSources) {
    const std::string pack = "file_enc_mode=utf8bom|file_line_ending=CRLF";
    const std::string raw = Bytes({0xEF, 0xBB, 0xBF, 'a', '\r', '\n'});
    // For source 3 the new text "a\n" is encoded with the pack first, giving EF BB BF 'a' 0D 0A,
    // which equals raw. Comparing the texts would report a change, because "a\r\n" and "a\n"
    // differ.
    EXPECT_EQ(INT_IO_OutputChanged(3, L"a\r\n", raw, L"a\n", pack), 0);  // encodes to the same bytes
    EXPECT_EQ(INT_IO_OutputChanged(3, L"a\r\n", raw, L"b\n", pack), 1);
    EXPECT_EQ(INT_IO_OutputChanged(1, L"a\r\n", "", L"a\n", ""), 1);  // text sources compare the texts
    EXPECT_EQ(INT_IO_OutputChanged(2, L"same", "", L"same", ""), 0);
}

TEST(ToolIoCodec, LineEndingStyles) {
    // A CR directly followed by LF counts as one CRLF. So "\r\r\n" is a lone CR and then a pair,
    // which makes it MIXED.
    const std::pair<std::wstring, const char*> cases[] = {
        {L"", "NONE"},           {L"abc", "NONE"},       {L"a\rb", "CR"},      {L"a\nb\n", "LF"},
        {L"a\r\nb\r\n", "CRLF"}, {L"a\r\nb\n", "MIXED"}, {L"a\rb\n", "MIXED"}, {L"\r\r\n", "MIXED"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(INT_IO_DetectLineEnding(c.first), c.second) << U8(c.first);
    }
}

// Random texts over the whole code space: the hand-written UTF-8 codec must agree with the operating system's
// conversion on well-formed text, byte for byte, and round-trip exactly.
TEST(ToolIoCodec, Utf8AgreesWithTheSystemConversionOnRandomText) {
    // The fixed seed makes a failing round come up again on the next run with the same library, so
    // the round number in the message is enough to find the text.
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> pick(0, 9);
    for (int round = 0; round < 300; ++round) {
        std::wstring text;
        // Counts pieces, not characters: a piece may be one unit, a surrogate pair or a run of
        // ASCII. 0 is possible and covers the empty text.
        const int len = static_cast<int>(rng() % 24);
        for (int i = 0; i < len; ++i) {
            switch (pick(rng)) {
                case 0:
                    // 0x80 to 0x7FF, the range that takes two bytes in UTF-8.
                    text += static_cast<wchar_t>(0x80 + rng() % 0x780);
                    break;
                case 1:
                    // Ends at 0xD7FF, and the next case starts at 0xE000, so neither makes a lone
                    // surrogate. Such a unit isn't well-formed text, and the comparison holds only
                    // for well-formed text.
                    text += static_cast<wchar_t>(0x800 + rng() % (0xD800 - 0x800));
                    break;
                case 2:
                    text += static_cast<wchar_t>(0xE000 + rng() % 0x2000);
                    break;
                case 3: {
                    // Covers 0x10000 to 0x10FFFF. The offset from 0x10000 is split into its upper
                    // and lower ten bits: for U+1F600 it is 0xF600, which gives 0x3D and 0x200 and
                    // so the pair D83D DE00.
                    const uint32_t cp = 0x10000 + rng() % 0x100000;
                    text += static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
                    text += static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
                    break;
                }
                default:  // ASCII runs long enough for the wide fast paths
                    // Adds 1 to 40 characters, since k counts down to 0 inclusive. They range from
                    // 1 to 0x7F, which keeps NUL out of the text. Six of the ten picks land here,
                    // so runs of different lengths surround the wider characters and shift where
                    // they fall.
                    for (int k = static_cast<int>(rng() % 40); k >= 0; --k) {
                        text += static_cast<wchar_t>(1 + rng() % 0x7F);
                    }
                    break;
            }
        }
        std::string mine;
        ASSERT_TRUE(INT_IO_Utf16ToUtf8(text, mine));
        std::string system;
        // WideCharToMultiByte fails for a length of 0, so empty text skips it and the expected
        // result stays "".
        if (!text.empty()) {
            // The first call only asks for the size. Passing the length, not -1, keeps a
            // terminating zero out of the count, so system holds exactly the converted text.
            const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                              nullptr, nullptr);
            system.resize(static_cast<size_t>(n));
            WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &system[0], n, nullptr,
                                nullptr);
        }
        ASSERT_EQ(mine, system) << "round " << round;
        std::wstring back;
        // Decoding the result again catches an error in the decoder too, which the comparison with
        // the system's bytes can't show.
        ASSERT_TRUE(INT_IO_DecodeUtf8Strict(mine, back));
        ASSERT_EQ(back, text) << "round " << round;
    }
}

// Line breaks anywhere in long texts: the break scanner must agree with a plain walk over the text.
TEST(ToolIoCodec, LineEndingsOfRandomTextsMatchAPlainWalk) {
    std::mt19937 rng(99);
    const wchar_t pieces[] = {L'\r', L'\n', L'a', L'b', L'\u00e9'};
    for (int round = 0; round < 500; ++round) {
        std::wstring text;
        const int len = static_cast<int>(rng() % 120);
        for (int i = 0; i < len; ++i) {
            // About eight in ten picks take index 2 to 4, an ordinary character, and the rest take
            // 0 or 1, a CR or LF. That leaves plain stretches between breaks, but still puts CR
            // and LF next to each other at times.
            text += pieces[(rng() % 10) < 8 ? 2 + rng() % 3 : rng() % 2];
        }
        bool crlf = false;
        bool cr = false;
        bool lf = false;
        std::wstring asLf;
        for (size_t i = 0; i < text.size(); ++i) {
            // The pair is tested before the lone CR, and the extra ++i skips its LF; otherwise one
            // CRLF would count as a CR plus an LF. The bound check makes a CR at the very end a
            // lone CR.
            if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') {
                crlf = true;
                asLf += L'\n';
                ++i;
            } else if (text[i] == L'\r') {
                cr = true;
                asLf += L'\n';
            } else {
                // This branch takes ordinary characters as well as LF, so lf may only be switched
                // on here, never reset.
                lf = lf || text[i] == L'\n';
                asLf += text[i];
            }
        }
        const int kinds = static_cast<int>(crlf) + static_cast<int>(cr) + static_cast<int>(lf);
        // With at most one kind left after the MIXED test, the order of the remaining choices
        // doesn't matter.
        const std::string expected = kinds > 1 ? "MIXED" : crlf ? "CRLF" : lf ? "LF" : cr ? "CR" : "NONE";
        ASSERT_EQ(INT_IO_DetectLineEnding(text), expected) << "round " << round;
        std::wstring converted = text;
        // Converts in place: CRLF, CR and LF all become a single "\n", so "a\r\nb\rc" turns into
        // "a\nb\nc".
        INT_IO_ConvertLineEndings(converted, L"\n");
        ASSERT_EQ(converted, asLf) << "round " << round;
        // Starts from the text with LF breaks only, so the expected result is a plain replacement
        // of each LF by a pair.
        std::wstring back = asLf;
        INT_IO_ConvertLineEndings(back, L"\r\n");
        std::wstring expectedCrlf;
        for (wchar_t c : asLf) {
            expectedCrlf += c == L'\n' ? std::wstring(L"\r\n") : std::wstring(1, c);
        }
        ASSERT_EQ(back, expectedCrlf) << "round " << round;
    }
}

}  // namespace
