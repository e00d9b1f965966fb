// MemoryTools::JSON_Escape and JSON_Unescape: encode a stored value (JSON string body, Base64, hexadecimal) or
// decode it back, storing the result under another key.
#include <string>

#include "json/json.h"
#include "core/plain_text.h"
#include "net/base64.h"
#include "tools/registry/tool_args.h"
#include "tools/registry/tool_io_args.h"
#include "tools/registry/tools_list.h"
#include "tools/system/memory_store.h"
#include "tools/system/memory_tools.h"
#include "tools/system/memory_tools_internal.h"

namespace {

constexpr char kEscapeTool[] = "MemoryTools::JSON_Escape";
constexpr char kUnescapeTool[] = "MemoryTools::JSON_Unescape";
constexpr char kHexDigits[] = "0123456789ABCDEF";

// The overwrite flag from the first present of its spellings; false by default.
bool ReadOverwrite(int32_t doc) {
    const std::string name =
        INT_Memory_FirstPresent(doc, {"overwrite", "in_place", "output_overwrite", "output.overwrite"});
    return !name.empty() && ToolArgs(doc).Flag(name, false);
}

const char* const kDestinations[] = {"destination_key", "output_key", "output_memory_key", "target_memory_key",
                                     "output.key"};

std::string FirstPresentDestination(int32_t doc) {
    for (const char* name : kDestinations) {
        if (INT_Memory_Present(doc, name))
            return name;
    }
    return std::string();
}

std::string Num(size_t n) {
    return std::to_string(n);
}

}  // namespace

int32_t INT_HexEncodeBytes(const std::string& bytes, std::string& text) {
    text.clear();
    text.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        text.push_back(kHexDigits[b >> 4]);
        text.push_back(kHexDigits[b & 0x0F]);
    }
    return 1;
}

int32_t INT_HexDigitValue(int32_t code) {
    if (code >= '0' && code <= '9')
        return code - '0';
    if (code >= 'A' && code <= 'F')
        return code - 'A' + 10;
    if (code >= 'a' && code <= 'f')
        return code - 'a' + 10;
    return -1;
}

int32_t INT_HexDecodeText(const std::string& text, std::string& bytes) {
    bytes.clear();
    std::string t = plain::Trim(text);
    std::string clean;
    clean.reserve(t.size());
    for (char c : t) {
        if (c != '\r' && c != '\n' && c != '\t' && c != ' ')
            clean.push_back(c);
    }
    if (clean.size() > 1 && clean[0] == '0' && (clean[1] == 'x' || clean[1] == 'X'))
        clean.erase(0, 2);
    if (clean.size() % 2 != 0)
        return 0;
    std::string out;
    out.reserve(clean.size() / 2);
    for (size_t i = 0; i < clean.size(); i += 2) {
        const int32_t hi = INT_HexDigitValue(static_cast<unsigned char>(clean[i]));
        const int32_t lo = INT_HexDigitValue(static_cast<unsigned char>(clean[i + 1]));
        if (hi < 0 || lo < 0)
            return 0;
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    bytes = out;
    return 1;
}

namespace {

// JSON_Escape's source key ("source_key", or the legacy "key"); 0 when it is given, else an ERROR response.
int32_t ReadEscapeSource(int32_t doc, std::string& source) {
    if (INT_Memory_Present(doc, "key") && INT_Memory_Present(doc, "source_key")) {
        return INT_Memory_Error(kEscapeTool, "PARAM_CONFLICT",
                                "Provide only one source key parameter: 'source_key' (preferred) OR 'key'.");
    }
    INT_Memory_ReadText(doc, INT_Memory_Present(doc, "source_key") ? "source_key" : "key", source, 1);
    source = plain::Trim(source);
    if (source.empty())
        return INT_Memory_Error(kEscapeTool, "MISSING_SOURCE_KEY", "Missing required 'source_key' (or legacy 'key').");
    return 0;
}

// JSON_Escape's encoding word, lower-cased; "json" when missing or blank, "b64" read as "base64".
std::string ReadEscapeEncoding(int32_t doc) {
    std::string encoding = "json";
    std::string text;
    if (INT_Memory_Present(doc, "encoding") && INT_Memory_ReadText(doc, "encoding", text, 0)) {
        encoding = plain::Lower(plain::Trim(text));
        if (encoding.empty())
            encoding = "json";
        if (encoding == "b64")
            encoding = "base64";
    }
    return encoding;
}

// JSON_Escape's destination key: the one destination argument given, else the source itself under overwrite, else
// the source with a suffix naming the encoding. 0 when valid, else an ERROR response.
int32_t ReadEscapeDestination(int32_t doc,
                              const std::string& source,
                              const std::string& encoding,
                              bool overwrite,
                              std::string& destination) {
    int32_t withText = 0;
    for (const char* name : kDestinations)
        withText += INT_ArgHasText(doc, ToolArgs::Path(name)) != 0 ? 1 : 0;
    if (withText > 1) {
        return INT_Memory_Error(kEscapeTool, "PARAM_CONFLICT",
                                "Provide only one destination parameter: destination_key OR one output_* alias.");
    }
    if (INT_Memory_Present(doc, "destination_key") && !INT_Memory_ReadText(doc, "destination_key", destination, 0))
        return INT_Memory_Error(kEscapeTool, "INVALID_DESTINATION", "'destination_key' must be a string.");
    const std::string destName = FirstPresentDestination(doc);
    destination.clear();
    if (!destName.empty())
        INT_Memory_ReadText(doc, destName, destination, 0);
    destination = plain::Trim(destination);
    if (!destination.empty() && destination == source && !overwrite) {
        return INT_Memory_Error(
            kEscapeTool, "OVERWRITE_REQUIRED",
            "destination_key equals source_key. Set overwrite=true (or in_place=true) to allow in-place overwrite.");
    }
    if (!destination.empty())
        return 0;
    if (overwrite)
        destination = source;
    else if (encoding == "base64")
        destination = source + "_b64";
    else if (encoding == "hex")
        destination = source + "_hex";
    else
        destination = source + "_json";
    return 0;
}

// `value` encoded as a JSON string body, Base64 or hexadecimal; false for any other encoding.
bool EncodeValue(const std::string& value, const std::string& encoding, std::wstring& result) {
    if (encoding == "json") {
        result = W_JSON_EscapeString(INT_Memory_Wide(value), false);
    } else if (encoding == "base64") {
        std::string encoded;
        if (HTP_Encode_Base64(value, 0, encoded) == 0)
            encoded.clear();
        result = INT_Memory_Wide(encoded);
    } else if (encoding == "hex") {
        std::string hex;
        INT_HexEncodeBytes(value, hex);
        result = INT_Memory_Wide(hex);
    } else {
        return false;
    }
    return true;
}

// The encoding a key's suffix names (_hex, _b64, _json); Base64 when it names none.
std::string EncodingOfKey(const std::string& key) {
    if (INT_Memory_EndsWithNoCase(key, "_hex"))
        return "hex";
    if (INT_Memory_EndsWithNoCase(key, "_b64"))
        return "base64";
    if (INT_Memory_EndsWithNoCase(key, "_json"))
        return "json";
    return "base64";
}

// The key a decoded value goes to: the source without its _escaped, _b64, _hex or _json suffix, else with
// "_binary" added.
std::string DecodedKeyName(const std::string& source) {
    std::string destination;
    if (source.size() >= 8 && INT_Memory_EndsWithNoCase(source, "_escaped")) {
        destination = source.substr(0, source.size() - 8);
    } else if (INT_Memory_EndsWithNoCase(source, "_b64") || INT_Memory_EndsWithNoCase(source, "_hex")) {
        destination = source.substr(0, source.size() - 4);
    } else if (INT_Memory_EndsWithNoCase(source, "_json")) {
        destination = source.substr(0, source.size() - 5);
    }
    return destination.empty() ? source + "_binary" : destination;
}

// Decodes `value` from Base64, hexadecimal or a JSON string body; 0 when decoded, else an ERROR response.
int32_t DecodeValue(const std::string& value, const std::string& encoding, std::string& decoded) {
    if (encoding == "base64" || encoding == "b64") {
        decoded = HTP_Decode_Base64(value);
        if (value.find_first_not_of(" \t\r\n") != std::string::npos && decoded.empty()) {
            return INT_Memory_Error(kUnescapeTool, "DECODE_FAIL",
                                    "Base64 decoding failed. Input does not appear to be valid Base64.");
        }
    } else if (encoding == "hex") {
        if (INT_HexDecodeText(value, decoded) == 0) {
            return INT_Memory_Error(kUnescapeTool, "DECODE_FAIL",
                                    "Hex decoding failed. Ensure input length is even and contains only hex digits.");
        }
    } else if (encoding == "json") {
        decoded = INT_Memory_Utf8(W_JSON_UnescapeString(INT_Memory_Wide(value)));
    } else {
        return INT_Memory_Error(kUnescapeTool, "BAD_ENCODING",
                                "Unsupported encoding '" + encoding + "'. Supported: base64|hex|json.");
    }
    return 0;
}

}  // namespace

int32_t FM_Memory_JSONEscape(int32_t doc) {
    std::string source;
    if (const int32_t refused = ReadEscapeSource(doc, source))
        return refused;
    const bool overwrite = ReadOverwrite(doc);
    const std::string encoding = ReadEscapeEncoding(doc);
    std::string destination;
    if (const int32_t refused = ReadEscapeDestination(doc, source, encoding, overwrite, destination))
        return refused;

    int32_t found = 0;
    int32_t isTemp = 0;
    std::string type;
    const std::string value = MCP_MemoryRecallEx(source, found, isTemp, type);
    if (!found)
        return INT_Memory_Error(kEscapeTool, "KEY_NOT_FOUND", "Memory key '" + source + "' not found.");
    std::wstring result;
    if (!EncodeValue(value, encoding, result)) {
        return INT_Memory_Error(kEscapeTool, "UNSUPPORTED_ENCODING",
                                "Unsupported encoding '" + encoding + "'. Use json|base64|hex.");
    }
    int32_t destFound = 0;
    std::string destType;
    MCP_MemoryRecallEx(destination, destFound, isTemp, destType);
    const int32_t persist = destFound && plain::Upper(destType) == "PERMANENT" ? 1 : 0;
    if (MCP_MemoryStore(destination, result, persist, 0, 0) == 0) {
        return INT_Memory_Error(kEscapeTool, "STORE_FAILED", "Failed to store result into key '" + destination + "'.");
    }
    const std::wstring sourceW = INT_Memory_Wide(value);
    return INT_Memory_Completed(INT_Memory_Wide(
        "Stored escaped/encoded value. source_key='" + source + "', destination_key='" + destination + "', encoding='" +
        encoding + "', bytes_in=" + Num(sourceW.size()) + ", bytes_out=" + Num(result.size()) +
        ", persistence=" + (persist ? "PERMANENT" : "TEMPORARY")));
}

int32_t FM_Memory_JSONUnescape(int32_t doc) {
    std::string source;
    if (!INT_Memory_ReadText(doc, "source_key", source, 0) && !INT_Memory_ReadText(doc, "key", source, 1))
        source.clear();
    source = plain::Trim(source);
    if (source.empty()) {
        return INT_Memory_Error(kUnescapeTool, "MISSING_KEY",
                                "Required argument 'source_key' (or legacy 'key') is missing or invalid.");
    }
    std::string encoding;
    if (INT_Memory_Present(doc, "encoding"))
        INT_Memory_ReadText(doc, "encoding", encoding, 0);
    encoding = plain::Lower(plain::Trim(encoding));
    if (encoding.empty())
        encoding = EncodingOfKey(source);
    std::string destination;
    const std::string destName = FirstPresentDestination(doc);
    if (!destName.empty())
        INT_Memory_ReadText(doc, destName, destination, 0);
    destination = plain::Trim(destination);
    const bool overwrite = ReadOverwrite(doc);
    std::string persistMode;
    if (INT_Memory_Present(doc, "persist_mode"))
        INT_Memory_ReadText(doc, "persist_mode", persistMode, 0);
    persistMode = plain::Lower(plain::Trim(persistMode));
    if (destination.empty())
        destination = overwrite ? source : DecodedKeyName(source);

    // The source is looked at first: a missing source is the fault to report, whatever the destination holds.
    int32_t found = 0;
    int32_t isTemp = 0;
    std::string type;
    const std::string value = MCP_MemoryRecallEx(source, found, isTemp, type);
    if (!found)
        return INT_Memory_Error(kUnescapeTool, "NOT_FOUND", "Source key '" + source + "' not found.");
    int32_t destPermanent = 0;
    int32_t destExists = 0;
    MCP_MemoryKeyStatus(destination, destPermanent, destExists);
    if (destExists && !overwrite) {
        return INT_Memory_Error(kUnescapeTool, "TARGET_EXISTS",
                                "Destination key already exists. Set overwrite=true to replace it.");
    }
    int32_t persist = destExists && destPermanent ? 1 : 0;
    if (persistMode == "persistent" || persistMode == "permanent")
        persist = 1;
    else if (persistMode == "temp" || persistMode == "temporary")
        persist = 0;

    std::string decoded;
    if (const int32_t refused = DecodeValue(value, encoding, decoded))
        return refused;
    if (MCP_MemoryStore(destination, INT_Memory_Wide(decoded), persist, 0, 0) == 0)
        return INT_Memory_Error(kUnescapeTool, "STORE_FAIL", "Failed to store result into destination key.");
    return INT_Memory_Completed(INT_Memory_Wide(
        "Unescaped '" + source + "' -> '" + destination + "' using " + encoding + ". EscapedLen=" + Num(value.size()) +
        ", OutLen=" + Num(decoded.size()) + ". Persistence=" + (persist ? "PERMANENT" : "TEMPORARY") + "."));
}
