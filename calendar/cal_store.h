// The planner's store file "CalendarTools.store.json" (schema "CalendarToolsStoreV1": view members and one
// escaped record line per event), the planner's own small JSON writer and reader for it, and the
// "CalendarToolsPreviewV1" document of the preview panel. Used on the planner window's thread.
#pragma once

#include <cstdint>
#include <string>

#include "calendar/cal_events.h"

std::string CAL_JsonEscape(const std::string& text);
std::string CAL_BoolText(int32_t value);
std::string CAL_RecordEscape(const std::string& text);
std::string CAL_RecordUnescape(const std::string& text);
std::string CAL_RecordField(const std::string& line, int32_t k);
std::string CAL_EventRecordLine(int32_t n);
void CAL_ParseEventRecordLine(const std::string& line, CalendarEvent& event);

// Decodes the string that starts with a double quote at `position` (0-based) and moves `position` past its
// closing quote; "" with `position` unchanged when no quote stands there.
std::string CAL_JsonDecodeString(const std::string& text, size_t& position);
std::string CAL_JsonGetString(const std::string& json, const std::string& key);
int32_t CAL_JsonGetInt(const std::string& json, const std::string& key);

std::string CAL_EventJson(int32_t n);
std::string CAL_PreviewJson(int32_t n);

// Whole file as bytes; "" when it cannot be read. The write replaces the file's whole content: 1 or 0.
std::string CAL_ReadTextFile(const std::string& path);
int32_t CAL_WriteTextFile(const std::string& path, const std::string& text);

// 1 written, 0 failed (nothing changes, the table stays unsaved).
int32_t CAL_SaveStore(const std::string& path);
// 1 loaded; 0 when the file is missing, empty or unreadable (the model is left as it was).
int32_t CAL_LoadStore(const std::string& path);
