// Small helpers shared by the consensus trading files (tiq_*): JSON documents by UTF-8 path, number texts, the
// local clock and the learning folder's files. Stateless; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "json/json_doc.h"

// --- documents (freed by their JsonDoc owner)
JsonDoc TIQ_ParseDoc(const std::string& utf8);  // owns nothing when the text is blank or not JSON
JsonDoc TIQ_NewObjectDoc();

// --- reading by path (UTF-8)
bool TIQ_Has(int32_t doc, const std::string& path);
int32_t TIQ_Type(int32_t doc, const std::string& path);     // node type (1 object .. 6 null), 0 when missing
std::string TIQ_Str(int32_t doc, const std::string& path);  // the value when it is a string, else ""
// The member's number text: a number as written, a string unchanged, true "1", false "0"; "" when missing and for
// null, objects and arrays (`found` tells the two apart).
std::string TIQ_NumText(int32_t doc, const std::string& path, bool& found);
double TIQ_Num(int32_t doc, const std::string& path);  // TIQ_NumText read as a leading number, 0 when none

// --- writing by path (UTF-8); missing objects on the path are created, a failed write changes nothing
void TIQ_SetStr(int32_t doc, const std::string& path, const std::string& value);
void TIQ_SetNum(int32_t doc, const std::string& path, double value);
void TIQ_SetRaw(int32_t doc, const std::string& path, const std::string& json);
std::string TIQ_DocText(int32_t doc);  // compact UTF-8; "" for no document

// --- texts and numbers
double TIQ_LeadingNumber(const std::string& text);
std::string TIQ_Fixed(double value, int32_t decimals);        // "0.00"-style mask
std::string TIQ_Mask(double value, int32_t maxDecimals);      // "0.########"-style: trailing zeros and point dropped
std::string TIQ_Head(const std::string& text, size_t chars);  // first `chars` UTF-8 characters
bool TIQ_Contains(const std::string& text, const std::string& part);
bool TIQ_IsLetterOrDigit(char c);  // ASCII only

// --- clock (the exchange clients' clock, with its seam)
std::string TIQ_LocalDate();  // MM-DD-YYYY
std::string TIQ_LocalTime();  // hh:mm:ss
int32_t TIQ_LocalMsOfDay();   // milliseconds since local midnight

// --- files (UTF-8 paths)
std::string TIQ_ProgramFolder();   // with trailing "\"
std::string TIQ_LearningFolder();  // program folder + "PaperTrading\Learning\", created
// True for a pair text that may go into a learning file name: 1 to kTiqMaxPairChars ASCII letters, digits and "/".
constexpr size_t kTiqMaxPairChars = 31;
bool TIQ_IsPairText(const std::string& pair);
// The whole file when its size is above 0 and below maxBytes; false otherwise.
bool TIQ_ReadSmallFile(const std::string& path, size_t maxBytes, std::string& bytes);
// Appends bytes to the file (created when missing) in one write; false when it could not be written.
bool TIQ_AppendFile(const std::string& path, const std::string& bytes);
