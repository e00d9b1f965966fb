// Shared set-up of the editor's model and window tests: a scratch folder that stands for the program's folder
// (so "mcp_config.json", the profiles file and the diagnostics log lie there), the main dialog with its first
// load done, and small document helpers.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "core/text_encoding.h"
#include "editor/editor_config.h"
#include "editor/editor_dialog.h"
#include "editor/editor_prompts.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "support/test_env.h"

namespace edtest {

// What a test does with each modal dialog the editor runs (installed with Editor_SetModalHook(&DriveModal)). The
// step is copied before it runs, so a step may set the next one.
inline std::function<void(HWND)>& ModalDriver() {
    static std::function<void(HWND)> driver;
    return driver;
}

inline void DriveModal(HWND dialog) {
    const std::function<void(HWND)> step = ModalDriver();
    if (step) {
        step(dialog);
    }
}

inline void ClickIn(HWND dialog, int32_t id) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

inline std::wstring& ProgramFolder() {
    static std::wstring folder;
    return folder;
}

inline std::wstring FakeFolder() {
    return ProgramFolder();
}

// Pumps the thread's messages until none is waiting.
inline void Pump() {
    MSG msg{};
    for (int i = 0; i < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

inline std::string ReadUtf16File(const std::wstring& path) {
    const std::string bytes = testenv::ReadBytes(path);
    std::wstring text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return HTP_WideToUtf8(text);
}

// A folder of its own for each test, the editor pointed at it, no box ever shown.
class EditorFolder : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = testenv::MakeScratchDir(L"editor \u00e4\u00f6");
        ProgramFolder() = dir_ + L"\\";
        UTL_SetProgramFolderSource(&FakeFolder);
        UI_SetCurrentConfigPath(L"");
        UI_SetPrompts({});
    }
    void TearDown() override {
        if (dialog_ != nullptr && IsWindow(dialog_)) {
            DestroyWindow(dialog_);
        }
        UI_SetReloadRunning(false);
        UI_SetSaveRunning(false);
        UI_SetPrompts({});
        UTL_SetProgramFolderSource(nullptr);
        testenv::RemoveTree(dir_);
    }
    std::wstring ConfigPath() const { return dir_ + L"\\mcp_config.json"; }
    void WriteConfig(const std::string& json) { ASSERT_TRUE(testenv::WriteBytes(ConfigPath(), json)); }
    // The main dialog after its own first load (profiles, configuration, column widths).
    void OpenDialog() {
        dialog_ = UI_CreateMainDialog(GetModuleHandleW(nullptr));
        ASSERT_NE(dialog_, nullptr);
        Pump();
    }
    std::wstring Text(int32_t id) const {
        wchar_t text[4096] = {};
        GetDlgItemTextW(dialog_, id, text, 4096);
        return text;
    }
    std::wstring Status() const { return Text(kEdStatus); }
    void Click(int32_t id) {
        SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog_, id)));
    }
    HWND List() const { return GetDlgItem(dialog_, kEdToolList); }
    // The list row that shows the tool, -1 when none does.
    int RowOf(const std::string& name) const {
        const int index = Tool_FindIndex(name);
        LVFINDINFOW find{};
        find.flags = LVFI_PARAM;
        find.lParam = index;
        return index == 0 ? -1 : ListView_FindItem(List(), -1, &find);
    }
    void SelectOnly(const std::vector<std::string>& names) {
        ListView_SetItemState(List(), -1, 0, LVIS_SELECTED);
        for (const std::string& n : names) {
            ListView_SetItemState(List(), RowOf(n), LVIS_SELECTED, LVIS_SELECTED);
        }
    }
    int32_t StateOf(const std::string& name) const { return Tool_State(Tool_FindIndex(name)); }

    std::wstring dir_;
    HWND dialog_ = nullptr;
};

// A document parsed from JSON text, freed at the end of the scope.
inline JsonDoc Doc(const std::string& json) {
    return JsonDoc(W_JSON_ParseString(HTP_Utf8ToWide(json)));
}

inline std::string Get(int32_t doc, const std::string& path) {
    return HTP_WideToUtf8(W_JSON_GetValueAsString(doc, HTP_Utf8ToWide(path)));
}

}  // namespace edtest
