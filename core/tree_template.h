// Folder-internal: the one implementation behind every ordered-map kind (WsLnTre, WsWsTre, LnSsTre, LnWsTre,
// LnLnTre, SsLnTre, SsSsTre, SsQdTre, SsExTre). A kind is a traits struct: key and value codecs (types and packed
// layouts), handle kinds, block tag, and whether removed nodes get the checked release.
//
// The tree is height-balanced: every node keeps the heights of its two subtrees, which differ by at most 1 after
// every completed operation; rebalancing climbs from the changed node to the root. Removal moves the entry to a
// leaf by exchanging keys and values with in-order neighbours, so a node reference held across a removal may name
// another entry afterwards, or be dead.
#pragma once

#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/container_internal.h"
#include "core/handle_table.h"
#include "core/node_pool.h"
#include "core/spin_lock.h"

namespace ct {

template <class Tr>
class TreeKind {
  public:
    using K = typename Tr::KeyCodec::T;
    using V = typename Tr::ValCodec::T;
    using KArg = std::conditional_t<std::is_arithmetic_v<K>, K, const K&>;
    using VArg = std::conditional_t<std::is_arithmetic_v<V>, V, const V&>;
    static constexpr bool kStringKey = !std::is_arithmetic_v<K>;
    // The collation table has the key's string type; integer-keyed maps have no compare mode.
    using Table = std::conditional_t<kStringKey, K, std::string>;

    struct Node : Pooled {
        Node* parent = nullptr;
        Node* left = nullptr;
        Node* right = nullptr;
        uint16_t lh = 0;  // height of the left subtree
        uint16_t rh = 0;  // height of the right subtree
        int32_t handle = 0;
        uint64_t prefix = 0;  // PrefixOf(key)
        K key{};
        V val{};
    };
    struct Map : Pooled {
        int32_t count = 0;
        Node* root = nullptr;
        CompareMode mode = CompareMode::kOrdinal;
        Table collation;
        int32_t handle = 0;
    };

    static Map* At(int32_t h) { return HtGetAs<Map>(h, Tr::kMap); }
    static Node* NodeAt(int32_t h) { return HtGetAs<Node>(h, Tr::kNode); }

    static int32_t New() {
        Map* m = new (std::nothrow) Map;
        const int32_t h = m ? HtAlloc(Tr::kMap, m) : 0;
        if (!h) {
            delete m;
            Fail("New", kCtErrNoMemory);
            return 0;
        }
        m->handle = h;
        return h;
    }

    static int32_t Free(int32_t h) {
        if (h == 0) {
            return 0;
        }
        Map* m = At(h);
        if (!m) {
            Fail("Free", kCtErrBadHandle);
            return 0;
        }
        ReleaseAll(m);
        HtFree(h);
        delete m;
        return 0;
    }

    static uint32_t Validate(int32_t h) { return At(h) ? Tr::kTag : 0; }

    static void SetCompare(int32_t h, int32_t caseInsensitive, const Table& table) {
        ContainerClearError();
        Map* m = Checked(h, "SetCompare");
        if (!m) {
            return;
        }
        m->mode = CompareMode::kOrdinal;
        m->collation.clear();
        if (!table.empty()) {
            if (table.size() != kTableUnits<Table>) {
                Fail("SetCompare", kCtErrBadData);
                return;
            }
            try {
                m->collation = table;
                m->mode = CompareMode::kTable;
            } catch (const std::bad_alloc&) {
                Fail("SetCompare", kCtErrNoMemory);
            }
        } else if (caseInsensitive != 0) {
            m->mode = CompareMode::kNoCase;
        }
    }

    static void Clear(int32_t h) {
        if (Map* m = Checked(h, "Clear")) {
            ReleaseAll(m);
        }
    }

    static int32_t Count(int32_t h) {
        Map* m = At(h);
        return m ? m->count : 0;
    }

    static void Set(int32_t h, KArg key, VArg val, int32_t keep) {
        ContainerClearError();
        Map* m = Checked(h, "Set");
        if (!m) {
            return;
        }
        try {
            Insert(m, key, val, keep);
        } catch (const std::bad_alloc&) {
            Fail("Set", kCtErrNoMemory);
        }
    }

    static V Get(int32_t h, KArg key) {
        Node* n = Lookup(h, key, "Get");
        return n ? n->val : V{};
    }

    static int32_t Got(int32_t h, KArg key) {
        Node* n = Lookup(h, key, "Got");
        return n ? n->handle : 0;
    }

    static void Del(int32_t h, KArg key) {
        Map* m = Checked(h, "Del");
        if (!m) {
            return;
        }
        Node* n = Find(m, key);
        if (!n) {
            return;
        }
        while (n->left || n->right) {
            Node* other;
            if (n->lh >= n->rh) {
                other = n->left;
                while (other->right) {
                    other = other->right;
                }
            } else {
                other = n->right;
                while (other->left) {
                    other = other->left;
                }
            }
            std::swap(n->key, other->key);
            std::swap(n->prefix, other->prefix);
            std::swap(n->val, other->val);
            n = other;
        }
        if (n == m->root) {
            ReleaseAll(m);
            return;
        }
        Node* parent = n->parent;
        if (!parent) {
            Fail("Del", kCtErrBadNode);
            return;
        }
        if (parent->left == n) {
            parent->left = nullptr;
        } else {
            parent->right = nullptr;
        }
        ReleaseRemoved(m, n);
        Rebalance(m, parent);
    }

    static int32_t First(int32_t h) {
        Map* m = Checked(h, "First");
        Node* n = m ? m->root : nullptr;
        while (n && n->left) {
            n = n->left;
        }
        return n ? n->handle : 0;
    }

    static int32_t Last(int32_t h) {
        Map* m = Checked(h, "Last");
        Node* n = m ? m->root : nullptr;
        while (n && n->right) {
            n = n->right;
        }
        return n ? n->handle : 0;
    }

    static int32_t Next(int32_t node) {
        if (node == 0) {
            return 0;
        }
        Node* n = CheckedNode(node, "Next");
        Node* s = n ? Successor(n) : nullptr;
        return s ? s->handle : 0;
    }

    static int32_t Prev(int32_t node) {
        if (node == 0) {
            return 0;
        }
        Node* n = CheckedNode(node, "Prev");
        Node* p = n ? Predecessor(n) : nullptr;
        return p ? p->handle : 0;
    }

    static K Key(int32_t node) {
        Node* n = CheckedNode(node, "Key");
        return n ? n->key : K{};
    }

    static V Val(int32_t node) {
        Node* n = CheckedNode(node, "Val");
        return n ? n->val : V{};
    }

    static void SetVal(int32_t node, VArg val) {
        if (Node* n = CheckedNode(node, "SetVal")) {
            try {
                n->val = val;
            } catch (const std::bad_alloc&) {
                Fail("SetVal", kCtErrNoMemory);
            }
        }
    }

    // A copy with the same compare mode and entries; 0 when the source is bad or memory runs out.
    static int32_t Clone(int32_t h) {
        ContainerClearError();
        Map* src = Checked(h, "Clone");
        if (!src) {
            return 0;
        }
        const int32_t copy = New();
        if (!copy) {
            return 0;
        }
        Map* dst = At(copy);
        try {
            dst->mode = src->mode;
            dst->collation = src->collation;
            for (Node* n = Leftmost(src->root); n; n = Successor(n)) {
                Insert(dst, n->key, n->val, 0);
            }
        } catch (const std::bad_alloc&) {
            Free(copy);
            Fail("Clone", kCtErrNoMemory);
            return 0;
        }
        return copy;
    }

    // The packed byte-string list of two items: the packed key list and the packed value list, in key order.
    static std::string Store(int32_t h) {
        ContainerClearError();
        Map* m = Checked(h, "Store");
        if (!m || m->count == 0) {
            return std::string();
        }
        try {
            std::vector<K> keys;
            std::vector<V> vals;
            keys.reserve(static_cast<size_t>(m->count));
            vals.reserve(static_cast<size_t>(m->count));
            for (Node* n = Leftmost(m->root); n; n = Successor(n)) {
                keys.push_back(n->key);
                vals.push_back(n->val);
            }
            return PackList<SsCodec>({PackList<typename Tr::KeyCodec>(keys), PackList<typename Tr::ValCodec>(vals)});
        } catch (const std::bad_alloc&) {
            Fail("Store", kCtErrNoMemory);
            return std::string();
        }
    }

    // Replaces every entry by those of a stored form; on any failure the map keeps its entries and the error says
    // why (163 damaged form, 164 not two parts or unequal key and value counts, 158 memory).
    static void Restore(int32_t h, const std::string& stored) {
        ContainerClearError();
        Map* m = Checked(h, "Restore");
        if (!m) {
            return;
        }
        if (stored.empty()) {
            ReleaseAll(m);
            return;
        }
        Map fresh;
        try {
            std::vector<std::string> parts;
            if (!UnpackList<SsCodec>(stored, parts)) {
                Fail("Restore", kCtErrBadData);
                return;
            }
            if (parts.size() != 2) {
                Fail("Restore", kCtErrStructure);
                return;
            }
            std::vector<K> keys;
            std::vector<V> vals;
            if (!UnpackList<typename Tr::KeyCodec>(parts[0], keys)) {
                Fail("Restore", kCtErrBadData);
            }
            if (!UnpackList<typename Tr::ValCodec>(parts[1], vals)) {
                Fail("Restore", kCtErrBadData);
            }
            if (keys.size() != vals.size()) {
                Fail("Restore", kCtErrStructure);
                return;
            }
            if (ErrorPending()) {
                return;
            }
            fresh.mode = m->mode;
            fresh.collation = m->collation;
            for (size_t i = 0; i < keys.size(); ++i) {
                Insert(&fresh, keys[i], vals[i], 0);
            }
        } catch (const std::bad_alloc&) {
            ReleaseAll(&fresh);
            Fail("Restore", kCtErrNoMemory);
            return;
        }
        std::swap(m->root, fresh.root);
        std::swap(m->count, fresh.count);
        ReleaseAll(&fresh);
    }

    static void FileStore(int32_t h, const std::string& fileName) {
        ContainerClearError();
        if (!Checked(h, "FileStore")) {
            return;
        }
        const std::string stored = Store(h);
        if (ErrorPending()) {
            return;
        }
        if (!StoreFileBytes(fileName, stored)) {
            Fail("FileStore", kCtErrFile);
        }
    }

    static void FileRestore(int32_t h, const std::string& fileName) {
        ContainerClearError();
        if (!Checked(h, "FileRestore")) {
            return;
        }
        std::string bytes;
        if (!LoadFileBytes(fileName, bytes)) {
            Fail("FileRestore", kCtErrFile);
            return;
        }
        Restore(h, bytes);
        if (ErrorPending()) {
            Fail("FileRestore", kCtErrFile);
        }
    }

    static void Put(int32_t h, KArg key, VArg val) { Set(h, key, val, 0); }
    static V Fetch(int32_t h, KArg key) { return Get(h, key); }
    static int32_t Has(int32_t h, KArg key) { return Got(h, key) != 0 ? 1 : 0; }
    static void Remove(int32_t h, KArg key) { Del(h, key); }

    static int Height(const Node* n) { return n ? 1 + (n->lh > n->rh ? n->lh : n->rh) : 0; }

  private:
    static void Fail(const char* op, int32_t number) { Raise((std::string(Tr::kName) + op).c_str(), number); }

    static Map* Checked(int32_t h, const char* op) {
        Map* m = At(h);
        if (!m) {
            Fail(op, kCtErrBadHandle);
        }
        return m;
    }

    static Node* CheckedNode(int32_t h, const char* op) {
        Node* n = NodeAt(h);
        if (!n) {
            Fail(op, kCtErrBadHandle);
        }
        return n;
    }

    static int32_t Compare(const Map* m, const K& a, const K& b) {
        if constexpr (!kStringKey) {
            return a < b ? -1 : (a > b ? 1 : 0);
        } else {
            switch (m->mode) {
                case CompareMode::kNoCase:
                    return CompareNoCase(a, b);
                case CompareMode::kTable:
                    return CompareTable(a, b, m->collation);
                default:
                    return CompareOrdinal(a, b);
            }
        }
    }

    // The first units of a string key packed into one integer whose order is the ordinal order of those units (a
    // missing unit counts as 0). Two keys whose prefixes differ compare in ordinal order as their prefixes do, so a
    // search decides most steps without reading the key texts, which live apart from the nodes.
    static uint64_t PrefixOf(const K& key) {
        if constexpr (!kStringKey) {
            return 0;
        } else {
            using U = std::make_unsigned_t<typename K::value_type>;
            constexpr size_t kBits = sizeof(U) * 8;
            constexpr size_t kUnits = 64 / kBits;
            uint64_t p = 0;
            const size_t n = key.size() < kUnits ? key.size() : kUnits;
            for (size_t i = 0; i < kUnits; ++i) {
                p = (p << kBits) | (i < n ? static_cast<U>(key[i]) : 0u);
            }
            return p;
        }
    }

    // Compare(m, key, n->key), where `prefix` is PrefixOf(key).
    static int32_t CompareTo(const Map* m, const K& key, uint64_t prefix, const Node* n) {
        if (kStringKey && m->mode == CompareMode::kOrdinal && prefix != n->prefix) {
            return prefix < n->prefix ? -1 : 1;
        }
        return Compare(m, key, n->key);
    }

    static Node* Find(const Map* m, const K& key) {
        Node* n = m->root;
        const uint64_t prefix = PrefixOf(key);
        while (n) {
            const int32_t c = CompareTo(m, key, prefix, n);
            if (c == 0) {
                return n;
            }
            n = c < 0 ? n->left : n->right;
        }
        return nullptr;
    }

    // String-keyed lookups report memory failures, so they start from a clear error number.
    static Node* Lookup(int32_t h, KArg key, const char* op) {
        if constexpr (kStringKey) {
            ContainerClearError();
        }
        Map* m = Checked(h, op);
        if (!m) {
            return nullptr;
        }
        try {
            return Find(m, key);
        } catch (const std::bad_alloc&) {
            Fail(op, kCtErrNoMemory);
            return nullptr;
        }
    }

    // A fully made node (key and value copied) or std::bad_alloc; nothing is linked yet.
    static Node* MakeNode(const K& key, VArg val) {
        Node* n = TakeCachedNode();
        if (!n) {
            n = new Node;
        }
        try {
            n->key = key;
            n->val = val;
            n->prefix = PrefixOf(key);
        } catch (...) {
            delete n;
            throw;
        }
        n->handle = HtAlloc(Tr::kNode, n);
        if (!n->handle) {
            delete n;
            throw std::bad_alloc();
        }
        return n;
    }

    // Throws std::bad_alloc with the map unchanged.
    static void Insert(Map* m, const K& key, VArg val, int32_t keep) {
        if (!m->root) {
            m->root = MakeNode(key, val);
            m->count = 1;
            return;
        }
        Node* n = m->root;
        const uint64_t prefix = PrefixOf(key);
        for (;;) {
            const int32_t c = CompareTo(m, key, prefix, n);
            if (c == 0) {
                if (keep == 0) {
                    n->val = val;
                }
                return;
            }
            Node*& child = c < 0 ? n->left : n->right;
            if (!child) {
                Node* fresh = MakeNode(key, val);
                fresh->parent = n;
                child = fresh;
                ++m->count;
                Rebalance(m, n);
                return;
            }
            n = child;
        }
    }

    static void Recompute(Node* n) {
        n->lh = static_cast<uint16_t>(Height(n->left));
        n->rh = static_cast<uint16_t>(Height(n->right));
    }

    // Puts r where x was under x's parent (or at the root).
    static void Lift(Map* m, Node* x, Node* r) {
        if (x == m->root) {
            m->root = r;
        }
        r->parent = x->parent;
        if (x->parent) {
            if (x->parent->left == x) {
                x->parent->left = r;
            } else {
                x->parent->right = r;
            }
        }
    }

    static Node* RotateLeft(Map* m, Node* x) {
        Node* r = x->right;
        if (r->lh > r->rh) {
            Node* rl = r->left;
            x->right = rl;
            rl->parent = x;
            r->left = rl->right;
            if (r->left) {
                r->left->parent = r;
            }
            rl->right = r;
            r->parent = rl;
            Recompute(r);
            r = rl;
        }
        Lift(m, x, r);
        x->right = r->left;
        if (x->right) {
            x->right->parent = x;
        }
        r->left = x;
        x->parent = r;
        Recompute(x);
        Recompute(r);
        return r;
    }

    static Node* RotateRight(Map* m, Node* x) {
        Node* l = x->left;
        if (l->rh > l->lh) {
            Node* lr = l->right;
            x->left = lr;
            lr->parent = x;
            l->right = lr->left;
            if (l->right) {
                l->right->parent = l;
            }
            lr->left = l;
            l->parent = lr;
            Recompute(l);
            l = lr;
        }
        Lift(m, x, l);
        x->left = l->right;
        if (x->left) {
            x->left->parent = x;
        }
        l->right = x;
        x->parent = l;
        Recompute(x);
        Recompute(l);
        return l;
    }

    static void Rebalance(Map* m, Node* x) {
        while (x) {
            Recompute(x);
            if (x->lh > x->rh + 1) {
                x = RotateRight(m, x);
                continue;
            }
            if (x->rh > x->lh + 1) {
                x = RotateLeft(m, x);
                continue;
            }
            x = x->parent;
        }
    }

    static Node* Leftmost(Node* n) {
        while (n && n->left) {
            n = n->left;
        }
        return n;
    }

    static Node* Successor(Node* n) {
        if (n->right) {
            return Leftmost(n->right);
        }
        while (n->parent && n->parent->right == n) {
            n = n->parent;
        }
        return n->parent;
    }

    static Node* Predecessor(Node* n) {
        if (n->left) {
            n = n->left;
            while (n->right) {
                n = n->right;
            }
            return n;
        }
        while (n->parent && n->parent->left == n) {
            n = n->parent;
        }
        return n->parent;
    }

    // Released nodes whose texts are short keep their text storage in a per-kind cache, so that the next insertion
    // copies its key without a heap allocation (maps are often made and freed by the thousand, one per parsed
    // object). kMaxCachedNodes bounds what the cache holds; the cache lock guards its list and count.
    static constexpr int32_t kMaxCachedNodes = 16384;
    static constexpr size_t kMaxCachedTextUnits = 64;
    static inline SpinLock cacheLock_;
    static inline Node* cacheHead_ = nullptr;  // linked through `right`
    static inline int32_t cacheCount_ = 0;

    template <class S>
    static bool ShortText(const S& s) {
        if constexpr (std::is_arithmetic_v<S>) {
            return true;
        } else {
            return s.capacity() <= kMaxCachedTextUnits;
        }
    }

    static Node* TakeCachedNode() {
        if constexpr (!kStringKey) {
            return nullptr;
        } else {
            std::lock_guard<SpinLock> lock(cacheLock_);
            Node* n = cacheHead_;
            if (n) {
                cacheHead_ = n->right;
                --cacheCount_;
                n->right = nullptr;
                __builtin_prefetch(cacheHead_, 1);  // cold by now: start loading the next one
            }
            return n;
        }
    }

    static void FreeNode(Node* n) {
        HtFree(n->handle);
        if constexpr (kStringKey) {
            if (ShortText(n->key) && ShortText(n->val)) {
                n->key.clear();
                n->val = V{};
                n->parent = n->left = nullptr;
                n->lh = n->rh = 0;
                n->handle = 0;
                std::lock_guard<SpinLock> lock(cacheLock_);
                if (cacheCount_ < kMaxCachedNodes) {
                    n->right = cacheHead_;
                    cacheHead_ = n;
                    ++cacheCount_;
                    return;
                }
            }
        }
        delete n;
    }

    // Releases an unlinked leaf. The checked release first proves that the node still hangs under this map's root
    // (its parent links lead there within count + 2 steps); either way the count never drops below 0.
    static void ReleaseRemoved(Map* m, Node* n) {
        if (m->count <= 0) {
            Fail("Del", kCtErrStructure);
        } else if (Tr::kCheckedRelease) {
            int32_t steps = 0;
            Node* top = n;
            while (top->parent && steps <= m->count + 2) {
                top = top->parent;
                ++steps;
            }
            if (top != m->root) {
                Fail("Del", kCtErrStructure);
            }
        }
        FreeNode(n);
        if (m->count > 0) {
            --m->count;
        }
    }

    static void ReleaseAll(Map* m) {
        Node* n = m->root;
        while (n) {
            if (n->left) {
                n = n->left;
            } else if (n->right) {
                n = n->right;
            } else {
                Node* parent = n->parent;
                if (parent) {
                    (parent->left == n ? parent->left : parent->right) = nullptr;
                }
                FreeNode(n);
                n = parent;
            }
        }
        m->root = nullptr;
        m->count = 0;
    }
};

template <class KeyC, class ValC, Kind MapKind, Kind NodeKind, uint32_t Tag, bool CheckedRelease>
struct TreeTraits {
    using KeyCodec = KeyC;
    using ValCodec = ValC;
    static constexpr Kind kMap = MapKind;
    static constexpr Kind kNode = NodeKind;
    static constexpr uint32_t kTag = Tag;
    static constexpr bool kCheckedRelease = CheckedRelease;
    static constexpr const char* kName = "Tre";
};

// The kinds. WsLnTre alone proves a removed node's place before releasing it; the others release plainly.
using WsLnTraits = TreeTraits<WsCodec, LnCodec, Kind::kWsLnTre, Kind::kWsLnTreNode, 0xF34DEDBF, true>;
using WsWsTraits = TreeTraits<WsCodec, WsCodec, Kind::kWsWsTre, Kind::kWsWsTreNode, 0x675FFFD9, false>;
using LnSsTraits = TreeTraits<LnCodec, SsCodec, Kind::kLnSsTre, Kind::kLnSsTreNode, 0x2AE5F48D, false>;
using LnWsTraits = TreeTraits<LnCodec, WsCodec, Kind::kLnWsTre, Kind::kLnWsTreNode, 0x57379403, false>;
using LnLnTraits = TreeTraits<LnCodec, LnCodec, Kind::kLnLnTre, Kind::kLnLnTreNode, 0xE21F60D9, false>;
using SsLnTraits = TreeTraits<SsCodec, LnCodec, Kind::kSsLnTre, Kind::kSsLnTreNode, 0x2AE5F48D, false>;
using SsSsTraits = TreeTraits<SsCodec, SsCodec, Kind::kSsSsTre, Kind::kSsSsTreNode, 0x91A94E55, false>;
using SsQdTraits = TreeTraits<SsCodec, QdCodec, Kind::kSsQdTre, Kind::kSsQdTreNode, 0x6F5FDC6F, false>;
using SsExTraits = TreeTraits<SsCodec, ExCodec, Kind::kSsExTre, Kind::kSsExTreNode, 0x801847A1, false>;

}  // namespace ct
