/*
 * Reads typed arguments out of a parsed JSON document, and converts and moves raw bytes for the
 * same tool. The readers look the path up first, so a missing node is told apart from one that
 * cannot be read, and they clear or default their outputs before anything can fail. The list
 * readers share one helper that hands them child node ids to convert in array order. The rest
 * keeps no state between calls: option words are folded to one spelling, and file paths are
 * decoded strictly from UTF-8 before Windows sees them.
 */
#include "tools/registry/tool_io_echo.h"

#include <windows.h>

#include "config/atomic_file.h"
#include "config/path_resolve.h"
#include "json/json.h"
#include "net/base64.h"
#include "core/plain_text.h"
#include "tools/registry/tool_args.h"
#include "tools/registry/tool_io_codec.h"

using plain::Lower;
using plain::Trim;
using plain::Upper;
using plain::Utf8;
using plain::Wide;

namespace {

// WriteFile takes a 32-bit length, so a larger buffer has to go out in pieces; 1 << 24 is 16 MiB.
constexpr DWORD kWriteChunkBytes = 1u << 24;  // one WriteFile call writes at most this much

// A document id of 0 or less and an empty path both count as absent, so callers test only for a
// result above 0.
int32_t NodeAt(int32_t doc, const std::string& path) {
    return (doc > 0 && !path.empty()) ? W_JSON_FindNodeByPath(doc, Wide(path)) : 0;
}

// The element nodes of the array at `path`: 0 absent, -1 not an array, 1 with `ids`.
int32_t ArrayElements(int32_t doc, const std::string& path, std::vector<int32_t>& ids) {
    ids.clear();
    const int32_t node = NodeAt(doc, path);
    if (node <= 0) {
        return 0;
    }
    if (W_JSON_Node_GetType(node) != kJsonTypeArray) {
        return -1;
    }
    // A failed child listing is treated as an empty array: the caller gets 1 with no ids, not an
    // error.
    if (W_JSON_Node_GetChildIDs(node, ids) < 0) {
        ids.clear();
    }
    return 1;
}

}  // namespace

// Gives the node's serialised JSON whatever its type. The -1 here means that serialising produced
// no text; no type is refused.
int32_t INT_Echo_ReadJsonText(int32_t doc, const std::string& path, std::string& text) {
    text.clear();
    const int32_t node = NodeAt(doc, path);
    if (node <= 0) {
        return 0;
    }
    text = Utf8(W_JSON_Node_ToString(node, 0, 0));
    return text.empty() ? -1 : 1;
}

// An element with no usable node or no text becomes the word null instead of being skipped, so
// list[i] still matches array index i.
int32_t INT_Echo_ReadJsonList(int32_t doc, const std::string& path, std::vector<std::string>& list, int32_t& count) {
    list.clear();
    count = 0;
    std::vector<int32_t> ids;
    const int32_t r = ArrayElements(doc, path, ids);
    if (r != 1) {
        return r;
    }
    for (int32_t id : ids) {
        const std::string json = id > 0 ? Utf8(W_JSON_Node_ToString(id, 0, 0)) : std::string();
        list.push_back(json.empty() ? "null" : json);
    }
    count = static_cast<int32_t>(list.size());
    return 1;
}

// Strings come back as their plain value, other types as JSON text. An unusable node adds an empty
// string, which keeps positions aligned with the array.
int32_t INT_Echo_ReadTextList(int32_t doc, const std::string& path, std::vector<std::string>& list, int32_t& count) {
    list.clear();
    count = 0;
    std::vector<int32_t> ids;
    const int32_t r = ArrayElements(doc, path, ids);
    if (r != 1) {
        return r;
    }
    for (int32_t id : ids) {
        if (id <= 0) {
            list.emplace_back();
        } else if (W_JSON_Node_GetType(id) == kJsonTypeString) {
            list.push_back(Utf8(W_JSON_GetStringByNode(id)));
        } else {
            list.push_back(Utf8(W_JSON_Node_ToString(id, 0, 0)));
        }
    }
    count = static_cast<int32_t>(list.size());
    return 1;
}

// All or nothing: one element that is not a number, or that std::stod rejects (1e999 is out of
// range for a double), empties the list and returns -2. count is set only after the loop, so it
// stays 0 then.
int32_t INT_Echo_ReadNumbers(int32_t doc, const std::string& path, std::vector<double>& list, int32_t& count) {
    list.clear();
    count = 0;
    std::vector<int32_t> ids;
    const int32_t r = ArrayElements(doc, path, ids);
    if (r != 1) {
        return r;
    }
    for (int32_t id : ids) {
        if (id <= 0 || W_JSON_Node_GetType(id) != kJsonTypeNumber) {
            list.clear();
            return -2;
        }
        try {
            list.push_back(std::stod(Utf8(W_JSON_Node_ToString(id, 0, 0))));
        } catch (...) {
            list.clear();
            return -2;
        }
    }
    count = static_cast<int32_t>(list.size());
    return 1;
}

// Presence is tested first, so a nonzero status from JSON_ReadArgNumber can be reported as an
// invalid value and not as a missing one. value keeps defaultValue on each path except success,
// because the number is read into a local first.
int32_t INT_Echo_ReadIntArg(int32_t doc,
                            const std::string& path,
                            int32_t defaultValue,
                            int32_t required,
                            int32_t minimum,
                            int32_t maximum,
                            int32_t& value,
                            int32_t& present,
                            std::string& error) {
    value = defaultValue;
    present = 0;
    error.clear();
    if (NodeAt(doc, path) <= 0) {
        if (required != 0) {
            error = "Missing required argument: " + path;
            return -2;
        }
        return 0;
    }
    int32_t read = 0;
    int32_t status = 0;
    JSON_ReadArgNumber(doc, path, read, 0, minimum, maximum, 0, 0, 0, 1, defaultValue, &status);
    if (status != 0) {
        error = "Invalid integer argument: " + path;
        return -1;
    }
    value = read;
    present = 1;
    return 1;
}

// value is forced to 0 or 1, the default included: a defaultValue of 5 comes out as 1.
int32_t INT_Echo_ReadBoolArg(int32_t doc,
                             const std::string& path,
                             int32_t defaultValue,
                             int32_t required,
                             int32_t& value,
                             int32_t& present,
                             std::string& error) {
    value = defaultValue != 0 ? 1 : 0;
    present = 0;
    error.clear();
    if (NodeAt(doc, path) <= 0) {
        if (required != 0) {
            error = "Missing required argument: " + path;
            return -2;
        }
        return 0;
    }
    int32_t read = 0;
    if (JSON_ReadArgBoolean(doc, path, read) == 0) {
        error = "Invalid boolean argument: " + path;
        return -1;
    }
    value = read != 0 ? 1 : 0;
    present = 1;
    return 1;
}

// The echo takes the first output target that reads as text, a file path before a memory key before a name: a
// priority of its own, so it walks its own list rather than kOutputTargetArgs (whose order is by group).
int32_t INT_Echo_ReadOutputTarget(int32_t doc, std::string& target) {
    target.clear();
    const ToolArgs args(doc);
    for (const char* name : {"output_file_path", "output_memory_key", "output_name", "output.path", "output.name"}) {
        std::string text;
        // With an object in output_file_path and a string in output_name, the first is passed over
        // and the name is taken.
        if (args.Has(name) && args.ReadText(name, text) == ArgStatus::kRead) {
            target = text;
            return 1;
        }
    }
    return 0;
}

// Case and surrounding blanks are ignored, and a blank name means UTF-8. An unknown name also
// leaves "utf8" in out, so only the return value shows the refusal.
bool INT_Echo_NormalizeEncoding(const std::string& name, std::string& out) {
    out = "utf8";
    const std::string n = Lower(Trim(name));
    if (n.empty() || n == "utf8" || n == "utf-8") {
        return true;
    }
    if (n == "ansi") {
        out = "ansi";
        return true;
    }
    if (n == "unicode" || n == "utf16") {
        out = "utf16le";
        return true;
    }
    return false;
}

// The accepted word is stored in upper case, so " crlf " gives "CRLF". A refused word leaves out
// at "LF".
bool INT_Echo_NormalizeNewline(const std::string& name, std::string& out) {
    out = "LF";
    const std::string n = Upper(Trim(name));
    if (n.empty()) {
        return true;
    }
    if (n == "LF" || n == "CRLF" || n == "CR") {
        out = n;
        return true;
    }
    return false;
}

std::string INT_Echo_DecodeBase64(const std::string& text) {
    return HTP_Decode_Base64(text);
}

// Works byte by byte. These four values never occur inside a multi-byte UTF-8 sequence, so other
// characters stay whole.
std::string INT_Echo_StripWhitespace(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\t' && c != '\n' && c != '\r' && c != ' ') {
            out.push_back(c);
        }
    }
    return out;
}

// Stripping makes the result one unbroken line even if the encoder wraps its output.
std::string INT_Echo_EncodeBase64(const std::string& bytes) {
    std::string out;
    HTP_Encode_Base64(bytes, 0, out);
    return INT_Echo_StripWhitespace(out);
}

bool INT_Echo_ReadFileBytes(const std::string& path, std::string& bytes) {
    bytes.clear();
    if (path.empty()) {
        return false;
    }
    std::wstring wide;
    if (!INT_IO_DecodeUtf8Strict(path, wide) || UTL_ReadFileBytesW(wide, bytes) == 0) {
        bytes.clear();
        return false;
    }
    return true;
}

// Writes straight into the target. CREATE_ALWAYS empties an existing file before the first byte
// goes out and there is no rollback, so false can mean that the old content is already gone. Empty
// bytes succeed and leave an empty file.
bool INT_Echo_WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::wstring wide;
    if (Trim(path).empty() || !INT_IO_DecodeUtf8Strict(path, wide)) {
        return false;
    }
    const HANDLE file = CreateFileW(UTL_ToLongPathW(wide).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, kWriteChunkBytes));
        DWORD wrote = 0;
        // A call that succeeds but writes less than asked also ends the loop as a failure.
        ok = WriteFile(file, bytes.data() + done, chunk, &wrote, nullptr) != 0 && wrote == chunk;
        done += wrote;
    }
    CloseHandle(file);
    return ok;
}
