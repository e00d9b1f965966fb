// Per-thread COM apartment entered on demand. The only state is the calling thread's own flag, so no lock is needed.
#include "core/com_apartment.h"

#include <windows.h>
#include <objbase.h>

namespace {

// Set when COM_EnsureThreadApartment's CoInitializeEx succeeded on this thread (S_OK or S_FALSE): exactly one
// CoUninitialize is then owed. A plain flag, so no destructor runs at thread exit.
thread_local bool t_apartmentEntered = false;

}  // namespace

bool COM_EnsureThreadApartment() {
    if (t_apartmentEntered) {
        return true;
    }
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(hr)) {
        t_apartmentEntered = true;
        return true;
    }
    // A thread of the multithreaded apartment can call COM as it is; it is not ours to leave.
    return hr == RPC_E_CHANGED_MODE;
}

void COM_LeaveThreadApartment() {
    if (!t_apartmentEntered) {
        return;
    }
    t_apartmentEntered = false;
    CoUninitialize();
}
