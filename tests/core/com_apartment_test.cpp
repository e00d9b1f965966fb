// The on-demand COM apartment: entered once per thread, left only when this module entered it.
#include "core/com_apartment.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <functional>
#include <thread>

namespace {

// What a second CoInitializeEx for the multithreaded apartment answers tells the thread's state: RPC_E_CHANGED_MODE
// inside a single-threaded apartment, S_FALSE inside the multithreaded one, S_OK outside any.
HRESULT ProbeMultithreaded() {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(hr)) {
        CoUninitialize();
    }
    return hr;
}

void OnFreshThread(const std::function<void()>& body) {
    std::thread(body).join();
}

TEST(ComApartment, EnteredOnDemandAndLeftOnce) {
    OnFreshThread([] {
        EXPECT_EQ(ProbeMultithreaded(), S_OK);  // a new thread is in no apartment
        EXPECT_TRUE(COM_EnsureThreadApartment());
        EXPECT_TRUE(COM_EnsureThreadApartment());  // the second call enters nothing more
        EXPECT_EQ(ProbeMultithreaded(), RPC_E_CHANGED_MODE);
        COM_LeaveThreadApartment();
        EXPECT_EQ(ProbeMultithreaded(), S_OK);  // one leave undoes both calls
        COM_LeaveThreadApartment();             // nothing left to leave
        EXPECT_EQ(ProbeMultithreaded(), S_OK);
    });
}

TEST(ComApartment, LeavesAnApartmentItDidNotEnterAlone) {
    OnFreshThread([] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);  // the thread's owner chose the MTA
        EXPECT_TRUE(COM_EnsureThreadApartment());                        // COM is usable as it is
        COM_LeaveThreadApartment();
        EXPECT_EQ(ProbeMultithreaded(), S_FALSE);  // the owner's apartment is still there
        CoUninitialize();
    });
    OnFreshThread([] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        EXPECT_TRUE(COM_EnsureThreadApartment());  // S_FALSE: one more reference, given back by the leave
        COM_LeaveThreadApartment();
        EXPECT_EQ(ProbeMultithreaded(), RPC_E_CHANGED_MODE);  // the owner's reference still holds it
        CoUninitialize();
        EXPECT_EQ(ProbeMultithreaded(), S_OK);
    });
}

}  // namespace
