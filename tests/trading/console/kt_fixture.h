// A stand-in trade console for the tests: a hidden window with the console's controls (edits, drop-down lists and
// check boxes under their ids), and fresh console settings for every test. Like the console, the window is a wide
// (UTF-16) window; its texts are read and written as UTF-8.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "core/plain_text.h"
#include "support/test_env.h"
#include "trading/console/kt_jobs.h"
#include "trading/console/kt_settings.h"
#include "trading/console/kt_vocab.h"

namespace ktfix {

class ConsoleWindow {
  public:
    ConsoleWindow() {
        window_ = CreateWindowExW(0, L"STATIC", L"console", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        for (int id : {5201, 5205, 5207, 5210, 5211, 5212, 5213, 5249, 5250}) {
            Add(L"EDIT", id, ES_AUTOHSCROLL);
        }
        Add(L"EDIT", 5224, ES_MULTILINE | ES_AUTOVSCROLL);
        Add(L"STATIC", 5233, 0);
        Add(L"STATIC", 5258, 0);
        Add(L"LISTBOX", 5259, 0);
        for (int id : {5202, 5203, 5204, 5206, 5208, 5209}) {
            Add(L"COMBOBOX", id, CBS_DROPDOWNLIST);
        }
        Add(L"COMBOBOX", 5230, CBS_DROPDOWN);
        for (int id : {5214, 5215, 5216, 5217, 5247, 5248, 5405, 5406, 5407, 5408, 5409, 5410, 5411}) {
            Add(L"BUTTON", id, BS_AUTOCHECKBOX);
        }
    }
    ~ConsoleWindow() { DestroyWindow(window_); }
    ConsoleWindow(const ConsoleWindow&) = delete;
    ConsoleWindow& operator=(const ConsoleWindow&) = delete;

    HWND hwnd() const { return window_; }
    std::string Text(int id) const {
        std::vector<wchar_t> buffer(300000, L'\0');
        GetDlgItemTextW(window_, id, buffer.data(), static_cast<int>(buffer.size()));
        return plain::Utf8(buffer.data());
    }
    void SetText(int id, const std::string& utf8) const { SetDlgItemTextW(window_, id, plain::Wide(utf8).c_str()); }
    bool Checked(int id) const { return IsDlgButtonChecked(window_, id) == BST_CHECKED; }
    void Check(int id, bool on) const { CheckDlgButton(window_, id, on ? BST_CHECKED : BST_UNCHECKED); }
    void AddItems(int id, std::initializer_list<const char*> items) const {
        for (const char* item : items) {
            SendDlgItemMessageW(window_, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(plain::Wide(item).c_str()));
        }
    }
    void Select(int id, int index) const { SendDlgItemMessageW(window_, id, CB_SETCURSEL, index, 0); }

  private:
    void Add(const wchar_t* cls, int id, DWORD style) {
        CreateWindowExW(0, cls, L"", WS_CHILD | style, 0, 0, 100, 200, window_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    }
    HWND window_ = nullptr;
};

// A new empty folder that stands for the program folder while the object lives (one at a time), then is removed.
class ScratchProgramFolder {
  public:
    explicit ScratchProgramFolder(const std::wstring& label) {
        Current() = testenv::MakeScratchDir(label) + L"\\";
        UTL_SetProgramFolderSource(&Source);
    }
    ~ScratchProgramFolder() {
        UTL_SetProgramFolderSource(nullptr);
        testenv::RemoveTree(Current().substr(0, Current().size() - 1));
    }
    ScratchProgramFolder(const ScratchProgramFolder&) = delete;
    ScratchProgramFolder& operator=(const ScratchProgramFolder&) = delete;
    const std::wstring& path() const { return Current(); }  // ends in "\"

  private:
    static std::wstring& Current() {
        static std::wstring folder;
        return folder;
    }
    static std::wstring Source() { return Current(); }
};

// Runs the calling thread's messages, as a trading window's thread does (the job-done message handed to
// INT_KT_HandleAsyncDone), until `done` holds or 10 s have passed; the final value of `done`.
inline bool PumpJobsUntil(const std::function<bool()>& done) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > 10000) {
            return false;
        }
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == kKtAsyncDoneMessage) {
                INT_KT_HandleAsyncDone(msg.hwnd, static_cast<int32_t>(msg.wParam));
            } else {
                DispatchMessageW(&msg);
            }
        }
        Sleep(5);
    }
    return true;
}

// Every test starts from empty settings, a blank venue and no guard statistics.
class ConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KT_Settings() = KT_ConsoleSettings();
        KT_Guard() = KT_GuardState();
        INT_KT_SetCurrentVenue("");
    }
};

}  // namespace ktfix
