// Mail client settings (the one process-wide SmtpSettings record), the attachment list and the key-store glue for
// the account password. Texts are byte strings (UTF-8 from the tool layer; passed through unchanged). Status
// results are 1/0; on failure SMTP_GetLastError holds the reason. Nothing here logs.
//
// Threads: no lock. Callers run one mail operation at a time (tool calls are serialised by the server's request
// lock; the configuration loader runs at start-up).
#pragma once

#include <cstdint>
#include <string>

constexpr char kSmtpDefaultKeyStoreName[] = "INT_SMTP";

int32_t SMTP_ResetSettings();

int32_t SMTP_SetHost(std::string host);
std::string SMTP_GetHost();
int32_t SMTP_SetPort(int32_t port);
int32_t SMTP_GetPort();
int32_t SMTP_GetEffectivePort();
int32_t SMTP_SetTimeoutMs(int32_t ms);
int32_t SMTP_GetTimeoutMs();
int32_t SMTP_SetTlsMode(int32_t mode);  // 0 none, 1 STARTTLS, 2 implicit TLS
int32_t SMTP_GetTlsMode();
int32_t SMTP_SetTlsMinVersion(int32_t version);  // 0, 12 or 13
int32_t SMTP_GetTlsMinVersion();
int32_t SMTP_SetTlsMaxVersion(int32_t version);
int32_t SMTP_GetTlsMaxVersion();
int32_t SMTP_SetAuthMode(int32_t mode);  // 0 none, 1 PLAIN, 2 LOGIN
int32_t SMTP_GetAuthMode();
int32_t SMTP_SetAuthEnabled(int32_t flag);
int32_t SMTP_GetAuthEnabled();
int32_t SMTP_SetUser(std::string user);
std::string SMTP_GetUser();
int32_t SMTP_SetFromAddress(std::string address);
std::string SMTP_GetFromAddress();
int32_t SMTP_SetAltFromAddress(std::string address);
std::string SMTP_GetAltFromAddress();
int32_t SMTP_SetImapHost(std::string host);
std::string SMTP_GetImapHost();
int32_t SMTP_SetImapPort(int32_t port);
int32_t SMTP_GetImapPort();
int32_t SMTP_SetToAddress(std::string address);
std::string SMTP_GetToAddress();
int32_t SMTP_SetSubject(std::string subject);
std::string SMTP_GetSubject();
int32_t SMTP_SetBody(std::string body);
std::string SMTP_GetBody();
int32_t SMTP_SetAttachments(std::string list);
int32_t SMTP_AddAttachment(std::string path);
int32_t SMTP_ClearAttachments();
std::string SMTP_GetAttachments();
int32_t SMTP_GetAttachmentCount();
int32_t SMTP_SetHeloName(std::string name);
std::string SMTP_GetHeloName();
int32_t SMTP_SetKeyStoreName(std::string name);
std::string SMTP_GetKeyStoreName();
int32_t SMTP_SetDotStuffing(int32_t flag);
int32_t SMTP_GetDotStuffing();
void SMTP_SetLastError(std::string text);
std::string SMTP_GetLastError();

int32_t SMTP_SavePassword(std::string password, int32_t portable);
int32_t SMTP_SavePasswordAuto(std::string password);
int32_t SMTP_LoadPassword(std::string& password);
int32_t SMTP_DeletePassword();
int32_t SMTP_HasPassword();
std::string SMTP_PasswordToConfigValue(std::string password);
int32_t SMTP_ConfigValueToPassword(std::string value, std::string& password);
