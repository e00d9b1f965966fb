// Image generation and editing of the OpenAI module. The operations keep no state of their own; they read and
// (the file and option wrappers) change the process-wide settings, and report through the thread's call state.
#include "ai/providers/openai_images.h"

#include <windows.h>

#include <cstdlib>
#include <vector>

#include "ai/providers/ai_frame.h"
#include "ai/providers/openai_internal.h"
#include "ai/providers/openai_settings.h"
#include "ai/providers/openai_state.h"
#include "config/text_split.h"
#include "core/base_files.h"
#include "json/json.h"
#include "net/base64.h"
#include "net/charset.h"
#include "net/http_front_door.h"
#include "net/http_state.h"
#include "core/text_encoding.h"
#include "json/json_doc.h"

namespace {

using aitext::OneOf;

constexpr char kBuildImages[] = "AIU_CreateOpenAIImagesJSONPayload";
constexpr char kCallImages[] = "AIU_CallOpenAIImages";
constexpr char kCallEdit[] = "AIU_CallOpenAIImageEdit";
constexpr char kAnalyzeImages[] = "AnalyzeOpenAIImagesResponse";
constexpr char kToFile[] = "AIU_GenerateImageToFile";
constexpr char kEditToFile[] = "AIU_EditImageToFileEx";
constexpr char kDefaultImageModel[] = "gpt-image-1.5";
constexpr char kImagesPath[] = "/v1/images/generations";
// Shortened answer in the message of a request that got no status, and the head of an error answer of an edit.
constexpr int32_t kFailedBodyHalf = 280;
constexpr size_t kEditErrorBodyChars = 800;

// Only text is lowered, so head must be given in lower case; the same holds for tail in
// EndsWithNoCase.
bool StartsWithNoCase(const std::string& text, const std::string& head) {
    return plain::Lower(text).rfind(head, 0) == 0;
}
bool EndsWithNoCase(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && plain::Lower(text.substr(text.size() - tail.size())) == tail;
}

// Quality of the gpt-image family: the dall-e words mapped, anything unknown "high".
std::string GptImageQuality(std::string q) {
    // The comparison is exact, so the word has to arrive in lower case. "standard" becomes
    // "medium", "hd" becomes "high", and "auto" passes unchanged.
    q = q == "standard" ? "medium" : q == "hd" ? "high" : q;
    return OneOf(q, {"low", "medium", "high", "auto"}) ? q : "high";
}
// The reverse mapping for the other models: "low" and "medium" become "standard", "high" becomes
// "hd", and "auto", which has no counterpart here, ends as "standard".
std::string DallEQuality(std::string q) {
    q = (q == "low" || q == "medium") ? "standard" : q == "high" ? "hd" : q;
    return OneOf(q, {"standard", "hd"}) ? q : "standard";
}
bool CompressionApplies(const std::string& outputFormat) {
    return outputFormat == "jpeg" || outputFormat == "webp";
}

// The generation URL: "/generations" after an endpoint ending in "/images", the generations path in place of an
// edits path, else the endpoint as it is.
std::string GenerationUrl(const std::string& endpoint) {
    const std::string url = plain::Trim(endpoint);
    if (EndsWithNoCase(url, "/images")) {
        return url + "/generations";
    }
    // The position is found in the lowered copy but used on the original, which keeps the case of
    // the rest of the URL. What follows the match is dropped: "/v1/images/edits?x=1" becomes
    // "/v1/images/generations".
    const size_t edits = plain::Lower(url).find("/images/edits");
    if (edits != std::string::npos) {
        return url.substr(0, edits) + "/images/generations";
    }
    return url;
}

// Decoded answer body as UTF-8 for a message, or the raw bytes when it does not decode.
std::string BodyForMessage(const std::string& raw) {
    const std::wstring text = HTP_DecodeBody(raw, kAiuJsonContentType);
    return text.empty() ? raw : plain::Utf8Replacing(text);
}

// Puts the reading's fields into the state that a failed analysis leaves behind. totalTokens is -1
// here, whereas an answer that was read sets it to 0, so the two can be told apart. The error code
// is not touched.
void ClearImageFields(AIModuleCallState& st) {
    st.content.clear();
    st.contentNarrow.clear();
    st.toolCallsJson.clear();
    st.wordCount = 0;
    st.finishReason.clear();
    st.totalTokens = -1;
    st.hasToolCalls = 0;
}

// Reads data[0].url or data[0].b64_json of a parsed answer; false after logging a 107.
bool ReadImage(int32_t doc, std::wstring& content) {
    if (W_JSON_ArrayGetLength(doc, L"data") <= 0) {
        INT_AIU_Log(kAnalyzeImages, "No 'data' array found or empty.", kAiuErrFields);
        return false;
    }
    // The current response format setting decides which member is read, not the answer itself. It
    // must therefore still have the value it had for the request when the answer is analyzed.
    const bool url = AIU_GetImageResponseFormat() == "url";
    content = W_JSON_GetStringByPath(doc, url ? L"data[0].url" : L"data[0].b64_json");
    const int32_t err = W_JSON_GetLastError();
    if (err != 0 && err != kJsonErrNotFound) {  // a missing member is an empty value
        INT_AIU_Log(
            kAnalyzeImages,
            std::string(url ? "Error getting image URL. " : "Error getting base64 data. ") + INT_AIU_JsonError(),
            kAiuErrFields);
        return false;
    }
    if (err != 0 || content.empty()) {
        content.clear();
        INT_AIU_Log(kAnalyzeImages, url ? "No image URL found in response." : "No base64 image data found in response.",
                    kAiuErrFields);
        return false;
    }
    return true;
}

// Decodes the content of a successful reading and writes it to path; the trimmed path, empty after logging under
// function.
std::wstring WriteContentToFile(const char* function, const std::wstring& path) {
    // Takes the image from the call state and not from a parameter, so it may only run after
    // AnalyzeOpenAIImagesResponse has succeeded, with no other call in between. path must already
    // be trimmed, as it is used and returned as given.
    const std::wstring content = AIU_GetLastContent();
    if (content.empty()) {
        INT_AIU_Log(function, "Analysis succeeded but no Base64 content found.", kAiuErrClipboard);
        return std::wstring();
    }
    const std::string bytes = HTP_Decode_Base64(plain::Utf8Replacing(content));
    // No bytes at all counts as a failure, so an empty image file is never written. The HTP error
    // code only decides which of the two messages is logged.
    if (bytes.empty()) {
        INT_AIU_Log(function,
                    HTP_GetLastErrorCode() != 0
                        ? "Failed to decode base64 image data. HTP Error: " + HTP_GetLastErrorText()
                        : std::string("Failed to decode base64 image data (empty result)."),
                    kAiuErrImageData);
        return std::wstring();
    }
    if (F_BJ(plain::WideToAnsi(path), bytes) == 0) {
        INT_AIU_Log(function, "Failed to write image file '" + plain::Utf8Replacing(path) + "' using F_BJ.",
                    kAiuErrFileWrite);
        return std::wstring();
    }
    return path;
}

// After an images call: reads its answer and writes the image to path; the path, or empty when the call, the
// reading or the file failed (already logged).
std::wstring SaveAnswer(const char* function, const std::wstring& answer, const std::wstring& path) {
    // The code is tested before the analysis so that the error of a failed call is kept and its
    // empty answer is not read, which would log a second and misleading error.
    if (AIU_GetLastErrorCode() != 0) {
        return std::wstring();
    }
    AnalyzeOpenAIImagesResponse(answer);
    if (AIU_GetLastErrorCode() != 0) {
        return std::wstring();
    }
    return WriteContentToFile(function, path);
}

// The image options an option wrapper changes for one call, saved and put back through their setters (the model
// first, since the size setter judges the size by the model).
struct SavedImageOptions {
    // All six members are strings and are filled by position in Take and in the callers' braces. A
    // changed order would still compile but would swap options, so all these places have to change
    // together.
    std::string model, size, quality, background, outputFormat, compression;
    static SavedImageOptions Take() {
        return {AIU_GetImageModel(),      AIU_GetImageSize(),         AIU_GetImageQuality(),
                AIU_GetImageBackground(), AIU_GetImageOutputFormat(), AIU_GetImageCompression()};
    }
    // all must have the same value as in the ApplyImageOptions call before it: false covers model,
    // size and quality, true covers all six.
    void Restore(bool all) const {
        AIU_SetImageModel(model);
        AIU_SetImageSize(size);
        AIU_SetImageQuality(quality);
        if (all) {
            AIU_SetImageBackground(background);
            AIU_SetImageOutputFormat(outputFormat);
            AIU_SetImageCompression(compression);
        }
    }
};

// Passes each option that is not blank to its setter (which checks it); the model first, as for restoring.
void ApplyImageOptions(const SavedImageOptions& given, bool all) {
    // The rows refer to the strings in given and do not copy them. Their order matters as well:
    // the first three are the ones applied when all is false, so a new option belongs at the end.
    const struct {
        void (*set)(const std::string&);
        const std::string& value;
    } options[] = {{AIU_SetImageModel, given.model},
                   {AIU_SetImageSize, given.size},
                   {AIU_SetImageQuality, given.quality},
                   {AIU_SetImageBackground, given.background},
                   {AIU_SetImageOutputFormat, given.outputFormat},
                   {AIU_SetImageCompression, given.compression}};
    for (size_t i = 0; i < (all ? 6u : 3u); ++i) {
        // A blank option leaves the current setting in force, so callers can pass empty text for
        // whatever they do not want to change.
        if (!plain::Trim(options[i].value).empty()) {
            options[i].set(options[i].value);
        }
    }
}

}  // namespace

// Builds the generation body from the prompt and the process-wide settings. It resets the call
// state first, so an error code found afterwards comes from this build; on failure the result is
// empty and the code is set.
std::string AIU_CreateOpenAIImagesJSONPayload(const std::wstring& prompt) {
    INT_AIU_ResetCallState(0);
    if (plain::TrimWhite(prompt).empty()) {
        INT_AIU_Log(kBuildImages, "Prompt is empty.", kAiuErrInput);
        return std::string();
    }
    const struct {
        std::string (*get)();
        void (*set)(const std::string&);
    } options[] = {{AIU_GetImageSize, AIU_SetImageSize},
                   {AIU_GetImageModel, AIU_SetImageModel},
                   {AIU_GetImageQuality, AIU_SetImageQuality},
                   {AIU_GetImageResponseFormat, AIU_SetImageResponseFormat},
                   {AIU_GetImageBackground, AIU_SetImageBackground},
                   {AIU_GetImageOutputFormat, AIU_SetImageOutputFormat}};
    // An empty setting is passed as empty text to its own setter, which gets the chance to put a
    // default in its place. This changes the process-wide settings, not just this body. Model and
    // quality have a further fallback below in case they are still empty.
    for (const auto& o : options) {
        if (o.get().empty()) {
            o.set(std::string());
        }
    }
    std::string model = AIU_GetImageModel();
    std::string quality = AIU_GetImageQuality();
    const std::string background = AIU_GetImageBackground();
    const std::string outputFormat = AIU_GetImageOutputFormat();
    const std::string compression = plain::Trim(AIU_GetImageCompression());
    model = model.empty() ? kDefaultImageModel : model;
    quality = quality.empty() ? "high" : quality;
    const bool gptImage = StartsWithNoCase(model, "gpt-image");
    // Maps the quality to the words of the chosen model family, for this body only; the setting
    // keeps its value. With the setting "high", a gpt-image model is sent "high" and a dall-e
    // model "hd".
    quality = gptImage ? GptImageQuality(quality) : DallEQuality(quality);

    const JsonDoc doc(W_JSON_ParseString(L"{}"));
    if (!doc) {
        INT_AIU_Log(kBuildImages, "Failed to create base JSON object. " + INT_AIU_JsonError(), kAiuErrBuild);
        return std::string();
    }
    // The first refusal of the JSON library logs 103 under the body builder.
    AIBodyWriter w(doc.get(), [] {
        if (AIU_GetLastErrorCode() == 0) {
            INT_AIU_Log(kBuildImages, "Failed adding JSON element. " + INT_AIU_JsonError(), kAiuErrBuild);
        }
    });
    w.Str(L"model", model);
    w.Str(L"prompt", prompt);
    if (!plain::Trim(AIU_GetImageSize()).empty()) {
        w.Str(L"size", plain::Trim(AIU_GetImageSize()));
    }
    // The two families take different options. The gpt-image models do not accept response_format
    // and deliver Base64, so the format is only sent to the others; background, output format and
    // compression go to gpt-image alone.
    if (!gptImage) {
        w.Num(L"n", 1);
        w.Str(L"quality", quality);
        w.Str(L"response_format", AIU_GetImageResponseFormat());
    } else {
        w.Str(L"quality", quality);
        if (!background.empty()) {
            w.Str(L"background", background);
        }
        if (!outputFormat.empty()) {
            w.Str(L"output_format", outputFormat);
        }
        // Compression only has a meaning for jpeg and webp, so with png or no output format the
        // setting is ignored. It is stored as text and sent as a JSON number: "80" becomes 80.
        if (!compression.empty() && CompressionApplies(outputFormat)) {
            w.Num(L"output_compression", std::strtod(compression.c_str(), nullptr));
        }
    }
    if (!AIU_GetUser().empty()) {
        w.Str(L"user", AIU_GetUser());
    }
    std::string body;
    // If a write was refused, the callback has already logged the reason, and the body stays empty
    // for the caller to see.
    if (w.ok()) {
        const std::wstring text = W_JSON_ToString(doc.get(), 0, 0);
        if (text.empty() || W_JSON_GetLastError() != 0) {
            INT_AIU_Log(kBuildImages, "Failed to serialize final JSON payload. " + INT_AIU_JsonError(), kAiuErrBuild);
        } else {
            body = plain::Utf8Replacing(text);
        }
    }
    return body;
}

// Sends the generation request and hands back the answer text without reading the image out of it;
// that is left to AnalyzeOpenAIImagesResponse. The answer and the last raw response are emptied at
// the start, so that after a failure neither shows the result of an earlier call.
void AIU_CallOpenAIImages(const std::wstring& prompt, int32_t requestFlags, std::wstring& answer) {
    answer.clear();
    INT_AIU_ResetCallState(0);
    INT_AIU_EnsureDefaults();
    INT_AIU_SetLastRawResponse(std::wstring());
    const std::string key = plain::Trim(AIU_GetAPI_Key());
    if (key.empty()) {
        INT_AIU_Log(kCallImages, "API key not set.", kAiuErrNoKey);
        return;
    }
    // A blank endpoint gets one chance to be filled by its setter before the call gives up.
    if (plain::Trim(AIU_GetImagesEndpoint()).empty()) {
        AIU_SetImagesEndpoint(std::string());
        if (plain::Trim(AIU_GetImagesEndpoint()).empty()) {
            INT_AIU_Log(kCallImages, "Images endpoint not set.", kAiuErrNoModel);
            return;
        }
    }
    std::string body = AIU_CreateOpenAIImagesJSONPayload(prompt);
    // The builder has reset the call state, so a code here is its own and already logged. The test
    // for an empty body below covers a failure that set no code.
    if (AIU_GetLastErrorCode() != 0) {
        return;
    }
    if (body.empty()) {
        INT_AIU_Log(kCallImages, "Failed to create OpenAI Images JSON payload (empty, no error set).", kAiuErrBuild);
        return;
    }
    // A UTF-8 byte order mark takes three bytes and would stand before the opening brace; JSON
    // sent over a network must not begin with one.
    if (body.rfind("\xEF\xBB\xBF", 0) == 0) {
        body.erase(0, 3);
    }
    HTP_HeaderArray headers;
    INT_AI_AddHeader(headers, "Content-Type", kAiuJsonContentType);
    INT_AI_AddHeader(headers, "Authorization", "Bearer " + key);
    INT_AI_AddHeader(headers, "Accept", "application/json");
    std::string raw;
    const int32_t ok =
        HTP_RequestWithCache("POST", GenerationUrl(AIU_GetImagesEndpoint()), body.data(), body.size(),
                             requestFlags != 0 ? kAiuDebugRequestFlag : 0, HTP_GetUserAgentPreset(), headers, raw);
    // The front door answers 0 for every status outside 200..299; the thread keeps the status that came back.
    const int32_t status = ok != 0 ? ok : HTP_GetLastStatusCode();
    // Only a request without any HTTP status ends here. An error status such as 400 goes on to
    // INT_AIU_HandOnAnswer together with its body.
    if (status == 0) {
        std::string message = "HTTP Request Failed. " + HTP_GetLastErrorText();
        if (!raw.empty()) {
            message += " | Response: " + UTL_TruncateForLog(BodyForMessage(raw), kFailedBodyHalf, kFailedBodyHalf);
        }
        INT_AIU_Log(kCallImages, message, kAiuErrHttp);
        return;
    }
    INT_AIU_HandOnAnswer(kCallImages, status, raw, answer);
}

// The edits setting wins; without it the URL is derived from the generation endpoint.
// "/v1/images/generations" becomes "/v1/images/edits", "/v1/images/" loses its slash and gets
// "/edits", and "/v1" gets "/images/edits". The settings are not changed.
std::string INT_AIU_GetImageEditsEndpoint() {
    const std::string edits = plain::Trim(AIU_GetImageEditsEndpoint());
    if (!edits.empty()) {
        return edits;
    }
    std::string base = plain::Trim(AIU_GetImagesEndpoint());
    if (base.empty()) {
        base = std::string(kAiuDefaultHost) + kImagesPath;
    }
    const size_t generations = plain::Lower(base).find("/images/generations");
    if (generations != std::string::npos) {
        return base.substr(0, generations) + "/images/edits";
    }
    if (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return EndsWithNoCase(base, "/images") ? base + "/edits" : base + "/images/edits";
}

// Uploads the source file with the prompt as a form and returns the decoded answer. Blank model,
// size and quality fall back to the settings; background, output format and compression are read
// from the settings in any case. File, prompt, key and URL are checked before anything is sent.
void AIU_CallOpenAIImageEdit(const std::wstring& sourcePath,
                             const std::wstring& prompt,
                             std::wstring& answer,
                             const std::string& model,
                             const std::string& size,
                             const std::string& quality) {
    answer.clear();
    INT_AIU_ResetCallState(0);
    INT_AIU_EnsureDefaults();
    const std::wstring source = plain::TrimWhite(sourcePath);
    if (source.empty()) {
        INT_AIU_Log(kCallEdit, "Source image file not specified.", kAiuErrInput);
        return;
    }
    const DWORD attributes = GetFileAttributesW(source.c_str());
    // A directory has attributes too, so existence alone is not enough; the upload needs a file.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        INT_AIU_Log(kCallEdit, "Source image file not found: " + plain::Utf8Replacing(source), kAiuErrInput);
        return;
    }
    if (plain::TrimWhite(prompt).empty()) {
        INT_AIU_Log(kCallEdit, "Prompt is empty.", kAiuErrInput);
        return;
    }
    if (AIU_GetAPI_Key().empty()) {
        INT_AIU_Log(kCallEdit, "API key not set.", kAiuErrNoKey);
        return;
    }
    const std::string url = plain::Trim(INT_AIU_GetImageEditsEndpoint());
    if (url.empty()) {
        INT_AIU_Log(kCallEdit, "Image edits endpoint not set.", kAiuErrNoModel);
        return;
    }

    std::string m = plain::Trim(model);
    m = m.empty() ? plain::Trim(AIU_GetImageModel()) : m;
    m = m.empty() ? kDefaultImageModel : m;
    const bool gptImage = StartsWithNoCase(m, "gpt-image") || plain::Lower(m) == "chatgpt-image-latest";
    // Any model outside the gpt-image family is replaced, so "dall-e-3", which cannot edit images,
    // is sent as "dall-e-2". Size, quality and the other options below follow this final choice.
    m = gptImage ? m : "dall-e-2";
    std::string s = plain::Trim(size);
    s = plain::Lower(s.empty() ? plain::Trim(AIU_GetImageSize()) : s);
    if (gptImage) {
        s = INT_AIU_NormalizeImageSize(s);
    } else if (!OneOf(s, {"256x256", "512x512", "1024x1024"})) {
        s = "1024x1024";
    }
    std::string q = plain::Trim(quality);
    // Lowered because GptImageQuality compares exactly: "HD" becomes "hd" and then "high". For
    // dall-e-2 the value is not sent.
    q = plain::Lower(q.empty() ? AIU_GetImageQuality() : q);
    const std::string background = plain::Lower(plain::Trim(AIU_GetImageBackground()));
    const std::string outputFormat = plain::Lower(plain::Trim(AIU_GetImageOutputFormat()));
    const std::string compression = plain::Trim(AIU_GetImageCompression());

    HTP_FormFieldArray fields;
    INT_AIU_AddFormField(fields, "model", m);
    // Without this field dall-e-2 would answer with a URL, but the file wrapper needs Base64 to
    // decode.
    if (!gptImage) {
        INT_AIU_AddFormField(fields, "response_format", "b64_json");
    }
    INT_AIU_AddFormField(fields, "prompt", plain::Utf8Replacing(prompt));
    if (!s.empty()) {
        INT_AIU_AddFormField(fields, "size", s);
    }
    if (gptImage) {
        INT_AIU_AddFormField(fields, "quality", GptImageQuality(q));
        if (!background.empty()) {
            INT_AIU_AddFormField(fields, "background", background);
        }
        if (!outputFormat.empty()) {
            INT_AIU_AddFormField(fields, "output_format", outputFormat);
        }
        if (!compression.empty() && CompressionApplies(outputFormat)) {
            INT_AIU_AddFormField(fields, "output_compression", compression);
        }
    }
    HTP_HeaderArray headers;
    INT_AI_AddHeader(headers, "Authorization", "Bearer " + AIU_GetAPI_Key());
    INT_AI_AddHeader(headers, "Expect", "");  // replaces the upload's "100-continue"
    INT_AI_AddHeader(headers, "Connection", "close");

    std::string raw;
    const int32_t status = INT_AIU_UploadWithRetry(url, source, "image", fields, headers, raw);
    if (status == 0) {
        INT_AIU_Log(kCallEdit, "HTTP request failed with status 0. " + HTP_GetLastErrorText(), kAiuErrHttp);
        return;
    }
    // Unlike the generation call, an error status is dealt with here, and the start of the body
    // goes into the message because the service explains its refusal there. The answer stays
    // empty.
    if (status < 200 || status > 299) {
        std::string message = "HTTP request failed with status " + aitext::NumB(status) +
                              ". Upload field: image. HTP Error: " + HTP_GetLastErrorText();
        if (!plain::Trim(raw).empty()) {
            message += " Response: " + raw.substr(0, kEditErrorBodyChars);
        }
        INT_AIU_Log(kCallEdit, message, kAiuErrHttp);
        return;
    }
    // Three attempts, each made only when the one before gave no text: the module's content type,
    // plain JSON, and last a direct conversion from UTF-8. An empty body fails all of them and is
    // logged as a decoding error.
    std::wstring text = HTP_DecodeBody(raw, kAiuJsonContentType);
    if (text.empty()) {
        text = HTP_DecodeBody(raw, "application/json");
    }
    if (text.empty() && !raw.empty()) {
        text = HTP_Utf8ToWide(raw);
    }
    if (text.empty()) {
        INT_AIU_Log(kCallEdit, "Failed to decode image-edit response.", kAiuErrDecode);
        return;
    }
    answer = text;
    INT_AIU_SetLastRawResponse(text);
}

// Turns an answer into the fields of the call state. It should be entered with no error set, as
// the callers here ensure, because the code is used further down to tell an error reported by the
// service from other failures.
void AnalyzeOpenAIImagesResponse(const std::wstring& answer) {
    AIModuleCallState& st = INT_AIU_State();
    ClearImageFields(st);
    bool success = false;
    std::wstring content;
    const std::wstring trimmed = plain::TrimWhite(answer);
    if (trimmed.empty()) {
        INT_AIU_Log(kAnalyzeImages, "Input JSON string is empty.", kAiuErrInput);
    } else if (trimmed[0] != L'{') {
        INT_AIU_Log(kAnalyzeImages, "Input does not appear to be JSON object.", kAiuErrJson);
    } else {
        const JsonDoc doc(W_JSON_ParseString(answer));
        if (!doc) {
            INT_AIU_Log(kAnalyzeImages, "Failed to parse JSON. " + INT_AIU_JsonError(), kAiuErrJson);
        } else {
            // The service's own error is looked for first, as such an answer carries no image and
            // would otherwise be reported as a missing data array.
            const std::wstring message = W_JSON_GetStringByPath(doc.get(), L"error.message");
            if (W_JSON_GetLastError() == 0 && !message.empty()) {
                INT_AIU_Log(kAnalyzeImages, "API error response: " + plain::Utf8Replacing(message), kAiuErrService);
                // The quotation marks are part of the stored content. The message is kept there
                // for callers that want to show it, although the code marks the call as failed.
                content = L"\"Error: " + message + L"\"";
            } else {
                success = ReadImage(doc.get(), content);
            }
            // Callers judge success by the error code alone, so a failed reading must never leave
            // it at 0.
            if (!success && AIU_GetLastErrorCode() == 0) {
                INT_AIU_Log(kAnalyzeImages, "Analysis failed for unknown reason after prompt extraction.",
                            kAiuErrFields);
            }
        }
    }
    // There are three outcomes: an image, with "OK"; a service error, with "ERROR" and its message
    // as content; and any other failure, which leaves the cleared fields and the logged code.
    const bool apiError = AIU_GetLastErrorCode() == kAiuErrService;
    if (!success && !apiError) {
        return;  // the fields stay cleared
    }
    st.content = content;
    st.contentNarrow = plain::WideToAnsi(content);
    st.finishReason = success ? L"OK" : L"ERROR";
    st.wordCount = 0;
    st.totalTokens = 0;
    st.hasToolCalls = 0;
    if (AIU_GetClipboardCopy() != 0 && !content.empty() && !apiError) {
        INT_AIU_CopyToClipboard(content, kAnalyzeImages, "Image URL/Base64 too large for clipboard.");
    }
    // The image has been read, so a code set at this point, such as the one for content too large
    // for the clipboard, must not count. Otherwise SaveAnswer and AIU_GenerateImageURL would throw
    // away a good image.
    if (success && AIU_GetLastErrorCode() != 0) {
        INT_AIU_ResetCallState(0);
    }
}

std::wstring AIU_GenerateImageURL(const std::wstring& prompt) {
    INT_AIU_ResetCallState(0);
    // Makes both the request and ReadImage go for the URL member. The format is not put back
    // afterwards, so later calls find "url" until something sets it again.
    AIU_SetImageResponseFormat("url");
    std::wstring answer;
    AIU_CallOpenAIImages(prompt, 0, answer);
    if (AIU_GetLastErrorCode() == 0) {
        AnalyzeOpenAIImagesResponse(answer);
    }
    // After a service error the content holds the error text, so it is returned only when no code
    // is set.
    return AIU_GetLastErrorCode() == 0 ? AIU_GetLastContent() : std::wstring();
}

std::wstring AIU_GenerateImageURLWithOptions(const std::wstring& prompt,
                                             const std::string& model,
                                             const std::string& size,
                                             const std::string& quality) {
    // The options travel through the process-wide settings, so they apply to every reader until
    // Restore. Failures come back as return values, so the restore is reached after a failed call
    // too.
    const SavedImageOptions saved = SavedImageOptions::Take();
    // The three empty texts only fill the structure; with false they are neither applied nor
    // restored.
    ApplyImageOptions({model, size, quality, "", "", ""}, false);
    const std::wstring url = AIU_GenerateImageURL(prompt);
    saved.Restore(false);
    return url;
}

std::wstring AIU_GenerateImageToFile(const std::wstring& prompt, const std::wstring& outputPath) {
    INT_AIU_ResetCallState(0);
    const std::wstring path = plain::TrimWhite(outputPath);
    if (path.empty()) {
        INT_AIU_Log(kToFile, "File path not specified.", kAiuErrInput);
        return std::wstring();
    }
    // WriteContentToFile decodes Base64, so ReadImage must pick b64_json. The path is checked
    // first, and a call without one changes no setting and sends nothing.
    AIU_SetImageResponseFormat("b64_json");
    std::wstring answer;
    AIU_CallOpenAIImages(prompt, 0, answer);
    return SaveAnswer(kToFile, answer, path);
}

std::wstring AIU_GenerateImageToFileWithOptions(const std::wstring& prompt,
                                                const std::wstring& outputPath,
                                                const std::string& model,
                                                const std::string& size,
                                                const std::string& quality,
                                                const std::string& background,
                                                const std::string& outputFormat,
                                                const std::string& outputCompression) {
    // The snapshot has to be taken before the options are applied; taken afterwards, it would make
    // the one-call options permanent.
    const SavedImageOptions saved = SavedImageOptions::Take();
    ApplyImageOptions({model, size, quality, background, outputFormat, outputCompression}, true);
    const std::wstring path = AIU_GenerateImageToFile(prompt, outputPath);
    saved.Restore(true);
    return path;
}

// Edits an image and writes the result to a file. The options are put into the settings first, so
// that the setters check them, and then handed to the call from there.
std::wstring AIU_EditImageToFileEx(const std::wstring& sourcePath,
                                   const std::wstring& prompt,
                                   const std::wstring& outputPath,
                                   const std::string& model,
                                   const std::string& size,
                                   const std::string& quality,
                                   const std::string& background,
                                   const std::string& outputFormat,
                                   const std::string& outputCompression) {
    INT_AIU_ResetCallState(0);
    const std::wstring path = plain::TrimWhite(outputPath);
    if (path.empty()) {
        INT_AIU_Log(kEditToFile, "File path not specified.", kAiuErrInput);
        return std::wstring();
    }
    const SavedImageOptions saved = SavedImageOptions::Take();
    ApplyImageOptions({model, size, quality, background, outputFormat, outputCompression}, true);
    AIU_SetImageResponseFormat("b64_json");
    std::wstring answer;
    AIU_CallOpenAIImageEdit(sourcePath, prompt, answer, AIU_GetImageModel(), AIU_GetImageSize(), AIU_GetImageQuality());
    // Restored only after the call, which reads background, output format and compression from the
    // settings. The reading in SaveAnswer needs just the response format, which is not among the
    // saved options and so is still "b64_json".
    saved.Restore(true);
    return SaveAnswer(kEditToFile, answer, path);
}
