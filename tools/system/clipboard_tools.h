// ClipboardTools: read, write, clear and list the formats of the Windows clipboard; and the clipboard text
// helpers that other windows and tools use. The clipboard is opened for one short step at a time and never left
// open; handlers run on the connection thread of the request.
#pragma once

#include <cstdint>
#include <string>

#include "tools/registry/registry.h"
#include "tools/registry/tool_table.h"

void INT_RegisterTools_Clipboard(ToolFullDefArray& tools, int32_t& count);
const ToolTable& INT_ClipboardToolTable();  // one row per tool in registration order
// Returns the tool's result document, or an UNKNOWN_FUNCTION error payload for another word.
int32_t FM_Clipboard_Dispatcher(int32_t doc);
int32_t FM_Clipboard_Read(int32_t doc);
int32_t FM_Clipboard_Write(int32_t doc);
int32_t FM_Clipboard_Clear(int32_t doc);
int32_t FM_Clipboard_GetFormats(int32_t doc);

// The clipboard's Unicode text; "" when it holds none or cannot be opened.
std::wstring INT_ClipboardGetText();
// Puts the text on the clipboard (retried); false when the clipboard could not be set. An empty text leaves the
// clipboard untouched (true).
bool INT_ClipboardSetText(const std::wstring& text);
// The name GetFormats reports for a clipboard format number ("CF_TEXT", ..., "FORMAT_49187").
std::string INT_ClipboardFormatName(uint32_t format);
