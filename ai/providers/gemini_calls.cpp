// The Gemini/Imagen client's exchanges with the service. Every function runs on the caller's thread and leaves
// its outcome in that thread's call state. The key travels in the "x-goog-api-key" header, never in the URL, so
// it stays out of proxy and server logs; a caller's URL that carries its own "key" parameter is sent as given, and
// texts that could name such a URL still go through the module's logger, which masks the key.
#include "ai/providers/gemini_calls.h"

#include <windows.h>

#include <cstdlib>

#include "ai/providers/gemini_internal.h"
#include "ai/providers/gemini_payloads.h"
#include "ai/providers/gemini_settings.h"
#include "core/base_files.h"
#include "core/base_msg.h"
#include "json/json.h"
#include "net/base64.h"
#include "net/charset.h"
#include "net/clipboard.h"
#include "net/http_front_door.h"
#include "net/http_headers.h"
#include "net/http_request.h"
#include "net/http_state.h"
#include "json/json_doc.h"

namespace {

// Turns a prompt into a chat answer or an image file, and fetches the model list. Chat and image
// generation follow one path: reset the call state, check the key, build a body, post it through
// AIG_CallAPI, then let an analyzer read the stored response and store content, finish reason and
// token count. Failures pass between these steps as a logged error code, so the entry points check
// that code after the analyzer and return an empty text when it is set. The model list sends its
// own GET and returns its errors as readable text. The two INT_AIG_ helpers after it format its
// entries.
constexpr char kKeyHeader[] = "x-goog-api-key";
constexpr char kCallApi[] = "AIG_CallAPI";
constexpr char kAnalyze[] = "AIG_AnalyzeGoogleResponse";
constexpr char kAnalyzeImage[] = "AIG_AnalyzeImagenResponse";
constexpr char kChat[] = "AIG_ChatCompletion";
constexpr char kGenerateImage[] = "AIG_GenerateImage";
constexpr char kListModels[] = "AIG_ListModels";
constexpr size_t kMaxBodyExcerpt = 2000;
constexpr size_t kDescriptionChars = 60;
constexpr int32_t kMaxUniqueNameTries = 100000;
const wchar_t kCrLf[] = L"\r\n";

// "1,234,567"
std::string Thousands(uint64_t n) {
    // Commas go in from the right, so the positions still to come on the left stay valid. For
    // 1234567 the index runs 4, 1, -2 and gives "1234,567", then "1,234,567". The index is signed
    // because a number of one or two digits starts below zero and must skip the loop.
    std::string digits = std::to_string(n);
    for (int64_t i = static_cast<int64_t>(digits.size()) - 3; i > 0; i -= 3) {
        digits.insert(static_cast<size_t>(i), ",");
    }
    return digits;
}

std::string TwoDigits(int n) {
    return n < 10 ? "0" + std::to_string(n) : std::to_string(n);
}

void Console(const std::string& line) {
    BAS_ConsoleDebugPrint(line, std::string());
}

// The parsed document of `text`; an empty text parses to none.
JsonDoc ParseDoc(const std::wstring& text) {
    // Handle 0 makes a JsonDoc that tests false, so callers handle an empty text and a refused one
    // with the same check.
    return JsonDoc(text.empty() ? 0 : W_JSON_ParseString(text));
}

std::wstring Text(int32_t doc, const std::wstring& path) {
    return W_JSON_GetValueAsString(doc, path);
}

// The first quoted key (from `from`) followed by ":" and a quoted value; the value, or empty.
std::string QuotedValueAfter(const std::wstring& raw, const std::wstring& key, size_t from) {
    // A plain text scan, so the key is found at whatever depth the service nests it. In {"data":
    // "QUJD"} the key starts at 1, the colon is at 7, the value's quotes are at 9 and 14, and the
    // 4 characters between them are returned. Escapes are not interpreted: the value ends at the
    // next quote, which suits Base64 because its alphabet has no quote.
    const size_t k = raw.find(L"\"" + key + L"\"", from);
    if (k == std::wstring::npos) {
        return std::string();
    }
    const size_t colon = raw.find(L':', k + key.size() + 2);
    if (colon == std::wstring::npos) {
        return std::string();
    }
    const size_t open = raw.find(L'"', colon + 1);
    if (open == std::wstring::npos) {
        return std::string();
    }
    const size_t close = raw.find(L'"', open + 1);
    if (close == std::wstring::npos) {
        return std::string();
    }
    return INT_AIG_U8(raw.substr(open + 1, close - open - 1));
}

// Base64 of an image answer: "data" after the first "inlineData" (else anywhere), else "bytesBase64Encoded",
// else "image64".
std::string FindImageData(const std::wstring& raw) {
    // Starting at "inlineData" keeps an unrelated "data" key earlier in the answer from being
    // taken for the image. The other two names are tried only while nothing has been found, and an
    // empty value counts as not found.
    const size_t inlineAt = raw.find(L"\"inlineData\"");
    std::string data = QuotedValueAfter(raw, L"data", inlineAt == std::wstring::npos ? 0 : inlineAt);
    if (data.empty()) {
        data = QuotedValueAfter(raw, L"bytesBase64Encoded", 0);
    }
    if (data.empty()) {
        data = QuotedValueAfter(raw, L"image64", 0);
    }
    return data;
}

// "GenImg_MM-DD-YYYY_<seconds since midnight, with thousands separators>.png"
std::string AutomaticImageName() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    // Half a second or more rounds up, so 14:30:05.600 gives 50400 + 1800 + 5 + 1 = 52206, written
    // "52,206". The last half second of a day gives 86,400. Images named within the same rounded
    // second get the same name.
    const uint64_t seconds =
        static_cast<uint64_t>(t.wHour) * 3600u + t.wMinute * 60u + t.wSecond + (t.wMilliseconds >= 500 ? 1u : 0u);
    return "GenImg_" + TwoDigits(t.wMonth) + "-" + TwoDigits(t.wDay) + "-" + std::to_string(t.wYear) + "_" +
           Thousands(seconds) + ".png";
}

void StoreAnswer(AigCallState& st, const std::wstring& answer) {
    // The wide text, its UTF-8 form and the count of space characters describe the same answer, so
    // they are replaced together here. Tabs and line breaks are not counted as blanks.
    st.content = answer;
    st.contentUtf8 = INT_AIG_U8(answer);
    st.blankCount = 0;
    for (char c : st.contentUtf8) {
        st.blankCount += c == ' ' ? 1 : 0;
    }
}

// Restores the thread's receive timeout when the call ends, whatever road it takes.
class ReceiveTimeoutRaise {
  public:
    // A timeout of 30000 ms becomes 180000 for the lifetime of this object and then goes back to
    // 30000. A value of 0 or one already at the minimum is left alone, and raised_ records that so
    // the destructor writes nothing back.
    ReceiveTimeoutRaise() : old_(HTP_GetReceiveTimeout()) {
        raised_ = old_ >= 1 && old_ < kAigMinReceiveTimeoutMs;
        if (raised_) {
            HTP_SetReceiveTimeout(kAigMinReceiveTimeoutMs);
        }
    }
    ~ReceiveTimeoutRaise() {
        if (raised_) {
            HTP_SetReceiveTimeout(old_);
        }
    }
    // A copy would restore the timeout a second time, possibly while the original still needs the
    // raised value.
    ReceiveTimeoutRaise(const ReceiveTimeoutRaise&) = delete;
    ReceiveTimeoutRaise& operator=(const ReceiveTimeoutRaise&) = delete;

  private:
    int32_t old_;
    bool raised_;
};

// The status that came back, 0 when none: the front door answers 0 for every status outside 200..299, and the
// thread keeps the one received.
int32_t Send(const std::string& method,
             const std::string& url,
             const std::string& body,
             int32_t preset,
             const HTP_HeaderArray& headers,
             std::string& raw) {
    raw.clear();
    // An empty body is passed as a null pointer with length 0, which is how the GET of the model
    // list goes out.
    const int32_t ok =
        HTP_RequestWithCache(method, url, body.empty() ? nullptr : body.data(), body.size(), 0, preset, headers, raw);
    // A 404 makes the front door answer 0, and the thread's last status then turns the result into
    // 404. Callers can therefore read 0 as "no status arrived" and still get the body of an error
    // answer.
    return ok != 0 ? ok : HTP_GetLastStatusCode();
}

}  // namespace

int32_t AIG_CallAPI(const std::string& method, const std::string& url, const std::string& body) {
    AigCallState& st = INT_AIG_State();
    // Stays in scope until the function returns, so the raised limit covers the whole exchange and
    // is undone on each return below.
    ReceiveTimeoutRaise timeout;
    HTP_HeaderArray headers;
    HTP_BuildJsonAuthHeaders(headers, std::string(), "application/json");
    // The key header is left out when the URL has a "key" parameter of its own, so the request
    // does not carry two keys.
    if (url.find("?key=") == std::string::npos && url.find("&key=") == std::string::npos) {
        INT_AI_AddHeader(headers, kKeyHeader, AIG_GetAPI_Key());
    }
    std::string raw;
    const int32_t status = Send(method, url, body, -1, headers, raw);
    // A 4xx or 5xx status also takes this road and ends in 0. Its JSON body is stored like a good
    // answer, and the analyzers later find "error.message" in it.
    if (status != 0) {
        if (raw.size() > kAigMaxAnswerBytes) {
            // Both stored forms are emptied so that an earlier call's answer cannot be mistaken
            // for this one.
            st.responseRaw.clear();
            st.response.clear();
            INT_AIG_Log(kCallApi, "Answer body too large (" + std::to_string(raw.size()) + " bytes).", kAigErrDecode);
            return kAigErrDecode;
        }
        // Decoding comes before the move in the next step, which leaves raw without its bytes.
        st.response = raw.empty() ? std::wstring() : HTP_DecodeBody(raw, "application/json");
        st.responseRaw = std::move(raw);
        return 0;
    }
    std::string part;
    if (raw.empty()) {
        part = "[No Body Returned]";
    } else if (raw.size() <= kMaxBodyExcerpt) {
        part = raw;
    } else {
        // Keeps the log entry bounded: a body of 2001 bytes or more is cut to its first 2000 and
        // marked as truncated.
        part = "[Response too large/binary, truncated]: " + raw.substr(0, kMaxBodyExcerpt) + "...";
    }
    INT_AIG_Log(
        kCallApi,
        "HTTP Transport Failed (Status 0).\r\nHTP Internal: " + HTP_GetLastErrorText() + "\r\nResponse: " + part,
        kAigErrHttp);
    return kAigErrHttp;
}

void AIG_AnalyzeGoogleResponse(const std::wstring& answer, int32_t clipboardMode) {
    AigCallState& st = INT_AIG_State();
    // The thread's clipboard switch is consulted for -1 only; any other value decides by itself.
    const bool copy = clipboardMode == -1 ? AIG_GetClipboardCopy() != 0 : clipboardMode != 0;
    if (answer.empty()) {
        INT_AIG_Log(kAnalyze, "Input JSON is empty.", kAigErrInput);
        // The early returns of this function leave content, finish reason, token count and
        // function calls as they were, so a caller must look at the error code before reading
        // them.
        return;
    }
    const JsonDoc doc = ParseDoc(answer);
    if (!doc) {
        INT_AIG_Log(kAnalyze, "JSON Parse Failed: " + W_JSON_GetLastErrorTextUtf8(), kAigErrJson);
        return;
    }
    std::wstring content;
    std::wstring finish = L"UNKNOWN";
    std::wstring calls;
    int32_t tokens = 0;
    const std::wstring apiError = Text(doc.get(), L"error.message");
    const std::wstring blocked = Text(doc.get(), L"promptFeedback.blockReason");
    // The service's own error comes first, then a blocked prompt, because neither can be expected
    // to carry candidates. Both log an error code and still store a readable text as the content,
    // so AIG_GetLastContent can show the reason although AIG_ChatCompletion returns an empty text.
    if (!apiError.empty()) {
        INT_AIG_Log(kAnalyze, "API Returned Error: " + INT_AIG_U8(apiError), kAigErrService);
        content = L"Error: " + apiError;
    } else if (!blocked.empty()) {
        INT_AIG_Log(kAnalyze, "Prompt Blocked: " + INT_AIG_U8(blocked), kAigErrService);
        finish = blocked;
        content = L"[BLOCK] Response blocked due to safety settings: " + blocked;
    } else {
        if (W_JSON_ArrayGetLength(doc.get(), L"candidates") < 1) {
            INT_AIG_Log(kAnalyze, "No candidates returned.", kAigErrFields);
            return;
        }
        finish = Text(doc.get(), L"candidates[0].finishReason");
        // Only the first candidate is read. Its text parts are joined without a separator, and its
        // function calls are collected with commas between them, so two calls end up as
        // "[{...},{...}]" once the brackets are added below.
        const int32_t parts = W_JSON_ArrayGetLength(doc.get(), L"candidates[0].content.parts");
        for (int32_t i = 0; i < parts; ++i) {
            const std::wstring at = L"candidates[0].content.parts[" + std::to_wstring(i) + L"]";
            content += Text(doc.get(), at + L".text");
            const int32_t call = W_JSON_FindNodeByPath(doc.get(), at + L".functionCall");
            if (call != 0) {
                calls += (calls.empty() ? L"" : L",") + W_JSON_Node_ToString(call, 0, 0);
            }
        }
        // An answer with neither parts nor a finish reason still gets a recognisable reason. A
        // given one, such as a stop for length, is kept even when there are no parts.
        if (parts <= 0 && finish.empty()) {
            finish = L"EMPTY_RESPONSE";
        }
        // A missing count reads as an empty text, which strtol turns into 0. The temporary string
        // lives until the end of the full expression, so the pointer stays valid during the
        // conversion.
        tokens = static_cast<int32_t>(
            std::strtol(INT_AIG_U8(Text(doc.get(), L"usageMetadata.totalTokenCount")).c_str(), nullptr, 10));
    }
    StoreAnswer(st, content);
    st.finishReason = finish;
    st.totalTokens = tokens;
    st.functionCalls = calls.empty() ? std::wstring() : L"[" + calls + L"]";
    st.hasFunctionCalls = calls.empty() ? 0 : 1;
    // The texts stored for a service error or a blocked prompt are copied as well, since they are
    // content too.
    if (copy && !content.empty()) {
        HTP_SetClipboard(content);
    }
}

void AIG_AnalyzeImagenResponse(const std::wstring& answer) {
    AigCallState& st = INT_AIG_State();
    if (answer.empty()) {
        INT_AIG_Log(kAnalyzeImage, "Input JSON is empty.", kAigErrInput);
        return;
    }
    {
        // The document serves the error check alone, and the inner scope frees it before the image
        // is decoded. An answer that does not parse is not rejected here; it goes on to the text
        // scan in FindImageData.
        const JsonDoc doc = ParseDoc(answer);
        const std::wstring apiError = doc ? Text(doc.get(), L"error.message") : std::wstring();
        if (!apiError.empty()) {
            INT_AIG_Log(kAnalyzeImage, "API Error: " + INT_AIG_U8(apiError), kAigErrService);
            StoreAnswer(st, L"Error: " + apiError);
            return;
        }
    }
    const std::string data = FindImageData(answer);
    if (data.empty()) {
        INT_AIG_Log(kAnalyzeImage, "No image data found (Extraction Failed).", kAigErrFields);
        return;
    }
    const std::string bytes = HTP_Decode_Base64(data);
    if (bytes.empty()) {
        INT_AIG_Log(kAnalyzeImage, "Base64 Decode Failed.", kAigErrBase64);
        return;
    }
    std::string path = AIG_GetImageOutputPath();
    if (path.empty()) {
        path = AutomaticImageName();
    }
    // Paths of the module are UTF-8; the file layer takes the ANSI code page.
    if (F_BJ(plain::WideToAnsi(INT_AIG_W(path)), bytes) != 1) {
        // Read before the message is put together, because the string work and conversions could
        // change the thread's last error.
        const DWORD err = GetLastError();
        INT_AIG_Log(kAnalyzeImage, "Failed to write image file: " + path + " (code " + std::to_string(err) + ")",
                    kAigErrFileWrite);
        return;
    }
    // For images the content is the path of the written file, which AIG_GenerateImage returns. It
    // is stored only after the write succeeded.
    StoreAnswer(st, INT_AIG_W(path));
    st.finishReason = L"SUCCESS";
    st.totalTokens = 0;
}

std::wstring AIG_ChatCompletion(const std::wstring& prompt,
                                const std::string& imageBase64,
                                const std::string& imageMimeType) {
    INT_AIG_ResetCallState(0);
    Console("[Chat] Starting...");
    if (AIG_GetAPI_Key().empty()) {
        INT_AIG_Log(kChat, "API Key missing.", kAigErrNoKey);
        return std::wstring();
    }
    Console("[Chat] Building Payload...");
    const std::string body = AIG_CreateGoogleJSONPayload(prompt, imageBase64, imageMimeType);
    // The builder has already logged the reason with its code, so only a console line is added.
    if (body.empty()) {
        Console("[Chat] Payload Build Failed.");
        return std::wstring();
    }
    Console("[Chat] Payload Size: " + Thousands(body.size()) + " bytes.");
    Console("[Chat] Calling API...");
    const int32_t rc = AIG_CallAPI("POST", INT_AIG_BuildModelURL(), body);
    if (rc != 0) {
        Console("[Chat] API Call Failed: " + aitext::NumB(rc));
        return std::wstring();
    }
    const std::wstring answer = AIG_GetLastResponse();
    Console("[Chat] API Success. Response Size: " + Thousands(answer.size()));
    Console("[Chat] Analyzing Response...");
    AIG_AnalyzeGoogleResponse(answer, -1);
    // The analyzer returns nothing and reports through the thread's error code, so this check
    // separates a real answer from a stored error text.
    if (AIG_GetLastErrorCode() != 0) {
        Console("[Chat] Analysis Error: " + INT_AIG_U8(AIG_GetLastError()));
        return std::wstring();
    }
    const std::wstring result = AIG_GetLastContent();
    Console("[Chat] Analysis Complete. Result Length: " + aitext::NumB(static_cast<int64_t>(result.size())));
    return result;
}

std::wstring AIG_GenerateImage(const std::wstring& prompt, const std::string& aspectRatio, int32_t count) {
    INT_AIG_ResetCallState(0);
    if (AIG_GetAPI_Key().empty()) {
        INT_AIG_Log(kGenerateImage, "API Key missing.", kAigErrNoKey);
        return std::wstring();
    }
    const std::string model = AIG_GetModel();
    const std::string lower = plain::Lower(model);
    std::string method;
    std::string body;
    // "imagen" must be tested first because it contains "image"; in the other order an Imagen
    // model would get the generateContent body. The lower-case copy is for matching only, and the
    // URL uses the model name as it was set.
    if (lower.find("imagen") != std::string::npos) {
        method = ":predict";
        body = AIG_CreateImagenJSONPayload(prompt, aspectRatio, count);
    } else if (lower.find("image") != std::string::npos || lower.find("nano-banana") != std::string::npos) {
        method = ":generateContent";
        body = INT_CreateGeminiImagePayload(prompt, aspectRatio, count);
    } else {
        INT_AIG_Log(kGenerateImage, "Model '" + model + "' is not a supported image generation model.", kAigErrInput);
        return std::wstring();
    }
    if (body.empty()) {
        return std::wstring();
    }
    // INT_AIG_BuildModelURL reads the method from the thread's settings, so the image method is
    // put there just long enough to build the URL. The caller's method is back before the request
    // goes out, so a failed call does not leave ":predict" behind for the next chat.
    const std::string savedMethod = AIG_GetMethod();
    AIG_SetMethod(method);
    const std::string url = INT_AIG_BuildModelURL();
    AIG_SetMethod(savedMethod);
    if (AIG_CallAPI("POST", url, body) != 0) {
        return std::wstring();
    }
    AIG_AnalyzeImagenResponse(AIG_GetLastResponse());
    return AIG_GetLastErrorCode() == 0 ? AIG_GetLastContent() : std::wstring();
}

std::wstring AIG_ListModels() {
    const std::string key = AIG_GetAPI_Key();
    INT_AIG_ResetCallState(0);
    if (key.empty()) {
        INT_AIG_Log(kListModels, "API Key missing.", kAigErrNoKey);
        return L"Error: API Key missing.";
    }
    if (plain::Trim(AIG_GetBaseURL()).empty()) {
        AIG_SetBaseURL(INT_AIG_V1Url());
    }
    HTP_HeaderArray keyHeader;
    INT_AI_AddHeader(keyHeader, kKeyHeader, key);
    std::string raw;
    // The list lives at the base URL itself, without model or method. The answer stays in a local
    // variable, so the response stored by the thread's last AIG_CallAPI is untouched.
    const int32_t status = Send("GET", AIG_GetBaseURL(), std::string(), 0, keyHeader, raw);
    if (status == 0) {
        INT_AIG_Log(kListModels, "HTTP Transport Failed.", kAigErrHttp);
        return L"Error: HTTP Transport Failed.";
    }
    // A body above the limit becomes an empty text, which parses to no document and is reported as
    // a parse failure below.
    const std::wstring text =
        raw.size() <= kAigMaxAnswerBytes ? HTP_DecodeBody(raw, "application/json") : std::wstring();
    const JsonDoc doc = ParseDoc(text);
    if (!doc) {
        INT_AIG_Log(kListModels, "JSON Parse Failed", kAigErrJson);
        return L"Error: JSON Parse Failed.";
    }
    const std::wstring apiError = Text(doc.get(), L"error.message");
    if (!apiError.empty()) {
        return L"API Error: " + apiError;
    }
    const int32_t count = W_JSON_ArrayGetLength(doc.get(), L"models");
    if (count < 1) {
        return L"No models found in response.";
    }
    std::wstring out = L"Available Models (" + std::to_wstring(count) + L"):" + kCrLf + kCrLf;
    for (int32_t i = 0; i < count; ++i) {
        out += INT_AIG_FormatModelEntry(doc.get(), L"models[" + std::to_wstring(i) + L"]") + kCrLf;
    }
    return out;
}

std::wstring INT_AIG_FormatModelEntry(int32_t doc, const std::wstring& path) {
    std::wstring name = Text(doc, path + L".name");
    // Names arrive with a collection prefix, so "models/abc" is shown as "abc". A name without a
    // slash is kept whole.
    const size_t slash = name.find(L'/');
    if (slash != std::wstring::npos) {
        name.erase(0, slash + 1);
    }
    // At most 60 characters are kept, and the line built below adds "..." whether or not anything
    // was cut.
    const std::wstring description = Text(doc, path + L".description").substr(0, kDescriptionChars);
    std::wstring methods = L"None";
    // A model without the list shows "None", while a list that is present but empty shows nothing
    // after "Methods: ".
    if (W_JSON_FindNodeByPath(doc, path + L".supportedGenerationMethods") != 0) {
        methods = INT_AIG_JoinStringArray(W_JSON_GetObjectAsString(doc, path + L".supportedGenerationMethods"));
    }
    return L"Name: " + name + kCrLf + L"Desc: " + description + L"..." + kCrLf + L"Limits: In=" +
           Text(doc, path + L".inputTokenLimit") + L", Out=" + Text(doc, path + L".outputTokenLimit") + kCrLf +
           L"Methods: " + methods + kCrLf;
}

std::wstring INT_AIG_JoinStringArray(const std::wstring& arrayJson) {
    const JsonDoc doc = ParseDoc(arrayJson);
    if (!doc) {
        return std::wstring();
    }
    std::wstring out;
    // The empty path addresses the root, which is the array itself here. ["a","b"] becomes "a, b",
    // and a text that does not parse gives an empty result.
    const int32_t n = W_JSON_ArrayGetLength(doc.get(), L"");
    for (int32_t i = 0; i < n; ++i) {
        out += (i > 0 ? L", " : L"") + Text(doc.get(), L"[" + std::to_wstring(i) + L"]");
    }
    return out;
}

std::string INT_AIG_UniqueFileName(const std::string& path) {
    const std::wstring wide = INT_AIG_W(path);
    // A failed attribute query is taken to mean that the name is free. A folder of that name
    // answers the query too, so it counts as taken.
    if (GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return path;
    }
    // The number goes before the extension: if "a.png" and "a_1.png" exist, the result is
    // "a_2.png". Without a dot it goes at the end of the name.
    const size_t dot = path.rfind('.');
    const std::string base = dot == std::string::npos ? path : path.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : path.substr(dot);
    for (int32_t n = 1; n <= kMaxUniqueNameTries; ++n) {
        const std::string candidate = base + "_" + std::to_string(n) + ext;
        if (GetFileAttributesW(INT_AIG_W(candidate).c_str()) == INVALID_FILE_ATTRIBUTES) {
            return candidate;
        }
    }
    // After 100000 taken names the search gives up, so callers must treat an empty text as "no
    // name available".
    return std::string();
}
