// In-memory templates for the chat's modal dialogs (the thinking viewer and the settings dialog): a caption, a size
// in dialog units and the controls, laid out as DLGTEMPLATE and DLGITEMTEMPLATE records for DialogBoxIndirectParamW.
// Every text is Unicode. No state.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct LMChat_DialogItem {
    int32_t id;          // -1 for a label nobody addresses
    const wchar_t* cls;  // "BUTTON", "EDIT", "STATIC", "COMBOBOX"
    std::wstring text;
    DWORD style;  // WS_CHILD | WS_VISIBLE are added
    int16_t x, y, w, h;
};

// The template's bytes (DWORD aligned), with the "Segoe UI" 9-point font.
std::vector<WORD> LMChat_BuildDialogTemplate(const std::wstring& caption,
                                             DWORD style,
                                             int16_t x,
                                             int16_t y,
                                             int16_t w,
                                             int16_t h,
                                             const std::vector<LMChat_DialogItem>& items);
// Places a dialog centred on its owner (screen pixels), or at 120, 120 without one.
void LMChat_CenterDialog(HWND dialog, HWND owner);
