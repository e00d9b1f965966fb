// Folder-internal: the one implementation behind every linked-list kind (LnLst, WsLst, SsLst, ExLst, QdLst).
// A kind is a traits struct: item codec (item type and packed layout), handle kinds, block tag, name, and the few
// behaviours in which the kinds differ (where the stack top lies, how node insertion reports bad arguments).
#pragma once

#include <new>
#include <string>
#include <vector>

#include "core/container_internal.h"
#include "core/handle_table.h"
#include "core/node_pool.h"

namespace ct {

// How InsBefore / InsAfter report bad arguments and a failed allocation.
enum class NodeInsErrors { kAll, kMemoryOnly, kNone };

template <class Tr>
class ListKind {
  public:
    using T = typename Tr::Codec::T;
    using Arg = std::conditional_t<std::is_arithmetic_v<T>, T, const T&>;

    struct List;
    struct Node : Pooled {
        Node* prev = nullptr;
        Node* next = nullptr;
        List* owner = nullptr;  // the list that links this node; node operations refuse nodes of other lists
        int32_t handle = 0;
        T value{};
    };
    struct List : Pooled {
        int32_t count = 0;
        Node* first = nullptr;
        Node* last = nullptr;
        int32_t handle = 0;
    };

    static List* At(int32_t h) { return HtGetAs<List>(h, Tr::kList); }
    static Node* NodeAt(int32_t h) { return HtGetAs<Node>(h, Tr::kNode); }

    static int32_t New() {
        List* l = new (std::nothrow) List;
        const int32_t h = l ? HtAlloc(Tr::kList, l) : 0;
        if (!h) {
            delete l;
            Fail("New", kCtErrNoMemory);
            return 0;
        }
        l->handle = h;
        return h;
    }

    static int32_t Free(int32_t h) {
        if (h == 0) {
            return 0;
        }
        List* l = At(h);
        if (!l) {
            Fail("Free", kCtErrBadHandle);
            return h;
        }
        Clear(h);
        HtFree(h);
        delete l;
        return 0;
    }

    static uint32_t Validate(int32_t h) { return At(h) ? Tr::kTag : 0; }

    static void Clear(int32_t h) {
        List* l = At(h);
        if (!l) {
            return;
        }
        Node* n = l->first;
        while (n) {
            Node* next = n->next;
            Release(n);
            n = next;
        }
        l->first = l->last = nullptr;
        l->count = 0;
    }

    static int32_t Count(int32_t h) {
        List* l = At(h);
        return l ? l->count : 0;
    }

    static void PushFirst(int32_t h, Arg v) { Push(h, v, true); }
    static void PushLast(int32_t h, Arg v) { Push(h, v, false); }

    static T PeekFirst(int32_t h) {
        List* l = At(h);
        return l && l->first ? l->first->value : T{};
    }
    static T PeekLast(int32_t h) {
        List* l = At(h);
        return l && l->last ? l->last->value : T{};
    }
    static T PopFirst(int32_t h) {
        List* l = At(h);
        if (!l || !l->first) {
            return T{};
        }
        return Take(l, l->first);
    }
    static T PopLast(int32_t h) {
        List* l = At(h);
        if (!l || !l->last) {
            return T{};
        }
        return Take(l, l->last);
    }

    // Stack views: the top is at the back, or at the front in kinds whose traits say so.
    static void StkPush(int32_t h, Arg v) { Push(h, v, Tr::kStackAtFront); }
    static T StkPeek(int32_t h) { return Tr::kStackAtFront ? PeekFirst(h) : PeekLast(h); }
    static T StkPop(int32_t h) { return Tr::kStackAtFront ? PopFirst(h) : PopLast(h); }

    static int32_t First(int32_t h) {
        List* l = At(h);
        return l && l->first ? l->first->handle : 0;
    }
    static int32_t Last(int32_t h) {
        List* l = At(h);
        return l && l->last ? l->last->handle : 0;
    }
    static int32_t Next(int32_t node) {
        Node* n = NodeAt(node);
        return n && n->next ? n->next->handle : 0;
    }
    static int32_t Prev(int32_t node) {
        Node* n = NodeAt(node);
        return n && n->prev ? n->prev->handle : 0;
    }
    static T Get(int32_t node) {
        Node* n = NodeAt(node);
        return n ? n->value : T{};
    }
    static void Set(int32_t node, Arg v) {
        if (Node* n = NodeAt(node)) {
            try {
                n->value = v;
            } catch (const std::bad_alloc&) {
                Fail("Set", kCtErrNoMemory);
            }
        }
    }

    // Unlinks and frees a node of this list; a bad list or a node that is not linked in it: nothing.
    static void Del(int32_t h, int32_t node) {
        List* l = At(h);
        Node* n = NodeAt(node);
        if (!l || !n || n->owner != l) {
            return;
        }
        Unlink(l, n);
        Release(n);
    }

    static void InsBefore(int32_t h, int32_t node, Arg v) { InsNear(h, node, v, true); }
    static void InsAfter(int32_t h, int32_t node, Arg v) { InsNear(h, node, v, false); }

    static void DelPrev(int32_t h, int32_t node) {
        List* l = At(h);
        Node* n = NodeAt(node);
        if (l && n && n->owner == l && n->prev) {
            Node* victim = n->prev;
            Unlink(l, victim);
            Release(victim);
        }
    }
    static void DelNext(int32_t h, int32_t node) {
        List* l = At(h);
        Node* n = NodeAt(node);
        if (l && n && n->owner == l && n->next) {
            Node* victim = n->next;
            Unlink(l, victim);
            Release(victim);
        }
    }

    static int32_t Clone(int32_t h) {
        List* src = At(h);
        if (!src) {
            return 0;
        }
        const int32_t copy = New();
        if (!copy) {
            return 0;
        }
        List* dst = At(copy);
        for (Node* n = src->first; n; n = n->next) {
            if (!Append(dst, n->value)) {
                Fail("Clone", kCtErrNoMemory);
                Free(copy);
                return 0;
            }
        }
        return copy;
    }

    static std::string Store(int32_t h) {
        List* l = At(h);
        if (!l) {
            return std::string();
        }
        try {
            std::string out;
            PutU32(out, static_cast<uint32_t>(l->count));
            for (Node* n = l->first; n; n = n->next) {
                Tr::Codec::Put(out, n->value);
            }
            return out;
        } catch (const std::bad_alloc&) {
            Fail("Store", kCtErrNoMemory);
            return std::string();
        }
    }

    // Strict kinds keep their old content on any damage (163); lenient kinds take the whole items present.
    static void Restore(int32_t h, const std::string& packed) {
        List* l = At(h);
        if (!l) {
            return;
        }
        std::vector<T> items;
        try {
            if (!UnpackList<typename Tr::Codec>(packed, items)) {
                Fail("Restore", kCtErrBadData);
                return;
            }
        } catch (const std::bad_alloc&) {
            Fail("Restore", kCtErrNoMemory);
            return;
        }
        // Build the new chain apart, so that a memory failure leaves the list as it was.
        List fresh;
        for (T& v : items) {
            if (!Append(&fresh, std::move(v))) {
                FreeChain(fresh.first);
                Fail("Restore", kCtErrNoMemory);
                return;
            }
        }
        Clear(h);
        l->first = fresh.first;
        l->last = fresh.last;
        l->count = fresh.count;
        for (Node* n = l->first; n; n = n->next) {
            n->owner = l;
        }
    }

  private:
    static void Fail(const char* op, int32_t number) { Raise((std::string(Tr::kName) + op).c_str(), number); }

    static Node* MakeNode(List* owner, T v) {
        Node* n = new (std::nothrow) Node;
        if (!n) {
            return nullptr;
        }
        try {
            n->value = std::move(v);
        } catch (const std::bad_alloc&) {
            delete n;
            return nullptr;
        }
        n->owner = owner;
        n->handle = HtAlloc(Tr::kNode, n);
        if (!n->handle) {
            delete n;
            return nullptr;
        }
        return n;
    }

    static void Release(Node* n) {
        HtFree(n->handle);
        delete n;
    }

    static void FreeChain(Node* n) {
        while (n) {
            Node* next = n->next;
            Release(n);
            n = next;
        }
    }

    static void Unlink(List* l, Node* n) {
        if (n->prev) {
            n->prev->next = n->next;
        } else {
            l->first = n->next;
        }
        if (n->next) {
            n->next->prev = n->prev;
        } else {
            l->last = n->prev;
        }
        if (l->count > 0) {
            --l->count;
        }
    }

    static bool Append(List* l, T v) {
        Node* n = MakeNode(l, std::move(v));
        if (!n) {
            return false;
        }
        n->prev = l->last;
        if (l->last) {
            l->last->next = n;
        } else {
            l->first = n;
        }
        l->last = n;
        ++l->count;
        return true;
    }

    static void Push(int32_t h, Arg v, bool front) {
        List* l = At(h);
        if (!l) {
            Fail("Push", kCtErrBadHandle);
            return;
        }
        if (!front) {
            if (!Append(l, v)) {
                Fail("Push", kCtErrNoMemory);
            }
            return;
        }
        Node* n = MakeNode(l, v);
        if (!n) {
            Fail("Push", kCtErrNoMemory);
            return;
        }
        n->next = l->first;
        if (l->first) {
            l->first->prev = n;
        } else {
            l->last = n;
        }
        l->first = n;
        ++l->count;
    }

    static T Take(List* l, Node* n) {
        T v = std::move(n->value);
        Unlink(l, n);
        Release(n);
        return v;
    }

    static void InsNear(int32_t h, int32_t node, Arg v, bool before) {
        List* l = At(h);
        Node* at = NodeAt(node);
        if (!l || !at || at->owner != l) {
            if (Tr::kNodeIns == NodeInsErrors::kAll) {
                Fail("Ins", kCtErrBadHandle);
            }
            return;
        }
        Node* n = MakeNode(l, v);
        if (!n) {
            if (Tr::kNodeIns != NodeInsErrors::kNone) {
                Fail("Ins", kCtErrNoMemory);
            }
            return;
        }
        if (before) {
            n->prev = at->prev;
            n->next = at;
            if (at->prev) {
                at->prev->next = n;
            } else {
                l->first = n;
            }
            at->prev = n;
        } else {
            n->next = at->next;
            n->prev = at;
            if (at->next) {
                at->next->prev = n;
            } else {
                l->last = n;
            }
            at->next = n;
        }
        ++l->count;
    }
};

// Kinds of the family (shared with the ordered maps' packed forms).
struct LnLstTraits {
    using Codec = LnCodec;
    static constexpr Kind kList = Kind::kLnLst, kNode = Kind::kLnLstNode;
    static constexpr uint32_t kTag = 0x3C4D5E72;
    static constexpr const char* kName = "LnLst";
    static constexpr bool kStackAtFront = false;
    static constexpr NodeInsErrors kNodeIns = NodeInsErrors::kNone;
};
struct WsLstTraits {
    using Codec = WsCodec;
    static constexpr Kind kList = Kind::kWsLst, kNode = Kind::kWsLstNode;
    static constexpr uint32_t kTag = 0x3C4D5E7B;
    static constexpr const char* kName = "WsLst";
    static constexpr bool kStackAtFront = false;
    static constexpr NodeInsErrors kNodeIns = NodeInsErrors::kNone;
};
struct SsLstTraits {
    using Codec = SsCodec;
    static constexpr Kind kList = Kind::kSsLst, kNode = Kind::kSsLstNode;
    static constexpr uint32_t kTag = 0x3C4D5E7A;
    static constexpr const char* kName = "SsLst";
    static constexpr bool kStackAtFront = false;
    static constexpr NodeInsErrors kNodeIns = NodeInsErrors::kAll;
};
struct ExLstTraits {
    using Codec = ExCodec;
    static constexpr Kind kList = Kind::kExLst, kNode = Kind::kExLstNode;
    static constexpr uint32_t kTag = 0x3C4D5E79;
    static constexpr const char* kName = "ExLst";
    static constexpr bool kStackAtFront = true;
    static constexpr NodeInsErrors kNodeIns = NodeInsErrors::kMemoryOnly;
};
struct QdLstTraits {
    using Codec = QdCodec;
    static constexpr Kind kList = Kind::kQdLst, kNode = Kind::kQdLstNode;
    static constexpr uint32_t kTag = 0x3C4D5E74;
    static constexpr const char* kName = "QdLst";
    static constexpr bool kStackAtFront = false;
    static constexpr NodeInsErrors kNodeIns = NodeInsErrors::kNone;
};

}  // namespace ct
