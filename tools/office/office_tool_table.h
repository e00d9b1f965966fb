// The Office tool table (folder-internal): one row per tool in registration order, shared by the registration
// and the dispatcher.
#pragma once

#include <cstddef>
#include <cstdint>

enum class OfficeApp { kOutlook, kWord, kExcel, kPowerPoint, kPublisher };

struct OfficeParamRow {
    const wchar_t* name;
    const wchar_t* type;  // "string" or "number"
    int32_t required;
    const wchar_t* description;
};

constexpr size_t kOfficeMaxParams = 8;

struct OfficeToolRow {
    OfficeApp app;
    const wchar_t* name;  // "Office::Word_AddText"
    const wchar_t* title;
    const wchar_t* description;
    int32_t (*handler)(int32_t request);      // nullptr while the application's handlers are not part of the build
    OfficeParamRow params[kOfficeMaxParams];  // unused rows have a null name
};

// The sixty rows.
const OfficeToolRow* INT_Office_ToolRows(size_t& count);
