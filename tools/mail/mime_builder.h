// The message text of one mail: headers, a UTF-8 text body and optional attachments in Base64, CR LF line ends.
#pragma once

#include <cstdint>
#include <string>

constexpr size_t kMailMaxLineBytes = 998;                        // longest line of a message, CR LF not counted
constexpr int64_t kMailMaxAttachmentBytes = 64LL * 1024 * 1024;  // one attachment file

// The text with every line end (CR LF, a lone LF, a lone CR) written as CR LF.
std::string SMTP_CrLfLineEnds(const std::string& text);
std::string SMTP_DotStuff(std::string text);
std::string SMTP_FileNameOfPath(std::string path);
int32_t SMTP_ReadAttachmentFile(std::string path, std::string& bytes);
std::string SMTP_WrapBase64(std::string text);
int32_t SMTP_BuildMessage(std::string from,
                          std::string to,
                          std::string subject,
                          std::string body,
                          std::string attachments,
                          std::string& message);

// 1 when the text holds a CR or LF byte (such a text cannot be a header value).
int32_t INT_SMTP_HasLineBreak(const std::string& text);
