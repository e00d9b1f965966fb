// Folder-internal interface of the JSON library: the node store's tables, the store lock, the error recorder
// and the helpers that several files of json/ share. Not for use outside json/ (tests excepted).
#pragma once

#include "core/thread_slot.h"

#include <emmintrin.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/error.h"

// ---------------------------------------------------------------------------------------------------------------
// Store lock. One recursive critical section guards the node table, the document table and both free lists, and
// every container (key index, child list) that a node owns. Public operations take it at entry; the internal
// functions below expect the caller to hold it.
CRITICAL_SECTION& INT_JSON_StoreLock();

class JsonStoreGuard {
  public:
    JsonStoreGuard() : cs_(INT_JSON_StoreLock()) { EnterCriticalSection(&cs_); }
    ~JsonStoreGuard() { LeaveCriticalSection(&cs_); }
    JsonStoreGuard(const JsonStoreGuard&) = delete;
    JsonStoreGuard& operator=(const JsonStoreGuard&) = delete;

  private:
    CRITICAL_SECTION& cs_;
};

// ---------------------------------------------------------------------------------------------------------------
// Per-thread state lives in ThreadSlot objects (core/thread_slot.h), never in thread_local objects with
// destructors, which this toolchain can run after the thread's storage is gone.

// ---------------------------------------------------------------------------------------------------------------
// Node store (guarded by the store lock). Ids and handles are 1-based; entry 0 of each table is unused.
// Members and elements live in the node itself (`kids`): an array's element ids in order; an object's member ids
// sorted by member key (ordinal, UTF-16 code units, a prefix first), the key of each being the member node's `key`.
// An object moves its members into a WsLnTre key index (`keyIndex`, `kids` then empty) when a caller asks for the
// index as a container handle (JSON_ObjTree_GetHandle) or when it grows past kJsonInlineMembers; it never moves
// back. Reading, walking and changing members goes through the INT_JSON_Obj functions, which serve both forms.
constexpr size_t kJsonInlineMembers = 256;
// Size of a container's first child table: room for a typical object's members before the table grows.
constexpr size_t kJsonFirstChildIds = 8;

// A node's key or value text. Either the node owns it (a heap block, set by edits and by node creation outside
// the parser), or it borrows it: from the text arena of the parse that made the node (the node then holds a
// reference on that arena, see below), or from static storage ("true", "false"). Read through INT_JSON_KeyOf /
// INT_JSON_ValueOf and write through Set: a view is valid until the node's text is set again or the node is freed
// (moving the node table does not move texts).
class JsonText {
  public:
    JsonText() = default;
    JsonText(JsonText&& other) noexcept : data_(other.data_), size_(other.size_), owned_(other.owned_) {
        other.data_ = nullptr;
        other.size_ = 0;
        other.owned_ = 0;
    }
    JsonText& operator=(JsonText&& other) noexcept {
        if (this != &other) {
            Clear();
            data_ = other.data_;
            size_ = other.size_;
            owned_ = other.owned_;
            other.data_ = nullptr;
            other.size_ = 0;
            other.owned_ = 0;
        }
        return *this;
    }
    JsonText(const JsonText&) = delete;
    JsonText& operator=(const JsonText&) = delete;
    ~JsonText() { Clear(); }

    std::wstring_view View() const { return std::wstring_view(data_, size_); }
    // Copies `text` into storage of its own (which may be the block it owns already; `text` may lie inside it).
    // Throws std::bad_alloc, leaving the old text, when no block can be had.
    void Set(std::wstring_view text);
    // Points at `text` without copying; the caller keeps the storage alive for as long as the node refers to it.
    void Borrow(const wchar_t* text, size_t length) {
        Clear();
        data_ = text;
        size_ = static_cast<uint32_t>(length);
    }
    // Empties the text. A small owned block stays with the node (reused by the next Set: a node id freed and taken
    // again by a node made through the interface allocates nothing); a larger one or a borrowed text goes.
    void Empty(size_t keepChars) {
        if (owned_ != 0 && owned_ <= keepChars) {
            size_ = 0;
        } else {
            Clear();
        }
    }
    // Releases an owned block; the text is then empty.
    void Clear() {
        if (owned_ != 0) {
            delete[] const_cast<wchar_t*>(data_);
        }
        data_ = nullptr;
        size_ = 0;
        owned_ = 0;
    }

  private:
    const wchar_t* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t owned_ = 0;  // capacity of the owned block; 0 when the text is borrowed or empty
};

struct JsonNode {
    int32_t type = 0;
    int32_t parent = 0;
    int32_t keyIndex = 0;  // WsLnTre handle, objects whose members moved into one only
    int32_t arena = 0;     // text arena the key or value borrows from (one reference held), 0 for none
    std::vector<int32_t> kids;
    JsonText key;
    JsonText value;
};

inline std::wstring_view INT_JSON_KeyOf(const JsonNode& n) {
    return n.key.View();
}
inline std::wstring_view INT_JSON_ValueOf(const JsonNode& n) {
    return n.value.View();
}

struct JsonDocSlot {
    int32_t root = 0;
    int32_t inUse = 0;
};

struct JsonStore {
    std::vector<JsonNode> nodes;  // size capacity + 1
    int32_t capacity = 0;         // node ids the tables hold
    int32_t nodeCount = 0;        // highest id ever handed out
    std::vector<int32_t> freeIds;
    std::vector<JsonDocSlot> docs;  // size docCapacity + 1
    int32_t docCapacity = 0;
    int32_t docCount = 0;  // highest handle ever handed out
    std::vector<int32_t> freeHandles;
};

JsonStore& INT_JSON_Store();

// ---------------------------------------------------------------------------------------------------------------
// Text arenas (guarded by the store lock). A parse copies every key and value text it reads into one arena, in
// blocks that never move, and the nodes it makes borrow their texts from there: no heap block per text, and
// freeing a document frees no text one by one. An arena counts its references (the parse while it runs, then one
// per node that borrows from it) and goes when the last one does, so a node moved, attached or detached into
// another document keeps its texts valid whatever happens to the document it came from. Ids are 1-based.
int32_t INT_JSON_ArenaOpen();  // a new arena holding one reference for the caller; throws std::bad_alloc
void INT_JSON_ArenaRelease(int32_t arena);
// Room for `length` characters in the arena (valid for as long as the arena lives); INT_JSON_ArenaCommit then
// keeps the first `used` of them (used <= length) and the rest goes back. Throws std::bad_alloc.
wchar_t* INT_JSON_ArenaReserve(int32_t arena, size_t length);
void INT_JSON_ArenaCommit(int32_t arena, size_t used);
// Makes node `id` borrow its key (`isKey`) or value from `text`, which lies in `arena`; the node takes a
// reference on the arena unless it holds one already (a node borrows from one arena only).
void INT_JSON_NodeBorrow(int32_t id, int32_t arena, bool isKey, const wchar_t* text, size_t length);
// Empties the node's texts (small owned blocks stay for the id's next node) and drops its arena reference (the
// node is being freed).
void INT_JSON_NodeDropTexts(JsonNode& n);
// Frees every arena (the store starts over).
void INT_JSON_ArenaResetAll();
// Arenas alive now (for tests: a freed document must leave none behind).
int32_t INT_JSON_ArenaCount();

// A node id in 1..nodeCount whose type is not 0.
inline bool INT_JSON_IsLive(const JsonStore& s, int32_t id) {
    return id >= 1 && id <= s.nodeCount && s.nodes[id].type != 0;
}

// Creates a node owning copies of `key` and `value`; 0 on failure (recorded).
int32_t INT_JSON_NodeCreate(int32_t type, int32_t parentId, std::wstring_view key, std::wstring_view value);
// Same, with no key and the value borrowed from `value` (arena text, static text, or empty); the parser's path.
// `arena` is the arena the text lies in, 0 for static or empty text.
int32_t INT_JSON_NodeCreateText(int32_t type,
                                int32_t parentId,
                                int32_t arena,
                                const wchar_t* value,
                                size_t valueLength);
// Returns 0, or the code it recorded.
int32_t INT_JSON_NodeAddChild(int32_t parentId, int32_t childId, std::wstring_view key);
int32_t INT_AddChildToObject(int32_t objectId, int32_t childId, std::wstring_view key);
int32_t INT_AddChildToArray(int32_t arrayId, int32_t childId);
// Maps `key` to `memberId` in an object's key index as JSON_ObjTree_AddOrUpdate does (same records, 0 or 17);
// `displaced` receives the member id the key named before, 0 when the key is new.
int32_t INT_JSON_ObjTreeAttach(int32_t keyIndex, const std::wstring& key, int32_t memberId, int32_t& displaced);

// Object members by node id (both forms above). INT_JSON_ObjCheck makes JSON_ObjTree_GetHandle's checks and
// records (false on failure) without moving the members; the others expect an object node that passed it.
bool INT_JSON_ObjCheck(int32_t nodeId);
// JSON_ObjTree_FindNodeID's lookup: the member id, 0 when missing (code 2 recorded).
int32_t INT_JSON_ObjFind(int32_t nodeId, const std::wstring& key);
// Same lookup with no record: -1 when missing.
int32_t INT_JSON_ObjFindQuiet(int32_t nodeId, const std::wstring& key);
// INT_JSON_ObjTreeAttach by node id. The member's key field must already hold `key` (it is the inline key).
int32_t INT_JSON_ObjAttach(int32_t nodeId, std::wstring_view key, int32_t memberId, int32_t& displaced);
// JSON_ObjTree_Remove by node id (0, 2 or 17, with the same records).
int32_t INT_JSON_ObjRemove(int32_t nodeId, const std::wstring& key, int32_t* memberId);
int32_t INT_JSON_ObjCount(int32_t nodeId);
// Keys (when `keys` is given) and member ids in key order.
void INT_JSON_ObjMembers(int32_t nodeId, std::vector<std::wstring>* keys, std::vector<int32_t>& ids);
// Frees a node and its subtree (takes the store lock itself: callers outside json/ may free a node that no
// document owns, such as one W_JSON_ReplaceNode refused).
void INT_FreeNodeRecursive(int32_t nodeId);
int32_t INT_JSON_NewDocHandle(int32_t rootNodeId);
int32_t INT_JSON_GetRootNode(int32_t handle);
// Frees a document that a one-call operation made for itself, leaving the thread's error record as the
// operation's last step left it (W_JSON_FreeHandle alone would clear it).
void INT_JSON_FreeHandleKeepError(int32_t handle);
int32_t INT_JSON_GetChildIDs(int32_t nodeId, std::vector<int32_t>& ids);
int32_t INT_JSON_GetChildCount(int32_t nodeId);
// 0-based position of the node in the array that is its recorded parent, -1 otherwise.
int32_t INT_JSON_Node_IndexInParent(int32_t nodeId);

// ---------------------------------------------------------------------------------------------------------------
// Error state and last result (per thread).
// Same, for a message that holds wide text (keys, paths); it passes through the ANSI code page like every line.
void INT_JSON_SetErrorW(const char* operation, const std::wstring& text, int32_t code);
void INT_JSON_ClearError();
void INT_JSON_SetLastResultW(const std::wstring& text);
void INT_JSON_SetLastResultUtf8(const std::string& text);
// W_JSON_SetLastResult without a copy: the last result takes the content of `text`, which receives the storage
// of the previous last result (to be reused as a buffer).
void INT_JSON_SwapLastResult(std::wstring& text);
// Swaps the last result with `into` (an empty string): the caller takes its storage to write the next result in,
// which INT_JSON_SwapLastResult then sets.
void INT_JSON_TakeLastResult(std::wstring& into);
// Stores the code without touching the error line.
void INT_JSON_SetErrorCodeOnly(int32_t code);
// Puts back a code and a whole line recorded earlier (a cached path failure reported again).
void INT_JSON_RestoreError(int32_t code, const std::wstring& line);
void INT_JSON_ResetThreadState();
// The calling thread's last HTTP reply text through the outside ops; empty when none is wired.
std::wstring INT_JSON_LastHttpReply();

// Clock seam for the error line's time stamp; nullptr restores GetLocalTime.
using JsonClockFn = void (*)(SYSTEMTIME* now);
void INT_JSON_SetClock(JsonClockFn fn);

// ---------------------------------------------------------------------------------------------------------------
// Paths (per-thread segment cache).
struct JsonPathSegments {
    std::vector<int32_t> kinds;  // 0 key, 1 index
    std::vector<std::wstring> names;
    std::vector<int32_t> indexes;
    int32_t count = 0;
};
void INT_UpdatePathCache(const std::wstring& path);
// Parses `path` through the thread's cache and gives its segments (valid until the thread's next path parse),
// or nullptr with the parse failure recorded (again, when the failure came from the cache).
const JsonPathSegments* INT_JSON_CachedSegments(const std::wstring& path);
void INT_JSON_ResetPathCache();
int32_t INT_ParseUniversalPath_Parallel(const std::wstring& path,
                                        std::vector<int32_t>& kinds,
                                        std::vector<std::wstring>& names,
                                        std::vector<int32_t>& indexes,
                                        int32_t& count);

// ---------------------------------------------------------------------------------------------------------------
// Text helpers.
bool INT_JSON_IsDigitChar(const std::wstring& text);
bool INT_JSON_IsHexText(const std::wstring& text);
int32_t INT_JSON_HexDigitValue(wchar_t c);
bool INT_JSON_IsHighSurrogateHex(const std::wstring& text);
bool INT_JSON_IsLowSurrogateEscape(const std::wstring& text);
std::wstring INT_JSON_CombineSurrogateHex(const std::wstring& high, const std::wstring& low);
std::wstring INT_JSON_CodePointToWString(uint32_t codePoint);
// W_JSON_UnescapeString into `out` (replacing its content, keeping its storage).
void INT_JSON_UnescapeInto(std::wstring_view text, std::wstring& out);
// Same, into `out`, which has room for text.size() characters (the result is never longer); returns its length.
size_t INT_JSON_UnescapeTo(std::wstring_view text, wchar_t* out);
// Copies `count` characters forwards (`dst` may overlap `src` when it lies before it). Short texts are the rule
// here, and an inline loop beats a call into the C runtime's memmove for them.
inline void INT_JSON_CopyChars(wchar_t* dst, const wchar_t* src, size_t count) {
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
    }
    for (; i < count; ++i) {
        dst[i] = src[i];
    }
}
// Appends the escaped form of `text` to `out` (the serializer's fast path).
void INT_JSON_AppendEscaped(std::wstring& out, std::wstring_view text, bool escapeSlash);
// Same, written at `out`, which has room for six characters per character of `text`; returns the end of the text.
wchar_t* INT_JSON_EscapeTo(wchar_t* out, std::wstring_view text, bool escapeSlash);
// Same, in UTF-8 bytes (an escaped text is ASCII: every character from U+0080 on is escaped).
char* INT_JSON_EscapeTo(char* out, std::wstring_view text, bool escapeSlash);
// Writes the UTF-8 form of `text` at `out`, which has room for three bytes per character; returns the end of the
// text. An unpaired surrogate becomes U+FFFD.
char* INT_JSON_Utf8To(char* out, std::wstring_view text);

// Number in the padded form (" 5", "-5") and the plain form ("5").
inline std::wstring INT_Pad(int64_t n) {
    return n >= 0 ? L" " + std::to_wstring(n) : std::to_wstring(n);
}
inline std::wstring INT_Plain(int64_t n) {
    return std::to_wstring(n);
}
// Leading and trailing U+0020 removed (tabs and other characters stay).
// Decimal form of a double with up to 15 significant digits ("5", "-3", "1E+20", "0.25").
std::wstring INT_JSON_FormatNumber15(double number);

// Writes a line to the server log (levels 1 error, 3 debug, 4 warning).
void INT_JSON_Log(int32_t level, const std::string& text);
