// Clipboard text through the real clipboard of the test desktop.
#include "net/clipboard.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "net/http_state.h"

namespace {

TEST(Clipboard, SetAndGetText) {
    HTP_SetClipboard(L"first \u00E4\U0001F602");
    EXPECT_EQ(HTP_GetClipboard(), L"first \u00E4\U0001F602");
    HTP_SetClipboard(L"");  // empty text leaves the clipboard as it was
    EXPECT_EQ(HTP_GetClipboard(), L"first \u00E4\U0001F602");
    EXPECT_TRUE(HTP_SetClipboardUtf8("gr\xC3\xBC\xC3\x9F"));
    EXPECT_EQ(HTP_GetClipboard(), L"gr\u00FC\u00DF");
    EXPECT_TRUE(HTP_SetClipboardUtf8(""));
    EXPECT_EQ(HTP_GetClipboard(), L"gr\u00FC\u00DF");
}

TEST(Clipboard, AnsiTextIsConverted) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 6);
    memcpy(GlobalLock(memory), "caf\xE9!", 6);
    GlobalUnlock(memory);
    SetClipboardData(CF_TEXT, memory);
    CloseClipboard();
    const std::wstring text = HTP_GetClipboard();
    // The platform may offer its synthesised Unicode form first; either way the text reads the same.
    EXPECT_EQ(text, L"caf\u00E9!");
}

TEST(Clipboard, HeldClipboardIsReportedAsFailure) {
    HTP_SetClipboard(L"before");
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        HWND window = CreateWindowExW(0, L"STATIC", L"holder", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
        if (OpenClipboard(window)) {
            holding = true;
            while (!release) {
                Sleep(10);
            }
            CloseClipboard();
        }
        DestroyWindow(window);
    });
    while (!holding) {
        Sleep(5);
    }
    HTP_ClearErrors(1);
    // Five tries 50 ms apart, then a recorded failure; the UTF-8 form reports it instead of claiming success.
    EXPECT_FALSE(HTP_SetClipboardUtf8("lost"));
    EXPECT_NE(HTP_GetLastErrorCode(), 0);
    EXPECT_NE(HTP_GetLastErrorText().find("HTP_SetClipboard (URL: CLIPBOARD SET TEXT failed after retries)"),
              std::string::npos)
        << HTP_GetLastErrorText();
    HTP_ClearErrors(1);
    HTP_SetClipboard(L"lost too");
    EXPECT_NE(HTP_GetLastErrorCode(), 0);
    release = true;
    holder.join();
    EXPECT_EQ(HTP_GetClipboard(), L"before");
}

}  // namespace
