// A small top-level window that holds the arena controls a test needs, by the arena's control ids: the services
// under test read and write them as they would on the arena window. The window is forgotten by the arena's
// module state when the fixture ends.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "ui/arena/arena_controls.h"

class ArenaForm {
  public:
    ArenaForm() {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ArenaFormTestWindow";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        RegisterClassW(&wc);  // fails harmlessly once the class exists
        window_ = CreateWindowExW(0, wc.lpszClassName, L"arena form", WS_POPUP | WS_VISIBLE, 0, 0, 640, 420, nullptr,
                                  nullptr, wc.hInstance, nullptr);
    }
    ~ArenaForm() {
        DialogForm_DetachWindow(window_);
        DestroyWindow(window_);
    }
    ArenaForm(const ArenaForm&) = delete;
    ArenaForm& operator=(const ArenaForm&) = delete;

    HWND hwnd() const { return window_; }

    HWND Add(const wchar_t* cls, int32_t id, DWORD style = 0, const wchar_t* text = L"") const {
        const int32_t row = next_++;
        return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, 10 + (row % 4) * 150, 10 + (row / 4) * 28,
                               140, 24, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               GetModuleHandleW(nullptr), nullptr);
    }
    HWND Edit(int32_t id, const wchar_t* text = L"") const { return Add(L"EDIT", id, ES_AUTOHSCROLL, text); }
    HWND MultiEdit(int32_t id) const { return Add(L"EDIT", id, ES_MULTILINE | ES_AUTOVSCROLL); }
    HWND Button(int32_t id, const wchar_t* text = L"") const { return Add(L"BUTTON", id, BS_PUSHBUTTON, text); }
    HWND Check(int32_t id, bool checked = false) const {
        const HWND box = Add(L"BUTTON", id, BS_AUTOCHECKBOX, L"box");
        SendMessageW(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
        return box;
    }
    HWND Combo(int32_t id, std::initializer_list<const wchar_t*> items, DWORD kind = CBS_DROPDOWNLIST) const {
        const HWND combo = Add(L"COMBOBOX", id, kind | WS_VSCROLL);
        SetWindowPos(combo, nullptr, 0, 0, 140, 160, SWP_NOMOVE | SWP_NOZORDER);
        for (const wchar_t* item : items) {
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        }
        return combo;
    }

    // The controls of the three slots as the arena creates them: Use boxes, name fields, caption buttons, the
    // hidden model, provider and IQ stores, IQ buttons, voice boxes and lists, and the Seed/Out/In boxes.
    void Slots() const {
        const wchar_t* captions[] = {L"<None>", L"<None>", L"LM-Studio"};
        const wchar_t* voices[] = {L"alloy", L"echo", L"nova"};
        for (int32_t i = 0; i < 3; ++i) {
            Check(2020 + i);
            Edit(2043 + i);
            Button(i < 2 ? 2003 + i : 2074, captions[i]);
            Edit(2231 + i, L"local");
            Button(2024 + i, L"direct");
            Edit(2228 + i);
            Check(2057 + i);
            Combo(2060 + i, {L"alloy", L"echo", L"nova"});
            SendDlgItemMessageW(window_, 2060 + i, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                                reinterpret_cast<LPARAM>(voices[i]));
            Check(2046 + i);
            Check(2049 + i);
            Check(2052 + i);
        }
        Edit(2234);
        Edit(2235);
        Button(2023, L"None");
    }

  private:
    HWND window_ = nullptr;
    mutable int32_t next_ = 0;
};
