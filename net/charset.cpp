// Response charset decoding. No shared state; failures go to the calling thread's HTTP error record.
#include "net/charset.h"

#include <string>
#include <vector>

#include "net/http_internal.h"
#include "net/http_request.h"
#include "net/http_state.h"
#include "core/plain_text.h"

namespace {

struct CharsetEntry {
    const char* name;
    int32_t codePage;
};

constexpr CharsetEntry kCharsets[] = {
    {"utf-8", 65001},    {"iso-8859-1", 28591}, {"windows-1252", 1252},
    {"us-ascii", 20127}, {"ascii", 20127},      {"iso-8859-15", 28605},
};

std::vector<std::string> INT_Split(const std::string& text, char separator) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            fields.push_back(text.substr(start));
            return fields;
        }
        fields.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::string INT_Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

}  // namespace

void INT_ParseContentType(const std::string& contentType, std::string& mediaType, std::string& charset) {
    const std::vector<std::string> fields = INT_Split(contentType, ';');
    mediaType = plain::Lower(plain::Trim(fields[0]));
    charset.clear();
    for (size_t i = 1; i < fields.size(); ++i) {
        const std::string field = plain::Trim(fields[i]);
        const size_t equals = field.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        if (plain::Lower(plain::Trim(field.substr(0, equals))) != "charset") {
            continue;
        }
        const size_t second = field.find('=', equals + 1);
        const std::string value = plain::Trim(
            field.substr(equals + 1, second == std::string::npos ? std::string::npos : second - equals - 1));
        charset = plain::Lower(value);
        if (charset.size() > 1 && charset.front() == '"' && charset.back() == '"') {
            charset = charset.substr(1, charset.size() - 2);
        }
        return;  // the first charset parameter wins
    }
}

int32_t INT_HTP_CharsetCodePage(const std::string& charset) {
    for (const CharsetEntry& entry : kCharsets) {
        if (charset == entry.name) {
            return entry.codePage;
        }
    }
    return 65001;
}

std::wstring HTP_DecodeBody(const std::string& body, const std::string& contentType) {
    if (body.empty()) {
        return std::wstring();
    }
    std::string charset = "utf-8";
    if (!contentType.empty()) {
        std::string mediaType;
        INT_ParseContentType(contentType, mediaType, charset);
        if (charset.empty()) {
            charset = "utf-8";
        }
    }
    const UINT codePage = static_cast<UINT>(INT_HTP_CharsetCodePage(charset));
    const std::string detail = "Decoding Error (Charset: " + charset + ")";
    if (body.size() > 0x7FFFFFFF) {
        INT_HTP_RecordError("MultiByteToWideChar (Size Query)", ERROR_INVALID_PARAMETER, detail, "");
        return std::wstring();
    }
    const int inLen = static_cast<int>(body.size());
    const int units = MultiByteToWideChar(codePage, 0, body.data(), inLen, nullptr, 0);
    if (units <= 0) {
        INT_HTP_RecordError("MultiByteToWideChar (Size Query)", GetLastError(), detail, "");
        return std::wstring();
    }
    std::wstring text(static_cast<size_t>(units), L'\0');
    const int done = MultiByteToWideChar(codePage, 0, body.data(), inLen, text.data(), units);
    if (done <= 0) {
        INT_HTP_RecordError("MultiByteToWideChar (Convert)", GetLastError(), detail, "");
        return std::wstring();
    }
    // The thread's last error is left alone: it belongs to the request, and a caller that decodes a failed
    // request's error body must still see that failure.
    text.resize(static_cast<size_t>(done));
    return text;
}

std::wstring HTP_HandleContentTypeConversion(HINTERNET request, const std::string& body) {
    if (request == nullptr) {
        INT_HTP_RecordError("HTP_HandleContentTypeConversion", ERROR_INVALID_HANDLE, "Invalid request handle provided.",
                            "");
        return L"\"Error: Invalid request handle.\"";
    }
    if (body.empty()) {
        return std::wstring();
    }
    // Only a failure of this query counts, not an error that the request itself left on the thread.
    const std::string errorBefore = INT_HTP_State().lastErrorText;
    const std::wstring contentType = INT_QueryHeaderString(request, L"Content-Type");
    const bool queryFailed = INT_HTP_State().lastErrorText != errorBefore && HTP_GetLastErrorCode() != 0 &&
                             HTP_GetLastErrorCode() != static_cast<int32_t>(ERROR_WINHTTP_HEADER_NOT_FOUND);
    if (contentType.empty() && queryFailed) {
        return plain::AnsiToWide(
            INT_Quoted("Error: Could not retrieve Content-Type header. " + HTP_GetLastErrorText()));
    }
    const std::wstring text = HTP_DecodeBody(body, plain::WideToAnsi(contentType));
    if (!text.empty()) {
        return text;
    }
    return plain::AnsiToWide(INT_Quoted("Error: Decoding failed. " + HTP_GetLastErrorText()));
}

std::string INT_HTP_CharsetFromContentType(const std::wstring& contentType) {
    const std::string text = plain::Trim(plain::WideToAnsi(contentType));
    const size_t at = plain::Upper(text).find("CHARSET=");
    if (at == std::string::npos) {
        return std::string();
    }
    std::string value;
    for (char c : text.substr(at + 8)) {
        if (c != '"' && c != '\'') {
            value += c;
        }
    }
    const size_t semicolon = value.find(';');
    if (semicolon != std::string::npos) {
        value.resize(semicolon);
    }
    return plain::Trim(value);
}

bool INT_HTP_IsUtf8Response(HINTERNET request) {
    const std::string charset =
        plain::Upper(INT_HTP_CharsetFromContentType(INT_QueryHeaderString(request, L"Content-Type")));
    return charset == "UTF-8" || charset == "UTF8";
}
