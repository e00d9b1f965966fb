// Text to and from the clipboard (UTF-16), with retries while another program holds the clipboard open.
#pragma once

#include <string>

constexpr int kHtpClipboardTries = 5;
constexpr unsigned long kHtpClipboardRetryMs = 50;

// The clipboard's Unicode text, else its ANSI text converted, else empty.
std::wstring HTP_GetClipboard();
// Puts non-empty text on the clipboard; after kHtpClipboardTries failed tries the failure is recorded on the
// calling thread ("HTP_SetClipboard") and the result is false. Empty text leaves the clipboard as it was (true).
bool HTP_SetClipboard(const std::wstring& text);
// Decodes UTF-8 and puts the text on the clipboard; false when the text could not be decoded or set.
// Empty input leaves the clipboard alone and gives true.
bool HTP_SetClipboardUtf8(const std::string& utf8);
