// Transcript, request messages, whole-file helpers and request error texts. No state.
#include "ui/chat/chat_transcript.h"

#include <windows.h>

#include <vector>

#include "config/atomic_file.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "core/text_encoding.h"
#include "json/text.h"
#include "ui/chat/chat_conversation.h"

namespace {

// Turns the conversation into a readable transcript or a JSON messages array, reads and writes
// whole files, and boils a failed request's raw text down to a short message. Both conversation
// builders take their nodes from INT_Walk and leave out blank texts. The walk returns pointers to
// the live nodes, so the nodes must stay in place while a text is being built.
// LMChat_FriendlyRequestError puts a summary of known cases before the first line that
// INT_SkipLine lets through.
constexpr size_t kDetailChars = 180;
constexpr size_t kRawFallbackChars = 280;

// The live nodes in list order.
std::vector<const LMChat_MessageNode*> INT_Walk() {
    std::vector<const LMChat_MessageNode*> nodes;
    // Id 0 ends the list. The limit on the count stops the walk even if the links formed a ring.
    for (int32_t id = LMChat_ConversationState().firstId; id != 0 && nodes.size() < kLMChatMaxNodes;) {
        const LMChat_MessageNode* node = LMChat_Node(id);
        if (node == nullptr) {
            break;
        }
        nodes.push_back(node);
        id = node->nextId;
    }
    return nodes;
}

// The role goes in as it is and must need no escaping; only the content is converted and escaped.
std::wstring INT_Turn(const wchar_t* role, const std::string& utf8) {
    return std::wstring(L"{\"role\":\"") + role + L"\",\"content\":\"" +
           W_JSON_EscapeString(HTP_Utf8ToWide(utf8), false) + L"\"}";
}

// Case counts, so callers search an upper-case copy for upper-case parts and a lower-case copy for
// lower-case ones.
bool INT_Has(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// Lines that carry no message of their own: JSON, the execution's tag lines, quoted error and message keys.
bool INT_SkipLine(const std::string& line) {
    // The first character is tested, so the line has to be trimmed already.
    if (line.empty() || line[0] == '{' || line[0] == '[') {
        return true;
    }
    const std::string upper = plain::Upper(line);
    const std::string lower = plain::Lower(line);
    return INT_Has(upper, "DIRECT LM:") || INT_Has(upper, "IQ PIPELINE:") || INT_Has(upper, "LM TOOLS:") ||
           INT_Has(upper, "MODEL A:") || INT_Has(lower, "\"error\"") || INT_Has(lower, "\"message\"");
}

std::string INT_Head(const std::string& text, size_t chars) {
    return LMChat_CutText(text, chars);
}

}  // namespace

// The number belongs to the node and not to the part: the third node yields "User #3:" and
// "Assistant #3:". Blank parts are left out, but the number still advances.
std::string LMChat_BuildTranscript() {
    std::string out;
    int32_t n = 0;
    for (const LMChat_MessageNode* node : INT_Walk()) {
        const std::string number = std::to_string(++n);
        const std::pair<const char*, std::string> parts[] = {{"User #", plain::Trim(node->userText)},
                                                             {"Assistant #", plain::Trim(node->answer)},
                                                             {"Thinking #", plain::Trim(node->thinking)}};
        for (const auto& part : parts) {
            if (!part.second.empty()) {
                out += part.first + number + ":\r\n" + part.second + "\r\n\r\n";
            }
        }
    }
    return out;
}

std::wstring LMChat_BuildMessagesJson(bool includeNew, const std::string& newUserText) {
    // The fixed system turn always comes first, which is why each later turn can simply start with
    // a comma.
    std::wstring json = L"[" + INT_Turn(L"system", "You are a helpful assistant.");
    // Only the question and the answer of a node are sent; its thinking text stays out.
    for (const LMChat_MessageNode* node : INT_Walk()) {
        const std::string user = plain::Trim(node->userText);
        const std::string answer = plain::Trim(node->answer);
        if (!user.empty()) {
            json += L"," + INT_Turn(L"user", user);
        }
        if (!answer.empty()) {
            json += L"," + INT_Turn(L"assistant", answer);
        }
    }
    const std::string extra = plain::Trim(newUserText);
    if (includeNew && !extra.empty()) {
        json += L"," + INT_Turn(L"user", extra);
    }
    return json + L"]";
}

// Has no system turn, and blank input still gives one user turn with empty content.
std::wstring LMChat_BuildSingleTurnJson(const std::string& userText) {
    return L"[" + INT_Turn(L"user", plain::Trim(userText)) + L"]";
}

std::string LMChat_GetResponseId(int32_t nodeId) {
    const LMChat_MessageNode* node = LMChat_Node(nodeId);
    return node != nullptr ? plain::Trim(node->responseId) : "";
}

// --- files

bool LMChat_FileExists(const std::string& path) {
    const std::string p = plain::Trim(path);
    return !p.empty() && UTL_FileExistsW(plain::Wide(p)) != 0;
}

bool LMChat_ReadTextFile(const std::string& path, std::string& text) {
    // Cleared first, so that the caller never sees old text when the result is false. A missing
    // file is reported only by that result, a failed read also in the log.
    text.clear();
    if (!LMChat_FileExists(path)) {
        return false;
    }
    if (UTL_ReadFileBytesW(plain::Wide(plain::Trim(path)), text) == 0) {
        MCP_Log(kLogWarn, "LMChat_ReadTextFile: could not read " + plain::Trim(path));
        text.clear();
        return false;
    }
    return true;
}

// A blank path fails without a log line; a failed write is logged with its path.
bool LMChat_WriteTextFile(const std::string& path, const std::string& text) {
    const std::string p = plain::Trim(path);
    if (p.empty()) {
        return false;
    }
    if (UTL_AtomicWriteFileW(plain::Wide(p), text) == 0) {
        MCP_Log(kLogWarn, "LMChat_WriteTextFile: could not write " + p);
        return false;
    }
    return true;
}

// Returns 0 for a missing or unreadable file too, so 0 alone does not tell an empty file from an
// absent one.
int64_t LMChat_FileSize(const std::string& path) {
    if (!LMChat_FileExists(path)) {
        return 0;
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExW(plain::Wide(plain::Trim(path)).c_str(), GetFileExInfoStandard, &data) == FALSE) {
        return 0;
    }
    // The high half is widened before the shift, since 32 bits cannot be shifted by 32. High 1 and
    // low 5 give 4294967301.
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// --- request error text

std::string LMChat_FriendlyRequestError(const std::string& raw) {
    std::string s = plain::Trim(raw);
    if (s.empty()) {
        return "The request failed and no additional error details were returned.";
    }
    // Pairs are replaced before single carriage returns; the other way round each CRLF would
    // become two line breaks.
    s = plain::ReplaceAll(plain::ReplaceAll(s, "\r\n", "\n"), "\r", "\n");
    const std::string upper = plain::Upper(s);
    const std::string lower = plain::Lower(s);
    const bool badRequest = INT_Has(upper, "HTTP STATUS CODE 400") || INT_Has(upper, "ERROR (400)");
    const bool maxTokens = INT_Has(lower, "\"param\":\"max_tokens\"");
    const bool unknownParam = INT_Has(lower, "unknown_parameter");
    const bool store = INT_Has(lower, "invalid type for 'store'") || INT_Has(lower, "\"param\": \"store\"");
    std::string m;
    // The parameter findings count only together with status 400, and 'store' takes precedence
    // over the other two.
    if (badRequest) {
        m = "The provider rejected the request (HTTP 400).";
        if (store) {
            m += "\r\n\r\nThe request sent an invalid value for 'store'.\r\nExpected: boolean";
        } else if (maxTokens || unknownParam) {
            m += "\r\n\r\nThe request included an unsupported parameter.";
            if (maxTokens) {
                m += "\r\nParameter: max_tokens";
            }
        }
    }
    // Takes the first usable line and stops. The start always moves past the line break, so the
    // loop ends: "a\nb" has size 3, its lines start at 0 and 2, and the next start, 4, is beyond
    // the end.
    for (size_t at = 0; at <= s.size();) {
        size_t end = s.find('\n', at);
        if (end == std::string::npos) {
            end = s.size();
        }
        std::string line = plain::Trim(s.substr(at, end - at));
        at = end + 1;
        if (INT_SkipLine(line)) {
            continue;
        }
        if (INT_Has(plain::Upper(line), "OPENAI CALL FAILED")) {
            const std::string head = INT_Head(line, kDetailChars);
            m = m.empty() ? head : m + "\r\n\r\nProvider:\r\n" + head;
        } else {
            // Room for the three dots is kept inside the limit: a line of 200 is cut to 177 and
            // ends at 180 at most.
            if (line.size() > kDetailChars) {
                line = INT_Head(line, kDetailChars - 3) + "...";
            }
            m = m.empty() ? line : m + "\r\n\r\nDetails:\r\n" + line;
        }
        break;
    }
    // Happens when every line was skipped and no known case matched, as with a reply that is one
    // line of JSON. The start of the raw text is then better than no message.
    if (plain::Trim(m).empty()) {
        m = INT_Head(raw, kRawFallbackChars);
    }
    return INT_Head(m, kLMChatFriendlyErrorChars);
}
