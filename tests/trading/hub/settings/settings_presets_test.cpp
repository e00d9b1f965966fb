// The BetterPrompt preset list of a settings host: loaded from the catalogue (AUTO, MANUAL and the fallback
// TWO_PHASE when no preset file exists), a stored key selected in any spelling, and the key read back, also from
// lists whose items carry no entry numbers.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "ai/iq/iq_betterprompt_catalog.h"
#include "json/json.h"
#include "support/test_env.h"
#include "trading/console/kt_settings.h"
#include "trading/hub/settings/preset_selector.h"

namespace {

class PresetList : public testing::Test {
  protected:
    void SetUp() override {
        W_JSON_Init();
        scratch_ = testenv::MakeScratchDir(L"presetlist");  // no preset file: the fallback catalogue
        IQBP_SetSearchFolders(scratch_ + L"\\nowhere\\", scratch_);
        INT_IQBP_ResetCatalog();
        KT_Settings() = KT_ConsoleSettings();
        host_ = CreateWindowExW(0, L"STATIC", L"host", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
        CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 300, 200, host_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kKtPresetListId)), nullptr, nullptr);
    }
    void TearDown() override {
        DestroyWindow(host_);
        IQBP_SetSearchFolders(L"", L"");
        INT_IQBP_ResetCatalog();
        testenv::RemoveTree(scratch_);
    }
    LRESULT List(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const {
        return SendDlgItemMessageW(host_, kKtPresetListId, msg, wp, lp);
    }
    std::wstring Item(LRESULT index) const {
        wchar_t text[512] = {};
        List(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
        return text;
    }
    std::wstring scratch_;
    HWND host_ = nullptr;
};

}  // namespace

TEST(PresetDropWidth, SevenPixelsACharacterWithinItsBounds) {
    const int32_t cases[][2] = {{0, 320}, {30, 320}, {41, 320}, {42, 326}, {100, 732}, {126, 914}, {150, 920}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(KT_IqDlg_PresetDropWidth(c[0]), c[1]);
    }
}

TEST_F(PresetList, LoadsOneItemPerEntryWithItsNumber) {
    KT_IqDlg_LoadPresetList(host_);  // builds the catalogue itself
    IQBP_AddOrUpdatePreset("long_one", std::string(150, 'L'), "", "x");
    IQBP_AddOrUpdatePreset("pruefung",
                           "Pr\xC3\xBC"
                           "fung \xE6\x97\xA5\xE6\x9C\xAC",
                           "Deutsch", "x");
    KT_IqDlg_LoadPresetList(host_);  // again: the list is replaced, not extended
    ASSERT_EQ(List(CB_GETCOUNT), 5);
    for (LRESULT i = 0; i < 5; ++i) {
        EXPECT_EQ(List(CB_GETITEMDATA, static_cast<WPARAM>(i)), i + 1);
    }
    EXPECT_EQ(Item(0).rfind(L"AUTO", 0), 0u);
    EXPECT_EQ(Item(1).rfind(L"MANUAL", 0), 0u);
    EXPECT_EQ(Item(2), L"Two-Phase Execution [TWO_PHASE] - Fallback preset when catalog file is not available.");
    EXPECT_EQ(Item(4), L"Pr\u00fcfung \u65e5\u672c [PRUEFUNG] - Deutsch");
    EXPECT_EQ(List(CB_GETDROPPEDWIDTH), 920);  // the 150-letter title's caption is longer still
    EXPECT_EQ(KT_Settings().capture_suppressed, 0);
}

TEST_F(PresetList, StoredKeySelectedInAnySpellingAndReadBack) {
    KT_IqDlg_LoadPresetList(host_);
    struct Case {
        const char* stored;
        LRESULT selected;
        const char* key;
    };
    const Case cases[] = {
        {"TWO_PHASE", 2, "TWO_PHASE"},
        {"two phase", 2, "TWO_PHASE"},
        {"Two-Phase", 2, "TWO_PHASE"},
        {" manual ", 1, "MANUAL"},
        {"", 0, "AUTO"},
        {"no such preset", 0, "AUTO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        List(CB_SETCURSEL, 1);
        KT_IqDlg_FillPresetCombo(host_, c.stored);
        EXPECT_EQ(List(CB_GETCURSEL), c.selected);
        EXPECT_EQ(KT_IqDlg_SelectedPresetKey(host_), c.key);
    }
}

// A list filled elsewhere carries no entry numbers: each item stands for the entry at its position plus one, for
// selecting and reading alike, and an item past the last entry stands for none.
TEST_F(PresetList, ItemsWithoutNumbersStandForTheirPositions) {
    for (const wchar_t* text : {L"first", L"second", L"third", L"beyond"}) {
        List(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    List(CB_SETITEMDATA, 1, 99);  // a number outside the catalogue counts as none
    KT_IqDlg_FillPresetCombo(host_, "manual");
    EXPECT_EQ(List(CB_GETCURSEL), 1);
    EXPECT_EQ(KT_IqDlg_SelectedPresetKey(host_), "MANUAL");
    KT_IqDlg_FillPresetCombo(host_, "two_phase");
    EXPECT_EQ(List(CB_GETCURSEL), 2);
    List(CB_SETCURSEL, 3);
    EXPECT_EQ(KT_IqDlg_SelectedPresetKey(host_), "");  // not the last key

    List(CB_SETITEMDATA, 0, 3);  // a valid number wins over the position
    KT_IqDlg_FillPresetCombo(host_, "two_phase");
    EXPECT_EQ(List(CB_GETCURSEL), 0);
    EXPECT_EQ(KT_IqDlg_SelectedPresetKey(host_), "TWO_PHASE");
}

TEST_F(PresetList, EmptyListsAndHostsWithoutTheList) {
    KT_IqDlg_FillPresetCombo(host_, "manual");  // never loaded: nothing to select
    EXPECT_EQ(List(CB_GETCURSEL), CB_ERR);
    EXPECT_EQ(KT_IqDlg_SelectedPresetKey(host_), "");

    const HWND bare =
        CreateWindowExW(0, L"STATIC", L"bare", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    const HWND other = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 100, bare,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(4000)), nullptr, nullptr);
    KT_IqDlg_LoadPresetList(bare);
    KT_IqDlg_FillPresetCombo(bare, "manual");
    EXPECT_EQ(KT_IqDlg_SelectedPresetKey(bare), "");
    EXPECT_EQ(SendMessageW(other, CB_GETCOUNT, 0, 0), 0);  // another list of the host is left alone
    EXPECT_EQ(KT_IqDlg_SelectedPresetKey(nullptr), "");
    DestroyWindow(bare);
}
