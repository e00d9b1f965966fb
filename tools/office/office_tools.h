// OfficeTools: the sixty "Office::" tools for Outlook, Word, Excel, PowerPoint and Publisher. Registration (once
// at start-up, only for the applications detected on the machine) and the family dispatcher.
//
// The dispatcher runs on the thread that carries the tool call and moves the whole call onto the Office work
// thread (office_core.h), where all Office state lives.
#pragma once

#include <cstdint>
#include <string>

#include "tools/registry/registry.h"

// Registers the tools of the detected applications, in the order Outlook, Word, Excel, PowerPoint, Publisher
// (a ToolFamilyRegisterFn).
void INT_RegisterTools_Office(ToolFullDefArray& tools, int32_t& count);
// One definition with an empty parameter list; its index, or 0 when the table is full.
int32_t INT_OfficeTools_AddTool(ToolFullDefArray& tools,
                                int32_t& count,
                                const std::wstring& name,
                                const std::wstring& title,
                                const std::wstring& description);
// One parameter of the definition at `index`; nothing is added when the parameter pool is exhausted.
void INT_OfficeTools_AddParam(ToolFullDefArray& tools,
                              int32_t index,
                              const std::wstring& name,
                              const std::wstring& description,
                              const std::wstring& type,
                              int32_t required);

// Routes a request whose category is "Office" (a ToolDispatcherFn). Returns the handler's ClientResponse, a
// FAILED response (tool word "Office") for NOT_CONFIGURED, NOT_AVAILABLE and UNKNOWN_METHOD, or 0 for a
// registered tool whose handler is not part of this build, which the caller reports as a dispatch failure.
int32_t FM_Office_Dispatcher(int32_t request);

// The lower-case method key of a tool name ("Office::PowerPoint_AddSlide" after the category: "ppt_addslide").
std::string INT_Office_NormalizeMethod(const std::string& name);
// Every occurrence of `search` replaced; `replacement` must not contain `search`. Empty search: text unchanged.
std::string INT_Office_ReplaceAll(const std::string& text, const std::string& search, const std::string& replacement);
