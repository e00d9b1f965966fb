// Helpers shared by the MemoryTools handler files.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

bool INT_Memory_Present(int32_t doc, const std::string& name);
// The standard string reader (trimmed, one pair of enclosing quotes removed); true when a text was read. With
// required set an empty text counts as a failure.
bool INT_Memory_ReadText(int32_t doc, const std::string& name, std::string& text, int32_t required);
// The first alias whose text is not empty (trimmed); "" when none. `used` names the alias taken.
std::string INT_Memory_FirstText(int32_t doc, std::initializer_list<const char*> names, std::string* used = nullptr);
// The first alias that is present, or "" when none is.
std::string INT_Memory_FirstPresent(int32_t doc, std::span<const char* const> names);
inline std::string INT_Memory_FirstPresent(int32_t doc, std::initializer_list<const char*> names) {
    return INT_Memory_FirstPresent(doc, std::span<const char* const>(names.begin(), names.size()));
}

int32_t INT_Memory_Error(const std::string& tool, const std::string& code, const std::string& message);
int32_t INT_Memory_ErrorW(const std::string& tool, const std::string& code, const std::wstring& message);
int32_t INT_Memory_Completed(const std::wstring& text);

// Output routing requested explicitly (any of the twelve output arguments with text).
bool INT_Memory_HasExplicitOutput(int32_t doc);
// The reading variant used by Delete: each present output argument read as text (objects and numbers too).
bool INT_Memory_HasExplicitOutputReading(int32_t doc);
// Routes `text` through the tool I/O layer and attaches its outcome to the response; returns the response, or a
// replacing ERROR response (the original is freed) when routing fails.
int32_t INT_Memory_RouteOutput(const std::string& tool,
                               int32_t doc,
                               int32_t response,
                               int32_t srcKind,
                               const std::wstring& srcName,
                               const std::wstring& text,
                               int32_t changed);

std::wstring INT_Memory_Wide(const std::string& utf8);
std::string INT_Memory_Utf8(const std::wstring& text);
bool INT_Memory_EndsWithNoCase(const std::string& text, const std::string& suffix);
