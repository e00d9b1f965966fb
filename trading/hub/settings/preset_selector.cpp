// The BetterPrompt preset list: one item per catalogue entry, in catalogue order, with the entry's 1-based
// position as item data. Each item stands for the entry its data names, or, when its data names none (a list
// filled by other code), for the entry at its own position plus one; selecting and reading use that same rule,
// so a key selected is the key read back.
//
// Captions are UTF-8 in the catalogue and go into the list through the UTF-16 calls. Each routine builds the
// catalogue first when nothing has built it yet. No state here; the catalogue has its own lock.
#include "trading/hub/settings/preset_selector.h"

#include <algorithm>

#include "ai/iq/iq_betterprompt_catalog.h"
#include "core/plain_text.h"
#include "trading/console/kt_settings.h"
#include "trading/hub/settings/hub_fields.h"

namespace {

constexpr int32_t kCharWidthPx = 7;
constexpr int32_t kDropPaddingPx = 32;
constexpr int32_t kMinDropWidthPx = 320;
constexpr int32_t kMaxDropWidthPx = 920;

HWND INT_PresetList(HWND host) {
    return host != nullptr ? GetDlgItem(host, kKtPresetListId) : nullptr;
}

// The catalogue entry the item at this position stands for; 0 when none.
int32_t INT_EntryOfItem(HWND list, LRESULT position, int32_t count) {
    const LRESULT data = SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(position), 0);
    if (data >= 1 && data <= count) {
        return static_cast<int32_t>(data);
    }
    return position + 1 <= count ? static_cast<int32_t>(position + 1) : 0;
}

std::string INT_EntryKey(int32_t entry) {
    IQBPPreset preset;
    return IQBP_CatalogEntry(entry, preset) ? IQBP_NormalizeKey(preset.key) : std::string();
}

}  // namespace

int32_t KT_IqDlg_PresetDropWidth(int32_t longestCaptionChars) {
    const int64_t width = static_cast<int64_t>(longestCaptionChars) * kCharWidthPx + kDropPaddingPx;
    return static_cast<int32_t>(std::clamp<int64_t>(width, kMinDropWidthPx, kMaxDropWidthPx));
}

void KT_IqDlg_LoadPresetList(HWND host) {
    IQBP_EnsureCatalog();
    const HWND list = INT_PresetList(host);
    if (list == nullptr) {
        return;
    }
    const KT_ProgrammaticWrites own;
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    int32_t longest = 0;
    const int32_t count = IQBP_CatalogCount();
    for (int32_t entry = 1; entry <= count; ++entry) {
        IQBPPreset preset;
        if (!IQBP_CatalogEntry(entry, preset)) {
            continue;
        }
        const std::wstring caption =
            plain::WideReplacing(IQBP_FormatPresetCaption(preset.key, preset.title, preset.description));
        const LRESULT item = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(caption.c_str()));
        if (item >= 0) {
            SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(item), static_cast<LPARAM>(entry));
        }
        longest = std::max(longest, static_cast<int32_t>(caption.size()));
    }
    SendMessageW(list, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(KT_IqDlg_PresetDropWidth(longest)), 0);
}

void KT_IqDlg_FillPresetCombo(HWND host, const std::string& presetKey) {
    IQBP_EnsureCatalog();
    const std::string wanted = IQBP_ResolveSelection(presetKey);
    const HWND list = INT_PresetList(host);
    if (list == nullptr) {
        return;
    }
    const LRESULT items = SendMessageW(list, CB_GETCOUNT, 0, 0);
    if (items <= 0) {
        return;
    }
    const int32_t count = IQBP_CatalogCount();
    LRESULT chosen = 0;
    for (LRESULT position = 0; position < items; ++position) {
        const int32_t entry = INT_EntryOfItem(list, position, count);
        if (entry != 0 && INT_EntryKey(entry) == wanted) {
            chosen = position;
            break;
        }
    }
    const KT_ProgrammaticWrites own;
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
}

std::string KT_IqDlg_SelectedPresetKey(HWND host) {
    IQBP_EnsureCatalog();
    const HWND list = INT_PresetList(host);
    if (list == nullptr) {
        return "";
    }
    const LRESULT selected = SendMessageW(list, CB_GETCURSEL, 0, 0);
    if (selected < 0) {
        return "";
    }
    const int32_t entry = INT_EntryOfItem(list, selected, IQBP_CatalogCount());
    return entry != 0 ? INT_EntryKey(entry) : std::string();
}
