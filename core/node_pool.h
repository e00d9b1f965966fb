// Folder-internal: a slab allocator for the small fixed-size records of the containers (list and tree nodes, list
// and map headers), which a parsed document creates by the ten thousand. The process heap costs a lock and a long
// search per block; here a block comes from a per-size free list.
//
// Blocks are grouped by size class (16-byte steps up to kMaxPooledBytes) in 64 KiB slabs. Each slab keeps its own
// free list and count of live blocks; a slab whose blocks are all free again is kept for reuse while fewer than the
// spare limit (64 MiB over all classes) are kept, and goes back to the system otherwise. Each class has its own
// lock, taken once per allocation or release; any thread may allocate and free, also across threads.
#pragma once

#include <cstddef>
#include <new>

namespace ct {

constexpr size_t kMaxPooledBytes = 256;

// A block of at least `bytes` (1..kMaxPooledBytes, larger sizes go to the global heap); nullptr when memory runs out.
// The content is undefined.
void* PoolAlloc(size_t bytes) noexcept;
// Returns a block from PoolAlloc with the same `bytes`; nullptr is ignored.
void PoolFree(void* block, size_t bytes) noexcept;

// Sets how many empty slabs (over all classes) are kept for reuse from now on; returns the previous limit. Slabs
// already kept stay. For tests, which cannot afford the default's 64 MiB to see slabs given back.
size_t PoolSetSpareLimit(size_t slabs) noexcept;

// Statistics for tests: slabs currently held from the system over all classes, and blocks currently handed out.
size_t PoolSlabCount() noexcept;
size_t PoolLiveBlocks() noexcept;

// Base for records allocated with new/delete that should come from the pool. Records must not be deleted through
// a base pointer of another size (none of the container records has virtual functions or derived kinds).
struct Pooled {
    static void* operator new(size_t bytes) {
        void* p = PoolAlloc(bytes);
        if (!p) {
            throw std::bad_alloc();
        }
        return p;
    }
    static void* operator new(size_t bytes, const std::nothrow_t&) noexcept { return PoolAlloc(bytes); }
    // No placement form is needed: the records' constructors do not throw.
    static void operator delete(void* block, size_t bytes) noexcept { PoolFree(block, bytes); }
};

}  // namespace ct
