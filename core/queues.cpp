/*
 * Offers thirteen kinds of queue, one per element type, as flat functions on 32-bit handles. A
 * traits struct per kind names its slot type, kind, tag and name; ct::ChunkQueue built on that
 * struct does the work, and the functions only pass their arguments on. New yields the handle the
 * other calls need, and Free ends its use. Push and Pop carry the data, and Add and Get are second
 * names for exactly these two. The functions make no checks of their own, so the handling of bad
 * handles and empty queues lies in ChunkQueue alone.
 */
#include "core/queues.h"

#include "core/chunk_template.h"

namespace {

// The pattern for every kind below. Slot decides how an item is held; kKind and kTag differ in
// each struct, with the tags counting up by one from here to 0x2B3C4D6A, so a new kind needs
// values no other uses. Being in an unnamed namespace, the traits and their ChunkQueue types
// belong to this source file alone; callers elsewhere have only the functions.
struct BtQueTraits {
    using Slot = ct::PlainSlot<uint8_t>;
    static constexpr ct::Kind kKind = ct::Kind::kBtQue;
    static constexpr uint32_t kTag = 0x2B3C4D5E;
    static constexpr const char* kName = "BtQue";
};
using BtQueImpl = ct::ChunkQueue<BtQueTraits>;

// Same width as WdQue but signed: the bits 0xFFFF are -1 here and 65535 there, so the choice of
// queue decides how a 16-bit item reads back.
struct InQueTraits {
    using Slot = ct::PlainSlot<int16_t>;
    static constexpr ct::Kind kKind = ct::Kind::kInQue;
    static constexpr uint32_t kTag = 0x2B3C4D5F;
    static constexpr const char* kName = "InQue";
};
using InQueImpl = ct::ChunkQueue<InQueTraits>;

struct WdQueTraits {
    using Slot = ct::PlainSlot<uint16_t>;
    static constexpr ct::Kind kKind = ct::Kind::kWdQue;
    static constexpr uint32_t kTag = 0x2B3C4D60;
    static constexpr const char* kName = "WdQue";
};
using WdQueImpl = ct::ChunkQueue<WdQueTraits>;

struct LnQueTraits {
    using Slot = ct::PlainSlot<int32_t>;
    static constexpr ct::Kind kKind = ct::Kind::kLnQue;
    static constexpr uint32_t kTag = 0x2B3C4D61;
    static constexpr const char* kName = "LnQue";
};
using LnQueImpl = ct::ChunkQueue<LnQueTraits>;

// The unsigned partner of LnQue, for values from 2147483648 to 4294967295, which an int32_t cannot
// represent.
struct DwQueTraits {
    using Slot = ct::PlainSlot<uint32_t>;
    static constexpr ct::Kind kKind = ct::Kind::kDwQue;
    static constexpr uint32_t kTag = 0x2B3C4D62;
    static constexpr const char* kName = "DwQue";
};
using DwQueImpl = ct::ChunkQueue<DwQueTraits>;

// Shares its slot type with CuQue and CxQue. The three are still separate ChunkQueue types, since
// each has its own traits struct, so a change to one struct leaves the other two as they are.
struct QdQueTraits {
    using Slot = ct::PlainSlot<int64_t>;
    static constexpr ct::Kind kKind = ct::Kind::kQdQue;
    static constexpr uint32_t kTag = 0x2B3C4D63;
    static constexpr const char* kName = "QdQue";
};
using QdQueImpl = ct::ChunkQueue<QdQueTraits>;

// A float holds whole numbers exactly only up to 16777216; 16777217 comes back as 16777216. DbQue
// extends that limit to 9007199254740992, and QdQue keeps any 64-bit integer exactly.
struct SnQueTraits {
    using Slot = ct::PlainSlot<float>;
    static constexpr ct::Kind kKind = ct::Kind::kSnQue;
    static constexpr uint32_t kTag = 0x2B3C4D64;
    static constexpr const char* kName = "SnQue";
};
using SnQueImpl = ct::ChunkQueue<SnQueTraits>;

struct DbQueTraits {
    using Slot = ct::PlainSlot<double>;
    static constexpr ct::Kind kKind = ct::Kind::kDbQue;
    static constexpr uint32_t kTag = 0x2B3C4D65;
    static constexpr const char* kName = "DbQue";
};
using DbQueImpl = ct::ChunkQueue<DbQueTraits>;

// The items are plain 64-bit integers. No scaling happens on the way in or out, so if a caller
// stores scaled amounts, pushing and popping code must agree on the factor.
struct CuQueTraits {
    using Slot = ct::PlainSlot<int64_t>;
    static constexpr ct::Kind kKind = ct::Kind::kCuQue;
    static constexpr uint32_t kTag = 0x2B3C4D66;
    static constexpr const char* kName = "CuQue";
};
using CuQueImpl = ct::ChunkQueue<CuQueTraits>;

struct CxQueTraits {
    using Slot = ct::PlainSlot<int64_t>;
    static constexpr ct::Kind kKind = ct::Kind::kCxQue;
    static constexpr uint32_t kTag = 0x2B3C4D67;
    static constexpr const char* kName = "CxQue";
};
using CxQueImpl = ct::ChunkQueue<CxQueTraits>;

// Uses a slot type of its own, ct::ExSlot, where the other number queues use PlainSlot over the
// element type.
struct ExQueTraits {
    using Slot = ct::ExSlot;
    static constexpr ct::Kind kKind = ct::Kind::kExQue;
    static constexpr uint32_t kTag = 0x2B3C4D68;
    static constexpr const char* kName = "ExQue";
};
using ExQueImpl = ct::ChunkQueue<ExQueTraits>;

// The slot's size parameter is fixed at compile time, unlike the length of the std::string values
// that the functions pass in and out.
struct FsQueTraits {
    using Slot = ct::FixedTextSlot<256>;
    static constexpr ct::Kind kKind = ct::Kind::kFsQue;
    static constexpr uint32_t kTag = 0x2B3C4D69;
    static constexpr const char* kName = "FsQue";
};
using FsQueImpl = ct::ChunkQueue<FsQueTraits>;

// The slot is AnsiTextSlot although the functions exchange std::wstring, so the slot's form and
// the interface's form of a text are not the same type.
struct WsQueTraits {
    using Slot = ct::AnsiTextSlot;
    static constexpr ct::Kind kKind = ct::Kind::kWsQue;
    static constexpr uint32_t kTag = 0x2B3C4D6A;
    static constexpr const char* kName = "WsQue";
};
using WsQueImpl = ct::ChunkQueue<WsQueTraits>;

}  // namespace

// ---- BtQue ----
int32_t BtQueNew() {
    return BtQueImpl::New();
}
// Every kind's handle is a plain int32_t, so the compiler does not notice a BtQue handle given to
// InQueFree or to any other kind's function.
int32_t BtQueFree(int32_t queue) {
    return BtQueImpl::Free(queue);
}
uint32_t BtQueValidate(int32_t queue) {
    return BtQueImpl::Validate(queue);
}
// Drops the items while the handle stays in use, whereas after BtQueFree the handle must not be
// used again.
void BtQueClear(int32_t queue) {
    BtQueImpl::Clear(queue);
}
int32_t BtQueCount(int32_t queue) {
    return BtQueImpl::Count(queue);
}
// The argument is narrowed before the call: an int of 300 arrives as 300 - 256 = 44. Callers with
// wider values check the range 0 to 255 themselves.
void BtQuePush(int32_t queue, uint8_t value) {
    BtQueImpl::Push(queue, value);
}
uint8_t BtQuePeek(int32_t queue) {
    return BtQueImpl::Peek(queue);
}
uint8_t BtQuePop(int32_t queue) {
    return BtQueImpl::Pop(queue);
}
void BtQueAdd(int32_t queue, uint8_t value) {
    BtQueImpl::Push(queue, value);
}
// Despite its name this removes the item. With a single 7 queued, BtQuePeek returns 7 and leaves
// the count at 1, while BtQueGet returns 7 and leaves it at 0. The Get functions of the numeric
// arrays, by contrast, only read. The same holds for Get of every kind below.
uint8_t BtQueGet(int32_t queue) {
    return BtQueImpl::Pop(queue);
}

// ---- InQue ----
int32_t InQueNew() {
    return InQueImpl::New();
}
int32_t InQueFree(int32_t queue) {
    return InQueImpl::Free(queue);
}
uint32_t InQueValidate(int32_t queue) {
    return InQueImpl::Validate(queue);
}
void InQueClear(int32_t queue) {
    InQueImpl::Clear(queue);
}
int32_t InQueCount(int32_t queue) {
    return InQueImpl::Count(queue);
}
// Values outside -32768 to 32767 wrap on conversion to the parameter: 40000 arrives as 40000 -
// 65536 = -25536.
void InQuePush(int32_t queue, int16_t value) {
    InQueImpl::Push(queue, value);
}
int16_t InQuePeek(int32_t queue) {
    return InQueImpl::Peek(queue);
}
int16_t InQuePop(int32_t queue) {
    return InQueImpl::Pop(queue);
}
void InQueAdd(int32_t queue, int16_t value) {
    InQueImpl::Push(queue, value);
}
int16_t InQueGet(int32_t queue) {
    return InQueImpl::Pop(queue);
}

// ---- WdQue ----
int32_t WdQueNew() {
    return WdQueImpl::New();
}
int32_t WdQueFree(int32_t queue) {
    return WdQueImpl::Free(queue);
}
uint32_t WdQueValidate(int32_t queue) {
    return WdQueImpl::Validate(queue);
}
void WdQueClear(int32_t queue) {
    WdQueImpl::Clear(queue);
}
int32_t WdQueCount(int32_t queue) {
    return WdQueImpl::Count(queue);
}
// A negative int wraps upward, so -1 arrives as 65535, and 70000 arrives as 70000 - 65536 = 4464.
void WdQuePush(int32_t queue, uint16_t value) {
    WdQueImpl::Push(queue, value);
}
uint16_t WdQuePeek(int32_t queue) {
    return WdQueImpl::Peek(queue);
}
uint16_t WdQuePop(int32_t queue) {
    return WdQueImpl::Pop(queue);
}
void WdQueAdd(int32_t queue, uint16_t value) {
    WdQueImpl::Push(queue, value);
}
uint16_t WdQueGet(int32_t queue) {
    return WdQueImpl::Pop(queue);
}

// ---- LnQue ----
int32_t LnQueNew() {
    return LnQueImpl::New();
}
int32_t LnQueFree(int32_t queue) {
    return LnQueImpl::Free(queue);
}
uint32_t LnQueValidate(int32_t queue) {
    return LnQueImpl::Validate(queue);
}
void LnQueClear(int32_t queue) {
    LnQueImpl::Clear(queue);
}
int32_t LnQueCount(int32_t queue) {
    return LnQueImpl::Count(queue);
}
// A 64-bit argument loses its upper half here: 3000000000 becomes -1294967296. Values of that size
// need DwQue or QdQue.
void LnQuePush(int32_t queue, int32_t value) {
    LnQueImpl::Push(queue, value);
}
int32_t LnQuePeek(int32_t queue) {
    return LnQueImpl::Peek(queue);
}
int32_t LnQuePop(int32_t queue) {
    return LnQueImpl::Pop(queue);
}
void LnQueAdd(int32_t queue, int32_t value) {
    LnQueImpl::Push(queue, value);
}
int32_t LnQueGet(int32_t queue) {
    return LnQueImpl::Pop(queue);
}

// ---- DwQue ----
int32_t DwQueNew() {
    return DwQueImpl::New();
}
int32_t DwQueFree(int32_t queue) {
    return DwQueImpl::Free(queue);
}
uint32_t DwQueValidate(int32_t queue) {
    return DwQueImpl::Validate(queue);
}
void DwQueClear(int32_t queue) {
    DwQueImpl::Clear(queue);
}
int32_t DwQueCount(int32_t queue) {
    return DwQueImpl::Count(queue);
}
// An int32_t of -1 arrives as 4294967295; converting the popped value back to int32_t restores it.
void DwQuePush(int32_t queue, uint32_t value) {
    DwQueImpl::Push(queue, value);
}
uint32_t DwQuePeek(int32_t queue) {
    return DwQueImpl::Peek(queue);
}
uint32_t DwQuePop(int32_t queue) {
    return DwQueImpl::Pop(queue);
}
void DwQueAdd(int32_t queue, uint32_t value) {
    DwQueImpl::Push(queue, value);
}
uint32_t DwQueGet(int32_t queue) {
    return DwQueImpl::Pop(queue);
}

// ---- QdQue ----
int32_t QdQueNew() {
    return QdQueImpl::New();
}
int32_t QdQueFree(int32_t queue) {
    return QdQueImpl::Free(queue);
}
uint32_t QdQueValidate(int32_t queue) {
    return QdQueImpl::Validate(queue);
}
void QdQueClear(int32_t queue) {
    QdQueImpl::Clear(queue);
}
int32_t QdQueCount(int32_t queue) {
    return QdQueImpl::Count(queue);
}
// Takes the full signed 64-bit range; a uint64_t above 9223372036854775807 arrives negative.
void QdQuePush(int32_t queue, int64_t value) {
    QdQueImpl::Push(queue, value);
}
int64_t QdQuePeek(int32_t queue) {
    return QdQueImpl::Peek(queue);
}
int64_t QdQuePop(int32_t queue) {
    return QdQueImpl::Pop(queue);
}
void QdQueAdd(int32_t queue, int64_t value) {
    QdQueImpl::Push(queue, value);
}
int64_t QdQueGet(int32_t queue) {
    return QdQueImpl::Pop(queue);
}

// ---- SnQue ----
int32_t SnQueNew() {
    return SnQueImpl::New();
}
int32_t SnQueFree(int32_t queue) {
    return SnQueImpl::Free(queue);
}
uint32_t SnQueValidate(int32_t queue) {
    return SnQueImpl::Validate(queue);
}
void SnQueClear(int32_t queue) {
    SnQueImpl::Clear(queue);
}
int32_t SnQueCount(int32_t queue) {
    return SnQueImpl::Count(queue);
}
// A double argument is rounded to float, so 0.1 comes back as a float that does not equal the
// double 0.1. Compare popped values with a tolerance or as floats.
void SnQuePush(int32_t queue, float value) {
    SnQueImpl::Push(queue, value);
}
float SnQuePeek(int32_t queue) {
    return SnQueImpl::Peek(queue);
}
float SnQuePop(int32_t queue) {
    return SnQueImpl::Pop(queue);
}
void SnQueAdd(int32_t queue, float value) {
    SnQueImpl::Push(queue, value);
}
float SnQueGet(int32_t queue) {
    return SnQueImpl::Pop(queue);
}

// ---- DbQue ----
int32_t DbQueNew() {
    return DbQueImpl::New();
}
int32_t DbQueFree(int32_t queue) {
    return DbQueImpl::Free(queue);
}
uint32_t DbQueValidate(int32_t queue) {
    return DbQueImpl::Validate(queue);
}
void DbQueClear(int32_t queue) {
    DbQueImpl::Clear(queue);
}
int32_t DbQueCount(int32_t queue) {
    return DbQueImpl::Count(queue);
}
// An int64_t argument converts silently and is rounded above 2^53: 9007199254740993 arrives as
// 9007199254740992.
void DbQuePush(int32_t queue, double value) {
    DbQueImpl::Push(queue, value);
}
double DbQuePeek(int32_t queue) {
    return DbQueImpl::Peek(queue);
}
double DbQuePop(int32_t queue) {
    return DbQueImpl::Pop(queue);
}
void DbQueAdd(int32_t queue, double value) {
    DbQueImpl::Push(queue, value);
}
double DbQueGet(int32_t queue) {
    return DbQueImpl::Pop(queue);
}

// ---- CuQue ----
int32_t CuQueNew() {
    return CuQueImpl::New();
}
int32_t CuQueFree(int32_t queue) {
    return CuQueImpl::Free(queue);
}
uint32_t CuQueValidate(int32_t queue) {
    return CuQueImpl::Validate(queue);
}
void CuQueClear(int32_t queue) {
    CuQueImpl::Clear(queue);
}
int32_t CuQueCount(int32_t queue) {
    return CuQueImpl::Count(queue);
}
// Has the same signature as QdQuePush and CxQuePush, so a mix-up of these three compiles without a
// warning; only the handle ties a value to its queue.
void CuQuePush(int32_t queue, int64_t value) {
    CuQueImpl::Push(queue, value);
}
int64_t CuQuePeek(int32_t queue) {
    return CuQueImpl::Peek(queue);
}
int64_t CuQuePop(int32_t queue) {
    return CuQueImpl::Pop(queue);
}
void CuQueAdd(int32_t queue, int64_t value) {
    CuQueImpl::Push(queue, value);
}
int64_t CuQueGet(int32_t queue) {
    return CuQueImpl::Pop(queue);
}

// ---- CxQue ----
int32_t CxQueNew() {
    return CxQueImpl::New();
}
int32_t CxQueFree(int32_t queue) {
    return CxQueImpl::Free(queue);
}
uint32_t CxQueValidate(int32_t queue) {
    return CxQueImpl::Validate(queue);
}
void CxQueClear(int32_t queue) {
    CxQueImpl::Clear(queue);
}
int32_t CxQueCount(int32_t queue) {
    return CxQueImpl::Count(queue);
}
void CxQuePush(int32_t queue, int64_t value) {
    CxQueImpl::Push(queue, value);
}
int64_t CxQuePeek(int32_t queue) {
    return CxQueImpl::Peek(queue);
}
int64_t CxQuePop(int32_t queue) {
    return CxQueImpl::Pop(queue);
}
void CxQueAdd(int32_t queue, int64_t value) {
    CxQueImpl::Push(queue, value);
}
int64_t CxQueGet(int32_t queue) {
    return CxQueImpl::Pop(queue);
}

// ---- ExQue ----
int32_t ExQueNew() {
    return ExQueImpl::New();
}
int32_t ExQueFree(int32_t queue) {
    return ExQueImpl::Free(queue);
}
uint32_t ExQueValidate(int32_t queue) {
    return ExQueImpl::Validate(queue);
}
void ExQueClear(int32_t queue) {
    ExQueImpl::Clear(queue);
}
int32_t ExQueCount(int32_t queue) {
    return ExQueImpl::Count(queue);
}
// Where long double is the 80-bit x87 type, its 64-bit significand takes every int64_t exactly,
// which a double cannot do.
void ExQuePush(int32_t queue, long double value) {
    ExQueImpl::Push(queue, value);
}
long double ExQuePeek(int32_t queue) {
    return ExQueImpl::Peek(queue);
}
// Assigning the result to a double rounds it, and the item has already left the queue by then;
// keep a long double if the full precision matters.
long double ExQuePop(int32_t queue) {
    return ExQueImpl::Pop(queue);
}
void ExQueAdd(int32_t queue, long double value) {
    ExQueImpl::Push(queue, value);
}
long double ExQueGet(int32_t queue) {
    return ExQueImpl::Pop(queue);
}

// ---- FsQue ----
int32_t FsQueNew() {
    return FsQueImpl::New();
}
int32_t FsQueFree(int32_t queue) {
    return FsQueImpl::Free(queue);
}
uint32_t FsQueValidate(int32_t queue) {
    return FsQueImpl::Validate(queue);
}
void FsQueClear(int32_t queue) {
    FsQueImpl::Clear(queue);
}
int32_t FsQueCount(int32_t queue) {
    return FsQueImpl::Count(queue);
}
// The length of the text is not checked here, so any limit that comes with the fixed-size slot is
// the slot's to apply. A caller who needs long texts whole should verify that first.
void FsQuePush(int32_t queue, const std::string& value) {
    FsQueImpl::Push(queue, value);
}
// The text comes back as a std::string by value, so changing it does not change the queued item,
// and it stays valid after a later pop or free.
std::string FsQuePeek(int32_t queue) {
    return FsQueImpl::Peek(queue);
}
std::string FsQuePop(int32_t queue) {
    return FsQueImpl::Pop(queue);
}
void FsQueAdd(int32_t queue, const std::string& value) {
    FsQueImpl::Push(queue, value);
}
std::string FsQueGet(int32_t queue) {
    return FsQueImpl::Pop(queue);
}

// ---- WsQue ----
int32_t WsQueNew() {
    return WsQueImpl::New();
}
int32_t WsQueFree(int32_t queue) {
    return WsQueImpl::Free(queue);
}
uint32_t WsQueValidate(int32_t queue) {
    return WsQueImpl::Validate(queue);
}
void WsQueClear(int32_t queue) {
    WsQueImpl::Clear(queue);
}
int32_t WsQueCount(int32_t queue) {
    return WsQueImpl::Count(queue);
}
// Takes UTF-16 text on Windows; narrow strings must be widened first, for instance by the
// conversions in plain_text.
void WsQuePush(int32_t queue, const std::wstring& value) {
    WsQueImpl::Push(queue, value);
}
std::wstring WsQuePeek(int32_t queue) {
    return WsQueImpl::Peek(queue);
}
std::wstring WsQuePop(int32_t queue) {
    return WsQueImpl::Pop(queue);
}
void WsQueAdd(int32_t queue, const std::wstring& value) {
    WsQueImpl::Push(queue, value);
}
// Consumes the text as WsQuePop does, so a caller who needs it twice keeps the returned string or
// looks with WsQuePeek first.
std::wstring WsQueGet(int32_t queue) {
    return WsQueImpl::Pop(queue);
}
