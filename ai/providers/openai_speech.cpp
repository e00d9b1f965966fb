// Speech transcription and synthesis of the OpenAI module. Both run on the caller's thread (the transcription and
// speech workers) and read the process-wide settings; the fixed-model wrappers change the transcription model for
// the length of their call.
#include "ai/providers/openai_speech.h"

#include <windows.h>

#include "ai/providers/ai_frame.h"
#include "ai/providers/openai_internal.h"
#include "ai/providers/openai_settings.h"
#include "ai/providers/openai_state.h"
#include "json/json.h"
#include "net/charset.h"
#include "net/http_front_door.h"
#include "net/http_state.h"
#include "core/text_encoding.h"
#include "json/json_doc.h"

namespace {

// Names under which the two operations log their failures. The fixed-model wrappers run through
// AIU_SpeechToText, so their failures carry its name.
constexpr char kSpeechToText[] = "AIU_SpeechToText";
constexpr char kTextToSpeech[] = "AIU_TextToSpeech";

// The model is passed through the settings because AIU_SpeechToText reads it there. The transcript
// is kept in a local so that the old model can be put back before returning, whether the call
// succeeded or not. If no model was set before, saved is empty and the setter stores the default
// instead.
std::wstring TranscribeWithModel(const char* model,
                                 const std::wstring& audioPath,
                                 const std::string& language,
                                 const std::wstring& prompt) {
    const std::string saved = AIU_GetSTTModel();
    AIU_SetSTTModel(model);
    const std::wstring transcript = AIU_SpeechToText(audioPath, language, prompt);
    AIU_SetSTTModel(saved);
    return transcript;
}

// Replaces path with bytes: the old file is deleted first, as the speech players expect a fresh file.
bool WriteAudioFile(const std::wstring& path, const std::string& bytes) {
    // A missing file is no failure, but an existing one that cannot be deleted, for instance
    // because a player holds it open, ends the write before anything is created.
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES && !DeleteFileW(path.c_str())) {
        return false;
    }
    // Share mode 0 keeps other programs from opening the file until it is complete and closed.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const size_t left = bytes.size() - done;
        // WriteFile takes a 32-bit length, so larger data goes out in pieces of at most 1 GiB: 2.5
        // GiB is written as 1, 1 and 0.5.
        const DWORD chunk = static_cast<DWORD>(left > 0x40000000 ? 0x40000000 : left);
        DWORD written = 0;
        ok = WriteFile(file, bytes.data() + done, chunk, &written, nullptr) && written == chunk;
        done += written;
    }
    // CloseHandle stands first so that it runs even after a failed write; with ok in front the
    // handle would stay open.
    ok = CloseHandle(file) && ok;
    return ok;
}

}  // namespace

// The call state is reset first so that an old error cannot be taken for this call's, and the
// defaults are filled before the switch is tested, because unset switches read as off. Failures
// return an empty text and are logged; an empty 2xx body also gives an empty text but logs no
// error.
std::wstring AIU_SpeechToText(const std::wstring& audioPath, const std::string& language, const std::wstring& prompt) {
    INT_AIU_ResetCallState(0);
    INT_AIU_EnsureDefaults();
    if (!AIU_IsServiceEnabled("stt")) {
        INT_AIU_Log(kSpeechToText, "OpenAI transcribe service is disabled by settings.", kAiuErrInput);
        return std::wstring();
    }
    if (plain::Trim(AIU_GetAPI_Key()).empty()) {
        INT_AIU_Log(kSpeechToText, "API key not set.", kAiuErrNoKey);
        return std::wstring();
    }
    HTP_FormFieldArray fields;
    INT_AIU_AddFormField(fields, "model", AIU_GetSTTModel());
    // With "text" the answer body is the bare transcript, which is why the end of this method
    // converts it without reading any JSON.
    INT_AIU_AddFormField(fields, "response_format", "text");
    const std::string lang = plain::Trim(language);
    // Left out when blank, so that the service detects the language itself.
    if (!lang.empty()) {
        INT_AIU_AddFormField(fields, "language", lang);
    }
    // Trimming serves the blank test only; a real prompt is sent with its spaces.
    if (!plain::Trim(prompt).empty()) {
        INT_AIU_AddFormField(fields, "prompt", plain::Utf8Replacing(prompt));
    }
    HTP_HeaderArray headers;
    INT_AI_AddHeader(headers, "Authorization", "Bearer " + AIU_GetAPI_Key());
    INT_AI_AddHeader(headers, "Expect", "");  // replaces the upload's "100-continue"
    INT_AI_AddHeader(headers, "Connection", "close");

    std::string raw;
    const int32_t status = INT_AIU_UploadWithRetry(AIU_GetSTTEndpoint(), audioPath, "file", fields, headers, raw);
    // 0 means that no HTTP status came back at all, so the transport's error text is the only
    // explanation. A status such as 401 is handled by the next test.
    if (status == 0) {
        INT_AIU_Log(kSpeechToText, "HTTP request failed with status 0. " + HTP_GetLastErrorText(), kAiuErrHttp);
        return std::wstring();
    }
    if (status < 200 || status > 299) {
        INT_AIU_Log(
            kSpeechToText,
            "HTTP request failed with status " + aitext::NumB(status) + ". HTP Error: " + HTP_GetLastErrorText(),
            kAiuErrHttp);
        return std::wstring();
    }
    return HTP_Utf8ToWide(raw);
}

std::wstring AIU_SpeechToTextGpt4o(const std::wstring& audioPath,
                                   const std::string& language,
                                   const std::wstring& prompt) {
    return TranscribeWithModel("gpt-4o-transcribe", audioPath, language, prompt);
}
std::wstring AIU_SpeechToTextGpt4oMini(const std::wstring& audioPath,
                                       const std::string& language,
                                       const std::wstring& prompt) {
    return TranscribeWithModel("gpt-4o-mini-transcribe", audioPath, language, prompt);
}
std::wstring AIU_SpeechToTextGpt4oDiarize(const std::wstring& audioPath,
                                          const std::string& language,
                                          const std::wstring& prompt) {
    return TranscribeWithModel("gpt-4o-transcribe-diarize", audioPath, language, prompt);
}

std::string AIU_CreateOpenAISpeechJSONPayload(const std::wstring& text,
                                              const std::string& voice,
                                              const std::string& model) {
    const JsonDoc doc(W_JSON_ParseString(L"{}"));
    if (!doc) {
        return std::string();
    }
    // The setters return 0 on success, and each step runs only if the ones before it succeeded, so
    // a body with a missing member is not sent. Building through the JSON document also takes care
    // of quotes and line breaks in the text.
    bool ok = W_JSON_SetStringByPath(doc.get(), L"model", plain::WideReplacing(model)) == 0;
    ok = ok && W_JSON_SetStringByPath(doc.get(), L"input", text) == 0;
    ok = ok && W_JSON_SetStringByPath(doc.get(), L"voice", plain::WideReplacing(voice)) == 0;
    // Must agree with the "audio/mpeg" that AIU_TextToSpeech asks for in its Accept header.
    ok = ok && W_JSON_SetStringByPath(doc.get(), L"response_format", L"mp3") == 0;
    std::string body;
    if (ok) {
        const std::wstring json = W_JSON_ToString(doc.get(), 0, 0);
        if (!json.empty() && W_JSON_GetLastError() == 0) {
            body = plain::Utf8Replacing(json);
        }
    }
    return body;
}

// Returns outputPath on success and an empty text on failure. The file is touched last, after the
// answer has passed every check, so a failed request leaves an earlier recording at that path in
// place.
std::wstring AIU_TextToSpeech(const std::wstring& text, const std::wstring& outputPath) {
    INT_AIU_ResetCallState(0);
    INT_AIU_EnsureDefaults();
    if (!AIU_IsServiceEnabled("tts")) {
        INT_AIU_Log(kTextToSpeech, "OpenAI TTS service is disabled by settings.", kAiuErrInput);
        return std::wstring();
    }
    const std::string key = plain::Trim(AIU_GetAPI_Key());
    if (key.empty()) {
        INT_AIU_Log(kTextToSpeech, "API key not set.", kAiuErrNoKey);
        return std::wstring();
    }
    const std::string body = AIU_CreateOpenAISpeechJSONPayload(text, AIU_GetTTSVoice(), AIU_GetTTSModel());
    if (body.empty()) {
        INT_AIU_Log(kTextToSpeech, "Failed to create TTS JSON payload.", kAiuErrBuild);
        return std::wstring();
    }
    HTP_HeaderArray headers;
    INT_AI_AddHeader(headers, "Content-Type", "application/json");
    INT_AI_AddHeader(headers, "Accept", "audio/mpeg");
    INT_AI_AddHeader(headers, "Authorization", "Bearer " + key);
    std::string audio;
    const int32_t ok = HTP_RequestWithCache("POST", AIU_GetTTSEndpoint(), body.data(), body.size(), 0,
                                            HTP_GetUserAgentPreset(), headers, audio);
    // The front door answers 0 for every status outside 200..299; the thread keeps the status that came back.
    const int32_t status = ok != 0 ? ok : HTP_GetLastStatusCode();
    if (status == 0) {
        INT_AIU_Log(kTextToSpeech, "HTTP request failed with status 0. " + HTP_GetLastErrorText(), kAiuErrHttp);
        return std::wstring();
    }
    if (status < 200 || status > 299) {
        std::string detail = plain::Trim(HTP_GetLastErrorText());
        // On an error status the body holds the service's error answer instead of sound, so it is
        // used as the detail when the transport has no text of its own.
        if (detail.empty() && !audio.empty()) {
            detail = plain::Trim(plain::Utf8Replacing(HTP_DecodeBody(audio, kAiuJsonContentType)));
        }
        INT_AIU_Log(kTextToSpeech,
                    "HTTP request failed with status " + aitext::NumB(status) + (detail.empty() ? "" : ". " + detail),
                    kAiuErrHttp);
        return std::wstring();
    }
    // A 2xx status without data counts as a failure; otherwise an empty file would replace the old
    // one and be reported as a success.
    if (audio.empty()) {
        INT_AIU_Log(kTextToSpeech, "OpenAI TTS returned an empty audio response.", kAiuErrHttp);
        return std::wstring();
    }
    if (!WriteAudioFile(outputPath, audio)) {
        INT_AIU_Log(kTextToSpeech, "Failed to write audio file '" + plain::Utf8Replacing(outputPath) + "'.",
                    kAiuErrFileWrite);
        return std::wstring();
    }
    return outputPath;
}
