// Text and number helpers shared by the trading-intelligence tools and indicators (folder-internal).
#pragma once

#include <cstdint>
#include <string>

// The number at the start of the text after leading blanks (sign, digits, one point, an optional exponent), 0 when
// the text does not start with one. Never infinite or NaN.
double INT_TI_LeadingNumber(const std::string& text);
// Nearest integer, halves away from zero, held inside the 32-bit range.
int32_t INT_TI_RoundToInt(double value);
// The first `count` characters of a UTF-8 text (a character is a lead byte with its continuation bytes).
std::string INT_TI_Utf8Prefix(const std::string& text, size_t count);
// The text escaped for a JSON string: backslash, double quote, CR LF as "\n", a lone CR as `loneCr` ("\n" or
// "\r"), LF, TAB, BS and FF by their short escapes and every other control character as "\u00XX"; the rest
// unchanged, so that the result is always a valid JSON string body.
std::string INT_TI_JsonEscape(const std::string& text, const char* loneCr);
// The value with exactly two decimals ("0.00"); what an answer of the indicator tools shows.
std::string INT_TI_Fixed2(double value);
