// Per-thread error record and last result.
#include <thread>

#include "json/internal.h"
#include "json_fixture.h"
#include "net/clipboard.h"
#include "net/http_state.h"

namespace {

void FixedClock(SYSTEMTIME* now) {
    *now = SYSTEMTIME{};
    now->wYear = 2025;
    now->wMonth = 3;
    now->wDay = 5;
    now->wHour = 14;
    now->wMinute = 7;
    now->wSecond = 9;
}

}  // namespace

TEST_F(JsonTest, ErrorLineHasStampOperationCodeAndText) {
    INT_JSON_SetClock(FixedClock);
    INT_JSON_SetError("W_JSON_ParseValue", "Unexpected end of JSON text while expecting a value.", 8);
    INT_JSON_SetClock(nullptr);
    EXPECT_EQ(W_JSON_GetLastError(), 8);
    EXPECT_EQ(W_JSON_GetLastErrorText(),
              L"[03-05-2025 14:07:09] [JSON:W_JSON_ParseValue] Error (8): Unexpected end of JSON text while expecting "
              L"a value.");
    EXPECT_EQ(W_JSON_GetLastErrorTextUtf8(),
              "[03-05-2025 14:07:09] [JSON:W_JSON_ParseValue] Error (8): Unexpected end of JSON text while expecting "
              "a value.");

    INT_JSON_SetError("X", "ignored text", 0);
    EXPECT_EQ(W_JSON_GetLastError(), 0);
    EXPECT_EQ(W_JSON_GetLastErrorText(), L"");
}

TEST_F(JsonTest, ErrorLinePassesThroughTheAnsiCodePage) {
    const int32_t doc = Doc(L"{}");
    EXPECT_EQ(W_JSON_FindNodeByPath(doc, L"caf\u00E9\u4E2D"), 0);
    // U+00E9 exists in the ANSI page (1252 here); U+4E2D does not and comes back replaced.
    EXPECT_TRUE(ErrorHas(L"Key 'caf\u00E9?' not found"));
}

TEST_F(JsonTest, ErrorStateIsPerThread) {
    W_JSON_FreeHandle(0);
    ASSERT_EQ(W_JSON_GetLastError(), kJsonErrArgument);
    int32_t otherCode = -1;
    std::wstring otherLine;
    std::thread worker([&] {
        otherCode = W_JSON_GetLastError();  // a new thread starts clean
        W_JSON_ParseString(L"[");
        otherLine = W_JSON_GetLastErrorText();
        otherCode = W_JSON_GetLastError();
    });
    worker.join();
    EXPECT_EQ(otherCode, kJsonErrParse);
    EXPECT_NE(otherLine.find(L"Unterminated array"), std::wstring::npos);
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrArgument);
    EXPECT_TRUE(ErrorHas(L"out of valid range"));
}

TEST_F(JsonTest, LastResultKeepsWideAndUtf8Copies) {
    W_JSON_SetLastResult(L"caf\u00E9");
    EXPECT_EQ(W_JSON_GetLastResult(), L"caf\u00E9");
    EXPECT_EQ(W_JSON_GetLastResultUtf8(), "caf\xC3\xA9");
    // The wide-only setter leaves the UTF-8 copy as it was.
    INT_JSON_SetLastResultW(L"other");
    EXPECT_EQ(W_JSON_GetLastResult(), L"other");
    EXPECT_EQ(W_JSON_GetLastResultUtf8(), "caf\xC3\xA9");
    W_JSON_SetLastResult(L"x");
    INT_JSON_SetLastResultW(L"y");
    EXPECT_EQ(W_JSON_GetLastResultUtf8(), "x");
    INT_JSON_SetLastResultUtf8("z");
    EXPECT_EQ(W_JSON_GetLastResultUtf8(), "z");
    EXPECT_EQ(W_JSON_GetLastResult(), L"y");

    EXPECT_FALSE(W_JSON_GetCopyToClipboard());
    W_JSON_SetCopyToClipboard(true);
    EXPECT_TRUE(W_JSON_GetCopyToClipboard());
    W_JSON_Init();
    EXPECT_FALSE(W_JSON_GetCopyToClipboard());
    EXPECT_EQ(W_JSON_GetLastResult(), L"");
}

// Uses the desktop's clipboard (the test program shares the "desktop" lock with the other clipboard users).
TEST_F(JsonTest, LastResultGoesToTheClipboardOnlyWhenAsked) {
    HTP_InstallJsonHooks();  // as the program does at start-up
    HTP_SetClipboard(L"before");
    W_JSON_SetLastResult(L"not copied");
    EXPECT_EQ(HTP_GetClipboard(), L"before");
    W_JSON_SetCopyToClipboard(true);
    W_JSON_SetLastResult(L"copied \u00E9");
    EXPECT_EQ(HTP_GetClipboard(), L"copied \u00E9");
    // A serialised document is a result like any other.
    const int32_t doc = Doc(L"{\"k\":[1]}");
    EXPECT_EQ(W_JSON_ToString(doc), L"{\"k\":[1]}");
    EXPECT_EQ(HTP_GetClipboard(), L"{\"k\":[1]}");
    W_JSON_SetCopyToClipboard(false);
}
