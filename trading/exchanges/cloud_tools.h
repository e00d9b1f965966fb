// CloudTools: image generation and editing (answered by the picture tools), OpenAI speech synthesis and raw Kraken
// and Binance REST requests as MCP tools; and the small tool-definition and argument helpers that the trading tool
// definitions use as well.
//
// State: none between calls apart from the Kraken handler's last nonce (cloud_handlers.cpp). Registration runs
// once on the thread that initialises the server; the dispatcher and helpers run on any connection thread.
#pragma once

#include <cstdint>
#include <string>

#include "tools/registry/registry.h"
#include "tools/registry/tool_table.h"

// --- tool-definition and argument helpers
// Appends a tool (enabled, empty parameter list); its position, or 0 when the table is full (nothing changed).
int32_t INT_CloudTools_AddTool(ToolFullDefArray& tools,
                               int32_t& count,
                               const std::wstring& name,
                               const std::wstring& title,
                               const std::wstring& description);
// Appends a parameter record to a tool's parameter list (an LnVec handle); left out when the pool is exhausted.
void INT_CloudTools_AddParam(int32_t paramList,
                             const std::wstring& name,
                             const std::wstring& description,
                             const std::wstring& type,
                             int32_t required);
// A "COMPLETED" client response holding the document's compact text; the document is freed.
int32_t INT_CloudTools_JsonResult(int32_t resultDoc);
// The value at path as text (a string as UTF-8, a number as its text, a boolean "true"/"false", null as the empty
// text, an object or array serialised); the default when the path is missing.
std::string INT_CloudTools_ArgText(int32_t doc, const std::string& path, const std::string& defaultValue);
int32_t INT_CloudTools_ArgBool(int32_t doc, const std::string& path, int32_t defaultValue);

// --- credentials (a value still in its "crypted-" form counts as missing)
int32_t INT_CloudTools_LoadPlainKey(const std::string& name, std::string& value);
std::string INT_CloudTools_OpenAIKey();
int32_t INT_CloudTools_HasKrakenCredentials();
int32_t INT_CloudTools_HasBinanceCredentials();

// --- family entry points
int32_t INT_CloudTools_IsCategoryEnabled();
void INT_RegisterTools_Cloud(ToolFullDefArray& tools, int32_t& count);
const ToolTable& INT_CloudToolTable();  // one row per tool; rows are registered under their conditions
int32_t FM_CloudTools_Dispatcher(int32_t doc);

// --- handlers
int32_t FM_CloudTools_OpenAITextToSpeech(int32_t doc);
int32_t FM_CloudTools_KrakenRequest(int32_t doc);
int32_t FM_CloudTools_BinanceRequest(int32_t doc);
// "<program folder>Captures\Cloud_TTS_MM-DD-YYYY_hhmmss.mp3" (the folder is created when missing).
std::string INT_CloudTools_DefaultSpeechPath();

// The picture tools' handlers that answer "GenerateImage" and "PictureEdit", set by the picture family when it is
// part of the build; while unset, those calls fail with "NOT_AVAILABLE".
using CloudPictureHandlerFn = int32_t (*)(int32_t doc);
void INT_CloudTools_SetPictureHandlers(CloudPictureHandlerFn generateImage, CloudPictureHandlerFn pictureEdit);
