// The system's own small regular-expression dialect, shared by the data tools and the file search.
//
// Masks, texts and replacements are UTF-8 byte strings, matched character by character (a match never splits a
// character; a byte outside any valid sequence counts as the character of its value); every position and length
// handed in or out is a 1-based UTF-8 byte count, and a start inside a character moves to the next one. Each call
// compiles the mask afresh and keeps nothing afterwards, so both operations are re-entrant.
//
// The dialect: plain characters, ".", bracket classes, character escapes (\n \r \t \e \f \q \v \xHH and escaped
// metacharacters; \xHH is U+00HH unless a run of them spells one UTF-8 sequence), "?", "+" and "*" after a
// single-character atom, groups "(...)" (no quantifier on a group), "|" between two single atoms, group references
// \NN, anchors "^", "$" and \b (word characters: letters, digits and "_" of any script). Matching folds letter case
// (Unicode case mapping) unless the mask holds \c, and prefers the longest match at the leftmost start unless the
// mask holds \s (shortest).
//
// Work bound: one call performs at most kPatMaxSteps matching steps. A call that reaches the bound ends as if the
// mask had not matched (PATSCAN gives 0, 0; PATSWAP leaves the text unchanged), so a hostile mask cannot hold a
// server thread.
#pragma once

#include <cstdint>
#include <string>

constexpr int64_t kPatMaxSteps = 20000000;  // matching steps per call (all start positions together)
constexpr int32_t kPatMaxGroups = 99;       // parenthesised groups per mask
constexpr int32_t kPatOutOfMemory = 7;      // PATSWAP's failure number

// First match at or after `start` (below 1 counts as 1, above n + 1 as n + 1). On a match `position` is its
// 1-based byte position and `length` its byte count (both >= 1); no match, an invalid mask or the step bound give
// 0 and 0.
void PATSCAN(const std::string& mask, const std::string& text, int32_t start, int32_t& position, int32_t& length);

// PATSCAN drawing its matching steps from a caller's budget (at most kPatMaxSteps per call): the steps used are
// taken off `stepBudget`, and a call that runs out sets it to 0 and reports no match. A budget of 0 or below gives
// no match at once. Lets a caller that scans many texts bound its whole work.
void PATSCAN_WithBudget(const std::string& mask,
                        const std::string& text,
                        int32_t start,
                        int32_t& position,
                        int32_t& length,
                        int64_t& stepBudget);

// Replaces the match that PATSCAN would find with the expanded replacement (escapes and \NN group tags). Returns 0
// with `newText` the changed text and `nextPosition` the byte just after the inserted expansion; without a match
// `newText` is the text unchanged and `nextPosition` 0. Returns kPatOutOfMemory (text unchanged) when the new text
// cannot be allocated.
int32_t PATSWAP(const std::string& mask,
                const std::string& text,
                const std::string& replacement,
                int32_t start,
                std::string& newText,
                int32_t& nextPosition);
