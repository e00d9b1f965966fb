// Node and document to JSON text (compact or indented), and saving a document to a UTF-16LE file.
#include "json/serializer.h"

#include <algorithm>
#include <atomic>

#include "core/plain_text.h"
#include "core/tree_maps.h"
#include "json/error.h"
#include "json/internal.h"
#include "json/obj_tree.h"
#include "core/log.h"

namespace {

// Strings longer than this that need no escaping are copied without going through the escaper.
constexpr size_t kLongStringShortcut = 1024;
// Strings are escaped in pieces of at most this many characters, so that the room asked for (six units per
// character, an escape's longest form) stays small whatever the string's length.
constexpr size_t kEscapePieceChars = 4096;
// Least growth of the output buffer, in bytes.
constexpr size_t kMinGrowthBytes = size_t{128} << 10;
// Deepest level written. Parsed documents stop at 128; only a node attached inside its own subtree (a cycle)
// or an absurd setter path goes further, and the recursion must not exhaust the thread's stack.
constexpr int32_t kMaxWriteDepth = 1000;
// A thread's output storage above this size stays with it only while the text fills half of it: a large text
// written again finds its room, and a small one after it does not hold the memory.
constexpr size_t kMaxKeptBytes = size_t{32} << 20;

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

// A text as it is, in the output's units: UTF-16 copied, or UTF-8 encoded (at most three bytes per character).
constexpr size_t MaxTextUnits(const wchar_t*) {
    return 1;
}
constexpr size_t MaxTextUnits(const char*) {
    return 3;
}
wchar_t* PutTextAt(wchar_t* out, std::wstring_view text) {
    INT_JSON_CopyChars(out, text.data(), text.size());
    return out + text.size();
}
char* PutTextAt(char* out, std::wstring_view text) {
    return INT_JSON_Utf8To(out, text);
}

// One serialisation: every level writes at `at` in one buffer, so nothing is built and copied per level. The
// buffer's size is its room (`end`); the text is the part before `at`. Writing through Room keeps the
// per-character work to a store: a string append checks, and writes a terminator, every time. `Unit` is wchar_t
// for UTF-16 text and char for UTF-8; the escaper writes ASCII, so only a text copied as it is differs.
template <typename Unit>
struct Writer {
    const JsonStore& s;
    std::basic_string<Unit>& buffer;
    bool pretty = false;
    int32_t indentWidth = 2;
    Unit* at = buffer.data();
    Unit* end = buffer.data() + buffer.size();

    size_t Used() const { return static_cast<size_t>(at - buffer.data()); }
    // Where `count` units can be written next; throws std::bad_alloc when the buffer cannot grow.
    Unit* Room(size_t count) {
        if (static_cast<size_t>(end - at) < count) {
            Grow(count);
        }
        return at;
    }
    // Grows within the buffer's capacity by small steps (a resize fills what it adds), and doubles the capacity
    // when it is used up. Only the text moves into the larger block, and only a step of it is filled: every page
    // of a new block faults when first touched, which costs more here than writing the text.
    void Grow(size_t count) {
        const size_t used = Used();
        const size_t need = used + count;
        if (need > buffer.capacity()) {
            buffer.resize(used);
            buffer.reserve(std::max(need, buffer.capacity() * 2));
        }
        buffer.resize(std::min(buffer.capacity(), need + kMinGrowthBytes / sizeof(Unit)));
        at = buffer.data() + used;
        end = buffer.data() + buffer.size();
    }
    void Put(char c) {
        *Room(1) = static_cast<Unit>(c);
        ++at;
    }
    // ASCII text of the writer's own (brackets, literals, separators).
    void Put(std::string_view ascii) {
        Unit* out = Room(ascii.size());
        for (const char c : ascii) {
            *out++ = static_cast<Unit>(c);
        }
        at = out;
    }
    void PutText(std::wstring_view text) { at = PutTextAt(Room(text.size() * MaxTextUnits(at)), text); }
    // `text` escaped and between quotes, then `after` (a key's colon).
    void PutQuoted(std::wstring_view text, std::string_view after = {}) {
        if (text.size() > kEscapePieceChars) {
            Put('"');
            for (size_t from = 0; from < text.size(); from += kEscapePieceChars) {
                const std::wstring_view piece = text.substr(from, kEscapePieceChars);
                at = INT_JSON_EscapeTo(Room(piece.size() * 6), piece, false);
            }
            Put('"');
            Put(after);
            return;
        }
        Unit* out = Room(text.size() * 6 + 2 + after.size());
        *out = '"';
        out = INT_JSON_EscapeTo(out + 1, text, false);
        *out++ = '"';
        for (const char c : after) {
            *out++ = static_cast<Unit>(c);
        }
        at = out;
    }
    // A string value: escaped, or copied as it is when it is long and has nothing JSON must escape.
    void PutString(std::wstring_view text) {
        if (text.size() > kLongStringShortcut && !NeedsEscape(text)) {
            Put('"');
            PutText(text);
            Put('"');
        } else {
            PutQuoted(text);
        }
    }
    void NewLine(int32_t depth) {
        const size_t blanks = static_cast<size_t>(depth) * static_cast<size_t>(indentWidth);
        Unit* out = Room(2 + blanks);
        out[0] = '\r';
        out[1] = '\n';
        std::fill_n(out + 2, blanks, static_cast<Unit>(' '));
        at = out + 2 + blanks;
    }
};

template <typename Unit>
bool WriteNode(Writer<Unit>& w, int32_t node, int32_t depth);

template <typename Unit>
bool WritePrimitive(Writer<Unit>& w, int32_t type, std::wstring_view text) {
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
            w.PutText(text);
            return true;
        case 6:
            w.Put("null");
            return true;
        default:
            INT_JSON_SetErrorW("INT_SerializePrimitive", L"Unknown type: " + INT_Pad(type), kJsonErrType);
            return false;
    }
}

template <typename Unit>
bool WriteObject(Writer<Unit>& w, int32_t object, int32_t depth) {
    const JsonNode& n = w.s.nodes[object];
    if (n.keyIndex != 0 ? INT_JSON_ObjCount(object) <= 0 : n.kids.empty()) {
        w.Put("{}");
        return true;
    }
    const std::string_view colon = w.pretty ? ": " : ":";
    w.Put('{');
    bool first = true;
    const auto writeMember = [&](std::wstring_view key, int32_t member) {
        if (!INT_JSON_IsLive(w.s, member)) {
            return true;
        }
        if (!first) {
            w.Put(',');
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
    w.Put('}');
    return true;
}

template <typename Unit>
bool WriteArray(Writer<Unit>& w, int32_t array, int32_t depth) {
    const JsonStore& s = w.s;
    const std::vector<int32_t>& kids = s.nodes[array].kids;
    if (kids.empty()) {
        w.Put("[]");
        return true;
    }
    w.Put('[');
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
            w.Put(',');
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
    w.Put(']');
    return true;
}

template <typename Unit>
bool WriteNode(Writer<Unit>& w, int32_t node, int32_t depth) {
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

// Drops the storage of a buffer that a small text left in a large block (see kMaxKeptBytes).
template <typename Unit>
void KeepOrRelease(std::basic_string<Unit>& buffer) {
    if (buffer.capacity() * sizeof(Unit) > kMaxKeptBytes && buffer.size() < buffer.capacity() / 2) {
        buffer.shrink_to_fit();
    }
}

// Writes the text of `node` (a live node) into `buffer`, whose storage is reused and whose content it replaces;
// false on failure, with the error recorded and the buffer empty. Expects the store lock held.
template <typename Unit>
bool WriteText(int32_t node, int32_t pretty, int32_t width, const char* operation, std::basic_string<Unit>& buffer) {
    try {
        Writer<Unit> w{INT_JSON_Store(), buffer, pretty != 0, width == 0 ? 2 : width < 1 ? 1 : width};
        const bool written = WriteNode(w, node, 0);
        buffer.resize(written ? w.Used() : 0);
        KeepOrRelease(buffer);
        return written;
    } catch (const std::bad_alloc&) {
        buffer.clear();
        buffer.shrink_to_fit();
        INT_JSON_SetError(operation, "Out of memory while serialising.", kJsonErrAlloc);
        return false;
    }
}

// True when `node` is a live node; records W_JSON_Node_ToString's failure otherwise.
bool CheckNode(const JsonStore& s, int32_t node) {
    if (node < 1 || node > s.nodeCount) {
        INT_JSON_Log(kLogError,
                     "W_JSON_Node_ToString: Invalid nodeID=" + PadA(node) + ", gNodeCount=" + PadA(s.nodeCount));
    } else if (s.nodes[node].type == 0) {
        INT_JSON_Log(kLogError, "W_JSON_Node_ToString: Node type is 0. nodeID=" + PadA(node));
    } else {
        return true;
    }
    INT_JSON_SetErrorW("W_JSON_Node_ToString", L"Invalid or freed Node ID provided: " + INT_Pad(node),
                       kJsonErrInvalidNode);
    return false;
}

// Serialises with the store lock held; "" on failure (the record explains it).
std::wstring NodeToString(int32_t node, int32_t pretty, int32_t width) {
    if (!CheckNode(INT_JSON_Store(), node)) {
        W_JSON_SetLastResult(std::wstring());
        return std::wstring();
    }
    // The text is written into the storage of the thread's last result, which it then becomes. That storage keeps
    // its size from call to call, so a text is written into memory in use already, and only the copy handed to
    // the caller takes fresh memory (which costs more than writing the text: every new page faults).
    std::wstring buffer;
    INT_JSON_TakeLastResult(buffer);
    std::wstring result;
    if (WriteText(node, pretty, width, "W_JSON_Node_ToString", buffer)) {
        try {
            result = buffer;
        } catch (const std::bad_alloc&) {
            buffer.clear();
            buffer.shrink_to_fit();
            INT_JSON_SetError("W_JSON_Node_ToString", "Out of memory while serialising.", kJsonErrAlloc);
        }
    }
    INT_JSON_SwapLastResult(buffer);
    return result;
}

// The root of document `doc`, or 0 with the failure recorded under `operation`. Expects the store lock held.
int32_t SerialisableRoot(int32_t doc, const char* operation) {
    const JsonStore& s = INT_JSON_Store();
    const std::string op = operation;
    if (doc < 1 || doc > s.docCapacity) {
        INT_JSON_Log(kLogError, op + ": Document handle " + PadA(doc) + " out of range. UBOUND=" + PadA(s.docCapacity));
        INT_JSON_SetErrorW(operation, L"Document handle " + INT_Pad(doc) + L" is out of valid range.",
                           kJsonErrArgument);
        return 0;
    }
    if (s.docs[doc].inUse == 0) {
        INT_JSON_Log(kLogError, op + ": Document handle " + PadA(doc) + " not in use.");
        INT_JSON_SetErrorW(operation, L"Document handle " + INT_Pad(doc) + L" is inactive/not in use.",
                           kJsonErrArgument);
        return 0;
    }
    const int32_t root = s.docs[doc].root;
    if (root < 1 || root > s.nodeCount) {
        INT_JSON_Log(kLogError, op + ": Root node invalid. Handle=" + PadA(doc) + ", RootNode=" + PadA(root) +
                                    ", gNodeCount=" + PadA(s.nodeCount));
        INT_JSON_SetErrorW(
            operation,
            L"Document handle " + INT_Pad(doc) + L" references an invalid root Node ID (" + INT_Pad(root) + L").",
            kJsonErrInvalidNode);
        return 0;
    }
    if (s.nodes[root].type == 0) {
        INT_JSON_Log(kLogError, op + ": Root node type is 0. Handle=" + PadA(doc) + ", RootNode=" + PadA(root));
        INT_JSON_SetErrorW(
            operation,
            L"Document handle " + INT_Pad(doc) + L" references a freed root Node ID (" + INT_Pad(root) + L").",
            kJsonErrInvalidNode);
        return 0;
    }
    return root;
}

// The thread's UTF-8 output: its storage keeps its size from call to call, as the last result's does.
struct Utf8Output {
    std::string text;
};

std::string& ThreadUtf8Output() {
    static ThreadSlot<Utf8Output> slot;
    return slot.Get().text;
}

std::atomic<uint32_t> gTempCounter{0};

}  // namespace

std::wstring W_JSON_Node_ToString(int32_t nodeId, int32_t pretty, int32_t indentWidth) {
    JsonStoreGuard lock;
    return NodeToString(nodeId, pretty, indentWidth);
}

std::wstring W_JSON_ToString(int32_t doc, int32_t pretty, int32_t indentWidth) {
    JsonStoreGuard lock;
    const int32_t root = SerialisableRoot(doc, "W_JSON_ToString");
    return root != 0 ? NodeToString(root, pretty, indentWidth) : std::wstring();
}

// The view is of the calling thread's UTF-8 output, valid until the thread's next call; empty on failure (recorded,
// and the output is then empty too). The thread's last result is not touched.
std::string_view W_JSON_ToUtf8View(int32_t doc, int32_t pretty, int32_t indentWidth) {
    JsonStoreGuard lock;
    std::string& out = ThreadUtf8Output();
    const int32_t root = SerialisableRoot(doc, "W_JSON_ToUtf8View");
    if (root == 0 || !WriteText(root, pretty, indentWidth, "W_JSON_ToUtf8View", out)) {
        out.clear();
        return std::string_view();
    }
    return out;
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
