// The SMTP dialogue: session opening (EHLO, STARTTLS or implicit TLS), AUTH PLAIN/LOGIN, the login test and the
// sending of one message. Each operation opens its own connection and closes it before returning.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kSmtpMaxReplyLines = 41;

int32_t SMTP_ReplyCode(const std::string& line);
int32_t SMTP_ReadReply(int32_t handle, int32_t& code, std::string& text);
int32_t SMTP_ExpectReply(int32_t handle, int32_t expected, std::string& text);
int32_t SMTP_OpenSession(int32_t& handle, std::string& greeting);
int32_t SMTP_Authenticate(int32_t handle);
int32_t SMTP_AuthLogin(int32_t handle, std::string user, std::string password);
int32_t SMTP_AuthPlain(int32_t handle, std::string user, std::string password);
int32_t SMTP_Quit(int32_t handle);
int32_t SMTP_TestLogin(std::string& detail);
int32_t SMTP_SendMail(std::string from,
                      std::string to,
                      std::string subject,
                      std::string body,
                      std::string attachments,
                      std::string& reply);
int32_t SMTP_SendTextMail(std::string from, std::string to, std::string subject, std::string body, std::string& reply);
int32_t SMTP_SendConfiguredMail(std::string& reply);
