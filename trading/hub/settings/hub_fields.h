// Field access and number validation of the Settings Hub's pages: controls addressed by the hub window (or the
// window that holds them) and a control id. Texts are UTF-8; the controls are driven through their UTF-16
// messages. Window thread of the Settings Hub only; nothing is locked.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// The last validation message of the Settings Hub, shown by the hub. The validators below write it on failure
// only; the hub's page validators write it too.
extern std::string SettingsHub_ValidationMessage;

// --- controls (a missing control: writers do nothing, readers give "")
void SettingsHub_SetText(HWND hub, int32_t id, const std::string& text);
std::string SettingsHub_GetText(HWND hub, int32_t id);  // blanks trimmed at both ends
// Writes only a text that differs from the control's, so that a refresh leaves an unchanged field's caret alone.
void SettingsHub_SetTextIfChanged(HWND hub, int32_t id, const std::string& text);
void SettingsHub_ShowCtl(HWND hub, int32_t id, int32_t show);
void SettingsHub_EnableCtl(HWND hub, int32_t id, int32_t enable);
void SettingsHub_ComboAdd(HWND hub, int32_t id, const std::string& text);
void SettingsHub_ComboSelectText(HWND hub, int32_t id, const std::string& text);

// --- numbers (bounds inclusive; a failure leaves the out value alone and sets the validation message)
bool SettingsHub_IsNumericText(const std::string& text);
bool SettingsHub_ValidateNumber(const std::string& text,
                                const std::string& label,
                                double minimum,
                                double maximum,
                                double& value);
bool SettingsHub_ReadNumber(HWND hub,
                            int32_t id,
                            const std::string& label,
                            double minimum,
                            double maximum,
                            double& value);
bool SettingsHub_ReadWholeNumber(HWND hub,
                                 int32_t id,
                                 const std::string& label,
                                 int32_t minimum,
                                 int32_t maximum,
                                 int32_t& value);

// --- model catalogues (names separated by character 30)
bool SettingsHub_CatalogHasModel(const std::string& catalogue, const std::string& model);
