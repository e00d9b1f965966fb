// Dialog templates in memory. No state.
#include "ui/chat/chat_dialog_template.h"

namespace {

constexpr WORD kFontPoints = 9;

void INT_AddText(std::vector<WORD>& out, const std::wstring& text) {
    for (wchar_t c : text) {
        out.push_back(static_cast<WORD>(c));
    }
    out.push_back(0);
}

void INT_AlignDword(std::vector<WORD>& out) {
    if (out.size() % 2 != 0) {
        out.push_back(0);
    }
}

void INT_AddDword(std::vector<WORD>& out, DWORD value) {
    out.push_back(LOWORD(value));
    out.push_back(HIWORD(value));
}

}  // namespace

std::vector<WORD> LMChat_BuildDialogTemplate(const std::wstring& caption,
                                             DWORD style,
                                             int16_t x,
                                             int16_t y,
                                             int16_t w,
                                             int16_t h,
                                             const std::vector<LMChat_DialogItem>& items) {
    std::vector<WORD> out;
    INT_AddDword(out, style | DS_SETFONT);
    INT_AddDword(out, 0);  // extended style
    out.push_back(static_cast<WORD>(items.size()));
    out.push_back(static_cast<WORD>(x));
    out.push_back(static_cast<WORD>(y));
    out.push_back(static_cast<WORD>(w));
    out.push_back(static_cast<WORD>(h));
    out.push_back(0);  // no menu
    out.push_back(0);  // the standard dialog class
    INT_AddText(out, caption);
    out.push_back(kFontPoints);
    INT_AddText(out, L"Segoe UI");
    for (const LMChat_DialogItem& item : items) {
        INT_AlignDword(out);
        INT_AddDword(out, WS_CHILD | WS_VISIBLE | item.style);
        INT_AddDword(out, 0);
        out.push_back(static_cast<WORD>(item.x));
        out.push_back(static_cast<WORD>(item.y));
        out.push_back(static_cast<WORD>(item.w));
        out.push_back(static_cast<WORD>(item.h));
        out.push_back(static_cast<WORD>(item.id));
        INT_AddText(out, item.cls);
        INT_AddText(out, item.text);
        out.push_back(0);  // no creation data
    }
    INT_AlignDword(out);
    return out;
}

void LMChat_CenterDialog(HWND dialog, HWND owner) {
    RECT self{};
    GetWindowRect(dialog, &self);
    const int32_t w = self.right - self.left;
    const int32_t h = self.bottom - self.top;
    int32_t left = 120;
    int32_t top = 120;
    RECT o{};
    if (owner != nullptr && IsWindow(owner) != FALSE && GetWindowRect(owner, &o) != FALSE) {
        left = o.left + (o.right - o.left - w) / 2;
        top = o.top + (o.bottom - o.top - h) / 2;
    }
    SetWindowPos(dialog, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
