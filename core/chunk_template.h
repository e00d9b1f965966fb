// Folder-internal: the one implementation behind the chunked stacks and the chunked FIFO queues. A kind is a traits
// struct: a slot codec (item type, slot width, how an item is written into and read from its slot), the handle
// kind, the block tag and the kind's name. Items are kept in chunks of kChunkSlots fixed-width slots taken from the
// container heap (zero-filled), so pushing never moves stored items.
#pragma once

#include <new>
#include <string>

#include "core/container_internal.h"
#include "core/handle_table.h"
#include "core/slot_codecs.h"

namespace ct {

constexpr int32_t kChunkSlots = 500;

// ---- stacks ----------------------------------------------------------------------------------------------------

template <class Tr>
class ChunkStack {
  public:
    using S = typename Tr::Slot;
    using T = typename S::Item;

    static int32_t New() {
        Stack* s = new (std::nothrow) Stack;
        const int32_t h = s ? HtAlloc(Tr::kKind, s) : 0;
        if (!h) {
            delete s;
            Fail("New", kCtErrNoMemory);
        }
        return h;
    }

    static int32_t Free(int32_t h) {
        if (h == 0) {
            return 0;
        }
        Stack* s = At(h);
        if (!s) {
            Fail("Free", kCtErrBadHandle);
            return h;
        }
        Drop(s);
        HtFree(h);
        delete s;
        return 0;
    }

    static uint32_t Validate(int32_t h) { return At(h) ? Tr::kTag : 0; }

    static void Clear(int32_t h) {
        if (Stack* s = At(h)) {
            Drop(s);
        }
    }

    static int32_t Count(int32_t h) {
        Stack* s = At(h);
        return s ? s->count : 0;
    }

    static void Push(int32_t h, ArgOf<T> v) {
        Stack* s = At(h);
        if (!s) {
            Fail("Push", kCtErrBadHandle);
            return;
        }
        try {
            const auto& input = SlotInput<S>::From(v);
            if (s->count == 0 || s->top->used == kChunkSlots) {
                auto* c = static_cast<Chunk*>(MemAlloc(static_cast<int32_t>(sizeof(Chunk))));
                if (!c) {
                    Fail("Push", kCtErrNoMemory);
                    return;
                }
                c->next = s->top;
                s->top = c;
            }
            S::Put(s->top->slots[s->top->used], input);
            ++s->top->used;
            ++s->count;
        } catch (const std::bad_alloc&) {
            Fail("Push", kCtErrNoMemory);
        }
    }

    static T Peek(int32_t h) {
        Stack* s = At(h);
        if (!s || s->count == 0) {
            return T{};
        }
        try {
            return S::Get(s->top->slots[s->top->used - 1]);
        } catch (const std::bad_alloc&) {
            Fail("Peek", kCtErrNoMemory);
            return T{};
        }
    }

    static T Pop(int32_t h) {
        Stack* s = At(h);
        if (!s || s->count == 0) {
            return T{};
        }
        T v{};
        try {
            v = S::Get(s->top->slots[s->top->used - 1]);
        } catch (const std::bad_alloc&) {
            Fail("Pop", kCtErrNoMemory);
            return T{};
        }
        --s->count;
        if (--s->top->used == 0) {
            Chunk* old = s->top;
            s->top = old->next;
            MemFree(old);
        }
        return v;
    }

  private:
    struct Chunk {
        Chunk* next;
        int32_t used;  // items in this chunk, 1 ... kChunkSlots while it is in the chain
        unsigned char slots[kChunkSlots][S::kWidth];
    };
    struct Stack {
        int32_t count = 0;
        Chunk* top = nullptr;  // holds the top item; null exactly when count is 0
    };

    static Stack* At(int32_t h) { return HtGetAs<Stack>(h, Tr::kKind); }
    static void Fail(const char* op, int32_t number) { Raise((std::string(Tr::kName) + op).c_str(), number); }

    static void Drop(Stack* s) {
        while (s->top) {
            Chunk* next = s->top->next;
            MemFree(s->top);
            s->top = next;
        }
        s->count = 0;
    }
};

// ---- queues ----------------------------------------------------------------------------------------------------

template <class Tr>
class ChunkQueue {
  public:
    using S = typename Tr::Slot;
    using T = typename S::Item;

    static int32_t New() {
        Queue* q = new (std::nothrow) Queue;
        const int32_t h = q ? HtAlloc(Tr::kKind, q) : 0;
        if (!h) {
            delete q;
            Fail("New", kCtErrNoMemory);
        }
        return h;
    }

    static int32_t Free(int32_t h) {
        if (h == 0) {
            return 0;
        }
        Queue* q = At(h);
        if (!q) {
            Fail("Free", kCtErrBadHandle);
            return h;
        }
        Drop(q);
        HtFree(h);
        delete q;
        return 0;
    }

    static uint32_t Validate(int32_t h) { return At(h) ? Tr::kTag : 0; }

    static void Clear(int32_t h) {
        if (Queue* q = At(h)) {
            Drop(q);
        }
    }

    static int32_t Count(int32_t h) {
        Queue* q = At(h);
        return q ? q->count : 0;
    }

    static void Push(int32_t h, ArgOf<T> v) {
        Queue* q = At(h);
        if (!q) {
            Fail("Push", kCtErrBadHandle);
            return;
        }
        try {
            const auto& input = SlotInput<S>::From(v);
            Chunk* tail = q->tail;
            int32_t s = tail ? tail->readPos + tail->unread : kChunkSlots + 1;
            if (s > kChunkSlots) {
                auto* c = static_cast<Chunk*>(MemAlloc(static_cast<int32_t>(sizeof(Chunk))));
                if (!c) {
                    Fail("Push", kCtErrNoMemory);
                    return;
                }
                c->readPos = 1;
                if (tail) {
                    tail->next = c;
                } else {
                    q->head = c;
                }
                q->tail = tail = c;
                s = 1;
            }
            S::Put(tail->slots[s - 1], input);
            ++tail->unread;
            ++q->count;
        } catch (const std::bad_alloc&) {
            Fail("Push", kCtErrNoMemory);
        }
    }

    static T Peek(int32_t h) {
        Queue* q = At(h);
        if (!q || q->count == 0) {
            return T{};
        }
        try {
            return S::Get(q->head->slots[q->head->readPos - 1]);
        } catch (const std::bad_alloc&) {
            Fail("Peek", kCtErrNoMemory);
            return T{};
        }
    }

    static T Pop(int32_t h) {
        Queue* q = At(h);
        if (!q || q->count == 0) {
            return T{};
        }
        Chunk* head = q->head;
        T v{};
        try {
            v = S::Get(head->slots[head->readPos - 1]);
        } catch (const std::bad_alloc&) {
            Fail("Pop", kCtErrNoMemory);
            return T{};
        }
        ++head->readPos;
        --q->count;
        if (--head->unread == 0) {
            q->head = head->next;
            if (!q->head) {
                q->tail = nullptr;
            }
            MemFree(head);
        }
        return v;
    }

  private:
    struct Chunk {
        Chunk* next;      // the next newer chunk
        int32_t readPos;  // 1-based slot of the oldest unread item
        int32_t unread;
        unsigned char slots[kChunkSlots][S::kWidth];
    };
    struct Queue {
        int32_t count = 0;
        Chunk* head = nullptr;  // oldest items; head and tail are null exactly when count is 0
        Chunk* tail = nullptr;  // receives new items
    };

    static Queue* At(int32_t h) { return HtGetAs<Queue>(h, Tr::kKind); }
    static void Fail(const char* op, int32_t number) { Raise((std::string(Tr::kName) + op).c_str(), number); }

    static void Drop(Queue* q) {
        while (q->head) {
            Chunk* next = q->head->next;
            MemFree(q->head);
            q->head = next;
        }
        q->tail = nullptr;
        q->count = 0;
    }
};

}  // namespace ct
