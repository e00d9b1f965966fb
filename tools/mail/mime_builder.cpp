// The message text of one mail (MIME: a UTF-8 text body, optional Base64 attachments) and its helpers.
//
// Header values are written as given, with two exceptions that keep the message within the mail format: a
// subject holding bytes outside ASCII (or too long for one line) becomes RFC 2047 encoded words, and a body
// with a line longer than the format allows is sent in Base64 instead of 8bit. Header values holding CR or LF
// are refused, so no caller can add headers of its own. No state; no lock.
#include "tools/mail/mime_builder.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "config/hmac_base64.h"
#include "core/plain_text.h"
#include "tools/mail/smtp_settings.h"

namespace {

constexpr size_t kBase64LineChars = 76;
constexpr size_t kEncodedWordChunkBytes = 45;  // UTF-8 bytes per encoded word: 60 Base64 chars + 12 of framing

int32_t Fail(const std::string& message) {
    SMTP_SetLastError(message);
    return 0;
}

// Wide path of a byte text: UTF-8 when it is valid UTF-8, else the active code page.
std::wstring WidePath(const std::string& path) {
    if (path.empty()) {
        return std::wstring();
    }
    for (UINT cp : {static_cast<UINT>(CP_UTF8), static_cast<UINT>(CP_ACP)}) {
        const DWORD flags = cp == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
        const int n = MultiByteToWideChar(cp, flags, path.data(), static_cast<int>(path.size()), nullptr, 0);
        if (n > 0) {
            std::wstring out(static_cast<size_t>(n), L'\0');
            MultiByteToWideChar(cp, flags, path.data(), static_cast<int>(path.size()), out.data(), n);
            return out;
        }
    }
    return std::wstring();
}

bool NeedsEncodedWords(const std::string& value) {
    if (value.size() + 9 > kMailMaxLineBytes) {  // "Subject: " + value must fit one line
        return true;
    }
    for (unsigned char c : value) {
        if (c >= 0x80 || (c < 0x20 && c != '\t')) {
            return true;
        }
    }
    return false;
}

// Encoded words of the value, folded onto continuation lines; chunks never split a UTF-8 sequence.
std::string EncodedWords(const std::string& value) {
    std::string out;
    size_t at = 0;
    while (at < value.size()) {
        size_t end = std::min(value.size(), at + kEncodedWordChunkBytes);
        while (end < value.size() && end > at + 1 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) {
            --end;
        }
        if (!out.empty()) {
            out += "\r\n ";
        }
        out += "=?UTF-8?B?" + UTL_Base64Encode(value.substr(at, end - at)) + "?=";
        at = end;
    }
    return out;
}

std::string SubjectValue(const std::string& subject) {
    return NeedsEncodedWords(subject) ? EncodedWords(subject) : subject;
}

bool HasLongLine(const std::string& text) {
    size_t lineStart = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            size_t len = i - lineStart;
            if (len > 0 && text[i - 1] == '\r') {
                --len;
            }
            if (len > kMailMaxLineBytes) {
                return true;
            }
            lineStart = i + 1;
        }
    }
    return false;
}

// The text part's transfer-encoding header line and its content.
void TextPart(const std::string& body, std::string& encodingLine, std::string& content) {
    if (HasLongLine(body)) {
        encodingLine = "Content-Transfer-Encoding: base64\r\n";
        content = SMTP_WrapBase64(UTL_Base64Encode(body));
    } else {
        encodingLine = "Content-Transfer-Encoding: 8bit\r\n";
        content = body;
    }
}

// "MCP_SMTP_BOUNDARY_" + the local seconds since midnight with the millisecond fraction, "." written as "_".
std::string Boundary() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    const long seconds = t.wHour * 3600L + t.wMinute * 60L + t.wSecond;
    std::string text = std::to_string(seconds);
    if (t.wMilliseconds != 0) {
        char frac[8];
        std::snprintf(frac, sizeof(frac), "%03u", static_cast<unsigned>(t.wMilliseconds));
        std::string f = frac;
        while (!f.empty() && f.back() == '0') {
            f.pop_back();
        }
        text += "_" + f;
    }
    return "MCP_SMTP_BOUNDARY_" + text;
}

}  // namespace

int32_t INT_SMTP_HasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos ? 1 : 0;
}

// Every line end becomes CR LF: a lone LF or a lone CR would let a body line such as "." slip past the
// dot-stuffing, and a server that takes a bare line end as the end of a line would then end the data early.
std::string SMTP_CrLfLineEnds(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// With dot-stuffing on, a leading "." of the text and of every line gets a second "."; otherwise unchanged.
std::string SMTP_DotStuff(std::string text) {
    if (SMTP_GetDotStuffing() != 1) {
        return text;
    }
    std::string out;
    out.reserve(text.size() + 16);
    if (!text.empty() && text[0] == '.') {
        out.push_back('.');
    }
    for (size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        if (text[i] == '\n' && i > 0 && text[i - 1] == '\r' && i + 1 < text.size() && text[i + 1] == '.') {
            out.push_back('.');
        }
    }
    return out;
}

std::string SMTP_FileNameOfPath(std::string path) {
    const std::string p = plain::Trim(path);
    const size_t sep = p.find_last_of("\\/");
    return sep == std::string::npos ? p : p.substr(sep + 1);
}

// The whole file as bytes. A file of length 0, or one that cannot be read, gives empty content and 1; a file
// larger than kMailMaxAttachmentBytes is refused.
int32_t SMTP_ReadAttachmentFile(std::string path, std::string& bytes) {
    bytes.clear();
    const std::string p = plain::Trim(path);
    if (p.empty()) {
        return Fail("Attachment path is empty");
    }
    const std::wstring wide = WidePath(p);
    const DWORD attrs = GetFileAttributesW(wide.c_str());
    if (wide.empty() || attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Fail("Attachment file not found: " + path);
    }
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 1;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart > kMailMaxAttachmentBytes) {
        const bool tooLarge = size.QuadPart > kMailMaxAttachmentBytes;
        CloseHandle(file);
        return tooLarge ? Fail("Attachment file too large: " + path) : 1;
    }
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    if (!bytes.empty() &&
        (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) || got != bytes.size())) {
        bytes.clear();
    }
    CloseHandle(file);
    return 1;
}

std::string SMTP_WrapBase64(std::string text) {
    std::string out;
    out.reserve(text.size() + text.size() / kBase64LineChars * 2);
    for (size_t at = 0; at < text.size(); at += kBase64LineChars) {
        if (at > 0) {
            out += "\r\n";
        }
        out.append(text, at, kBase64LineChars);
    }
    return out;
}

// Builds the message text. 0 (with the reason) when a header value holds a line break or an attachment cannot
// be read; nothing is sent by this function.
int32_t SMTP_BuildMessage(std::string from,
                          std::string to,
                          std::string subject,
                          std::string body,
                          std::string attachments,
                          std::string& message) {
    message.clear();
    if (INT_SMTP_HasLineBreak(from) || INT_SMTP_HasLineBreak(to) || INT_SMTP_HasLineBreak(subject)) {
        return Fail("Header value contains a line break (CR or LF)");
    }
    const std::string list = plain::Trim(attachments);
    std::string head =
        "From: " + from + "\r\nTo: " + to + "\r\nSubject: " + SubjectValue(subject) + "\r\nMIME-Version: 1.0\r\n";
    std::string encodingLine;
    std::string content;
    TextPart(body, encodingLine, content);
    if (list.empty()) {
        message = head + "Content-Type: text/plain; charset=utf-8\r\n" + encodingLine + "\r\n" + content;
        return 1;
    }
    const std::string boundary = Boundary();
    std::string out = head + "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "--" + boundary + "\r\nContent-Type: text/plain; charset=utf-8\r\n" + encodingLine + "\r\n";
    out += content + "\r\n";
    size_t start = 0;
    while (start <= list.size()) {
        size_t bar = list.find('|', start);
        if (bar == std::string::npos) {
            bar = list.size();
        }
        const std::string entry = plain::Trim(list.substr(start, bar - start));
        start = bar + 1;
        if (entry.empty()) {
            continue;
        }
        std::string bytes;
        if (SMTP_ReadAttachmentFile(entry, bytes) == 0) {
            return 0;
        }
        std::string name = SMTP_FileNameOfPath(entry);
        if (name.empty()) {
            name = "attachment.bin";
        }
        out += "--" + boundary + "\r\nContent-Type: application/octet-stream; name=\"" + name +
               "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"" + name +
               "\"\r\n\r\n" + SMTP_WrapBase64(UTL_Base64Encode(bytes)) + "\r\n";
    }
    out += "--" + boundary + "--";
    message = std::move(out);
    return 1;
}
