// Per-thread error state and last result of the JSON library.
//
// Operations record failures as a code and a time-stamped line; callers read them right after a call.
// Every field is thread-local: a thread sees only what its own calls recorded.
#pragma once

#include <cstdint>
#include <string>

// Error codes shared by the whole JSON library.
constexpr int32_t kJsonErrNone = 0;
constexpr int32_t kJsonErrArgument = 1;        // invalid argument or handle
constexpr int32_t kJsonErrNotFound = 2;        // key or path not found
constexpr int32_t kJsonErrIndex = 4;           // array index out of range
constexpr int32_t kJsonErrType = 5;            // wrong node type
constexpr int32_t kJsonErrAlloc = 6;           // allocation failure
constexpr int32_t kJsonErrInternal = 7;        // internal, container or file failure
constexpr int32_t kJsonErrParse = 8;           // syntax error
constexpr int32_t kJsonErrArrayTooLarge = 11;  // array above kJsonMaxArrayNodes elements
constexpr int32_t kJsonErrCopy = 13;           // deep copy failed during a merge
constexpr int32_t kJsonErrInvalidNode = 14;    // node id out of range or freed
constexpr int32_t kJsonErrEmptyPath = 16;      // empty or blank path
constexpr int32_t kJsonErrKeyIndex = 17;       // object key index failure

// Records (code not 0) or clears (code 0) the calling thread's error state; other modules use it for routines
// that report their failures the way the library's own do.
void INT_JSON_SetError(const std::string& operation, const std::string& text, int32_t code);

int32_t W_JSON_GetLastError();
// "[MM-DD-YYYY hh:mm:ss] [JSON:<operation>] Error (<code>): <text>", empty when the code is 0.
std::wstring W_JSON_GetLastErrorText();
std::string W_JSON_GetLastErrorTextUtf8();

// Stores `text` as the thread's last result (wide and UTF-8 copies).
void W_JSON_SetLastResult(const std::wstring& text);
std::wstring W_JSON_GetLastResult();
std::string W_JSON_GetLastResultUtf8();

bool W_JSON_GetCopyToClipboard();
void W_JSON_SetCopyToClipboard(bool copy);

// What the library reaches outside itself for, set by the HTTP library (HTP_InstallJsonHooks) when the program
// starts. Left null: W_JSON_ParseString() has no reply text to fall back on, and no result reaches the clipboard.
struct JsonOutsideOps {
    std::wstring (*lastHttpReply)() = nullptr;  // the calling thread's last HTTP reply text
    bool (*setClipboard)(const std::wstring& text) = nullptr;
};
void W_JSON_SetOutsideOps(const JsonOutsideOps& ops);
