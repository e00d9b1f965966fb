// Advanced chat modes and advanced vision of the LM Studio client.
//
// No state of its own; runs on the caller's thread. The chat clears the client's error fields and last reasoning
// when it starts; every exchange then overwrites them (lms_state.cpp).
#include "ai/local/lms_advanced.h"

#include "ai/local/lms_chat.h"
#include "ai/local/lms_history.h"
#include "ai/local/lms_instances.h"
#include "ai/local/lms_mcp_chat.h"
#include "ai/local/lms_models.h"
#include "ai/local/lms_routing.h"
#include "ai/local/lms_selector.h"
#include "ai/local/lms_state.h"
#include "ai/local/lms_tools.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"

namespace {

// Runs a chat in one of five tool modes, from plain chat over the local tool loop to the remote
// MCP paths, with retries and a fallback instance. The text and vision entry points build a
// messages array and hand it to LMS_ChatWithHistoryAdvanced, which resolves the instances and
// sends each try through AskInstance to the mode functions. Blank text is the failure signal
// between these layers, while the error code and text travel beside it in the client's shared
// fields. Since a later exchange overwrites those fields, anything worth keeping must be read
// before the next call.
constexpr int32_t kToolRounds = 6;

// Whitespace counts as nothing, so a reply made of line breaks alone is handled as a failed try.
bool Blank(const std::string& text) {
    return plain::Trim(text).empty();
}

// The remote server settings, prepared once before the first try so that each retry and the
// fallback instance use the same label and URL.
struct RemoteTarget {
    std::string label;
    std::string url;
    std::string allowedTools;
};

// Puts one complete exchange between the start and end marks of the instance. The end mark is set
// for a blank reply too, and in modes 3 and 4 the measured time covers both paths together.
std::string AskInstance(int32_t mode,
                        const std::string& instance,
                        const std::string& messages,
                        float temperature,
                        int32_t maxTokens,
                        const RemoteTarget& remote) {
    const int64_t start = INT_LMS_NowMs();
    INT_LMS_MarkRequestStart(instance);
    const std::string reply = INT_LMS_RunToolModeWithFallback(mode, instance, messages, temperature, maxTokens,
                                                              remote.label, remote.url, remote.allowedTools);
    INT_LMS_MarkRequestEnd(instance, static_cast<double>(INT_LMS_ElapsedMs(start)));
    return reply;
}

}  // namespace

// Gives the log word for a mode; a number outside 1 to 4 reads as "none", in line with the plain
// chat that the mode functions run for it.
std::string INT_LMS_ToolModeName(int32_t mode) {
    switch (mode) {
        case 1:
            return "local_only";
        case 2:
            return "remote_only";
        case 3:
            return "prefer_local_then_remote";
        case 4:
            return "prefer_remote_then_local";
        default:
            return "none";
    }
}

// Runs exactly one path and knows modes 1 and 2; any other number means plain chat. Modes 3 and 4
// therefore have to be broken down by INT_LMS_RunToolModeWithFallback first, or they would run
// without tools.
std::string INT_LMS_RunToolMode(int32_t mode,
                                const std::string& model,
                                const std::string& messagesJson,
                                float temperature,
                                int32_t maxTokens,
                                const std::string& label,
                                const std::string& url,
                                const std::string& allowedToolsJson) {
    const std::string base = INT_LMS_BaseUrl();
    if (mode == 1) {
        INT_LMS_Log(2, "LMS advanced chat: mode=local_only endpoint=" + base + "/chat/completions");
        return INT_LMS_RunToolLoop(model, messagesJson, temperature, maxTokens, kToolRounds);
    }
    if (mode == 2) {
        INT_LMS_Log(2, "LMS advanced chat: mode=remote_only preferring native endpoint=" + INT_LMS_NativeChatUrl() +
                           ", fallback=" + base + "/responses" + ", server_label=" + label + ", server_url=" + url);
        // The native call receives no label, URL or tool list; those three go to the fallback call
        // below. Mode 2 can thus take two calls for one reply.
        const std::string reply = LMS_NativeMcpChatCompletion(model, messagesJson, temperature, maxTokens, "", 1);
        if (!Blank(reply)) {
            return reply;
        }
        INT_LMS_Log(4, "LMS advanced chat: native MCP path returned empty result, falling back to /v1/responses.");
        return LMS_RemoteMcpChatCompletion(model, messagesJson, temperature, maxTokens, label, url, allowedToolsJson);
    }
    INT_LMS_Log(2, "LMS advanced chat: mode=none endpoint=" + base + "/chat/completions");
    return INT_LMS_ChatOnce(model, messagesJson, temperature, maxTokens);
}

// Mode 3 is path 1 and then path 2, mode 4 the reverse; the second runs when the first comes back
// blank. As path 2 may itself make two calls, one pass in mode 3 can come to three: the local
// loop, the native call and the fallback to it.
std::string INT_LMS_RunToolModeWithFallback(int32_t mode,
                                            const std::string& model,
                                            const std::string& messagesJson,
                                            float temperature,
                                            int32_t maxTokens,
                                            const std::string& label,
                                            const std::string& url,
                                            const std::string& allowedToolsJson) {
    if (mode != 3 && mode != 4) {
        // Anything outside 0 to 4 becomes 0, so -1 or 9 runs the plain chat and is not refused.
        return INT_LMS_RunToolMode(mode >= 0 && mode <= 2 ? mode : 0, model, messagesJson, temperature, maxTokens,
                                   label, url, allowedToolsJson);
    }
    const int32_t first = mode == 3 ? 1 : 2;
    const int32_t second = mode == 3 ? 2 : 1;
    std::string reply =
        INT_LMS_RunToolMode(first, model, messagesJson, temperature, maxTokens, label, url, allowedToolsJson);
    if (!Blank(reply)) {
        return reply;
    }
    // The first path's failure is usually the more telling one; it is put back when the second says nothing.
    const int32_t firstCode = LMS_GetLastErrorCode();
    const std::string firstText = LMS_GetLastError();
    INT_LMS_Log(4, mode == 3 ? "LMS advanced chat: local_only returned empty result, switching to remote_only."
                             : "LMS advanced chat: remote_only returned empty result, switching to local_only.");
    reply = INT_LMS_RunToolMode(second, model, messagesJson, temperature, maxTokens, label, url, allowedToolsJson);
    // An error text left by the second path stays, together with its code. If there is none, both
    // fields go back to the first path's values, so a bare code from the second path is replaced
    // too.
    if (Blank(reply) && Blank(LMS_GetLastError())) {
        INT_LMS_SetError(firstCode, firstText);
    }
    return reply;
}

// Each try asks the primary instance and then, if there is one, the fallback instance. With 3
// tries and a fallback, that is up to 6 AskInstance calls before the chat gives up. It returns an
// empty text on failure, with the reason in the client's error fields.
std::string LMS_ChatWithHistoryAdvanced(const std::string& selection,
                                        const std::string& messagesJson,
                                        float temperature,
                                        int32_t maxTokens,
                                        int32_t toolMode,
                                        int32_t attempts,
                                        int32_t fallbackSwitch,
                                        const std::string& serverLabel,
                                        const std::string& serverUrl,
                                        const std::string& allowedToolsJson) {
    const int32_t tries = INT_LMS_HistoryAttempts(attempts);
    // Settled before the log line, so the log names the mode that really runs.
    const int32_t mode = toolMode >= 0 && toolMode <= 4 ? toolMode : 0;
    const RemoteTarget remote{INT_LMS_RemoteServerLabel(serverLabel), INT_LMS_NormalizeRemoteMcpUrl(serverUrl),
                              allowedToolsJson};
    const int32_t pause = INT_LMS_PauseUnitMs();
    // Must come before the model is resolved: the checks further down take an empty text or a zero
    // code to mean that no deeper call reported anything, and a leftover error would pass for a
    // new one.
    INT_LMS_ClearError();
    INT_LMS_SetLastReasoning("");
    INT_LMS_Log(2, "LMS_ChatWithHistoryAdvanced: tool_mode=" + INT_LMS_ToolModeName(mode) +
                       ", remote_label=" + remote.label + ", remote_url=" + remote.url);

    std::string model = plain::Trim(selection);
    std::string provider;
    std::string part;
    // A "local" provider is peeled off and the rest is used as the model. When the parse returns
    // false, the trimmed selection is used whole.
    if (LMS_ParseProviderModel(model, provider, part)) {
        if (provider != "local") {
            // Modes 2, 3 and 4 all include the remote path, which external providers do not get
            // here; they are refused outright and not reduced to a plain chat.
            if (mode >= 2) {
                INT_LMS_SetError(kLmsErrUnsupported,
                                 "Advanced LM Studio remote MCP mode is only supported for local LM Studio models.");
                return std::string();
            }
            // Goes straight to the provider, without this function's retries, fallback instance or
            // begin and end marks. Mode 1 is passed on as a flag of 1, mode 0 as 0.
            return LMS_CallExternalProvider(provider, part, "", messagesJson, temperature, maxTokens,
                                            mode == 1 ? 1 : 0);
        }
        model = part;
    }
    // Placed after the provider exits, so those need no matching end. From here on each return has
    // to call INT_LMS_EndChat first, as both exits below do.
    INT_LMS_BeginChat();
    std::string primary;
    std::string fallback;
    LMS_ResolveModelSelection(model, fallbackSwitch != 0 ? 1 : 0, primary, fallback);
    if (Blank(primary)) {
        // The code is set in any case, but a text left by the resolver is kept because it can say
        // more than the general one.
        INT_LMS_SetErrorCode(kLmsErrNoModel);
        if (LMS_GetLastError().empty()) {
            INT_LMS_SetErrorText("No currently loaded model available.");
        }
        INT_LMS_EndChat();
        return std::string();
    }
    std::string reply;
    for (int32_t i = 1; i <= tries; ++i) {
        reply = AskInstance(mode, primary, messagesJson, temperature, maxTokens, remote);
        if (!Blank(reply)) {
            break;
        }
        // The fallback instance gets its turn within the same try, before any pause.
        if (!fallback.empty()) {
            reply = AskInstance(mode, fallback, messagesJson, temperature, maxTokens, remote);
            if (!Blank(reply)) {
                break;
            }
        }
        // Turns a reply of mere whitespace into an empty one, so that the test after the loop can
        // rely on empty().
        reply.clear();
        // The pause grows with the try number: with a unit of 500 ms, tries 1, 2 and 3 are
        // followed by 500, 1000 and 1500 ms.
        INT_LMS_Sleep(i * pause);
    }
    if (reply.empty()) {
        // Code and text are filled in separately, each only where the exchanges left a gap, so a
        // real transport or server error is not covered by the general message.
        if (LMS_GetLastErrorCode() == 0) {
            INT_LMS_SetErrorCode(kLmsErrEmpty);
        }
        if (LMS_GetLastError().empty()) {
            INT_LMS_SetErrorText("LM Studio advanced chat returned empty assistant content after " +
                                 std::to_string(tries) + " attempts.");
        }
    }
    INT_LMS_EndChat();
    return reply;
}

std::string INT_LMS_SystemUserMessagesText(const std::string& systemText, const std::string& userText) {
    return INT_LMS_SystemUserMessages(systemText, userText);
}

std::string LMS_ChatAdvanced(const std::string& selection,
                             const std::string& systemText,
                             const std::string& userText,
                             float temperature,
                             int32_t maxTokens,
                             int32_t toolMode,
                             int32_t attempts,
                             int32_t fallbackSwitch,
                             const std::string& serverLabel,
                             const std::string& serverUrl,
                             const std::string& allowedToolsJson) {
    return LMS_ChatWithHistoryAdvanced(selection, INT_LMS_SystemUserMessagesText(systemText, userText), temperature,
                                       maxTokens, toolMode, attempts, fallbackSwitch, serverLabel, serverUrl,
                                       allowedToolsJson);
}

// Builds a messages array with an optional system entry and one user entry that holds a text part
// and an image part. An empty result stands for any failure: a blank image, no document, or a
// setter that did not return 0.
std::string INT_LMS_BuildVisionMessagesJson(const std::string& systemText,
                                            const std::string& prompt,
                                            const std::string& imageBase64,
                                            const std::string& mimeType,
                                            const std::string& detail) {
    if (Blank(imageBase64)) {
        return std::string();
    }
    const JsonDoc doc(W_JSON_ParseString(L"[]"));
    if (!doc) {
        return std::string();
    }
    std::string mime = plain::Lower(plain::Trim(mimeType));
    // " IMAGE/JPEG " ends up as "image/jpeg" and a blank type as "image/png"; the type is not
    // compared with the image data.
    mime = mime.empty() ? "image/png" : mime;
    const std::string level = plain::Lower(plain::Trim(detail));
    int32_t index = 0;
    bool ok = true;
    if (!Blank(systemText)) {
        ok = W_JSON_SetStringByPathUtf8(doc.get(), "[0].role", "system") == 0 &&
             W_JSON_SetStringByPathUtf8(doc.get(), "[0].content", systemText) == 0;
        // The user entry moves to [1] when a system entry exists and is [0] otherwise, which keeps
        // the array free of gaps.
        index = 1;
    }
    const std::string user = "[" + std::to_string(index) + "]";
    // Joined with &&, so the first setter that fails stops the rest and no partly filled message
    // is returned. imageBase64 must be the bare data, because the "data:...;base64," lead is added
    // here.
    ok = ok && W_JSON_SetStringByPathUtf8(doc.get(), user + ".role", "user") == 0 &&
         W_JSON_SetStringByPathUtf8(doc.get(), user + ".content[0].type", "text") == 0 &&
         W_JSON_SetStringByPathUtf8(doc.get(), user + ".content[0].text",
                                    Blank(prompt) ? "Analyze the provided image." : prompt) == 0 &&
         W_JSON_SetStringByPathUtf8(doc.get(), user + ".content[1].type", "image_url") == 0 &&
         W_JSON_SetStringByPathUtf8(doc.get(), user + ".content[1].image_url.url",
                                    "data:" + mime + ";base64," + imageBase64) == 0;
    // A blank detail leaves the key out altogether; no default level is sent.
    if (ok && !level.empty()) {
        ok = W_JSON_SetStringByPathUtf8(doc.get(), user + ".content[1].image_url.detail", level) == 0;
    }
    const std::string text = ok ? INT_LMS_ToUtf8(W_JSON_ToString(doc.get(), 0, 0)) : std::string();
    return text;
}

// Builds the payload once and reuses it for each try. The chat runs in tool mode 0 with empty
// server settings, so neither the local tool loop nor the remote path is involved.
std::string LMS_VisionChatAdvanced(const std::string& selection,
                                   const std::string& systemText,
                                   const std::string& prompt,
                                   const std::string& imageBase64,
                                   const std::string& mimeType,
                                   float temperature,
                                   int32_t maxTokens,
                                   int32_t attempts,
                                   int32_t fallbackSwitch,
                                   const std::string& detail,
                                   const std::string& outputMode) {
    const std::string messages = INT_LMS_BuildVisionMessagesJson(systemText, prompt, imageBase64, mimeType, detail);
    if (messages.empty()) {
        // Both failures share one code, and the text tells them apart. The return must follow at
        // once: the chat function clears the error fields when it starts.
        INT_LMS_SetError(kLmsErrEmpty, Blank(imageBase64) ? "Vision call failed: imageBase64 is empty."
                                                          : "Failed to build advanced LM Studio vision payload.");
        return std::string();
    }
    std::string line = "LMS_VisionChatAdvanced: endpoint=" + INT_LMS_BaseUrl() + "/chat/completions";
    if (!Blank(outputMode)) {
        line += ", output_mode=" + outputMode;
    }
    INT_LMS_Log(2, line);
    return LMS_ChatWithHistoryAdvanced(selection, messages, temperature, maxTokens, 0, attempts, fallbackSwitch, "", "",
                                       "");
}

// Turns the file into base64 data and a type, then takes the same way as LMS_VisionChatAdvanced.
// If the preparation fails, no chat is started and the reply stays empty.
std::string LMS_VisionChatAdvancedFromFile(const std::string& selection,
                                           const std::string& systemText,
                                           const std::string& prompt,
                                           const std::string& imageFilePath,
                                           float temperature,
                                           int32_t maxTokens,
                                           int32_t attempts,
                                           int32_t fallbackSwitch,
                                           const std::string& detail,
                                           const std::string& outputMode) {
    std::string base64;
    std::string mime;
    std::string tempPng;
    std::string reply;
    if (INT_LMS_PrepareVisionFile(imageFilePath, base64, mime, tempPng)) {
        reply = LMS_VisionChatAdvanced(selection, systemText, prompt, base64, mime, temperature, maxTokens, attempts,
                                       fallbackSwitch, detail, outputMode);
    }
    // Comes after the chat and on both branches, so a path that a failed preparation had already
    // filled in is handed over for deletion too.
    INT_LMS_DeleteTempPng(tempPng);
    return reply;
}
