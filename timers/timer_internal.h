// Helpers shared by the files of the timer store and the timer tools; not for other folders.
#pragma once

#include <cstdint>
#include <string>

// The leading decimal number of a text (optional blanks, sign, digits, fraction, exponent); 0 when there is none.
double INT_Timer_LeadingNumber(const std::string& text);
// The same rounded to the nearest integer, halves to the even neighbour, clamped to the int32 range.
int32_t INT_Timer_LeadingInt(const std::string& text);
// Every blank (code 32) removed.
std::string INT_Timer_NoSpaces(const std::string& text);
// The text cut to its first `maxChars` UTF-8 characters.
std::string INT_Timer_CutChars(const std::string& text, size_t maxChars);
// Guard-profile words: "phase1_stability", "phase2_canary", or "legacy_inproc" for every other word.
// A document's compact JSON text as UTF-8; "" for no document.
std::string INT_Timer_DocText(int32_t doc);
// Reads at a path as text (INT_IO_ReadJsonAsText, empty values allowed); "" when missing.
std::string INT_Timer_TextAt(int32_t doc, const std::string& path);
// Sets a string / a number member at a path.
void INT_Timer_SetText(int32_t doc, const std::string& path, const std::string& value);
void INT_Timer_SetNumber(int32_t doc, const std::string& path, double value);
// The number at a path (a JSON number, or a string holding one); 0 when missing.
double INT_Timer_NumberAt(int32_t doc, const std::string& path);
// Under the store lock: loads the id list under `key`, adds or removes `entry`, and saves it in any case.
int32_t INT_Timer_ChangeIdList(const std::string& key, const std::string& entry, bool add);
