#include "core/boxes.h"

#include <new>

#include "core/container_internal.h"
#include "core/handle_table.h"

namespace {

// A box owns one string; the handle table names it.
template <class S>
struct Box {
    S text;
};

template <class S>
constexpr ct::Kind BoxKind() {
    return sizeof(typename S::value_type) == 1 ? ct::Kind::kSsBox : ct::Kind::kWsBox;
}

template <class S>
int32_t BoxNew(const S& text) {
    Box<S>* box = new (std::nothrow) Box<S>;
    if (box) {
        try {
            box->text = text;
        } catch (const std::bad_alloc&) {
            delete box;
            box = nullptr;
        }
    }
    const int32_t h = box ? ct::HtAlloc(BoxKind<S>(), box) : 0;
    if (!h) {
        delete box;
        ct::Raise(sizeof(typename S::value_type) == 1 ? "SsBoxNew" : "WsBoxNew", kCtErrNoMemory);
    }
    return h;
}

template <class S>
Box<S>* BoxAt(int32_t h, const char* op) {
    Box<S>* box = ct::HtGetAs<Box<S>>(h, BoxKind<S>());
    if (!box) {
        ct::Raise(op, kCtErrBadHandle);
    }
    return box;
}

template <class S>
void BoxSet(int32_t h, const S& text, const char* op) {
    if (Box<S>* box = BoxAt<S>(h, op)) {
        try {
            box->text = text;  // on failure the box keeps its previous string
        } catch (const std::bad_alloc&) {
            ct::Raise(op, kCtErrNoMemory);
        }
    }
}

template <class S>
S BoxGet(int32_t h, const char* op) {
    if (Box<S>* box = BoxAt<S>(h, op)) {
        try {
            return box->text;
        } catch (const std::bad_alloc&) {
            ct::Raise(op, kCtErrNoMemory);
        }
    }
    return S();
}

template <class S>
int32_t BoxFree(int32_t h, const char* op) {
    if (h == 0) {
        return 0;
    }
    if (Box<S>* box = BoxAt<S>(h, op)) {
        ct::HtFree(h);
        delete box;
    }
    return 0;
}

template <class S>
int32_t BoxCompareTable(int32_t a, int32_t b, int32_t table, const char* op) {
    Box<S>* ba = ct::HtGetAs<Box<S>>(a, BoxKind<S>());
    Box<S>* bb = ct::HtGetAs<Box<S>>(b, BoxKind<S>());
    Box<S>* bt = ct::HtGetAs<Box<S>>(table, BoxKind<S>());
    if (!ba || !bb || !bt) {
        ct::Raise(op, kCtErrBadHandle);
        return 0;
    }
    if (bt->text.size() < ct::kTableUnits<S>) {
        ct::Raise(op, kCtErrBadData);
        return 0;
    }
    return ct::CompareTable(ba->text, bb->text, bt->text);
}

}  // namespace

int32_t SsBoxNew(const std::string& text) {
    return BoxNew(text);
}
int32_t SsBoxNewEmpty() {
    return BoxNew(std::string());
}
void SsBoxSet(int32_t box, const std::string& text) {
    BoxSet(box, text, "SsBoxSet");
}
std::string SsBoxGet(int32_t box) {
    return BoxGet<std::string>(box, "SsBoxGet");
}
void SsBoxClear(int32_t box) {
    BoxSet(box, std::string(), "SsBoxClear");
}
int32_t SsBoxFree(int32_t box) {
    return BoxFree<std::string>(box, "SsBoxFree");
}
int32_t SsBoxCompare(int32_t a, int32_t b, int32_t) {
    return ct::CompareOrdinal(SsBoxGet(a), SsBoxGet(b));
}
int32_t SsBoxCompareNoCase(int32_t a, int32_t b, int32_t) {
    return ct::CompareNoCase(SsBoxGet(a), SsBoxGet(b));
}
int32_t SsBoxCompareTable(int32_t a, int32_t b, int32_t table) {
    return BoxCompareTable<std::string>(a, b, table, "SsBoxCompareTable");
}

int32_t WsBoxNew(const std::wstring& text) {
    return BoxNew(text);
}
int32_t WsBoxNewEmpty() {
    return BoxNew(std::wstring());
}
void WsBoxSet(int32_t box, const std::wstring& text) {
    BoxSet(box, text, "WsBoxSet");
}
std::wstring WsBoxGet(int32_t box) {
    return BoxGet<std::wstring>(box, "WsBoxGet");
}
void WsBoxClear(int32_t box) {
    BoxSet(box, std::wstring(), "WsBoxClear");
}
int32_t WsBoxFree(int32_t box) {
    return BoxFree<std::wstring>(box, "WsBoxFree");
}
int32_t WsBoxCompare(int32_t a, int32_t b, int32_t) {
    return ct::CompareOrdinal(WsBoxGet(a), WsBoxGet(b));
}
int32_t WsBoxCompareNoCase(int32_t a, int32_t b, int32_t) {
    return ct::CompareNoCase(WsBoxGet(a), WsBoxGet(b));
}
int32_t WsBoxCompareTable(int32_t a, int32_t b, int32_t table) {
    return BoxCompareTable<std::wstring>(a, b, table, "WsBoxCompareTable");
}
