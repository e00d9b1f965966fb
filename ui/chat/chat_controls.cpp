// Control utilities of the chat window: every text goes through the wide (W) calls and is converted to and from
// UTF-8 here, so that a typed "ä", Cyrillic or CJK text reaches the conversation unchanged. No state.
#include "ui/chat/chat_controls.h"

#include <vector>

#include "core/plain_text.h"

namespace {

// Moves text, check marks and combo entries between UTF-8 callers and the window's child controls.
// Controls named by an id are looked up through INT_Control on every call, so no handle is kept
// that could outlive its control. INT_WideText does the reading for LMChat_WindowText and for
// LMChat_InsertAtCaret, which stays in UTF-16 while it edits. LMChat_EditBoxText touches no
// control: it returns the converted text for the caller to set.
HWND INT_Control(HWND window, int32_t id) {
    return window != nullptr ? GetDlgItem(window, id) : nullptr;
}

std::wstring INT_WideText(HWND control) {
    const int length = GetWindowTextLengthW(control);
    if (length <= 0) {
        return L"";
    }
    // The reported length leaves out the terminator, hence the extra element. It can also exceed
    // the real length, so the string is built from the count actually copied.
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(control, buffer.data(), length + 1);
    return std::wstring(buffer.data(), got > 0 ? static_cast<size_t>(got) : 0);
}

}  // namespace

void LMChat_FocusInput(HWND window) {
    if (HWND input = INT_Control(window, kLMChatInputBoxId)) {
        SetFocus(input);
    }
}

std::wstring LMChat_EditBoxText(const std::string& utf8) {
    const std::wstring text = plain::Wide(utf8);
    std::wstring out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        // A CR is added unless one already stands before the LF, so converting twice changes
        // nothing: "a\nb\r\nc" becomes "a\r\nb\r\nc". The test for i == 0 keeps a leading LF from
        // reading before the start.
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) {
            out += L'\r';
        }
        out += text[i];
    }
    return out;
}

std::string LMChat_WindowText(HWND control) {
    return control != nullptr ? plain::Utf8(INT_WideText(control)) : "";
}

std::string LMChat_GetCtlText(HWND window, int32_t id) {
    return LMChat_WindowText(INT_Control(window, id));
}

void LMChat_SetCtlText(HWND window, int32_t id, const std::string& text) {
    if (HWND control = INT_Control(window, id)) {
        SetWindowTextW(control, plain::Wide(text).c_str());
    }
}

int32_t LMChat_GetCheck(HWND window, int32_t id) {
    const HWND control = INT_Control(window, id);
    // The third, indeterminate state is nonzero too and reads as -1. LMChat_SetCheck takes any
    // nonzero flag as checked, so the -1 can be handed straight back to it.
    return control != nullptr && SendMessageW(control, BM_GETCHECK, 0, 0) != 0 ? -1 : 0;
}

void LMChat_SetCheck(HWND window, int32_t id, int32_t flag) {
    if (HWND control = INT_Control(window, id)) {
        SendMessageW(control, BM_SETCHECK, flag != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

void LMChat_ComboSetSel(HWND window, int32_t id, int32_t index) {
    if (HWND control = INT_Control(window, id)) {
        SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
}

std::string LMChat_ComboGetText(HWND window, int32_t id) {
    const HWND control = INT_Control(window, id);
    if (control == nullptr) {
        return "";
    }
    // Reads the selected list entry, so text typed into an editable combo is not returned. No
    // selection gives CB_ERR, which is negative.
    const LRESULT index = SendMessageW(control, CB_GETCURSEL, 0, 0);
    if (index < 0) {
        return "";
    }
    const LRESULT length = SendMessageW(control, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length <= 0) {
        return "";
    }
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(control, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    return plain::Utf8(buffer.data());
}

void LMChat_ComboAddString(HWND window, int32_t id, const std::string& text) {
    if (HWND control = INT_Control(window, id)) {
        const std::wstring wide = plain::Wide(text);
        SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    }
}

// Positions are UTF-16 units, as the edit control counts them; the caret ends directly behind the inserted text.
void LMChat_InsertAtCaret(HWND window, const std::string& text) {
    const HWND box = INT_Control(window, kLMChatInputBoxId);
    if (box == nullptr) {
        return;
    }
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    std::wstring current = INT_WideText(box);
    // Both ends are clamped to the text just read, because replace throws when its start lies
    // beyond the end. With "hello world", selection 6 to 11 and "there" inserted, five units are
    // replaced and the caret goes to 11; with an empty selection e equals s and nothing is
    // removed.
    const size_t s = start < current.size() ? start : current.size();
    const size_t e = end > s ? (end < current.size() ? end : current.size()) : s;
    const std::wstring inserted = plain::Wide(text);
    current.replace(s, e - s, inserted);
    SetWindowTextW(box, current.c_str());
    // Setting the whole text loses the caret position, so it is computed from the insertion and
    // set again.
    const WPARAM caret = static_cast<WPARAM>(s + inserted.size());
    SendMessageW(box, EM_SETSEL, caret, static_cast<LPARAM>(caret));
}
