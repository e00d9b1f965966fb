// Text arenas of parsed documents and the storage of node texts.
//
// A parse copies the texts it reads (keys, strings, numbers) one after the other into blocks of one arena, and
// the nodes it makes point into them (JsonText borrowing). An arena counts references: one for the parse while it
// runs, one for each node that borrows from it; the last release frees the arena's blocks. Texts set later by
// edits are owned by their node instead. All of it is guarded by the store lock (json/internal.h); every caller
// holds it.
#include <algorithm>
#include <new>
#include <vector>

#include "json/internal.h"

namespace {

// Characters per standard block: big enough that a typical document needs few, small enough to stay inside the
// process heap's ordinary blocks (larger ones are mapped and unmapped by the system on every use).
constexpr size_t kBlockChars = 32 * 1024;
// Standard blocks kept for reuse after their arena went (4 MiB): parsing and freeing documents in turn then
// takes no heap block at all once warm.
constexpr size_t kMaxSpareBlocks = 64;

// Owned texts up to this many characters keep their block when their node is freed (see JsonText::Empty).
constexpr size_t kKeptOwnedChars = 64;

struct Block {
    wchar_t* data = nullptr;
    bool standard = false;  // kBlockChars long (may go to the spare list); otherwise one long text's own
};

struct Arena {
    std::vector<Block> blocks;
    wchar_t* next = nullptr;  // free room of the newest standard block
    wchar_t* end = nullptr;
    int32_t refs = 0;  // 0: the slot is free
};

// Guarded by the store lock.
std::vector<Arena> gArenas(1);  // entry 0 unused
std::vector<int32_t> gFreeArenas;
std::vector<wchar_t*> gSpareBlocks;
int32_t gLiveArenas = 0;

wchar_t* TakeStandardBlock() {
    if (!gSpareBlocks.empty()) {
        wchar_t* b = gSpareBlocks.back();
        gSpareBlocks.pop_back();
        return b;
    }
    return new wchar_t[kBlockChars];
}

void FreeArenaBlocks(Arena& a, bool keepSpares) {
    for (const Block& b : a.blocks) {
        if (keepSpares && b.standard && gSpareBlocks.size() < std::min(kMaxSpareBlocks, gSpareBlocks.capacity())) {
            gSpareBlocks.push_back(b.data);  // room reserved below: cannot throw
            continue;
        }
        delete[] b.data;
    }
    a.blocks.clear();
    a.next = nullptr;
    a.end = nullptr;
}

// Adds a block with room for at least `length` characters; `next` points into it afterwards.
// Changes nothing when it throws std::bad_alloc.
void Grow(Arena& a, size_t length) {
    if (a.blocks.size() == a.blocks.capacity()) {
        a.blocks.reserve(std::max<size_t>(8, a.blocks.size() * 2));
    }
    if (gSpareBlocks.capacity() < kMaxSpareBlocks) {
        gSpareBlocks.reserve(kMaxSpareBlocks);
    }
    const bool standard = length <= kBlockChars / 4;
    // A long text gets a block of its own, so that the room left in the current block is not wasted: the caller
    // writes it at `next`, and INT_JSON_ArenaCommit puts the standard block's room back afterwards.
    wchar_t* b = standard ? TakeStandardBlock() : new wchar_t[length];
    a.blocks.push_back(Block{b, standard});
    a.next = b;
    a.end = b + (standard ? kBlockChars : length);
}

// Room a long text borrowed from the current standard block before it, restored after its commit.
struct SavedRoom {
    wchar_t* next = nullptr;
    wchar_t* end = nullptr;
    bool active = false;
};
SavedRoom gSaved;

}  // namespace

void JsonText::Set(std::wstring_view text) {
    if (text.empty()) {
        if (owned_ != 0) {
            size_ = 0;  // keeps the block: a text set next reuses it
        } else {
            Clear();
        }
        return;
    }
    const size_t length = text.size();
    if (owned_ != 0 && owned_ >= length) {
        INT_JSON_CopyChars(const_cast<wchar_t*>(data_), text.data(), length);  // forwards: `text` may lie inside
        size_ = static_cast<uint32_t>(length);
        return;
    }
    // Rounded up, so that the next text set here (or on the node that takes the id next) mostly fits.
    const size_t capacity = (length + 7) & ~size_t{7};
    wchar_t* block = new wchar_t[capacity];
    INT_JSON_CopyChars(block, text.data(), length);
    Clear();
    data_ = block;
    size_ = static_cast<uint32_t>(length);
    owned_ = static_cast<uint32_t>(capacity);
}

int32_t INT_JSON_ArenaOpen() {
    int32_t id = 0;
    if (!gFreeArenas.empty()) {
        id = gFreeArenas.back();
        gFreeArenas.pop_back();
    } else {
        gArenas.emplace_back();
        id = static_cast<int32_t>(gArenas.size()) - 1;
    }
    gArenas[static_cast<size_t>(id)].refs = 1;
    ++gLiveArenas;
    return id;
}

void INT_JSON_ArenaRelease(int32_t arena) {
    Arena& a = gArenas[static_cast<size_t>(arena)];
    if (--a.refs > 0) {
        return;
    }
    FreeArenaBlocks(a, true);
    --gLiveArenas;
    try {
        gFreeArenas.push_back(arena);
    } catch (const std::bad_alloc&) {
        // The slot is lost to reuse; its blocks are already gone.
    }
}

wchar_t* INT_JSON_ArenaReserve(int32_t arena, size_t length) {
    Arena& a = gArenas[static_cast<size_t>(arena)];
    if (static_cast<size_t>(a.end - a.next) >= length) {
        return a.next;
    }
    const SavedRoom room{a.next, a.end, true};
    Grow(a, length);  // changes nothing when it throws
    if (length > kBlockChars / 4) {
        gSaved = room;
    }
    return a.next;
}

void INT_JSON_ArenaCommit(int32_t arena, size_t used) {
    Arena& a = gArenas[static_cast<size_t>(arena)];
    if (gSaved.active) {
        // A long text's own block is full by definition: go back to the standard block's room.
        a.next = gSaved.next;
        a.end = gSaved.end;
        gSaved.active = false;
        return;
    }
    a.next += used;
}

void INT_JSON_NodeBorrow(int32_t id, int32_t arena, bool isKey, const wchar_t* text, size_t length) {
    JsonNode& n = INT_JSON_Store().nodes[static_cast<size_t>(id)];
    if (arena != 0 && n.arena == 0) {
        n.arena = arena;
        ++gArenas[static_cast<size_t>(arena)].refs;
    }
    (isKey ? n.key : n.value).Borrow(text, length);
}

void INT_JSON_NodeDropTexts(JsonNode& n) {
    n.key.Empty(kKeptOwnedChars);
    n.value.Empty(kKeptOwnedChars);
    if (n.arena != 0) {
        INT_JSON_ArenaRelease(n.arena);
        n.arena = 0;
    }
}

void INT_JSON_ArenaResetAll() {
    for (Arena& a : gArenas) {
        FreeArenaBlocks(a, false);
    }
    gArenas.assign(1, Arena{});
    gFreeArenas.clear();
    for (wchar_t* b : gSpareBlocks) {
        delete[] b;
    }
    gSpareBlocks.clear();
    gLiveArenas = 0;
    gSaved = SavedRoom{};
}

int32_t INT_JSON_ArenaCount() {
    return gLiveArenas;
}
