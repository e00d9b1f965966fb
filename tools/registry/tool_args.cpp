// Typed argument reads over the request document. No state of its own: every call reads the caller's document on
// the caller's thread, through the readers of json/args.h and the tool I/O layer.
#include "tools/registry/tool_args.h"

#include "config/text_utils.h"
#include "json/args.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "tools/registry/io_args.h"
#include "tools/registry/tool_io_args.h"

std::string ToolArgs::Path(const std::string& name) {
    return "params.arguments." + name;
}

std::wstring ToolArgs::WidePath(const std::string& name) {
    return HTP_Utf8ToWide(Path(name));
}

// True when the argument is present, whatever its value (null included).
bool ToolArgs::Has(const std::string& name) const {
    return INT_IO_ArgExists(doc_, Path(name)) == 1;
}

bool ToolArgs::HasAny(std::span<const char* const> names) const {
    for (const char* name : names) {
        if (Has(name))
            return true;
    }
    return false;
}

// The argument's JSON type (kJsonType...), kJsonTypeFree when it is missing.
int32_t ToolArgs::Type(const std::string& name) const {
    return W_JSON_GetTypeByPath(doc_, WidePath(name));
}

// The argument's node id, 0 or less when it is missing.
int32_t ToolArgs::Node(const std::string& name) const {
    return W_JSON_FindNodeByPath(doc_, WidePath(name));
}

// Trimmed text with one pair of enclosing double quotes removed; numbers, booleans and null read as their text.
// kWrongType for an array or an object, kMissing when absent; `text` is empty unless kRead.
ArgStatus ToolArgs::ReadText(const std::string& name, std::string& text) const {
    int32_t status = 0;
    if (JSON_ReadArgString(doc_, Path(name), text, 0, 0, 0, 0, 0, 1, ",", &status) != 0)
        return ArgStatus::kRead;
    return status == 4 ? ArgStatus::kWrongType : ArgStatus::kMissing;
}

// ReadText's text, or `fallback` when it is missing or an array or object (a blank value reads as "").
std::string ToolArgs::Text(const std::string& name, const std::string& fallback) const {
    std::string text;
    return ReadText(name, text) == ArgStatus::kRead ? text : fallback;
}

// The string exactly as sent (not trimmed): 1 a string, 0 missing, -1 present but not a string (`text` empty).
int32_t ToolArgs::ReadExact(const std::string& name, std::wstring& text) const {
    text.clear();
    const std::wstring path = WidePath(name);
    const int32_t type = W_JSON_GetTypeByPath(doc_, path);
    if (type == kJsonTypeFree)
        return 0;
    if (type != kJsonTypeString)
        return -1;
    text = W_JSON_GetStringByPath(doc_, path);
    return 1;
}

// The string exactly as sent, or `fallback` when it is missing or not a string.
std::wstring ToolArgs::WideText(const std::string& name, const std::wstring& fallback) const {
    std::wstring text;
    return ReadExact(name, text) == 1 ? text : fallback;
}

// WideText as UTF-8.
std::string ToolArgs::String(const std::string& name, const std::string& fallback) const {
    std::wstring text;
    return ReadExact(name, text) == 1 ? HTP_WideToUtf8(text) : fallback;
}

// Any scalar as text, untouched: a string exactly as sent, a number as its JSON text, a boolean as "true" or
// "false". "" when the argument is missing, null, an array or an object.
std::string ToolArgs::ValueText(const std::string& name) const {
    const std::wstring path = WidePath(name);
    switch (W_JSON_GetTypeByPath(doc_, path)) {
        case kJsonTypeString:
            return HTP_WideToUtf8(W_JSON_GetStringByPath(doc_, path));
        case kJsonTypeNumber:
            return HTP_WideToUtf8(W_JSON_GetNumberByPath(doc_, path));
        case kJsonTypeBoolean:
            return W_JSON_GetBooleanByPath(doc_, path) != 0 ? "true" : "false";
        default:
            return std::string();
    }
}

// A 32-bit integer clamped to [minimum, maximum] (maximum 0 means 2147483647). Numbers round to the nearest
// (halves to even), numeric texts are accepted (other texts and null read as 0), booleans read as 0/1. `fallback`,
// unclamped, when the argument is missing, an array or an object.
int32_t ToolArgs::Int(const std::string& name, int32_t minimum, int32_t maximum, int32_t fallback) const {
    int32_t value = 0;
    return ReadInt(name, minimum, maximum, value) ? value : fallback;
}

// Int's rule; false (value 0) when the argument is missing, an array or an object.
bool ToolArgs::ReadInt(const std::string& name, int32_t minimum, int32_t maximum, int32_t& value) const {
    int32_t status = 0;
    if (JSON_ReadArgNumber(doc_, Path(name), value, 0, minimum, maximum, 0, 0, 0, 1, 0, &status) != 0)
        return true;
    value = 0;
    return false;
}

// A lenient 32-bit integer: a number, a boolean (1 or 0), or the leading number of a text ("12.5px" reads 12; a
// text without one, blanks included, reads 0); rounded to the nearest (halves to even) and held to the 32-bit
// range, never clamped further. `fallback` when the argument is missing, null, an array, an object or "".
int32_t ToolArgs::LeadingInt(const std::string& name, int32_t fallback) const {
    return UTL_JsonGetLongByPath(doc_, WidePath(name), fallback);
}

// A double from a number or a numeric text; `fallback` when missing, null, or not a number. No bounds.
double ToolArgs::Number(const std::string& name, double fallback) const {
    double value = fallback;
    int32_t status = 0;
    if (JSON_ReadArgDouble(doc_, Path(name), value, 0, 0.0, 0.0, 0, 0, 0, 0, fallback, &status) == 0)
        return fallback;
    return value;
}

// Tolerant flag: true/false, a number (not 0 is true), or a word TRUE/1/YES/ON/ENABLED or
// FALSE/0/NO/OFF/DISABLED (trimmed, any case). `fallback` for any other value and when missing.
bool ToolArgs::Flag(const std::string& name, bool fallback) const {
    return INT_IO_ReadJsonBoolByPath(doc_, Path(name), fallback ? 1 : 0) != 0;
}

// Narrow flag: true/false, a number (not 0 is true), or the texts TRUE/1/FALSE/0 (trimmed, any case); null reads
// false. `fallback` for other words, arrays, objects and when missing.
bool ToolArgs::Boolean(const std::string& name, bool fallback) const {
    int32_t value = 0;
    int32_t status = 0;
    if (JSON_ReadArgBoolean(doc_, Path(name), value, 0, 0, 1, 0, fallback ? 1 : 0, &status) == 0)
        return fallback;
    return value != 0;
}

// Strict flag: true with `value` = fallback when missing, or with the value of a boolean, the number 0 or 1, or a
// Flag word; false (the caller reports the error) for anything else.
bool ToolArgs::ReadStrictFlag(const std::string& name, bool fallback, int32_t& value) const {
    return INT_IO_ReadJsonBoolStrict(doc_, Path(name), fallback ? 1 : 0, value);
}

// The tool I/O layer's string reader, untrimmed: 1 read, 2 blank while !allowEmpty, 0 missing, -1 not a string.
int32_t ToolArgs::ReadIoText(const std::string& name, bool allowEmpty, std::string& text) const {
    return INT_IO_ReadJsonStringByPath(doc_, Path(name), allowEmpty ? 1 : 0, text);
}

// A path: a string, or an object's "abs", "input", "path" or "value" string member. Blank is status 2.
int32_t ToolArgs::ReadIoPath(const std::string& name, std::string& text) const {
    return INT_IO_ReadPathArg(doc_, Path(name), 0, text);
}

// A memory key: a string, an object's key-like member, or any other value as its compact JSON. Blank is status 2.
int32_t ToolArgs::ReadIoMemoryKey(const std::string& name, std::string& text) const {
    return INT_IO_ReadMemoryKeyArg(doc_, Path(name), 0, text);
}

// Any present value reads (numbers, booleans and null as ""); false with NOT_FOUND in code and message otherwise.
bool ToolArgs::ReadIoTolerant(const std::string& name,
                              std::string& text,
                              std::string& code,
                              std::wstring& message) const {
    return INT_IO_ReadJsonValueTolerant(doc_, Path(name), text, code, message);
}
