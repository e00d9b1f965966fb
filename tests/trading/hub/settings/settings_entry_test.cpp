// Routes into the Settings Hub, window placement over an owner inside the work area, the hub's provider list and
// the hand-over of a committed provider to a dialog-arena slot.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "ai/providers/openai_settings.h"
#include "ai/providers/openrouter_settings.h"
#include "config/credentials.h"
#include "trading/console/kt_settings.h"
#include "trading/hub/controls/model_access.h"
#include "trading/hub/settings/settings_entry.h"

namespace {

// The window is a hidden WS_POPUP without caption or border, so its window rectangle is exactly
// the one passed in and the placement sums below come out even. The caller destroys it.
HWND Popup(int x, int y, int w, int h) {
    return CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
}

// One row per call that reached the open hook, holding the arguments as received.
struct Opened {
    HWND owner;
    int32_t section;
    int32_t page;
    HWND target;
};
// Shared by the whole process because the hook is a plain function and can carry no state, so the
// test clears it before each route.
std::vector<Opened> g_opened;

void RecordOpen(HWND owner, int32_t section, int32_t page, HWND target) {
    g_opened.push_back({owner, section, page, target});
}

}  // namespace

TEST(SettingsRoutes, EachRouteOpensItsSectionAndPageForTheOwner) {
    const HWND owner = Popup(0, 0, 100, 100);
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing and convert
        // to it, which lets the two-argument route share the table with the one-argument ones.
        void (*route)(HWND);
        int32_t section;
        int32_t page;
    };
    const Case cases[] = {
        {"schedule and IQ", &INT_KT_ShowSchedIQDialog, 2, 6},
        {"IQ only", [](HWND w) { INT_KT_ShowSchedIQDialogEx(w, false); }, 0, 0},
        {"schedule and IQ, trading view", [](HWND w) { INT_KT_ShowSchedIQDialogEx(w, true); }, 2, 6},
        {"provider", &INT_KT_ShowProviderDialog, 1, 0},
        {"strategy", &INT_KT_ShowStrategyDialog, 3, 1},
        {"guardrails", &INT_KT_ShowGuardrailsDialog, 3, 2},
        {"paper", &INT_KT_ShowPaperDialog, 3, 3},
    };
    SettingsHub_SetOpenHook(&RecordOpen);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_opened.clear();
        c.route(owner);
        // ASSERT rather than EXPECT, since the lines below index element 0; it also catches a
        // route that opens the hub twice.
        ASSERT_EQ(g_opened.size(), 1u);
        EXPECT_EQ(g_opened[0].owner, owner);
        EXPECT_EQ(g_opened[0].section, c.section);
        EXPECT_EQ(g_opened[0].page, c.page);
        EXPECT_EQ(g_opened[0].target, nullptr);  // the hub finds the target from the owner
    }
    SettingsHub_SetOpenHook(nullptr);  // no hub: the route opens nothing and returns
    g_opened.clear();
    INT_KT_ShowPaperDialog(owner);
    EXPECT_TRUE(g_opened.empty());
    DestroyWindow(owner);
}

TEST(SettingsPlacement, CentredThenKeptInsideTheWorkArea) {
    // The owner is stored by value next to hasOwner, because the function under test takes a
    // pointer and a null one means centring on the area.
    struct Case {
        const char* name;
        RECT area;
        bool hasOwner;
        RECT owner;
        int32_t width, height;
        int32_t left, top;
    };
    // Worked sums: at the right edge, 1500 + (420 - 820) / 2 = 1300, pulled back to 1920 - 820 =
    // 1100. In the offset area, 1920 + (800 - 820) / 2 = 1910 is raised to 1920, lowered to 2720 -
    // 820 = 1900 and stays there, because the last step compares with 0 and not with the area's
    // left edge. For the negative half, (799 - 820) / 2 is -10, giving 90 where rounding down
    // would give 89. With an empty area only that last step applies: -500 - 10 = -510 becomes 0.
    const Case cases[] = {
        // top: centring gives -10, the top edge 0, the bottom edge -20, the last step 0
        {"taller than the area", {0, 0, 1920, 1040}, false, {}, 920, 1060, 500, 0},
        {"over the owner", {0, 0, 1920, 1040}, true, {100, 100, 1100, 900}, 820, 620, 190, 190},
        {"owner at the right edge", {0, 0, 1920, 1040}, true, {1500, 200, 1920, 700}, 820, 620, 1100, 140},
        {"owner off the left and top", {0, 0, 1920, 1040}, true, {-900, -700, -100, -100}, 820, 620, 0, 0},
        {"area away from the origin", {1920, 40, 3200, 1064}, false, {}, 820, 620, 2150, 242},
        {"wider than an offset area", {1920, 0, 2720, 600}, false, {}, 820, 620, 1900, 0},
        {"odd sizes drop the remainder", {0, 0, 1001, 701}, false, {}, 820, 620, 90, 40},
        {"a negative half rounds toward zero", {0, 0, 1920, 1040}, true, {100, 100, 899, 799}, 820, 620, 90, 139},
        {"no work area, no owner", {}, false, {}, 920, 1060, 120, 90},
        {"no work area: the owner unchecked", {}, true, {-500, -500, 300, 300}, 820, 620, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No case expects -1, so an output the function fails to write shows up as a mismatch.
        int32_t left = -1;
        int32_t top = -1;
        // 120 and 90 are the fallback position, which comes back only when there is neither a work
        // area nor an owner.
        KT_PlaceInWorkArea(c.area, c.hasOwner ? &c.owner : nullptr, c.width, c.height, 120, 90, left, top);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(top, c.top);
    }
}

TEST(SettingsPlacement, RealOwnerAndAnOwnerThatIsGone) {
    RECT area{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0));
    // The owner below covers 100 to 500 across and 100 to 400 down from the area's corner, so an
    // area of this size leaves the centred window clear of every edge and no clamping blurs the
    // sums.
    ASSERT_GE(area.right - area.left, 600);
    ASSERT_GE(area.bottom - area.top, 500);
    const HWND owner = Popup(area.left + 100, area.top + 100, 400, 300);
    int32_t left = 0;
    int32_t top = 0;
    INT_KT_CenterOverOwner(owner, 200, 100, 120, 90, left, top);
    // 100 + (400 - 200) / 2 = 200 across, and 100 + (300 - 100) / 2 = 200 down.
    EXPECT_EQ(left, area.left + 200);
    EXPECT_EQ(top, area.top + 200);

    DestroyWindow(owner);  // the handle names no window any more: centred on the work area
    INT_KT_CenterOverOwner(owner, 200, 100, 120, 90, left, top);
    EXPECT_EQ(left, area.left + (area.right - area.left - 200) / 2);
    EXPECT_EQ(top, area.top + (area.bottom - area.top - 100) / 2);
}

namespace {

constexpr int32_t kProviderList = 5501;

class ProviderList : public testing::Test {
  protected:
    // Usable providers depend on stored keys and on the environment, so both are emptied before
    // the combo is filled; otherwise a key set on the machine running the tests would add items.
    void SetUp() override {
        KT_SetSettingsTargetHooks({});
        ClearKeys();
        KT_Settings() = KT_ConsoleSettings();
        host_ = Popup(0, 0, 300, 300);
        CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 200, 200, host_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kProviderList)), nullptr, nullptr);
    }
    void TearDown() override {
        DestroyWindow(host_);
        ClearKeys();
    }
    // Runs before and after each test, so no test key outlives its test. Passing nullptr removes
    // the variable from this process only.
    static void ClearKeys() {
        AIU_SetAPI_Key("");
        AIO_SetAPI_Key("");
        MCP_Config_ClearProviderKeys();
        for (const wchar_t* name : {L"OPENAI_API_KEY", L"OPENROUTER_API_KEY", L"AGNES_API_KEY"}) {
            SetEnvironmentVariableW(name, nullptr);
        }
    }
    // Reads the texts back in list order, so comparisons check order and duplicates as well as
    // presence. CB_GETLBTEXT takes no buffer size, so item texts must stay under 64 characters.
    std::vector<std::wstring> Items() const {
        std::vector<std::wstring> items;
        const HWND combo = GetDlgItem(host_, kProviderList);
        const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            wchar_t text[64] = {};
            SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            items.push_back(text);
        }
        return items;
    }
    std::wstring Selected() const {
        const LRESULT index = SendDlgItemMessageW(host_, kProviderList, CB_GETCURSEL, 0, 0);
        // CB_GETCURSEL gives CB_ERR, which is negative, when nothing is selected; that becomes an
        // empty string instead of an index.
        return index >= 0 ? Items()[static_cast<size_t>(index)] : L"";
    }
    HWND host_ = nullptr;
};

}  // namespace

TEST_F(ProviderList, ListsUsableProvidersAndSelectsTheCurrentOne) {
    // A leftover item shows that filling replaces the list rather than adding to it.
    SendDlgItemMessageW(host_, kProviderList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"stale"));
    SettingsHub_FillProviderCombo(host_, kProviderList, "openai");  // no key anywhere
    EXPECT_EQ(Items(), std::vector<std::wstring>{L"LM-Studio"});
    EXPECT_EQ(Selected(), L"LM-Studio");

    AIO_SetAPI_Key("sk-or-test");
    struct Case {
        const char* current;
        const wchar_t* selected;
    };
    // The current name is matched without regard to case or surrounding blanks; a blank, unknown
    // or keyless one falls back to the first item.
    const Case cases[] = {{"openrouter", L"OpenRouter"},
                          {" OpenRouter ", L"OpenRouter"},
                          {"  ", L"LM-Studio"},
                          {"openai", L"LM-Studio"},  // not usable: the first item
                          {"Mystery Cloud", L"LM-Studio"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        SettingsHub_FillProviderCombo(host_, kProviderList, c.current);
        EXPECT_EQ(Items(), (std::vector<std::wstring>{L"LM-Studio", L"OpenRouter"}));
        EXPECT_EQ(Selected(), c.selected);
    }

    AIU_SetAPI_Key("sk-test");
    SettingsHub_FillProviderCombo(host_, kProviderList, "OpenAI");
    // OpenAI lands before OpenRouter although its key was set later, so the order does not follow
    // the order in which keys arrive.
    EXPECT_EQ(Items(), (std::vector<std::wstring>{L"LM-Studio", L"OpenAI", L"OpenRouter"}));
    EXPECT_EQ(Selected(), L"OpenAI");
    // Filling the combo must leave the capture switch as it found it, here at 0.
    EXPECT_EQ(KT_Settings().capture_suppressed, 0);

    SettingsHub_FillProviderCombo(host_, 9999, "openai");  // no such control: nothing happens
    SettingsHub_FillProviderCombo(nullptr, kProviderList, "openai");
}

namespace {

// What the dialog arena was asked to do, in order.
std::vector<std::string> g_arenaCalls;
int32_t g_slotAsked = 0;

int32_t SettingsSlot() {
    return g_slotAsked;
}
// Each hook appends a line to the same list, so one comparison checks both the arguments and the
// order of the calls. The resolve flag shows only as a suffix when it is true.
void SetSlot(HWND, int32_t slot, const std::string& provider, const std::string& model, bool resolve) {
    g_arenaCalls.push_back("set " + std::to_string(slot) + " " + provider + " " + model + (resolve ? " resolve" : ""));
}
void Refresh(HWND, int32_t reason) {
    g_arenaCalls.push_back("refresh " + std::to_string(reason));
}
void Captions(HWND) {
    g_arenaCalls.push_back("captions");
}
void Summary(HWND) {
    g_arenaCalls.push_back("summary");
}

}  // namespace

TEST(SettingsArenaSlot, ProviderAndPrimaryModelGoToTheEditedSlot) {
    const HWND arena = Popup(0, 0, 300, 300);
    SettingsHub_ArenaHooks hooks;
    hooks.providerSettingsSlot = &SettingsSlot;
    hooks.setSlotProviderModel = &SetSlot;
    hooks.refreshAfterProviderChange = &Refresh;
    hooks.refreshSlotCaptions = &Captions;
    hooks.updateSummary = &Summary;
    SettingsHub_SetArenaHooks(hooks);
    struct Case {
        const char* name;
        int32_t slot;
        const char* provider;
        const char* primary;
        const char* set;
    };
    // Slots outside 1 to 3 become 1, and an unknown provider becomes lm-studio. An empty or
    // placeholder model turns into <None> and is passed without resolve; a real one is trimmed and
    // passed with it.
    const Case cases[] = {
        {"local, no model", 2, "local", "", "set 2 lm-studio <None>"},
        {"placeholder model", 3, "LM Studio", "LOADING MODELS...", "set 3 lm-studio <None>"},
        {"cloud model", 3, " OpenRouter ", "  meta/llama-3:free ", "set 3 openrouter meta/llama-3:free resolve"},
        {"slot outside 1..3", 7, "Mystery", "qwen3-8b", "set 1 lm-studio qwen3-8b resolve"},
        {"no slot asked", 0, "openai", "gpt-4o", "set 1 openai gpt-4o resolve"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_arenaCalls.clear();
        g_slotAsked = c.slot;
        // The second model and the final flag are the same in every case and the second model
        // appears in no expected call; since the flag is true throughout, it cannot alone decide
        // whether resolve is passed.
        SettingsHub_ApplyProviderToSlot(arena, c.provider, c.primary, "second-model", true);
        // The slot has to be set first, so that the refresh, the captions and the summary that
        // follow work from the new provider and model.
        EXPECT_EQ(g_arenaCalls, (std::vector<std::string>{c.set, "refresh 2022", "captions", "summary"}));
    }
    SettingsHub_SetArenaHooks({});  // no arena: every step skipped, nothing breaks
    SettingsHub_ApplyProviderToSlot(arena, "openai", "gpt-4o", "", false);
    DestroyWindow(arena);
}
