// Settings Hub fields: Unicode texts in and out of real controls, the hub's own writes never taken for edits, the
// forgiving combo selection, and number fields that refuse what does not parse or lies outside its bounds.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "trading/console/kt_settings.h"
#include "trading/hub/presets/strategy_presets.h"
#include "trading/hub/settings/hub_fields.h"

namespace {

constexpr int32_t kEdit = 5210;  // stands for the console's risk field, whose edits mark risk_touched
constexpr int32_t kCombo = 7700;
constexpr int32_t kMissing = 7999;

// A hub page that takes every change notification of its edit for the user's edit, as the hub does.
class HubPage {
  public:
    HubPage() {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"SettingsFieldsTestPage";
        RegisterClassW(&wc);  // fails harmlessly once the class exists
        window_ = CreateWindowExW(0, wc.lpszClassName, L"page", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr,
                                  wc.hInstance, nullptr);
        Add(L"EDIT", kEdit, ES_AUTOHSCROLL);
        Add(L"COMBOBOX", kCombo, CBS_DROPDOWN);
        edits_ = 0;
    }
    ~HubPage() { DestroyWindow(window_); }
    HubPage(const HubPage&) = delete;
    HubPage& operator=(const HubPage&) = delete;

    HWND hwnd() const { return window_; }
    HWND Item(int32_t id) const { return GetDlgItem(window_, id); }
    std::wstring RawText(int32_t id) const {
        wchar_t buffer[512] = {};
        GetDlgItemTextW(window_, id, buffer, 512);
        return buffer;
    }
    LRESULT Combo(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const { return SendMessageW(Item(kCombo), msg, wp, lp); }
    void AddItems(std::initializer_list<const wchar_t*> items) const {
        for (const wchar_t* item : items) {
            Combo(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        }
    }
    static int edits() { return edits_; }

  private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_COMMAND && HIWORD(wp) == EN_CHANGE) {
            ++edits_;
            KT_MarkTouched(LOWORD(wp));
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    void Add(const wchar_t* cls, int32_t id, DWORD style) {
        CreateWindowExW(0, cls, L"", WS_CHILD | style, 0, 0, 200, 200, window_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    }
    HWND window_ = nullptr;
    static inline int edits_ = 0;
};

class SettingsFields : public testing::Test {
  protected:
    void SetUp() override {
        KT_Settings() = KT_ConsoleSettings();
        SettingsHub_ValidationMessage.clear();
    }
    HubPage page_;
};

}  // namespace

TEST_F(SettingsFields, TextsKeepEveryScriptAndLoseOnlyBlanks) {
    const std::string text =
        "  Pr\xC3\xBC"
        "fung \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x9A\x80  ";  // Prüfung 日本 U+1F680
    SettingsHub_SetText(page_.hwnd(), kEdit, text);
    EXPECT_EQ(page_.RawText(kEdit), L"  Pr\u00fcfung \u65e5\u672c \U0001F680  ");
    EXPECT_EQ(SettingsHub_GetText(page_.hwnd(), kEdit),
              "Pr\xC3\xBC"
              "fung \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x9A\x80");
    SettingsHub_SetText(page_.hwnd(), kEdit, "\tword\t ");  // only blanks are trimmed
    EXPECT_EQ(SettingsHub_GetText(page_.hwnd(), kEdit), "\tword\t");
    SettingsHub_SetText(page_.hwnd(), kEdit, "");
    EXPECT_EQ(SettingsHub_GetText(page_.hwnd(), kEdit), "");

    SettingsHub_SetText(page_.hwnd(), kMissing, "x");  // a missing control: nothing to do, nothing to read
    EXPECT_EQ(SettingsHub_GetText(page_.hwnd(), kMissing), "");
    EXPECT_EQ(SettingsHub_GetText(nullptr, kEdit), "");
    SettingsHub_ComboAdd(page_.hwnd(), kMissing, "x");
    SettingsHub_ComboSelectText(page_.hwnd(), kMissing, "x");
    SettingsHub_ShowCtl(page_.hwnd(), kMissing, 1);
    SettingsHub_EnableCtl(nullptr, kEdit, 0);
}

// The hub's writes raise change notifications as any edit does; they must mark nothing touched.
TEST_F(SettingsFields, OwnWritesAreNoEdits) {
    SettingsHub_SetText(page_.hwnd(), kEdit, "2.5");
    ASSERT_GT(HubPage::edits(), 0);  // the write did notify the page
    EXPECT_EQ(KT_Settings().risk_touched, 0);
    EXPECT_EQ(KT_Settings().capture_suppressed, 0);  // switched back after the write

    KT_Settings().capture_suppressed = 1;  // a write nested in another programmatic display keeps it on
    SettingsHub_SetText(page_.hwnd(), kEdit, "3");
    EXPECT_EQ(KT_Settings().capture_suppressed, 1);
    KT_Settings().capture_suppressed = 0;

    SendMessageW(page_.Item(kEdit), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"4"));  // typed by the user
    EXPECT_EQ(KT_Settings().risk_touched, 1);
}

TEST_F(SettingsFields, ShowAndEnableFollowTheirFlags) {
    const HWND edit = page_.Item(kEdit);
    SettingsHub_ShowCtl(page_.hwnd(), kEdit, 1);
    EXPECT_NE(GetWindowLongW(edit, GWL_STYLE) & WS_VISIBLE, 0);
    SettingsHub_ShowCtl(page_.hwnd(), kEdit, 0);
    EXPECT_EQ(GetWindowLongW(edit, GWL_STYLE) & WS_VISIBLE, 0);
    SettingsHub_EnableCtl(page_.hwnd(), kEdit, 0);
    EXPECT_FALSE(IsWindowEnabled(edit));
    SettingsHub_EnableCtl(page_.hwnd(), kEdit, 5);
    EXPECT_TRUE(IsWindowEnabled(edit));
}

TEST_F(SettingsFields, ComboSelectsAnyCaseAndAppendsAnUnknownTextOnce) {
    page_.AddItems({L"Alpha", L" Beta ", L"\u00dcber"});
    struct Case {
        const char* text;
        LRESULT selected;
        LRESULT count;
    };
    const Case cases[] = {
        {"  beta ", 1, 3},
        {"\xC3\xBC"
         "BER",
         2, 3},            // "üBER": letter case of any script
        {" Gamma", 3, 4},  // appended as given, blanks and all
        {"gamma", 3, 4},   // the appended item, not a second copy
        {"  ", 0, 4},      // blank: the first item
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SettingsHub_ComboSelectText(page_.hwnd(), kCombo, c.text);
        EXPECT_EQ(page_.Combo(CB_GETCURSEL), c.selected);
        EXPECT_EQ(page_.Combo(CB_GETCOUNT), c.count);
    }
    wchar_t item[64] = {};
    page_.Combo(CB_GETLBTEXT, 3, reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(item, L" Gamma");

    page_.Combo(CB_RESETCONTENT);
    SettingsHub_ComboSelectText(page_.hwnd(), kCombo, "");  // an empty combo stays as it is
    EXPECT_EQ(page_.Combo(CB_GETCOUNT), 0);
    EXPECT_EQ(page_.Combo(CB_GETCURSEL), CB_ERR);
    SettingsHub_ComboAdd(page_.hwnd(), kCombo, "  \xE6\x97\xA5 ");  // added as given
    page_.Combo(CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(item, L"  \u65e5 ");
}

TEST(SettingsNumbers, NumericTextIsDigitsWithOnePointAndALeadingMinus) {
    struct Case {
        const char* text;
        bool numeric;
    };
    const Case cases[] = {
        {"12", true},   {" -3.5 ", true}, {".5", true},        {"5.", true},   {"-.5", true},  {"007", true},
        {"", false},    {"   ", false},   {"-", false},        {".", false},   {"-.", false},  {"1.2.3", false},
        {"1-2", false}, {"+1", false},    {"1e5", false},      {"1 2", false}, {"\t1", false}, {"1,5", false},
        {"--1", false}, {"12a", false},   {"\xD9\xA3", false},  // an Arabic-Indic digit is no decimal digit here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SettingsHub_IsNumericText(c.text), c.numeric);
    }
}

TEST(SettingsNumbers, ValidationRefusesWithTheHubsMessage) {
    struct Case {
        std::string text;
        double min;
        double max;
        const char* message;  // nullptr: accepted
        double value;
    };
    const Case cases[] = {
        {"abc", 0.5, 10, "Risk % must be a number.", 0},
        {"", 0.5, 10, "Risk % must be a number.", 0},
        {"10.01", 0.5, 10, "Risk % must be between 0.5 and 10.", 0},
        {"0.49", 0.5, 10, "Risk % must be between 0.5 and 10.", 0},
        {"-1", 0, 99.999, "Risk % must be between 0 and 100.", 0},  // bounds shown with at most two decimals
        {"1" + std::string(400, '0'), -1e300, 1e300, "Risk % must be between ", 0},  // beyond a double: outside
        {"0.5", 0.5, 10, nullptr, 0.5},                                              // both bounds are inclusive
        {" 10 ", 0.5, 10, nullptr, 10},
        {"-.25", -1, 1, nullptr, -0.25},
        {"5.", 0, 10, nullptr, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SettingsHub_ValidationMessage = "earlier message";
        double value = -42;
        const bool ok = SettingsHub_ValidateNumber(c.text, "Risk %", c.min, c.max, value);
        EXPECT_EQ(ok, c.message == nullptr);
        if (c.message != nullptr) {
            EXPECT_EQ(SettingsHub_ValidationMessage.rfind(c.message, 0), 0u) << SettingsHub_ValidationMessage;
            EXPECT_EQ(value, -42);  // a refused text leaves the value alone
        } else {
            EXPECT_EQ(SettingsHub_ValidationMessage, "earlier message");
            EXPECT_DOUBLE_EQ(value, c.value);
        }
    }
}

// Field reads: the control's text validated, a fraction in a whole-number field refused rather than cut.
TEST_F(SettingsFields, NumberFieldsReadValidated) {
    struct Case {
        const char* text;
        const char* message;  // nullptr: accepted
        int32_t value;
    };
    const Case cases[] = {
        {" 12 ", nullptr, 12},
        {"12.0", nullptr, 12},
        {"2.5", "Max trades must be a whole number.", 0},
        {"twelve", "Max trades must be a number.", 0},
        {"51", "Max trades must be between 1 and 50.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SettingsHub_SetText(page_.hwnd(), kEdit, c.text);
        int32_t value = -1;
        EXPECT_EQ(SettingsHub_ReadWholeNumber(page_.hwnd(), kEdit, "Max trades", 1, 50, value), c.message == nullptr);
        EXPECT_EQ(value, c.message == nullptr ? c.value : -1);
        if (c.message != nullptr) {
            EXPECT_EQ(SettingsHub_ValidationMessage, c.message);
        }
    }
    double real = -1;
    EXPECT_FALSE(SettingsHub_ReadNumber(page_.hwnd(), kMissing, "Fee", 0, 100, real));
    EXPECT_EQ(SettingsHub_ValidationMessage, "Fee must be a number.");
    SettingsHub_SetText(page_.hwnd(), kEdit, " 0.25 ");
    EXPECT_TRUE(SettingsHub_ReadNumber(page_.hwnd(), kEdit, "Fee", 0, 100, real));
    EXPECT_DOUBLE_EQ(real, 0.25);
}

TEST(SettingsCatalog, OnlyAWholeEntryMatches) {
    const std::string catalogue = "qwen3-8b\x1eGPT-4o-Mini\x1e  spaced  \x1e\xC3\xA9t\xC3\xA9-model";
    struct Case {
        const char* model;
        bool found;
    };
    const Case cases[] = {
        {"gpt-4o-mini", true}, {" QWEN3-8B ", true}, {"\xC3\x89T\xC3\x89-MODEL", true},  // "ÉTÉ-MODEL"
        {"gpt-4o", false},     {"qwen3", false},     {"8b", false},
        {"spaced", false},  // entries are not trimmed
        {"", false},           {"  ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        EXPECT_EQ(SettingsHub_CatalogHasModel(catalogue, c.model), c.found);
    }
    EXPECT_FALSE(SettingsHub_CatalogHasModel("", "gpt-4o"));
}
