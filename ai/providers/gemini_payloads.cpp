// Request bodies of the Gemini/Imagen client and its model URL. Each body is built as one JSON document that is
// freed on every road out; a refused step becomes 203 with the JSON library's error text and an empty body.
#include "ai/providers/gemini_payloads.h"

#include <charconv>
#include <cstdlib>
#include <system_error>

#include "ai/providers/gemini_internal.h"
#include "ai/providers/gemini_settings.h"
#include "json/json.h"
#include "json/json_doc.h"

namespace {

// Turns a prompt and the settings in force into the JSON text posted to the service, in three
// shapes: chat, Imagen and Gemini image. Each function resets the call state, fills a Builder path
// by path and ends with Finish, which hands back the text or logs the failure. Optional settings
// are left out of the body when unset, so the service applies its own defaults. The URL function
// joins the thread's base URL, model and method, and must run while the wanted method is set.
constexpr char kGoogleBody[] = "AIG_CreateGoogleJSONPayload";
constexpr char kImagenBody[] = "AIG_CreateImagenJSONPayload";
constexpr char kGeminiImageBody[] = "INT_CreateGeminiImagePayload";
constexpr int32_t kImagenMaxCount = 4;

// One document under construction; the first refused step ends the building (later steps are skipped).
class Builder {
  public:
    // Starts from an empty object that the path setters fill in. If even that cannot be created,
    // ok_ is false from the start and Finish reports it.
    Builder() : doc_(W_JSON_ParseString(L"{}")) { ok_ = static_cast<bool>(doc_); }

    void Str(const std::wstring& path, const std::wstring& text) {
        if (ok_) {
            // The library's setters answer 0 for success. After a refusal no further library call
            // is made before Finish, so the error text read there still belongs to the step that
            // failed.
            ok_ = W_JSON_SetStringByPath(doc_.get(), path, text) == 0;
        }
    }
    void Str(const std::wstring& path, const std::string& utf8) { Str(path, INT_AIG_W(utf8)); }
    void Num(const std::wstring& path, double v) {
        if (ok_) {
            ok_ = W_JSON_ObjectSetNumberByPath(doc_.get(), path, v) == 0;
        }
    }
    // Writes true only; a flag that is off is expressed by leaving its path out.
    void Bool(const std::wstring& path) {
        if (ok_) {
            ok_ = W_JSON_SetBooleanByPath(doc_.get(), path, 1) == 0;
        }
    }
    void Raw(const std::wstring& path, const std::string& json) {
        if (ok_) {
            // The text is inserted as JSON, not as a quoted string, so a malformed fragment is
            // refused and fails the whole body.
            ok_ = W_JSON_SetRawJsonByPath(doc_.get(), path, INT_AIG_W(json)) == 0;
        }
    }
    void Append(const std::wstring& path, const std::string& utf8) {
        if (ok_) {
            ok_ = W_JSON_ArrayAppendString(doc_.get(), path, INT_AIG_W(utf8)) == 0;
        }
    }
    void Array(const std::wstring& path) {
        if (ok_) {
            ok_ = W_JSON_EnsureArrayByPath(doc_.get(), path) == 0;
        }
    }
    // The compact body, or empty with 203 logged under function with prefix + the JSON error text.
    std::string Finish(const char* function, const std::string& prefix) {
        std::wstring text;
        if (ok_) {
            text = W_JSON_ToString(doc_.get(), 0, 0);
            // An empty text or a pending library error both count as failure, so a partly written
            // body is not returned.
            ok_ = !text.empty() && W_JSON_GetLastError() == 0;
        }
        if (!ok_) {
            INT_AIG_Log(function, prefix + W_JSON_GetLastErrorTextUtf8(), kAigErrBuild);
            return std::string();
        }
        return INT_AIG_U8(text);
    }

  private:
    JsonDoc doc_;
    bool ok_;
};

// A single-precision setting as the double its shortest decimal text names (0.7f is sent as 0.7, not
// 0.699999988...).
double FloatValue(float v) {
    char buf[32];
    // One byte is held back because to_chars writes no terminator, and strtod below needs one.
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof(buf) - 1, v);
    if (r.ec != std::errc()) {
        return static_cast<double>(v);
    }
    *r.ptr = '\0';
    // Casting 0.7f straight to double would give 0.699999988...; going through the text "0.7"
    // gives the double nearest to 0.7.
    return std::strtod(buf, nullptr);
}

void UserText(Builder& b, const std::wstring& prompt) {
    b.Str(L"contents[0].role", std::string("user"));
    b.Str(L"contents[0].parts[0].text", prompt);
}

void GenerationConfig(Builder& b) {
    const uint32_t maxTokens = AIG_GetMaxTokens();
    if (maxTokens > 0) {
        b.Num(L"generationConfig.maxOutputTokens", static_cast<double>(maxTokens));
    }
    const float temperature = AIG_GetTemperature();
    // The setters store -1 for a value outside the range, and a negative value leaves the field
    // out. Zero is a real setting and is sent. The same holds for topP below.
    if (temperature >= 0.0f) {
        b.Num(L"generationConfig.temperature", FloatValue(temperature));
    }
    const float topP = AIG_GetTopP();
    if (topP >= 0.0f) {
        b.Num(L"generationConfig.topP", FloatValue(topP));
    }
    // Only JSON mode is sent; for "text" or "text/plain" the field is left out.
    if (AIG_GetResponseMimeType() == "application/json") {
        b.Str(L"generationConfig.responseMimeType", std::string("application/json"));
    }
    const std::string stop = AIG_GetStopSequences();
    if (!stop.empty()) {
        b.Array(L"generationConfig.stopSequences");
        // "END, ,STOP" becomes ["END","STOP"]: pieces are trimmed and blank ones dropped. Because
        // the comma separates, a stop sequence cannot contain one.
        for (const std::string& piece : aitext::Split(stop, ',')) {
            const std::string p = plain::Trim(piece);
            if (!p.empty()) {
                b.Append(L"generationConfig.stopSequences", p);
            }
        }
    }
    const bool include = INT_AIG_GetThinkingInclude() == "include_thoughts";
    const int32_t budget = AIG_GetThinkingBudget();
    // The thinking settings are sent independently. AIG_SetThinking(0, 1024) sends just the
    // budget, AIG_SetThinking(1, 0) just the flag, and with both off no thinking_config appears.
    if (!INT_AIG_GetThinkingInclude().empty() || budget > 0) {
        if (include) {
            b.Bool(L"generationConfig.thinking_config.include_thoughts");
        }
        if (budget >= 1) {
            b.Num(L"generationConfig.thinking_config.thinking_budget_token_count", budget);
        }
    }
}

}  // namespace

std::string INT_AIG_BuildModelURL() {
    if (plain::Trim(AIG_GetBaseURL()).empty()) {
        AIG_SetBaseURL(INT_AIG_V1Url());
    }
    // No colon is inserted here, because the method carries its own: a method of ":predict" gives
    // ".../<model>:predict".
    return AIG_GetBaseURL() + "/" + AIG_GetModel() + AIG_GetMethod();
}

std::string AIG_CreateGoogleJSONPayload(const std::wstring& prompt,
                                        const std::string& imageBase64,
                                        const std::string& imageMimeType) {
    INT_AIG_ResetCallState(0);
    Builder b;
    const std::string instruction = AIG_GetSystemInstruction();
    if (!instruction.empty()) {
        b.Str(L"system_instruction.parts[0].text", instruction);
    }
    UserText(b, prompt);
    // The image goes out only when both its data and its MIME type are given; with one of them
    // missing the request is sent as text alone. It takes parts[1] because the prompt already
    // holds parts[0].
    if (!imageBase64.empty() && !imageMimeType.empty()) {
        b.Str(L"contents[0].parts[1].inline_data.mime_type", imageMimeType);
        b.Str(L"contents[0].parts[1].inline_data.data", imageBase64);
    }
    GenerationConfig(b);
    const std::string safety = AIG_GetSafetySettings();
    if (!safety.empty()) {
        // The setting is a comma-separated list of objects without brackets, so they are added
        // here to form the array.
        b.Raw(L"safetySettings", "[" + safety + "]");
    }
    return b.Finish(kGoogleBody, "JSON Generation Failed: ");
}

std::string AIG_CreateImagenJSONPayload(const std::wstring& prompt, const std::string& aspectRatio, int32_t count) {
    INT_AIG_ResetCallState(0);
    std::string ratio = plain::Trim(aspectRatio);
    if (ratio.empty()) {
        ratio = "1:1";
    }
    // A count of 0 or less becomes 1, 3 stays 3, and 9 becomes 4.
    const int32_t n = count <= 0 ? 1 : (count > kImagenMaxCount ? kImagenMaxCount : count);
    Builder b;
    b.Str(L"instances[0].prompt", prompt);
    b.Str(L"parameters.aspectRatio", ratio);
    b.Num(L"parameters.sampleCount", n);
    return b.Finish(kImagenBody, "Imagen JSON Failed: ");
}

std::string INT_CreateGeminiImagePayload(const std::wstring& prompt, const std::string& aspectRatio, int32_t count) {
    (void)count;  // Gemini image models answer with one image
    INT_AIG_ResetCallState(0);
    Builder b;
    UserText(b, prompt);
    // The array is created first so that the two appends have something to add to. Text is
    // requested beside the image, and AIG_AnalyzeImagenResponse picks out the image data alone.
    b.Array(L"generationConfig.responseModalities");
    b.Append(L"generationConfig.responseModalities", "TEXT");
    b.Append(L"generationConfig.responseModalities", "IMAGE");
    b.Str(L"generationConfig.imageConfig.aspectRatio", aspectRatio);
    return b.Finish(kGeminiImageBody, "JSON Generation Failed: ");
}
