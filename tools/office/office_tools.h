// OfficeTools: the sixty "Office::" tools for Outlook, Word, Excel, PowerPoint and Publisher. Registration (once
// at start-up, only for the applications detected on the machine) and the family dispatcher.
//
// The dispatcher runs on the thread that carries the tool call and moves the whole call onto the Office work
// thread (office_core.h), where all Office state lives.
#pragma once

#include <cstdint>
#include <string>

#include "tools/registry/registry.h"
#include "tools/registry/tool_table.h"

// Registers the tools of the detected applications, in the order Outlook, Word, Excel, PowerPoint, Publisher
// (a ToolFamilyRegisterFn).
void INT_RegisterTools_Office(ToolFullDefArray& tools, int32_t& count);
// One row per tool, in registration order; only the rows of detected applications are registered.
const ToolTable& INT_OfficeToolTable();

// Routes a request whose category is "Office" (a ToolDispatcherFn). Returns the handler's ClientResponse, or a
// FAILED response (tool word "Office") for NOT_CONFIGURED, NOT_AVAILABLE and UNKNOWN_METHOD.
int32_t FM_Office_Dispatcher(int32_t request);

// The lower-case method key of a tool name ("Office::PowerPoint_AddSlide" after the category: "ppt_addslide").
std::string INT_Office_NormalizeMethod(const std::string& name);
