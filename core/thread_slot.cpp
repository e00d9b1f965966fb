#include "core/thread_slot.h"

#include <vector>

namespace {

struct RegisteredSlot {
    DWORD index;
    PFLS_CALLBACK_FUNCTION free;
};

// g_registryLock guards g_registered; entries are only ever added (a slot's index is never given back).
std::mutex g_registryLock;
std::vector<RegisteredSlot> g_registered;

// A cleanup may reach other slots of the thread (and so make new objects in them); they are freed by a further pass,
// up to this many.
constexpr int kFreePasses = 4;

std::vector<RegisteredSlot> INT_RegisteredSlots() {
    std::lock_guard<std::mutex> lock(g_registryLock);
    return g_registered;
}

}  // namespace

void INT_ThreadSlot_Register(DWORD index, PFLS_CALLBACK_FUNCTION free) {
    std::lock_guard<std::mutex> lock(g_registryLock);
    g_registered.push_back({index, free});
}

void ThreadSlot_FreeCallingThreadObjects() {
    for (int pass = 0; pass < kFreePasses; ++pass) {
        bool freed = false;
        // Cleanups run outside the lock: one may be the first Get of another slot, which registers it.
        for (const RegisteredSlot& slot : INT_RegisteredSlots()) {
            void* value = FlsGetValue(slot.index);
            if (value != nullptr) {
                FlsSetValue(slot.index, nullptr);
                slot.free(value);
                freed = true;
            }
        }
        if (!freed) {
            return;
        }
    }
}
