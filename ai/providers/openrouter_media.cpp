// Vision, embeddings and image generation of the OpenRouter module.
#include "ai/providers/openrouter_media.h"

#include <windows.h>

#include "ai/providers/ai_frame.h"
#include "ai/providers/openrouter_chat.h"
#include "ai/providers/openrouter_internal.h"
#include "ai/providers/openrouter_settings.h"
#include "ai/providers/openrouter_state.h"
#include "core/plain_text.h"
#include "core/base_files.h"
#include "json/json.h"
#include "net/base64.h"
#include "net/charset.h"
#include "net/http_headers.h"
#include "net/http_state.h"
#include "json/json_doc.h"

namespace {

// Builds JSON request bodies for image questions, embeddings and image generation, posts them and
// turns the answers into text or an image file. Embeddings and image requests run through
// StartBody, AioBodyWriter, PostAndRead and a reader framed by OpenAnswer and CloseAnswer; vision
// builds its own body and hands the raw answer to the chat reader. The steps share the module's
// call state: each logs its refusal there and the next one looks at the error code before going
// on. Public calls clear that state first, so what an earlier call left must be fetched before the
// next one starts.
constexpr char kVisionPayload[] = "AIO_CreateVisionJSONPayload";
constexpr char kVision[] = "AIO_VisionCompletion";
constexpr char kVisionFile[] = "AIO_VisionFromFile";
constexpr char kEmbeddingsPayload[] = "AIO_CreateEmbeddingsJSONPayload";
constexpr char kEmbeddings[] = "AIO_GenerateEmbeddings";
constexpr char kAnalyzeEmbeddings[] = "AIO_AnalyzeEmbeddingsResponse";
constexpr char kImagesPayload[] = "AIO_CreateImagesJSONPayload";
constexpr char kImageUrl[] = "AIO_GenerateImageURL";
constexpr char kImageFile[] = "AIO_GenerateImageToFile";
constexpr char kAnalyzeImages[] = "AIO_AnalyzeImagesResponse";

// Picks the MIME type from the text after the last dot, compared in lower case: "a.JPEG" gives
// ".jpeg" and so "image/jpeg". An empty return means no extension or one outside the table; the
// caller turns that into a refusal.
std::string MimeForExtension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("\\/");
    // A dot before the last separator belongs to a folder name. In "C:\pics.v2\photo" the dot is
    // at 7 and the backslash at 10, so the file counts as having no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return std::string();
    }
    const std::string ext = plain::Lower(path.substr(dot));
    const struct {
        const char* ext;
        const char* mime;
    } table[] = {{".png", "image/png"},   {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"},
                 {".webp", "image/webp"}, {".gif", "image/gif"},  {".bmp", "image/bmp"}};
    for (const auto& row : table) {
        if (ext == row.ext) {
            return row.mime;
        }
    }
    return std::string();
}

// Posts body to endpoint and reads the once-decoded answer with reader; the last result text on success.
std::wstring PostAndRead(const char* function,
                         const std::string& body,
                         const std::string& endpoint,
                         void (*reader)(const std::wstring&)) {
    // The callers pass the builder's body on unchecked, so a refused body is caught here, before
    // anything is sent; the builder's own error stays in the call state.
    if (AIO_GetLastErrorCode() != 0) {
        return std::wstring();
    }
    std::string raw;
    AIO_CallAPI(body, endpoint, "", 0, -1, raw);
    if (AIO_GetLastErrorCode() != 0) {
        return std::wstring();
    }
    const std::wstring decoded = HTP_DecodeBody(raw, kAioJsonUtf8);
    // Decoding reports through the HTTP module's separate error state, so its failure is carried
    // over into this module's call state, where callers look.
    if (HTP_GetLastErrorCode() != 0) {
        INT_AIO_Log(function, "Decode Failed. " + HTP_GetLastErrorText(), kAioErrDecode);
        return std::wstring();
    }
    // Bytes that decode to nothing are a decoding failure. A body that was empty from the start
    // passes this test and is refused by OpenAnswer as empty input instead.
    if (decoded.empty() && !raw.empty()) {
        INT_AIO_Log(function, "Decode empty.", kAioErrDecode);
        return std::wstring();
    }
    // The reader returns nothing itself: it leaves its text or its error in the shared call state,
    // and both are picked up from there.
    reader(decoded);
    return AIO_GetLastErrorCode() == 0 ? AIO_GetLastResultText() : std::wstring();
}

// Steps shared by the embeddings and images readers: the text kept, checked and parsed; no document after a refusal
// (logged).
JsonDoc OpenAnswer(const char* function, const std::wstring& jsonText) {
    // Result and token counts are reset before any check, so a refused answer can't show the
    // values of the one before. A total of -1 stands for "not reported", as in the embeddings
    // reader's ReadCount call; prompt and completion counts start at 0.
    INT_AIO_SetResultText(L"");
    AIModuleCallState& st = INT_AIO_State();
    st.promptTokens = 0;
    st.completionTokens = 0;
    st.totalTokens = -1;
    // Kept before the checks, so the answer text is stored even when it is refused below.
    INT_AIO_Results().responseText = jsonText;
    const std::wstring trimmed = plain::TrimWhite(jsonText);
    if (trimmed.empty()) {
        INT_AIO_Log(function, "Input JSON string is empty.", kAioErrInput);
        return JsonDoc();
    }
    // Only an object can hold the members the readers look for. This gives an HTML page or a bare
    // array a plain message instead of a parser error; leading white space is tolerated because
    // the trimmed copy is tested.
    if (trimmed[0] != L'{') {
        INT_AIO_Log(function, "Input does not start with '{'.", kAioErrJson);
        return JsonDoc();
    }
    JsonDoc doc(W_JSON_ParseString(jsonText));
    if (!doc) {
        INT_AIO_Log(function, "Failed to parse JSON. " + W_JSON_GetLastErrorTextUtf8(), kAioErrJson);
        return JsonDoc();
    }
    // A service can report a failure inside a well-formed answer, so a non-empty error.message
    // ends the reading. The type is tested first; a missing or non-text message counts as none,
    // and the reader then looks for its own fields.
    const std::wstring message = W_JSON_GetTypeByPath(doc.get(), L"error.message") == kJsonTypeString
                                     ? W_JSON_GetStringByPath(doc.get(), L"error.message")
                                     : std::wstring();
    // Most answers have no error.message, and the embeddings reader later takes a non-zero JSON
    // error as a failed conversion. Clearing here keeps this probe from being mistaken for one.
    INT_AIO_ClearJsonError();
    if (!message.empty()) {
        INT_AIO_Log(function, "API returned error: " + plain::Utf8Replacing(message), kAioErrService);
        return JsonDoc();
    }
    return doc;
}

// Last step of both readers. The result text is set only on success, so after a failure it stays
// empty as OpenAnswer left it; the general message is logged only when no step has reported a more
// exact one.
void CloseAnswer(const char* function, const std::wstring& result, bool success) {
    if (success) {
        INT_AIO_SetResultText(result);
    } else if (AIO_GetLastErrorCode() == 0) {
        INT_AIO_Log(function, "Analysis failed for unknown reason.", kAioErrFields);
    }
}

// Clears the call state and checks the model and the main text of an embeddings or images body; a new "{}"
// document, or 0 after a logged refusal.
int32_t StartBody(const char* function, const std::wstring& text, const char* blankMessage) {
    // The builders are also callable on their own, so the state is cleared here even though the
    // Generate functions have done it already. Without that, an old error would make FinishBody's
    // outcome unreadable to the caller.
    AIO_ClearCallState(0);
    if (AIO_GetModel().empty()) {
        INT_AIO_Log(function, "Model not set.", kAioErrNoModel);
        return 0;
    }
    if (plain::Trim(text).empty()) {
        INT_AIO_Log(function, blankMessage, kAioErrInput);
        return 0;
    }
    const int32_t doc = W_JSON_ParseString(L"{}");
    if (doc == 0) {
        INT_AIO_Log(function, "Failed create base JSON. " + W_JSON_GetLastErrorTextUtf8(), kAioErrBuild);
    }
    // The handle passes to the caller, which puts it into a JsonDoc at once; 0 makes that JsonDoc
    // test false, and the reason is already logged.
    return doc;
}

// The "data[0].b64_json" text of the last images answer, empty when it has none.
std::string AnswerBase64() {
    // The answer is parsed a second time because the result text doesn't tell whether it came from
    // url or b64_json. Parse errors are cleared rather than logged: the caller reports the empty
    // return.
    const JsonDoc doc(W_JSON_ParseString(AIO_GetLastResponseJSON()));
    if (!doc) {
        INT_AIO_ClearJsonError();
        return std::string();
    }
    std::wstring text;
    if (W_JSON_GetTypeByPath(doc.get(), L"data[0].b64_json") == kJsonTypeString) {
        text = W_JSON_GetStringByPath(doc.get(), L"data[0].b64_json");
    }
    INT_AIO_ClearJsonError();
    return plain::Utf8Replacing(text);
}

}  // namespace

// --- vision
std::string AIO_CreateVisionJSONPayload(const std::wstring& prompt,
                                        const std::string& imageBase64,
                                        const std::string& mimeType) {
    AIO_ClearCallState(0);
    if (AIO_GetModel().empty()) {
        INT_AIO_Log(kVisionPayload, "Model not set.", kAioErrNoModel);
        return std::string();
    }
    // Only exactly 0 is refused here; other values go on to SamplingOptions.
    if (AIO_GetMaxTokens() == 0) {
        INT_AIO_Log(kVisionPayload, "MaxToken invalid.", kAioErrInput);
        return std::string();
    }
    if (plain::Trim(imageBase64).empty()) {
        INT_AIO_Log(kVisionPayload, "Image Base64 data is empty.", kAioErrInput);
        return std::string();
    }
    if (plain::Trim(mimeType).empty()) {
        INT_AIO_Log(kVisionPayload, "Image MIME type is empty.", kAioErrInput);
        return std::string();
    }
    const JsonDoc doc(W_JSON_ParseString(L"{}"));
    if (!doc) {
        INT_AIO_Log(kVisionPayload, "Failed base JSON parse. " + W_JSON_GetLastErrorTextUtf8(), kAioErrBuild);
        return std::string();
    }
    // The writes need no checks in between: after the first refusal the writer skips the rest, and
    // FinishBody turns that into a logged error and an empty body.
    AioBodyWriter w(doc.get(), kVisionPayload);
    w.Utf8(L"model", AIO_GetModel());
    w.Str(L"messages[0].role", L"user");
    // One user message carries two content parts, the text at index 0 and the image at index 1;
    // both paths must keep the same messages[0] for the question and its image to stay together.
    w.Str(L"messages[0].content[0].type", L"text");
    w.Str(L"messages[0].content[0].text", prompt);
    w.Str(L"messages[0].content[1].type", L"image_url");
    // The image travels inside the request as a data URL: "image/png" and "iVBO" become
    // "data:image/png;base64,iVBO". The Base64 text must therefore come without such a prefix.
    w.Utf8(L"messages[0].content[1].image_url.url", "data:" + mimeType + ";base64," + imageBase64);
    w.SamplingOptions(false);
    return INT_AIO_FinishBody(doc.get(), w, kVisionPayload, "Failed serialize JSON. ", "Failed add JSON element");
}

std::wstring AIO_VisionCompletion(const std::wstring& prompt,
                                  const std::string& imageBase64,
                                  const std::string& mimeType) {
    AIO_ClearCallState(0);
    const std::string endpoint = AIO_GetChatEndpoint();
    if (endpoint.empty()) {
        INT_AIO_Log(kVision, "Chat Endpoint not set.", kAioErrNoModel);
        return std::wstring();
    }
    const std::string body = AIO_CreateVisionJSONPayload(prompt, imageBase64, mimeType);
    // The body builder clears the state again at its start, so a non-zero code here can only stem
    // from building this body.
    if (AIO_GetLastErrorCode() != 0) {
        return std::wstring();
    }
    std::string raw;
    AIO_CallAPI(body, endpoint, "", 0, -1, raw);
    if (AIO_GetLastErrorCode() != 0) {
        return std::wstring();
    }
    // A vision answer has the shape of a chat answer, so the chat reader takes the raw bytes,
    // decoding included. With false, the server-log line and the chat diagnostics are left out.
    return INT_AIO_ReadChatAnswer(kVision, raw, false);
}

std::wstring AIO_VisionFromFile(const std::wstring& prompt,
                                const std::string& imagePath,
                                const std::string& imageMimeType) {
    AIO_ClearCallState(0);
    const std::string path = plain::Trim(imagePath);
    if (path.empty()) {
        INT_AIO_Log(kVisionFile, "Image file path is empty.", kAioErrInput);
        return std::wstring();
    }
    const DWORD attributes = GetFileAttributesW(plain::WideReplacing(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        INT_AIO_Log(kVisionFile, "Image file not found: " + path, kAioErrInput);
        return std::wstring();
    }
    // A type given by the caller wins and is not compared with the table, so a file with an
    // unlisted or missing extension can still be sent. The extension is consulted only when the
    // argument is blank.
    std::string mime = plain::Lower(plain::Trim(imageMimeType));
    if (mime.empty()) {
        mime = MimeForExtension(path);
        if (mime.empty()) {
            INT_AIO_Log(kVisionFile,
                        "Unsupported image extension. Use png/jpg/jpeg/webp/gif/bmp or pass imageMimeType.",
                        kAioErrInput);
            return std::wstring();
        }
    }
    const std::string base64 = HTP_FileToBase64Encode(path);
    // Empty is the sign of failure. A file of zero bytes ends here too, since its Base64 form is
    // empty.
    if (base64.empty()) {
        INT_AIO_Log(kVisionFile, "Failed to Base64-encode image file: " + path + " | " + HTP_GetLastErrorText(),
                    kAioErrInput);
        return std::wstring();
    }
    return AIO_VisionCompletion(prompt, base64, mime);
}

// --- embeddings
std::string AIO_CreateEmbeddingsJSONPayload(const std::wstring& input) {
    const JsonDoc doc(StartBody(kEmbeddingsPayload, input, "Input text is empty."));
    if (!doc) {
        return std::string();
    }
    AioBodyWriter w(doc.get(), kEmbeddingsPayload);
    w.Utf8(L"model", AIO_GetModel());
    w.Str(L"input", input);
    return INT_AIO_FinishBody(doc.get(), w, kEmbeddingsPayload, "Failed serialize JSON payload. ",
                              "Failed add JSON element");
}

std::wstring AIO_GenerateEmbeddings(const std::wstring& input) {
    AIO_ClearCallState(0);
    const std::string endpoint = AIO_GetEmbeddingsEndpoint();
    if (endpoint.empty()) {
        INT_AIO_Log(kEmbeddings, "Embeddings Endpoint not set.", kAioErrNoModel);
        return std::wstring();
    }
    const std::string body = AIO_CreateEmbeddingsJSONPayload(input);
    // A refused body needs no test here, as PostAndRead returns before posting when an error is
    // set.
    return PostAndRead(kEmbeddings, body, endpoint, AIO_AnalyzeEmbeddingsResponse);
}

void AIO_AnalyzeEmbeddingsResponse(const std::wstring& jsonText) {
    const JsonDoc doc = OpenAnswer(kAnalyzeEmbeddings, jsonText);
    if (!doc) {
        CloseAnswer(kAnalyzeEmbeddings, L"", false);
        return;
    }
    std::wstring vector;
    bool success = false;
    if (W_JSON_GetTypeByPath(doc.get(), L"data[0].embedding") == kJsonTypeArray) {
        // The result is the array written back as JSON text, not parsed numbers, and only the
        // first entry of data is used. For "embedding":[0.1,0.2] the caller gets the text of that
        // array.
        vector = W_JSON_Node_ToString(W_JSON_FindNodeByPath(doc.get(), L"data[0].embedding"), 0, 0);
        if (vector.empty() || W_JSON_GetLastError() != 0) {
            INT_AIO_Log(kAnalyzeEmbeddings, "Failed to stringify embedding array. " + W_JSON_GetLastErrorTextUtf8(),
                        kAioErrFields);
        } else {
            success = true;
        }
    } else {
        INT_AIO_Log(kAnalyzeEmbeddings, "Embedding array 'data[0].embedding' not found or not an array.",
                    kAioErrFields);
    }
    AIModuleCallState& st = INT_AIO_State();
    // Usage is read even when the vector was missing, so the counts of an answered request are
    // kept. Missing members give 0 for the prompt and -1 for the total.
    st.promptTokens = INT_AIO_ReadCount(doc.get(), L"usage.prompt_tokens", 0);
    st.totalTokens = INT_AIO_ReadCount(doc.get(), L"usage.total_tokens", -1);
    CloseAnswer(kAnalyzeEmbeddings, vector, success);
}

// --- images
std::string AIO_CreateImagesJSONPayload(const std::wstring& prompt) {
    const JsonDoc doc(StartBody(kImagesPayload, prompt, "Prompt is empty."));
    if (!doc) {
        return std::string();
    }
    AioBodyWriter w(doc.get(), kImagesPayload);
    w.Utf8(L"model", AIO_GetModel());
    w.Str(L"prompt", prompt);
    // One image is asked for because the readers look only at data[0]; further images would be
    // ignored.
    w.Int(L"n", 1);
    const std::string size = AIO_GetImageSize();
    // "1024x1024" and, below, "standard" are left out like empty settings, so the service applies
    // its own default. A size such as "512x512" is sent.
    if (!size.empty() && size != "1024x1024") {
        w.Utf8(L"size", size);
    }
    const std::string quality = AIO_GetImageQuality();
    if (!quality.empty() && quality != "standard") {
        w.Utf8(L"quality", quality);
    }
    if (!AIO_GetImageResponseFormat().empty()) {
        w.Utf8(L"response_format", AIO_GetImageResponseFormat());
    }
    if (!AIO_GetUser().empty()) {
        w.Utf8(L"user", AIO_GetUser());
    }
    return INT_AIO_FinishBody(doc.get(), w, kImagesPayload, "Failed serialize JSON payload. ",
                              "Failed add JSON element");
}

void AIO_AnalyzeImagesResponse(const std::wstring& jsonText) {
    const JsonDoc doc = OpenAnswer(kAnalyzeImages, jsonText);
    if (!doc) {
        CloseAnswer(kAnalyzeImages, L"", false);
        return;
    }
    // The URL is preferred and Base64 is the second choice, whatever format was requested. A url
    // that is present but empty also falls through to b64_json.
    std::wstring result = W_JSON_GetTypeByPath(doc.get(), L"data[0].url") == kJsonTypeString
                              ? W_JSON_GetStringByPath(doc.get(), L"data[0].url")
                              : std::wstring();
    if (result.empty() && W_JSON_GetTypeByPath(doc.get(), L"data[0].b64_json") == kJsonTypeString) {
        result = W_JSON_GetStringByPath(doc.get(), L"data[0].b64_json");
    }
    INT_AIO_ClearJsonError();
    if (result.empty()) {
        INT_AIO_Log(kAnalyzeImages, "Could not find 'url' or 'b64_json' in 'data[0]'.", kAioErrFields);
    }
    CloseAnswer(kAnalyzeImages, result, !result.empty());
}

std::wstring AIO_GenerateImageURL(const std::wstring& prompt) {
    AIO_ClearCallState(0);
    const std::string endpoint = AIO_GetImagesEndpoint();
    if (endpoint.empty()) {
        INT_AIO_Log(kImageUrl, "Images Endpoint not set.", kAioErrNoModel);
        return std::wstring();
    }
    // Must come before the body is built, since the builder reads this setting. It is a module
    // setting and is not put back here, so later image bodies see it too.
    AIO_SetImageResponseFormat("url");
    const std::string body = AIO_CreateImagesJSONPayload(prompt);
    return PostAndRead(kImageUrl, body, endpoint, AIO_AnalyzeImagesResponse);
}

// Success has to be read from the error code, not from the returned path: the path also comes back
// after a refused body, a failed request or unusable Base64. Empty is returned when the endpoint
// is missing, the path is blank or the write fails.
std::string AIO_GenerateImageToFile(const std::wstring& prompt, const std::string& filePath) {
    AIO_ClearCallState(0);
    const std::string endpoint = AIO_GetImagesEndpoint();
    if (endpoint.empty()) {
        INT_AIO_Log(kImageFile, "Images Endpoint not set.", kAioErrNoModel);
        return std::string();
    }
    const std::string path = plain::Trim(filePath);
    if (path.empty()) {
        INT_AIO_Log(kImageFile, "File path empty.", kAioErrInput);
        return path;
    }
    AIO_SetImageResponseFormat("b64_json");
    const std::string body = AIO_CreateImagesJSONPayload(prompt);
    // The returned text is dropped on purpose, as it may be a URL; only the error code matters
    // here.
    PostAndRead(kImageFile, body, endpoint, AIO_AnalyzeImagesResponse);
    if (AIO_GetLastErrorCode() != 0) {
        return path;
    }
    // The reader prefers a URL; a service that ignored the requested format sends one, and decoding a URL as
    // Base64 would write garbage as the image. Only the answer's own Base64 data is written.
    const std::string base64 = AnswerBase64();
    if (base64.empty()) {
        INT_AIO_Log(kImageFile, "Analysis successful but no Base64 content.", kAioErrOther);
        return path;
    }
    // Cleared so that the error code read after an empty decode belongs to this decode and not to
    // the earlier HTTP work; it decides which of the two messages is logged.
    HTP_ClearErrors(0);
    const std::string bytes = HTP_Decode_Base64(base64);
    if (bytes.empty()) {
        INT_AIO_Log(kImageFile,
                    HTP_GetLastErrorCode() == 0 ? std::string("Base64 Decode empty.")
                                                : "Base64 Decode Failed. HTP Err: " + HTP_GetLastErrorText(),
                    kAioErrBase64);
        return path;
    }
    // F_BJ gets the path in the ANSI code page, reached from UTF-8 by way of wide text. The log
    // message and the return value keep the UTF-8 form.
    const std::string ansiPath = plain::WideToAnsi(plain::WideReplacing(path));
    if (F_BJ(ansiPath, bytes) == 0) {
        INT_AIO_Log(kImageFile, "Failed write image file '" + path + "' using F_BJ.", kAioErrFile);
        return std::string();
    }
    return path;
}
