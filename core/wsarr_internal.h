// Folder-internal: the block of a WsArr, for the whole-array operations that exchange or copy its parts.
#pragma once

#include <cstdint>
#include <string>

namespace ct {

struct WsArrBlock {
    int32_t count = 0;
    int32_t capacity = 0;
    std::wstring** slots = nullptr;  // MemAlloc block of capacity item references; null while capacity is 0
    int32_t mode = 0;                // 0 case-sensitive, 1 case-insensitive, 2 collation table
    std::wstring* collation = nullptr;
};

// The block of a live WsArr handle, else nullptr; raises nothing.
WsArrBlock* WsArrAt(int32_t handle);

}  // namespace ct
