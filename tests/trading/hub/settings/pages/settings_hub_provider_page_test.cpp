// The Settings Hub's Provider + Model page: the refresh outcome texts, the commit's checks in order with nothing
// written before all pass, the provider selection and the target's fields a commit writes (Unicode model names
// among them), the background model-list refresh that keeps staged selections and arms the catalogue checks, a
// refresh finishing while another page is shown, "Use second model", and the page under Xvfb in both themes.
#include "trading/hub/settings/settings_hub_provider_page.h"

#include <gtest/gtest.h>

#include "shell/theme.h"
#include "support/window_shot.h"
#include "tools/system/memory_store.h"
#include "trading/console/kt_jobs.h"
#include "trading/console/kt_models.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/settings/hub_catalogues.h"
#include "trading/hub/settings/settings_hub_fixture.h"
#include "trading/hub/settings/settings_hub_iq_page.h"
#include "trading/hub/settings/settings_hub_trading_page.h"

namespace {

// The text has three forms. Success ignores the error argument, failure with an empty error gets a
// sentence of its own, and failure with an error appends that error cut to 180 characters. The
// 300-character case therefore ends in exactly 180 of them.
TEST(SettingsHubProviderRules, RefreshOutcomeTexts) {
    const std::string longError(300, 'e');
    struct Case {
        bool ok;
        std::string error;
        std::string expected;
    } cases[] = {
        {true, "ignored", "Ready; provider response processed. Existing selections were preserved where valid."},
        {false, "", "Provider did not return a model catalog. Current selections were retained."},
        {false, "HTTP 401", "Unavailable / authentication or connection error: HTTP 401"},
        {false, longError, "Unavailable / authentication or connection error: " + std::string(180, 'e')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(SettingsHub_RefreshOutcomeText(c.ok, c.error), c.expected);
    }
}

// The catalogue the fake provider answers with; an empty one is a failed fetch with this error.
std::string g_catalogue;
std::string g_fetchError;
// Counts calls, so a test can prove that one click on Refresh Models caused one fetch.
int32_t g_fetches = 0;

// Ignores which provider is asked and fills both outputs on success and on failure. The return
// value follows from the catalogue alone: empty gives 0, anything else gives 1. A test chooses the
// outcome by setting the globals before it sends the refresh command.
int32_t FakeCatalogue(const std::string&,
                      const std::string&,
                      const std::string&,
                      bool,
                      std::string& catalogue,
                      std::string& errorText) {
    ++g_fetches;
    catalogue = g_catalogue;
    errorText = g_fetchError;
    return g_catalogue.empty() ? 0 : 1;
}

// Runs the real page code against a faked fetch. A refresh finishes while messages are being
// pumped, so tests start it with a command and then wait in RefreshDone.
class SettingsHubProviderPage : public hubfix::HubTest {
  protected:
    void SetUp() override {
        HubTest::SetUp();
        // The memory tree outlives a single test, so it is initialised just when it is not ready
        // yet.
        if (MCP_MemoryTreeReady() == 0) {
            MCP_MemoryInitTree();
        }
        SettingsHub_InstallIQToolsPage();
        SettingsHub_InstallProviderPage();
        SettingsHub_InstallTradingPage();
        // The selection record is shared between tests. Without this reset, a model committed by
        // an earlier test would break the checks that nothing was written.
        SettingsHub_ProviderSelectionRecord() = SettingsHub_ProviderSelection();
        // The byte 0x1e separates the two model names. A hex escape runs on over every hex digit
        // that follows, so the name after it must not begin with a digit or a letter from a to f;
        // the "m" ends it here.
        g_catalogue = "model-a\x1emodel-b";
        g_fetchError.clear();
        g_fetches = 0;
        // The fetch is faked, but the step that puts the catalogue into the combo boxes is the
        // real one, so the tests can check the list contents after a refresh.
        KT_JobsHooks jobs;
        jobs.fetchModelCatalog = &FakeCatalogue;
        jobs.applyModelCatalog = &INT_KT_ApplyProviderModelCatalogToCombos;
        INT_KT_SetJobsHooks(jobs);
    }
    void TearDown() override {
        // A refresh still running must finish before the base teardown and before the fake hooks
        // are removed, or its completion would arrive with the test's set-up already gone.
        PumpUntil([] { return !INT_KT_ModelsBusy(kKtModelsTargetProviderPage); });
        HubTest::TearDown();
        INT_KT_SetJobsHooks({});
    }
    // Tests the condition before each round, so one that already holds costs no wait. Otherwise it
    // pumps messages and sleeps 10 ms for up to 500 rounds, about five seconds, and returns the
    // condition's final state instead of hanging.
    template <class Done>
    static bool PumpUntil(Done done) {
        for (int i = 0; i < 500 && !done(); ++i) {
            hubfix::Pump();
            Sleep(10);
        }
        return done();
    }
    bool RefreshDone() {
        // rfind with position 0 can match only at the start, so this waits until the status no
        // longer begins with "Loading". Call it after the refresh command; before that it would be
        // true at once.
        return PumpUntil([] { return SettingsHub_RefreshStatus().rfind("Loading", 0) != 0; });
    }
    void TypeModel(int32_t id, const std::wstring& text) {
        SetWindowTextW(GetDlgItem(hub_, id), text.c_str());
        // Setting the text from code is not a user edit, so the notification that the page reacts
        // to is sent by hand.
        Command(id, CBN_EDITCHANGE);
    }
};

// Each row satisfies the checks ahead of the one it is named for. The last row has a provider and
// "model-a", so it gets as far as the second model and fails there on "<None>".
TEST_F(SettingsHubProviderPage, CommitChecksInOrderAndWritesNothingUntilAllPass) {
    struct Case {
        const char* what;
        bool provider;  // false: no provider chosen in the list
        const wchar_t* primary;
        const wchar_t* secondary;
        bool useSecond;
        const char* message;
    } cases[] = {
        {"no provider", false, L"model-a", L"", false, "Choose a provider."},
        {"no primary model", true, L" ", L"", false, "Choose a valid primary model."},
        {"an empty-list marker", true, L"<no models>", L"", false, "Choose a valid primary model."},
        {"second model without a name", true, L"model-a", L"<None>", true,
         "Choose a valid secondary model or disable Use second model."},
    };
    Open(kHubPageProvider, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An index of -1 clears the list's selection, which stands for no provider chosen.
        SendDlgItemMessageW(hub_, 5501, CB_SETCURSEL, c.provider ? 0 : static_cast<WPARAM>(-1), 0);
        TypeModel(5503, c.primary);
        TypeModel(5504, c.secondary);
        // BM_SETCHECK changes the box without a click notification, so the page does not copy the
        // primary model over the secondary text typed just above.
        SendDlgItemMessageW(hub_, 5507, BM_SETCHECK, c.useSecond ? BST_CHECKED : BST_UNCHECKED, 0);
        Command(kHubApply);
        EXPECT_EQ(Status(), c.message);
        EXPECT_EQ(SettingsHub_ProviderSelectionRecord().primaryModel, "") << "nothing written";
    }
}

TEST_F(SettingsHubProviderPage, TypedUnicodeModelsReachTheSelectionAndATimerTarget) {
    const HWND timer = Target({2103, 2208, 2196, 2198});
    // The target's fields must be filled before Open, because the page loads its values from them.
    SetWindowTextW(GetDlgItem(timer, 2208), L"OpenRouter");
    SetWindowTextW(GetDlgItem(timer, 2196), L"vision-1");
    Open(kHubPageProvider, 0, timer);
    EXPECT_EQ(Text(7723), "Target: Scheduler timer | Refresh status: Not refreshed; current selections are retained.");
    EXPECT_EQ(Text(7636), "OpenRouter") << "loaded from the timer's field";
    EXPECT_EQ(Text(7637), "vision-1");

    TypeModel(5503, L"\u6a21\u578b-\u00fc");  // typed Chinese and a German umlaut
    EXPECT_TRUE(SettingsHub_PageModified(kHubPageProvider));
    TypeModel(7638, L"whisper-\u0434");
    Command(kHubApply);
    // An empty status means the commit was accepted; a refused one leaves its message there.
    EXPECT_EQ(Status(), "");
    const SettingsHub_ProviderSelection& chosen = SettingsHub_ProviderSelectionRecord();
    EXPECT_EQ(chosen.provider, "lm-studio");
    // The record holds UTF-8: three bytes for each Chinese character and two for the umlaut.
    EXPECT_EQ(chosen.primaryModel, "\xE6\xA8\xA1\xE5\x9E\x8B-\xC3\xBC");
    EXPECT_EQ(chosen.useSecondModel, 0);
    EXPECT_EQ(SettingsHub_GetText(timer, 2198), "whisper-\xD0\xB4");
    EXPECT_EQ(SettingsHub_GetText(timer, 2208), "OpenRouter");
    EXPECT_FALSE(SettingsHub_PageModified(kHubPageProvider)) << "committed";
}

// The chat window takes the accepted provider and models as its provider dialog's OK.
TEST_F(SettingsHubProviderPage, AChatTargetTakesTheAcceptedModels) {
    // Static, so the lambda can write to it without a capture. It keeps its value after the test,
    // hence the clear before use.
    static std::string accepted;
    KT_ModelCatalogHooks hooks = INT_KT_ModelCatalogHooks();
    // The hooks are shared, so the saved copy goes back at the end. The checks in between are
    // EXPECTs, which do not leave the test early and skip that restore.
    const KT_ModelCatalogHooks saved = hooks;
    hooks.acceptChatProvider = [](const std::string& provider, const std::string& model, const std::string& second,
                                  bool useSecond) {
        accepted = provider + "|" + model + "|" + second + "|" + (useSecond ? "1" : "0");
    };
    INT_KT_SetModelCatalogHooks(hooks);
    accepted.clear();
    const HWND chat = Target({7017, 7018, 7019});
    Open(kHubPageProvider, 0, chat);
    TypeModel(5503, L"model-a");
    Command(kHubApply);
    EXPECT_EQ(Status(), "");
    // With the second model off, its name is passed on empty and the flag is 0.
    EXPECT_EQ(accepted, "lm-studio|model-a||0");
    INT_KT_SetModelCatalogHooks(saved);
}

TEST_F(SettingsHubProviderPage, RefreshKeepsStagedSelectionsAndArmsTheCatalogueChecks) {
    Open(kHubPageProvider, 0);
    TypeModel(5503, L"model-x");
    Command(kHubApply);
    EXPECT_EQ(SettingsHub_ProviderSelectionRecord().primaryModel, "model-x") << "no refresh yet: nothing to check";

    TypeModel(5503, L"model-b");
    Command(5502);  // Refresh Models
    // The loading texts are read before RefreshDone pumps messages, while the refresh still counts
    // as running.
    EXPECT_EQ(Status(), "Loading models in background; current selections are preserved.");
    EXPECT_EQ(Text(7723), "Target: Main application | Refresh status: Loading provider models...");
    SettingsHub_StagePage();  // a stage while the list loads keeps the staged model
    EXPECT_EQ(SettingsHub_Staged().provider.primaryModel, "model-b");
    ASSERT_TRUE(RefreshDone());
    EXPECT_EQ(g_fetches, 1);
    EXPECT_EQ(SettingsHub_ModelCatalogue(), "model-a\x1emodel-b");
    EXPECT_EQ(SettingsHub_RefreshStatus(),
              "Ready; provider response processed. Existing selections were preserved where valid.");
    EXPECT_EQ(Text(5503), "model-b") << "the staged selection is in the catalogue and stays";
    // The two entries are the split catalogue; the staged "model-b" is matched to its entry and
    // not added as a third.
    EXPECT_EQ(SendDlgItemMessageW(hub_, 5503, CB_GETCOUNT, 0, 0), 2);

    TypeModel(5503, L"model-x");
    Command(kHubApply);
    EXPECT_EQ(Status(), "The primary model is not in the latest provider catalog. Refresh or choose another model.");
    EXPECT_EQ(SettingsHub_ProviderSelectionRecord().primaryModel, "model-x") << "the refused commit wrote nothing";
    TypeModel(5503, L"MODEL-A");  // the catalogue is compared without regard to case
    Command(kHubApply);
    // The name is recorded as typed, not in the catalogue's spelling "model-a".
    EXPECT_EQ(SettingsHub_ProviderSelectionRecord().primaryModel, "MODEL-A");
}

TEST_F(SettingsHubProviderPage, FailedRefreshOnAnotherPageLeavesSelectionsStaged) {
    // An empty catalogue makes the fake report failure, and 250 characters of error exceed the 180
    // that the status keeps.
    g_catalogue.clear();
    g_fetchError = std::string(250, 'x');
    Open(kHubPageProvider, 0);
    TypeModel(5503, L"model-z");
    Command(5502);
    // The page must change before messages are pumped, so that the completion finds Trading on
    // show.
    Command(7604);  // Trading, while the list loads
    ASSERT_TRUE(RefreshDone());
    EXPECT_EQ(Status(), "Model refresh completed; selections remain staged.");
    EXPECT_EQ(SettingsHub_RefreshStatus(),
              "Unavailable / authentication or connection error: " + std::string(180, 'x'));
    EXPECT_EQ(SettingsHub_ModelCatalogue(), "");
    EXPECT_EQ(SettingsHub_ActivePage(), kHubPageTrading);
    Command(7602);
    // The typed model survives both the failed refresh and the two page changes because it was
    // staged.
    EXPECT_EQ(Text(5503), "model-z");
    Command(kHubApply);
    EXPECT_EQ(SettingsHub_ProviderSelectionRecord().primaryModel, "model-z") << "an empty catalogue checks nothing";
}

TEST_F(SettingsHubProviderPage, UseSecondModelStartsFromThePrimary) {
    Open(kHubPageProvider, 0);
    TypeModel(5503, L"model-a");
    EXPECT_FALSE(Enabled(5504));
    Command(5507);  // the hub toggles the owner-drawn box, then the page copies the primary model
    EXPECT_TRUE(Checked(5507));
    EXPECT_TRUE(Enabled(5504));
    EXPECT_EQ(Text(5504), "model-a");
    Command(kHubApply);
    // The same name for both models is accepted.
    EXPECT_EQ(SettingsHub_ProviderSelectionRecord().secondaryModel, "model-a");
    EXPECT_EQ(SettingsHub_ProviderSelectionRecord().useSecondModel, 1);
}

TEST_F(SettingsHubProviderPage, ScreenshotsInBothThemes) {
    ShotInBothThemes(kHubPageProvider, 0, L"settings_hub_provider", [&](const testenv::ClientShot& shot) {
        for (const int32_t id : {7716, 5501, 5502, 5503, 5507, 5504, 7636, 7637, 7638, 7723}) {
            EXPECT_TRUE(Visible(id)) << id;
        }
        const RECT refresh = RectOf(5502);
        // Samples a point four pixels inside the corner and allows a colour difference of 12.
        EXPECT_TRUE(shot.Near(refresh.left + 4, refresh.top + 4, RGB(58, 66, 76), 12)) << "the button is drawn";
        const RECT model = RectOf(5503);
        EXPECT_GE(model.top, kHubViewportTop);
        EXPECT_TRUE(shot.Near(model.left + 6, model.top + 6, RGB(0, 0, 0), 12)) << "the model box is black";
    });
}

}  // namespace
