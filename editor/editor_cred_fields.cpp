// The editor's credential record, its test slots and the shared secret-field operations.
#include "editor/editor_cred_fields.h"

#include <windows.h>

#include "core/plain_text.h"
#include "tools/system/clipboard_tools.h"

namespace {

EditorCredentials g_creds;
std::array<int32_t, kCloudSlotCount> g_status = {};
int32_t g_machineBinding = 1;
constexpr int32_t kMaxFieldChars = 32768;  // longest text read back from a field

}  // namespace

EditorCredentials& UI_Creds() {
    return g_creds;
}

std::array<int32_t, kCloudSlotCount>& UI_CloudTestStatus() {
    return g_status;
}

void UI_SetCloudTestStatus(int32_t slot, int32_t value) {
    if (slot >= 0 && slot < kCloudSlotCount) {
        g_status[static_cast<size_t>(slot)] = value;
    }
}

int32_t UI_GetCloudTestStatus(int32_t slot) {
    return slot >= 0 && slot < kCloudSlotCount ? g_status[static_cast<size_t>(slot)] : 0;
}

int32_t UI_ProtectKeysMachineBinding() {
    return g_machineBinding;
}

void UI_SetProtectKeysMachineBinding(int32_t flag) {
    g_machineBinding = flag != 0 ? 1 : 0;
}

std::string UI_MaskSecret(const std::string& value) {
    return plain::Trim(value).empty() ? std::string() : std::string(kMaskPlaceholder);
}

bool UI_IsMaskPlaceholder(const std::string& text) {
    return plain::Trim(text) == kMaskPlaceholder;  // "#" has no case
}

std::string UI_MergeSecretInput(const std::string& fieldText, const std::string& storedValue) {
    const std::string typed = plain::Trim(fieldText);
    if (typed.empty()) {
        return std::string();
    }
    return UI_IsMaskPlaceholder(typed) ? storedValue : typed;
}

std::string UI_ClipboardTextTrimmed() {
    return plain::Trim(plain::Utf8(INT_ClipboardGetText()));
}

void UI_ClipboardReset() {
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

void UI_PasteToField(HWND dialog, int32_t fieldId) {
    const std::string text = UI_ClipboardTextTrimmed();
    if (text.empty()) {
        return;
    }
    UI_SetItemText(dialog, fieldId, text);
    UI_ClipboardReset();
}

void UI_ClearField(HWND dialog, int32_t fieldId) {
    UI_SetItemText(dialog, fieldId, std::string());
}

std::string UI_GetItemText(HWND dialog, int32_t id) {
    HWND control = dialog != nullptr ? GetDlgItem(dialog, id) : nullptr;
    if (control == nullptr) {
        return std::string();
    }
    std::wstring buffer(static_cast<size_t>(kMaxFieldChars), L'\0');
    const int n = GetWindowTextW(control, buffer.data(), kMaxFieldChars);
    buffer.resize(static_cast<size_t>(n > 0 ? n : 0));
    return plain::Utf8(buffer);
}

void UI_SetItemText(HWND dialog, int32_t id, const std::string& utf8) {
    HWND control = dialog != nullptr ? GetDlgItem(dialog, id) : nullptr;
    if (control != nullptr) {
        SetWindowTextW(control, plain::Wide(utf8).c_str());
    }
}
