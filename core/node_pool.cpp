#include "core/node_pool.h"

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "core/spin_lock.h"

namespace ct {
namespace {

constexpr size_t kGranule = 16;
constexpr size_t kClassCount = kMaxPooledBytes / kGranule;
// VirtualAlloc hands out regions aligned to 64 KiB, so a block finds its slab header by masking its address.
constexpr size_t kSlabBytes = 64 * 1024;
constexpr size_t kHeaderBytes = 64;
// Empty slabs kept over all classes for the next allocations (64 MiB); more go back to the system. Giving a slab
// back and taking a fresh one costs two calls into the system and a page fault per 4 KiB touched, several times the
// work of filling it, so documents parsed again after others were freed should find their slabs; but a server that
// once read a huge document must not keep its memory for good.
constexpr size_t kDefaultMaxSpareSlabs = 1024;
std::atomic<size_t> g_maxSpareSlabs{kDefaultMaxSpareSlabs};
std::atomic<size_t> g_spareSlabs{0};  // empty slabs held, all classes

struct FreeBlock {
    FreeBlock* next;
};

// Header at the start of each slab; the blocks of one class follow it.
struct Slab {
    Slab* prev;  // neighbours in the class's list of slabs with room
    Slab* next;
    FreeBlock* free;  // released blocks, last released first
    char* bump;       // start of the part never handed out
    char* end;
    size_t blockBytes;
    uint32_t live;  // blocks handed out and not yet released
    uint32_t cls;
    bool listed;  // in the class's list of slabs with room
};
static_assert(sizeof(Slab) <= kHeaderBytes, "slab header must fit before the first block");

// Each class's lock guards its list, its counters and every header of its slabs.
struct SizeClass {
    SpinLock lock;
    Slab* room = nullptr;  // slabs with a free block or an unused part, most recently refilled first
    size_t spare = 0;      // slabs in `room` with no live block
    size_t slabs = 0;
    size_t live = 0;
};

SizeClass g_classes[kClassCount];

class ClassLock {
  public:
    explicit ClassLock(SizeClass& c) : c_(c) { c_.lock.lock(); }
    ~ClassLock() { c_.lock.unlock(); }
    ClassLock(const ClassLock&) = delete;
    ClassLock& operator=(const ClassLock&) = delete;

  private:
    SizeClass& c_;
};

void Link(SizeClass& c, Slab* s) {
    s->prev = nullptr;
    s->next = c.room;
    if (c.room) {
        c.room->prev = s;
    }
    c.room = s;
    s->listed = true;
}

void Unlink(SizeClass& c, Slab* s) {
    if (s->prev) {
        s->prev->next = s->next;
    } else {
        c.room = s->next;
    }
    if (s->next) {
        s->next->prev = s->prev;
    }
    s->prev = s->next = nullptr;
    s->listed = false;
}

Slab* NewSlab(uint32_t cls) {
    void* mem = VirtualAlloc(nullptr, kSlabBytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!mem) {
        return nullptr;
    }
    if ((reinterpret_cast<uintptr_t>(mem) & (kSlabBytes - 1)) != 0) {
        VirtualFree(mem, 0, MEM_RELEASE);  // cannot happen on Windows; the masking above would break
        return nullptr;
    }
    Slab* s = static_cast<Slab*>(mem);
    s->prev = s->next = nullptr;
    s->free = nullptr;
    s->bump = static_cast<char*>(mem) + kHeaderBytes;
    s->end = static_cast<char*>(mem) + kSlabBytes;
    s->blockBytes = (cls + 1) * kGranule;
    s->live = 0;
    s->cls = cls;
    s->listed = false;
    return s;
}

bool HasRoom(const Slab* s) {
    return s->free != nullptr || s->bump + s->blockBytes <= s->end;
}

}  // namespace

void* PoolAlloc(size_t bytes) noexcept {
    if (bytes > kMaxPooledBytes) {
        return ::operator new(bytes, std::nothrow);
    }
    const uint32_t cls = static_cast<uint32_t>(bytes == 0 ? 0 : (bytes - 1) / kGranule);
    SizeClass& c = g_classes[cls];
    ClassLock lock(c);
    Slab* s = c.room;
    if (!s) {
        s = NewSlab(cls);
        if (!s) {
            return nullptr;
        }
        Link(c, s);
        ++c.slabs;
        ++c.spare;
        g_spareSlabs.fetch_add(1, std::memory_order_relaxed);
    }
    void* block;
    if (s->free) {
        block = s->free;
        s->free = s->free->next;
        // Released blocks are cold by the time they are reused: start loading the next one now, so that the next
        // allocation does not stall on reading its link.
        __builtin_prefetch(s->free, 1);
    } else {
        block = s->bump;
        s->bump += s->blockBytes;
    }
    if (s->live++ == 0) {
        --c.spare;
        g_spareSlabs.fetch_sub(1, std::memory_order_relaxed);
    }
    ++c.live;
    if (!HasRoom(s)) {
        Unlink(c, s);
    }
    return block;
}

void PoolFree(void* block, size_t bytes) noexcept {
    if (!block) {
        return;
    }
    if (bytes > kMaxPooledBytes) {
        ::operator delete(block);
        return;
    }
    Slab* s = reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(block) & ~(kSlabBytes - 1));
    SizeClass& c = g_classes[s->cls];
    void* release = nullptr;
    {
        ClassLock lock(c);
        FreeBlock* f = static_cast<FreeBlock*>(block);
        f->next = s->free;
        s->free = f;
        --c.live;
        if (!s->listed) {
            Link(c, s);
        }
        if (--s->live == 0) {
            if (g_spareSlabs.load(std::memory_order_relaxed) >= g_maxSpareSlabs.load(std::memory_order_relaxed)) {
                Unlink(c, s);
                --c.slabs;
                release = s;
            } else {
                ++c.spare;
                g_spareSlabs.fetch_add(1, std::memory_order_relaxed);
            }
        }
    }
    if (release) {
        VirtualFree(release, 0, MEM_RELEASE);
    }
}

size_t PoolSetSpareLimit(size_t slabs) noexcept {
    return g_maxSpareSlabs.exchange(slabs);
}

size_t PoolSlabCount() noexcept {
    size_t n = 0;
    for (SizeClass& c : g_classes) {
        ClassLock lock(c);
        n += c.slabs;
    }
    return n;
}

size_t PoolLiveBlocks() noexcept {
    size_t n = 0;
    for (SizeClass& c : g_classes) {
        ClassLock lock(c);
        n += c.live;
    }
    return n;
}

}  // namespace ct
