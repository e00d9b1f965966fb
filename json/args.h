// Readers of tool arguments from a request document, with defaults, bounds and a status code.
// Paths are UTF-8 in dot-and-bracket form ("params.arguments.items[2].name").
#pragma once

#include <cstdint>
#include <string>

// Status 1: missing/blank path/no document/false under mustBeTrue; 4: object, array, unknown text, or text
// or number under `strict`. Returns 1 when a value was read. `value` is always 0 or 1.
int32_t JSON_ReadArgBoolean(int32_t doc,
                            const std::string& path,
                            int32_t& value,
                            int32_t kind = 0,
                            int32_t mustBeTrue = 0,
                            int32_t allowText = 1,
                            int32_t strict = 0,
                            int32_t defaultValue = 0,
                            int32_t* status = nullptr);

// Reads a 32-bit integer clamped to [minimum, maximum] (maximum 0 means 2147483647). Status 1 missing,
// 4 object, 5 array without `allowArray`. Returns 1 when a value was read.
int32_t JSON_ReadArgNumber(int32_t doc,
                           const std::string& path,
                           int32_t& value,
                           int32_t kind = 0,
                           int32_t minimum = 0,
                           int32_t maximum = 0,
                           int32_t required = 0,
                           int32_t allowArray = 0,
                           int32_t sumArray = 0,
                           int32_t allowText = 1,
                           int32_t defaultValue = 0,
                           int32_t* status = nullptr);

// Reads a text (UTF-8, always trimmed). Status 1 missing or empty under `required`, 4 array/object not
// allowed. Returns 1 when a text was read.
int32_t JSON_ReadArgString(int32_t doc,
                           const std::string& path,
                           std::string& text,
                           int32_t kind = 0,
                           int32_t required = 0,
                           int32_t allowArray = 0,
                           int32_t allowObject = 0,
                           int32_t unescape = 0,
                           int32_t trim = 1,
                           const std::string& delimiter = ",",
                           int32_t* status = nullptr);

// Reads a double; also accepts slash paths. Status 2 missing under `required`, 4 out of bounds under
// `checkBounds`, 5 null not allowed / wrong type / not a number. Returns 1 when read or defaulted.
int32_t JSON_ReadArgDouble(int32_t doc,
                           const std::string& path,
                           double& value,
                           int32_t expectedType = 0,
                           double minimum = 0.0,
                           double maximum = 0.0,
                           int32_t required = 0,
                           int32_t allowNull = 0,
                           int32_t checkType = 0,
                           int32_t checkBounds = 0,
                           double defaultValue = 0.0,
                           int32_t* status = nullptr);

// The bounds step of JSON_ReadArgNumber. Status 6 outside the bounds without `clamp`, or a blank path.
void JSON_ValidateAndLog(int32_t& value,
                         const std::string& path,
                         int32_t minimum,
                         int32_t maximum,
                         int32_t clamp,
                         int32_t required = 0,
                         int32_t* clamped = nullptr,
                         int32_t* status = nullptr);
// 0 within [minimum, maximum] or clamped; 6 outside without `clamp`.
int32_t JSON_ValidateBoundsAndClamp(int32_t& value, int32_t minimum, int32_t maximum, int32_t clamp, int32_t& clamped);

// "a.b[2].c" to "/a/b/2/c"; empty when the path is empty or malformed.
std::wstring JSON_PathToPointer(const std::string& path);
// 1 when the list value at `path` ("[a, b]" or "a,b") holds `item` (case-insensitive).
int32_t JSON_ArgListContains(int32_t doc, const std::wstring& path, const std::string& item);
int32_t W_JSON_ArrayGetLengthEx(int32_t doc, const std::wstring& path);
