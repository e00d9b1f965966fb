// JsonDoc: the one owner of a JSON document handle. It frees the document when it goes out of scope, so an early
// return cannot leak it; release() hands the handle on (a handler returning its answer) and the owner then frees
// nothing. Move-only: two owners of one handle would free it twice.
#pragma once

#include <cstdint>
#include <utility>

#include "json/store.h"

class JsonDoc {
  public:
    JsonDoc() = default;
    // Takes over `handle`; a value of 0 or less owns nothing.
    explicit JsonDoc(int32_t handle) : handle_(handle > 0 ? handle : 0) {}
    ~JsonDoc() { reset(); }

    JsonDoc(const JsonDoc&) = delete;
    JsonDoc& operator=(const JsonDoc&) = delete;
    JsonDoc(JsonDoc&& other) noexcept : handle_(other.release()) {}
    JsonDoc& operator=(JsonDoc&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    int32_t get() const { return handle_; }
    explicit operator bool() const { return handle_ > 0; }

    // The handle, which the caller now frees; the owner is left empty.
    [[nodiscard]] int32_t release() { return std::exchange(handle_, 0); }

    // Frees the owned document (if any) and takes over `handle`.
    void reset(int32_t handle = 0) {
        const int32_t old = std::exchange(handle_, handle > 0 ? handle : 0);
        if (old > 0 && old != handle_)
            W_JSON_FreeHandle(old);
    }

  private:
    int32_t handle_ = 0;
};
