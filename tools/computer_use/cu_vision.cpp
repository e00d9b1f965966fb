// Vision provider selection and one vision request per call (see cu_vision.h).
//
// g_endpoints is the only state: written by CU_SetVisionEndpoints, read by every request. Both happen on the
// thread that holds the server's request lock, so it has no lock of its own.
#include "tools/computer_use/cu_vision.h"

#include <windows.h>

#include <charconv>

#include "ai/local/lms_selector.h"
#include "ai/local/lms_state.h"
#include "ai/local/lms_tools.h"
#include "ai/providers/ai_frame.h"
#include "ai/providers/openai_settings.h"
#include "ai/providers/openai_state.h"
#include "ai/providers/openai_vision.h"
#include "ai/providers/openrouter_media.h"
#include "ai/providers/openrouter_settings.h"
#include "ai/providers/openrouter_state.h"
#include "core/plain_text.h"
#include "core/text_encoding.h"
#include "tools/computer_use/cu_capture_files.h"
#include "tools/computer_use/cu_image.h"

namespace {

constexpr char kOpenAIDefaultModel[] = "gpt-4.1-mini";
constexpr char kOpenRouterDefaultModel[] = "openai/gpt-4o";
constexpr char kOpenAIChatPath[] = "/v1/chat/completions";
constexpr int32_t kUploadBound = 1280;  // cloud uploads are fitted inside this square, never enlarged

CuVisionEndpoints g_endpoints;

bool FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(HTP_Utf8ToWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The JPEG copy that goes to a cloud service in place of the image, so that a capture of several monitors stays
// small. The copy's path is kept only when this call wrote the file; a conversion that fails uploads the image
// itself and the module judges it.
class UploadCopy {
  public:
    UploadCopy(const std::string& image, const std::string& prefix) {
        const std::string path = CU_ClaimCapturePath(prefix, ".jpg");
        const bool made = CU_ResizeImageFile(image, path, kUploadBound, kUploadBound, 0) != 0;
        if (made || FileExists(path)) {
            path_ = path;  // the claimed name, or a half-written copy, is ours to remove as well
        }
        upload_ = made ? path : image;
    }
    ~UploadCopy() {
        if (!path_.empty()) {
            DeleteFileW(HTP_Utf8ToWide(path_).c_str());
        }
    }
    UploadCopy(const UploadCopy&) = delete;
    UploadCopy& operator=(const UploadCopy&) = delete;
    const std::string& upload() const { return upload_; }

  private:
    std::string path_;
    std::string upload_;
};

std::wstring AskOpenAI(const std::wstring& prompt,
                       const std::string& image,
                       const std::string& temperature,
                       int32_t maxTokens,
                       std::string& model) {
    UploadCopy copy(image, "CU_OAI_");
    if (model.empty()) {
        model = kOpenAIDefaultModel;
    }
    // Configured for this request only: other users of the module (chat window, IQ tools, timers) keep their
    // endpoint, model, token limit and temperature.
    AICallSettingsScope<&AIU_BeginCallSettings, &AIU_EndCallSettings> scope;
    AIU_SetChatEndpoint(g_endpoints.openaiChat.empty() ? std::string(kAiuDefaultHost) + kOpenAIChatPath
                                                       : g_endpoints.openaiChat);
    AIU_SetModel(model);
    AIU_SetMaxTokens(maxTokens);
    AIU_SetTemperature(temperature);
    return AIU_VisionFromFile(prompt, HTP_Utf8ToWide(copy.upload()), std::string());
}

std::wstring AskOpenRouter(const std::string& key,
                           const std::wstring& prompt,
                           const std::string& image,
                           const std::string& temperature,
                           int32_t maxTokens,
                           std::string& model) {
    UploadCopy copy(image, "CU_OR_");
    if (model.empty()) {
        model = kOpenRouterDefaultModel;
    }
    AICallSettingsScope<&AIO_BeginCallSettings, &AIO_EndCallSettings> scope;
    AIO_Initialize();
    AIO_SetAPI_Key(key);
    AIO_SetChatEndpoint(g_endpoints.openrouterChat.empty() ? AIO_DefaultChatEndpoint() : g_endpoints.openrouterChat);
    AIO_SetModel(model);
    AIO_SetMaxTokens(maxTokens);
    AIO_SetTemperature(temperature);
    return AIO_VisionFromFile(prompt, copy.upload(), std::string());
}

}  // namespace

void CU_SetVisionEndpoints(const CuVisionEndpoints& endpoints) {
    g_endpoints = endpoints;
}

int32_t CU_ResolveVisionProvider(const std::string& modelText,
                                 const std::string& providerWord,
                                 std::string& provider,
                                 std::string& model) {
    model = plain::Trim(modelText);
    std::string word = plain::Lower(plain::Trim(providerWord));
    if (word.empty()) {
        word = "auto";
    }
    // A recognised prefix wins over the provider argument; any other one belongs to the id (local model ids often
    // hold a colon).
    const size_t colon = model.find(':');
    if (colon != std::string::npos && colon > 0) {
        const std::string prefix = plain::Lower(model.substr(0, colon));
        std::string chosen;
        if (prefix == "openai") {
            chosen = "openai";
        } else if (prefix == "openrouter" || prefix == "aio") {
            chosen = "openrouter";
        } else if (prefix == "lmstudio") {
            chosen = "lmstudio";
        }
        if (!chosen.empty()) {
            word = chosen;
            model = plain::Trim(model.substr(colon + 1));
        }
    }
    if (word != "openai" && word != "openrouter" && word != "lmstudio") {
        word = "lmstudio";
    }
    provider = word;
    return 1;
}

std::string CU_FormatTemperature(float temperature) {
    char buffer[64];
    const auto res =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(temperature), std::chars_format::fixed, 4);
    if (res.ec != std::errc()) {
        return "0.0";
    }
    std::string text(buffer, res.ptr);
    while (text.size() > 1 && text.back() == '0' && text[text.size() - 2] != '.') {
        text.pop_back();
    }
    return text;
}

std::wstring CU_VisionRequest(const std::string& modelText,
                              const std::string& providerWord,
                              const std::wstring& prompt,
                              const std::string& imagePath,
                              float temperature,
                              int32_t maxTokens,
                              std::string& provider,
                              std::string& model,
                              std::string& error) {
    error.clear();
    CU_ResolveVisionProvider(modelText, providerWord, provider, model);
    const std::string temperatureText = CU_FormatTemperature(temperature);

    std::wstring answer;
    std::string moduleError;
    std::string emptyText;
    if (provider == "openai") {
        // Only a key the module has loaded counts: the environment is not consulted for OpenAI here.
        const std::string key = plain::Trim(AIU_GetAPI_Key());
        if (key.empty()) {
            error = "OpenAI vision requested but no API key is loaded.";
            return std::wstring();
        }
        answer = AskOpenAI(prompt, imagePath, temperatureText, maxTokens, model);
        moduleError = HTP_WideToUtf8(AIU_GetLastError());
        emptyText = "OpenAI vision returned empty response.";
    } else if (provider == "openrouter") {
        std::string key = plain::Trim(AIO_GetAPI_Key());
        if (key.empty()) {
            key = plain::Trim(LMS_GetProviderAPIKey("openrouter"));
            if (!key.empty()) {
                AIO_SetAPI_Key(key);
            }
        }
        if (key.empty()) {
            error = "OpenRouter vision requested but no API key is loaded.";
            return std::wstring();
        }
        answer = AskOpenRouter(key, prompt, imagePath, temperatureText, maxTokens, model);
        moduleError = HTP_WideToUtf8(AIO_GetLastError());
        emptyText = "OpenRouter vision returned empty response.";
    } else {
        // The LM Studio client converts and size-checks the image itself, so no copy is made.
        // The client keeps the server it was given (the configured one); only an explicit address here moves it.
        if (g_endpoints.lmstudioBase.empty()) {
            INT_LMS_EnsureInit();
        } else {
            LMS_Init(g_endpoints.lmstudioBase);
        }
        answer =
            HTP_Utf8ToWide(LMS_VisionChatFromFile(model, HTP_WideToUtf8(prompt), imagePath, temperature, maxTokens));
        moduleError = LMS_GetLastError();
        emptyText = "LM Studio vision returned empty response.";
    }

    if (plain::Trim(HTP_WideToUtf8(answer)).empty()) {
        error = plain::Trim(moduleError);
        if (error.empty()) {
            error = emptyText;
        }
        return std::wstring();
    }
    return answer;
}
