// Node and document to JSON text (compact or indented), and saving a document to a UTF-16LE file.
#include "json/serializer.h"

#include <algorithm>
#include <atomic>

#include "core/plain_text.h"
#include "core/tree_maps.h"
#include "json/error.h"
#include "json/internal.h"
#include "json/obj_tree.h"
#include "server/log.h"

namespace {

// Strings longer than this that need no escaping are copied without going through the escaper.
constexpr size_t kLongStringShortcut = 1024;
// Strings are escaped in pieces of at most this many characters, so that the room asked for (six characters per
// character, an escape's longest form) stays small whatever the string's length.
constexpr size_t kEscapePieceChars = 4096;
// Least growth of the output buffer, in UTF-16 units.
constexpr size_t kMinGrowthChars = size_t{64} << 10;
// Deepest level written. Parsed documents stop at 128; only a node attached inside its own subtree (a cycle)
// or an absurd setter path goes further, and the recursion must not exhaust the thread's stack.
constexpr int32_t kMaxWriteDepth = 1000;
// Storage above this size (in UTF-16 units) stays with the thread's last result only while the text fills half
// of it: a large text written again finds its room, and a small one after it does not hold the memory.
constexpr size_t kMaxKeptBuffer = size_t{16} << 20;

std::string PadA(int64_t n) {
    return n >= 0 ? " " + std::to_string(n) : std::to_string(n);
}

bool NeedsEscape(std::wstring_view text) {
    for (wchar_t c : text) {
        if (c == L'"' || c == L'\\' || c < 0x20) {
            return true;
        }
    }
    return false;
}

// One serialisation: every level writes at `at` in one buffer, so nothing is built and copied per level. The
// buffer's size is its room (`end`); the text is the part before `at`. Writing through Room keeps the
// per-character work to a store: a std::wstring append checks, and writes a terminator, every time.
struct Writer {
    const JsonStore& s;
    std::wstring& buffer;
    bool pretty = false;
    std::wstring unit;
    wchar_t* at = buffer.data();
    wchar_t* end = buffer.data() + buffer.size();

    size_t Used() const { return static_cast<size_t>(at - buffer.data()); }
    // Where `count` characters can be written next; throws std::bad_alloc when the buffer cannot grow.
    wchar_t* Room(size_t count) {
        if (static_cast<size_t>(end - at) < count) {
            Grow(count);
        }
        return at;
    }
    // Grows within the buffer's capacity by small steps (a resize fills what it adds), and doubles it otherwise.
    void Grow(size_t count) {
        const size_t used = Used();
        size_t size = used + count + kMinGrowthChars;
        if (size > buffer.capacity()) {
            size = std::max(size, buffer.capacity() * 2);
        }
        buffer.resize(size);
        at = buffer.data() + used;
        end = buffer.data() + buffer.size();
    }
    void Put(wchar_t c) {
        *Room(1) = c;
        ++at;
    }
    void Put(std::wstring_view text) {
        INT_JSON_CopyChars(Room(text.size()), text.data(), text.size());
        at += text.size();
    }
    // `text` escaped and between quotes, then `after` (a key's colon).
    void PutQuoted(std::wstring_view text, std::wstring_view after = {}) {
        if (text.size() > kEscapePieceChars) {
            Put(L'"');
            for (size_t from = 0; from < text.size(); from += kEscapePieceChars) {
                const std::wstring_view piece = text.substr(from, kEscapePieceChars);
                at = INT_JSON_EscapeTo(Room(piece.size() * 6), piece, false);
            }
            Put(L'"');
            Put(after);
            return;
        }
        wchar_t* out = Room(text.size() * 6 + 2 + after.size());
        *out = L'"';
        out = INT_JSON_EscapeTo(out + 1, text, false);
        *out++ = L'"';
        INT_JSON_CopyChars(out, after.data(), after.size());
        at = out + after.size();
    }
    // A string value: escaped, or copied as it is when it is long and has nothing JSON must escape.
    void PutString(std::wstring_view text) {
        if (text.size() > kLongStringShortcut && !NeedsEscape(text)) {
            Put(L'"');
            Put(text);
            Put(L'"');
        } else {
            PutQuoted(text);
        }
    }
    void NewLine(int32_t depth) {
        Put(L'\r');
        Put(L'\n');
        for (int32_t i = 0; i < depth; ++i) {
            Put(unit);
        }
    }
};

bool WriteNode(Writer& w, int32_t node, int32_t depth);

bool WritePrimitive(Writer& w, int32_t type, std::wstring_view text) {
    switch (type) {
        case 3:
            w.PutString(text);
            return true;
        case 4:
        case 5:
            if (text.empty()) {
                INT_JSON_SetError("INT_SerializePrimitive", "Empty primitive value", kJsonErrArgument);
                return false;
            }
            w.Put(text);
            return true;
        case 6:
            w.Put(L"null");
            return true;
        default:
            INT_JSON_SetErrorW("INT_SerializePrimitive", L"Unknown type: " + INT_Pad(type), kJsonErrType);
            return false;
    }
}

bool WriteObject(Writer& w, int32_t object, int32_t depth) {
    const JsonNode& n = w.s.nodes[object];
    if (n.keyIndex != 0 ? INT_JSON_ObjCount(object) <= 0 : n.kids.empty()) {
        w.Put(L"{}");
        return true;
    }
    const std::wstring_view colon = w.pretty ? L": " : L":";
    w.Put(L'{');
    bool first = true;
    const auto writeMember = [&](std::wstring_view key, int32_t member) {
        if (!INT_JSON_IsLive(w.s, member)) {
            return true;
        }
        if (!first) {
            w.Put(L',');
        }
        first = false;
        if (w.pretty) {
            w.NewLine(depth + 1);
        }
        w.PutQuoted(key, colon);
        return WriteNode(w, member, depth + 1);
    };
    if (n.keyIndex != 0) {
        for (int32_t it = WsLnTreFirst(n.keyIndex); it != 0; it = WsLnTreNext(it)) {
            if (!writeMember(WsLnTreKey(it), WsLnTreVal(it))) {
                return false;
            }
        }
    } else {
        // Writing a member changes no member table, so the inline members are walked in place.
        for (const int32_t member : n.kids) {
            if (!writeMember(INT_JSON_KeyOf(w.s.nodes[member]), member)) {
                return false;
            }
        }
    }
    if (w.pretty && !first) {
        w.NewLine(depth);
    }
    w.Put(L'}');
    return true;
}

bool WriteArray(Writer& w, int32_t array, int32_t depth) {
    const JsonStore& s = w.s;
    const std::vector<int32_t>& kids = s.nodes[array].kids;
    if (kids.empty()) {
        w.Put(L"[]");
        return true;
    }
    w.Put(L'[');
    bool first = true;
    size_t i = 0;
    // The elements are walked in place: writing an element changes no element table.
    for (auto it = kids.begin(); it != kids.end(); ++it, ++i) {
        const int32_t child = *it;
        if (child < 1 || child > s.nodeCount) {
            INT_JSON_Log(kLogError, "INT_SerializeArray: child[" + PadA(static_cast<int64_t>(i) + 1) + "] invalid ID!");
            continue;
        }
        if (s.nodes[child].type == 0) {
            continue;
        }
        if (!first) {
            w.Put(L',');
        }
        first = false;
        if (w.pretty) {
            w.NewLine(depth + 1);
        }
        if (!WriteNode(w, child, depth + 1)) {
            INT_JSON_Log(kLogError, "INT_SerializeArray: child[" + PadA(static_cast<int64_t>(i) + 1) + "] error!");
            return false;
        }
    }
    if (w.pretty && !first) {
        w.NewLine(depth);
    }
    w.Put(L']');
    return true;
}

bool WriteNode(Writer& w, int32_t node, int32_t depth) {
    const JsonStore& s = w.s;
    if (depth > kMaxWriteDepth) {
        INT_JSON_SetErrorW(
            "INT_NodeToStringRecursive",
            L"Document is nested more than " + INT_Plain(kMaxWriteDepth) + L" levels deep at Node ID: " + INT_Pad(node),
            kJsonErrInternal);
        return false;
    }
    if (node < 1 || node > s.nodeCount) {
        if (W_JSON_GetLastError() == 0) {
            INT_JSON_SetErrorW("INT_NodeToStringRecursive", L"Invalid Node ID provided: " + INT_Pad(node),
                               kJsonErrInvalidNode);
        }
        return false;
    }
    const int32_t type = s.nodes[node].type;
    switch (type) {
        case 0:
            if (W_JSON_GetLastError() == 0) {
                INT_JSON_SetErrorW("INT_NodeToStringRecursive",
                                   L"Attempted to serialize a freed/invalid node ID: " + INT_Pad(node),
                                   kJsonErrInvalidNode);
            }
            return false;
        case 1:
            return WriteObject(w, node, depth);
        case 2:
            return WriteArray(w, node, depth);
        case 3:
        case 4:
        case 5:
        case 6:
            return WritePrimitive(w, type, INT_JSON_ValueOf(s.nodes[node]));
        default:
            INT_JSON_SetErrorW(
                "INT_NodeToStringRecursive",
                L"Unknown node type encountered during dispatch: " + INT_Pad(type) + L" for Node ID: " + INT_Pad(node),
                kJsonErrType);
            return false;
    }
}

// Serialises with the store lock held; "" on failure (the record explains it).
std::wstring NodeToString(int32_t node, int32_t pretty, int32_t width) {
    const JsonStore& s = INT_JSON_Store();
    if (node < 1 || node > s.nodeCount) {
        INT_JSON_Log(kLogError,
                     "W_JSON_Node_ToString: Invalid nodeID=" + PadA(node) + ", gNodeCount=" + PadA(s.nodeCount));
        INT_JSON_SetErrorW("W_JSON_Node_ToString", L"Invalid or freed Node ID provided: " + INT_Pad(node),
                           kJsonErrInvalidNode);
        W_JSON_SetLastResult(std::wstring());
        return std::wstring();
    }
    if (s.nodes[node].type == 0) {
        INT_JSON_Log(kLogError, "W_JSON_Node_ToString: Node type is 0. nodeID=" + PadA(node));
        INT_JSON_SetErrorW("W_JSON_Node_ToString", L"Invalid or freed Node ID provided: " + INT_Pad(node),
                           kJsonErrInvalidNode);
        W_JSON_SetLastResult(std::wstring());
        return std::wstring();
    }
    const int32_t unitWidth = width == 0 ? 2 : width < 1 ? 1 : width;
    // The text is written into the storage of the thread's last result, which it then becomes. That storage keeps
    // its size from call to call, so a text is written into memory in use already, and only the copy handed to
    // the caller takes fresh memory (which costs more than writing the text: every new page faults).
    std::wstring buffer;
    INT_JSON_TakeLastResult(buffer);
    std::wstring result;
    try {
        Writer w{s, buffer, pretty != 0, std::wstring(static_cast<size_t>(unitWidth), L' ')};
        const size_t used = WriteNode(w, node, 0) ? w.Used() : 0;
        buffer.resize(used);
        if (buffer.capacity() > kMaxKeptBuffer && used < buffer.capacity() / 2) {
            buffer.shrink_to_fit();
        }
        result = buffer;
    } catch (const std::bad_alloc&) {
        buffer.clear();
        buffer.shrink_to_fit();
        result.clear();
        INT_JSON_SetError("W_JSON_Node_ToString", "Out of memory while serialising.", kJsonErrAlloc);
    }
    INT_JSON_SwapLastResult(buffer);
    return result;
}

std::atomic<uint32_t> gTempCounter{0};

}  // namespace

std::wstring W_JSON_Node_ToString(int32_t nodeId, int32_t pretty, int32_t indentWidth) {
    JsonStoreGuard lock;
    return NodeToString(nodeId, pretty, indentWidth);
}

std::wstring W_JSON_ToString(int32_t doc, int32_t pretty, int32_t indentWidth) {
    JsonStoreGuard lock;
    const JsonStore& s = INT_JSON_Store();
    if (doc < 1 || doc > s.docCapacity) {
        INT_JSON_Log(kLogError,
                     "W_JSON_ToString: Document handle " + PadA(doc) + " out of range. UBOUND=" + PadA(s.docCapacity));
        INT_JSON_SetErrorW("W_JSON_ToString", L"Document handle " + INT_Pad(doc) + L" is out of valid range.",
                           kJsonErrArgument);
        return std::wstring();
    }
    if (s.docs[doc].inUse == 0) {
        INT_JSON_Log(kLogError, "W_JSON_ToString: Document handle " + PadA(doc) + " not in use.");
        INT_JSON_SetErrorW("W_JSON_ToString", L"Document handle " + INT_Pad(doc) + L" is inactive/not in use.",
                           kJsonErrArgument);
        return std::wstring();
    }
    const int32_t root = s.docs[doc].root;
    if (root < 1 || root > s.nodeCount) {
        INT_JSON_Log(kLogError, "W_JSON_ToString: Root node invalid. Handle=" + PadA(doc) + ", RootNode=" + PadA(root) +
                                    ", gNodeCount=" + PadA(s.nodeCount));
        INT_JSON_SetErrorW(
            "W_JSON_ToString",
            L"Document handle " + INT_Pad(doc) + L" references an invalid root Node ID (" + INT_Pad(root) + L").",
            kJsonErrInvalidNode);
        return std::wstring();
    }
    if (s.nodes[root].type == 0) {
        INT_JSON_Log(kLogError,
                     "W_JSON_ToString: Root node type is 0. Handle=" + PadA(doc) + ", RootNode=" + PadA(root));
        INT_JSON_SetErrorW(
            "W_JSON_ToString",
            L"Document handle " + INT_Pad(doc) + L" references a freed root Node ID (" + INT_Pad(root) + L").",
            kJsonErrInvalidNode);
        return std::wstring();
    }
    return NodeToString(root, pretty, indentWidth);
}

int32_t W_JSON_SaveToFile(int32_t doc, const std::wstring& filePath, int32_t pretty, int32_t indentWidth) {
    const std::wstring path = plain::Trim(filePath);
    if (path.empty()) {
        INT_JSON_SetError("W_JSON_SaveToFile", "File path cannot be empty.", kJsonErrArgument);
        return kJsonErrArgument;
    }
    const std::wstring text = W_JSON_ToString(doc, pretty, indentWidth);
    if (text.empty()) {
        const int32_t code = W_JSON_GetLastError();
        return code != 0 ? code : kJsonErrInternal;
    }
    // The text goes to a temporary file beside the target, which then replaces the target in one step: a failed
    // or interrupted save leaves the old file as it was.
    const std::wstring temp =
        path + L".tmp" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(gTempCounter.fetch_add(1));
    auto fail = [&](DWORD error) {
        INT_JSON_SetErrorW("W_JSON_SaveToFile",
                           L"File I/O Error #" + INT_Plain(error) + L" occurred processing file '" + path + L"'.",
                           kJsonErrInternal);
        return kJsonErrInternal;
    };
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return fail(GetLastError());
    }
    const unsigned char bom[2] = {0xFF, 0xFE};
    DWORD written = 0;
    bool ok = WriteFile(file, bom, 2, &written, nullptr) && written == 2;
    const char* bytes = reinterpret_cast<const char*>(text.data());
    size_t remaining = text.size() * sizeof(wchar_t);
    constexpr size_t kChunk = 1 << 20;
    while (ok && remaining > 0) {
        const DWORD part = static_cast<DWORD>(remaining < kChunk ? remaining : kChunk);
        ok = WriteFile(file, bytes, part, &written, nullptr) && written == part;
        bytes += part;
        remaining -= part;
    }
    if (ok) {
        ok = FlushFileBuffers(file) != 0;
    }
    DWORD error = ok ? 0 : GetLastError();
    if (!CloseHandle(file) && ok) {
        ok = false;
        error = GetLastError();
    }
    if (ok && !MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        error = GetLastError();
    }
    if (!ok) {
        DeleteFileW(temp.c_str());
        return fail(error);
    }
    return 0;
}
