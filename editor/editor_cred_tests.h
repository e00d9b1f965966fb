// The editor's live credential tests: each tests one service's credentials as they stand in EditorCredentials,
// writes its verdict into the service's test slot (1 OK, -1 rejected, 0 no verdict) and reports one line through
// UI_CloudStatusAppend. Sixteen use the shared live tests of ui/cloud; the SMTP login and the Gmail, Teams and
// Microsoft 365 token checks are the editor's own. Every test runs synchronously on the calling thread. A value
// that could not be deciphered on this computer is never sent: the test ends with no verdict.
#pragma once

#include <windows.h>

#include <string>

void UI_CloudTestSerper(HWND window);
void UI_CloudTestOpenAI(HWND window);
void UI_CloudTestKraken(HWND window);
void UI_CloudTestBinance(HWND window);
void UI_CloudTestOpenRouter(HWND window);
void UI_CloudTestOKX(HWND window);
void UI_CloudTestKuCoin(HWND window);
void UI_CloudTestBitget(HWND window);
void UI_CloudTestIBGateway(HWND window);
void UI_CloudTestByBit(HWND window);
void UI_CloudTestPolygon(HWND window);
void UI_CloudTestBitpanda(HWND window);
void UI_CloudTestAlphaVantage(HWND window);
void UI_CloudTestCryptoCompare(HWND window);
void UI_CloudTestCoinGecko(HWND window);
void UI_CloudTestIG(HWND window);
void UI_CloudTestSMTP(HWND window);
void UI_CloudTestGMail(HWND window);
void UI_CloudTestM365(HWND window);
void UI_CloudTestTeams(HWND window);

// Form encoding of OAuth request values: unreserved bytes stay, a space becomes "+", others "%XX".
std::string UI_FormUrlEncode(const std::string& text);

// The token endpoints' base URLs ("https://" and host): Google and the Microsoft identity platform. An empty base
// restores the service's own host.
void UI_SetOAuthBase(const std::string& google, const std::string& microsoft);
// The EHLO name the SMTP test announces.
constexpr char kSmtpTestHeloName[] = "cindrel.lan";
