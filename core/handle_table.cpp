#include "core/handle_table.h"

#include <atomic>
#include <new>
#include <vector>

#include "core/spin_lock.h"

namespace ct {
namespace {

constexpr uint32_t kIndexBits = 25;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr uint32_t kGenMask = 0x3F;  // 6 generation bits keep every handle positive
constexpr uint32_t kChunkBits = 16;
constexpr uint32_t kChunkSlots = 1u << kChunkBits;
constexpr uint32_t kMaxChunks = (kIndexMask + 1) >> kChunkBits;
constexpr size_t kReuseDistance = 4096;

// word: generation in bits 16..21, kind in bits 0..15 (kind 0 while the slot is free).
struct Slot {
    std::atomic<uint32_t> word{0};
    std::atomic<void*> object{nullptr};
};

// Chunks are created once and never freed, so a lookup may read any slot of a created chunk without a lock.
std::atomic<Slot*> g_chunks[kMaxChunks];

// Freed slot indexes, oldest first: a ring over a vector that doubles when full.
class FreeQueue {
  public:
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    uint32_t Front() const { return ring_[head_]; }  // the queue is not empty
    uint32_t PopFront() {
        const uint32_t index = ring_[head_];
        head_ = (head_ + 1) & (ring_.size() - 1);
        --count_;
        return index;
    }
    // Throws std::bad_alloc (queue unchanged) when it cannot grow.
    void PushBack(uint32_t index) {
        if (count_ == ring_.size()) {
            std::vector<uint32_t> bigger(ring_.empty() ? 1024 : ring_.size() * 2);
            for (size_t i = 0; i < count_; ++i) {
                bigger[i] = ring_[(head_ + i) & (ring_.size() - 1)];
            }
            ring_.swap(bigger);
            head_ = 0;
        }
        ring_[(head_ + count_) & (ring_.size() - 1)] = index;
        ++count_;
    }

  private:
    std::vector<uint32_t> ring_;  // size 0 or a power of two
    size_t head_ = 0;
    size_t count_ = 0;
};

// g_lock guards g_nextIndex, g_freeSlots and the creation of chunks; lookups take no lock. It is taken for every
// container and node made or freed, so it is a spin lock: its uncontended path is one atomic exchange.
SpinLock g_lock;
uint32_t g_nextIndex = 1;  // index 0 is never handed out, so no handle is 0
FreeQueue g_freeSlots;

class TableLock {
  public:
    TableLock() { g_lock.lock(); }
    ~TableLock() { g_lock.unlock(); }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;
};

Slot* SlotAt(uint32_t index) {
    Slot* chunk = g_chunks[index >> kChunkBits].load(std::memory_order_acquire);
    return chunk ? &chunk[index & (kChunkSlots - 1)] : nullptr;
}

Slot* LiveSlot(int32_t handle) {
    if (handle <= 0) {
        return nullptr;
    }
    const uint32_t h = static_cast<uint32_t>(handle);
    const uint32_t index = h & kIndexMask;
    if (index == 0) {
        return nullptr;
    }
    Slot* slot = SlotAt(index);
    if (!slot) {
        return nullptr;
    }
    const uint32_t word = slot->word.load(std::memory_order_acquire);
    if ((word & 0xFFFF) == 0 || ((word >> 16) & kGenMask) != (h >> kIndexBits)) {
        return nullptr;
    }
    return slot;
}

// Takes a slot index under g_lock; 0 when none is left.
uint32_t TakeIndex() {
    if (g_freeSlots.size() > kReuseDistance) {
        const uint32_t index = g_freeSlots.PopFront();
        // The oldest free slot is cold by now; start loading the one the next allocation takes.
        if (Slot* next = SlotAt(g_freeSlots.Front())) {
            __builtin_prefetch(next, 1);
        }
        return index;
    }
    if (g_nextIndex <= kIndexMask) {
        const uint32_t index = g_nextIndex;
        const uint32_t chunkNo = index >> kChunkBits;
        if (!g_chunks[chunkNo].load(std::memory_order_relaxed)) {
            Slot* chunk = new (std::nothrow) Slot[kChunkSlots];
            if (!chunk) {
                return 0;
            }
            g_chunks[chunkNo].store(chunk, std::memory_order_release);
        }
        ++g_nextIndex;
        return index;
    }
    if (!g_freeSlots.empty()) {
        return g_freeSlots.PopFront();
    }
    return 0;
}

}  // namespace

int32_t HtAlloc(Kind kind, void* object) {
    TableLock guard;
    uint32_t index = 0;
    try {
        index = TakeIndex();
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (index == 0) {
        return 0;
    }
    Slot* slot = SlotAt(index);
    const uint32_t gen = (slot->word.load(std::memory_order_relaxed) >> 16) & kGenMask;
    slot->object.store(object, std::memory_order_relaxed);
    slot->word.store((gen << 16) | static_cast<uint32_t>(kind), std::memory_order_release);
    return static_cast<int32_t>((gen << kIndexBits) | index);
}

void* HtGet(int32_t handle, Kind kind) {
    Slot* slot = LiveSlot(handle);
    if (!slot || (slot->word.load(std::memory_order_acquire) & 0xFFFF) != static_cast<uint32_t>(kind)) {
        return nullptr;
    }
    return slot->object.load(std::memory_order_acquire);
}

Kind HtKind(int32_t handle) {
    Slot* slot = LiveSlot(handle);
    return slot ? static_cast<Kind>(slot->word.load(std::memory_order_acquire) & 0xFFFF) : Kind::kNone;
}

void HtFree(int32_t handle) {
    TableLock guard;
    Slot* slot = LiveSlot(handle);
    if (!slot) {
        return;
    }
    const uint32_t gen = ((slot->word.load(std::memory_order_relaxed) >> 16) + 1) & kGenMask;
    slot->object.store(nullptr, std::memory_order_relaxed);
    slot->word.store(gen << 16, std::memory_order_release);
    try {
        g_freeSlots.PushBack(static_cast<uint32_t>(handle) & kIndexMask);
    } catch (const std::bad_alloc&) {
        // The slot is lost for reuse; its handle stays dead either way.
    }
}

}  // namespace ct
