#include "core/stacks.h"

#include "core/chunk_template.h"

namespace {

struct LnStkTraits {
    using Slot = ct::PlainSlot<int32_t>;
    static constexpr ct::Kind kKind = ct::Kind::kLnStk;
    static constexpr uint32_t kTag = 0x1A2B3C50;
    static constexpr const char* kName = "LnStk";
};
using LnStkImpl = ct::ChunkStack<LnStkTraits>;

struct FsStkTraits {
    using Slot = ct::FixedTextSlot<255>;
    static constexpr ct::Kind kKind = ct::Kind::kFsStk;
    static constexpr uint32_t kTag = 0x1A2B3C58;
    static constexpr const char* kName = "FsStk";
};
using FsStkImpl = ct::ChunkStack<FsStkTraits>;

struct ExStkTraits {
    using Slot = ct::ExSlot;
    static constexpr ct::Kind kKind = ct::Kind::kExStk;
    static constexpr uint32_t kTag = 0x1A2B3C57;
    static constexpr const char* kName = "ExStk";
};
using ExStkImpl = ct::ChunkStack<ExStkTraits>;

struct QdStkTraits {
    using Slot = ct::PlainSlot<int64_t>;
    static constexpr ct::Kind kKind = ct::Kind::kQdStk;
    static constexpr uint32_t kTag = 0x1A2B3C52;
    static constexpr const char* kName = "QdStk";
};
using QdStkImpl = ct::ChunkStack<QdStkTraits>;

}  // namespace

// ---- LnStk ----
int32_t LnStkNew() {
    return LnStkImpl::New();
}
int32_t LnStkFree(int32_t stack) {
    return LnStkImpl::Free(stack);
}
uint32_t LnStkValidate(int32_t stack) {
    return LnStkImpl::Validate(stack);
}
void LnStkClear(int32_t stack) {
    LnStkImpl::Clear(stack);
}
int32_t LnStkCount(int32_t stack) {
    return LnStkImpl::Count(stack);
}
void LnStkPush(int32_t stack, int32_t value) {
    LnStkImpl::Push(stack, value);
}
int32_t LnStkPeek(int32_t stack) {
    return LnStkImpl::Peek(stack);
}
int32_t LnStkPop(int32_t stack) {
    return LnStkImpl::Pop(stack);
}

// ---- FsStk ----
int32_t FsStkNew() {
    return FsStkImpl::New();
}
int32_t FsStkFree(int32_t stack) {
    return FsStkImpl::Free(stack);
}
uint32_t FsStkValidate(int32_t stack) {
    return FsStkImpl::Validate(stack);
}
void FsStkClear(int32_t stack) {
    FsStkImpl::Clear(stack);
}
int32_t FsStkCount(int32_t stack) {
    return FsStkImpl::Count(stack);
}
void FsStkPush(int32_t stack, const std::string& value) {
    FsStkImpl::Push(stack, value);
}
std::string FsStkPeek(int32_t stack) {
    return FsStkImpl::Peek(stack);
}
std::string FsStkPop(int32_t stack) {
    return FsStkImpl::Pop(stack);
}

// ---- ExStk ----
int32_t ExStkNew() {
    return ExStkImpl::New();
}
int32_t ExStkFree(int32_t stack) {
    return ExStkImpl::Free(stack);
}
uint32_t ExStkValidate(int32_t stack) {
    return ExStkImpl::Validate(stack);
}
void ExStkClear(int32_t stack) {
    ExStkImpl::Clear(stack);
}
int32_t ExStkCount(int32_t stack) {
    return ExStkImpl::Count(stack);
}
void ExStkPush(int32_t stack, long double value) {
    ExStkImpl::Push(stack, value);
}
long double ExStkPeek(int32_t stack) {
    return ExStkImpl::Peek(stack);
}
long double ExStkPop(int32_t stack) {
    return ExStkImpl::Pop(stack);
}

// ---- QdStk ----
int32_t QdStkNew() {
    return QdStkImpl::New();
}
int32_t QdStkFree(int32_t stack) {
    return QdStkImpl::Free(stack);
}
uint32_t QdStkValidate(int32_t stack) {
    return QdStkImpl::Validate(stack);
}
void QdStkClear(int32_t stack) {
    QdStkImpl::Clear(stack);
}
int32_t QdStkCount(int32_t stack) {
    return QdStkImpl::Count(stack);
}
void QdStkPush(int32_t stack, int64_t value) {
    QdStkImpl::Push(stack, value);
}
int64_t QdStkPeek(int32_t stack) {
    return QdStkImpl::Peek(stack);
}
int64_t QdStkPop(int32_t stack) {
    return QdStkImpl::Pop(stack);
}
