// Vision through the OpenAI module's chat call: an image as a data URL in one user message.
#include "ai/providers/openai_vision.h"

#include <windows.h>

#include "ai/providers/ai_frame.h"
#include "ai/providers/openai_chat.h"
#include "ai/providers/openai_settings.h"
#include "ai/providers/openai_state.h"
#include "net/http_headers.h"
#include "net/http_state.h"

namespace {

constexpr char kVisionCompletion[] = "AIU_VisionCompletion";
constexpr char kVisionFromFile[] = "AIU_VisionFromFile";

// MIME type of an image file by its lower-cased extension; empty for any other extension.
std::string MimeFromExtension(const std::wstring& path) {
    const size_t dot = path.find_last_of(L'.');
    const size_t slash = path.find_last_of(L"\\/");
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) {
        return std::string();
    }
    const std::string ext = plain::Lower(plain::Utf8Replacing(path.substr(dot)));
    if (ext == ".png") {
        return "image/png";
    }
    if (ext == ".jpg" || ext == ".jpeg") {
        return "image/jpeg";
    }
    if (ext == ".webp") {
        return "image/webp";
    }
    if (ext == ".gif") {
        return "image/gif";
    }
    if (ext == ".bmp") {
        return "image/bmp";
    }
    return std::string();
}

}  // namespace

std::wstring AIU_VisionCompletion(const std::wstring& prompt,
                                  const std::string& imageBase64,
                                  const std::string& imageMime) {
    INT_AIU_ResetCallState(0);
    INT_AIU_EnsureDefaults();
    if (plain::Trim(imageBase64).empty()) {
        INT_AIU_Log(kVisionCompletion, "Image Base64 data is empty.", kAiuErrInput);
        return std::wstring();
    }
    if (plain::Trim(imageMime).empty()) {
        INT_AIU_Log(kVisionCompletion, "Image MIME type is empty.", kAiuErrInput);
        return std::wstring();
    }
    std::wstring answer;
    AIU_CallOpenAIChat(prompt, 0, answer, imageBase64, imageMime);
    if (AIU_GetLastErrorCode() == 0) {
        AnalyzeOpenAIChatResponse(answer, -1);
    }
    return AIU_GetLastErrorCode() == 0 ? AIU_GetLastContent() : std::wstring();
}

std::wstring AIU_VisionFromFile(const std::wstring& prompt,
                                const std::wstring& imagePath,
                                const std::string& imageMime) {
    INT_AIU_ResetCallState(0);
    const std::wstring path = plain::Trim(imagePath);
    if (path.empty()) {
        INT_AIU_Log(kVisionFromFile, "Image file path is empty.", kAiuErrInput);
        return std::wstring();
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        INT_AIU_Log(kVisionFromFile, "Image file not found: " + plain::Utf8Replacing(path), kAiuErrInput);
        return std::wstring();
    }
    std::string mime = plain::Lower(plain::Trim(imageMime));
    if (mime.empty()) {
        mime = MimeFromExtension(path);
        if (mime.empty()) {
            INT_AIU_Log(kVisionFromFile,
                        "Unsupported image extension. Use png/jpg/jpeg/webp/gif/bmp or pass imageMimeType.",
                        kAiuErrInput);
            return std::wstring();
        }
    }
    const std::string base64 = HTP_FileToBase64Encode(plain::Utf8Replacing(path));
    if (base64.empty()) {
        INT_AIU_Log(
            kVisionFromFile,
            "Failed to Base64-encode image file: " + plain::Utf8Replacing(path) + " | " + HTP_GetLastErrorText(),
            kAiuErrInput);
        return std::wstring();
    }
    return AIU_VisionCompletion(prompt, base64, mime);
}
