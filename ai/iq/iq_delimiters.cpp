// Answer delimiters: finding, cleaning and wrapping the final answer of an IQ task. Stateless.
#include "ai/iq/iq_delimiters.h"

#include "ai/iq/iq_answer.h"
#include "core/plain_text.h"

namespace {

// Finds the final answer in a model's reply by its marker pair, cleans it, and wraps it again for
// output. IQ_CleanFinalAnswer is the centre: it prefers a marked block, falls back to looser
// extraction, and serves both IQ_WrapFinalAnswer and the retry prompt. The same two constants feed
// the instruction, the search and the wrapping, so changing one here changes all three together.
constexpr char kBegin[] = "[BEG]";
constexpr char kEnd[] = "[END]";
constexpr char kCrLf[] = "\r\n";

bool IsAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::string IQ_AnswerBeginDelimiter() {
    return kBegin;
}

std::string IQ_AnswerEndDelimiter() {
    return kEnd;
}

int IQ_AnswerDelimitersRequired(const std::string& request) {
    (void)request;
    return 1;
}

int IQ_DelimitersRequired(const std::string& request) {
    return IQ_AnswerDelimitersRequired(request);
}

std::string IQ_DelimiterInstruction(const std::string& request) {
    (void)request;
    return std::string("Return ONLY the final user-facing answer inside exactly one ") + kBegin + "..." + kEnd +
           " block. Do not include thinking process, analysis, critique, XML, or commentary outside that block.";
}

// Filters out placeholders and fragments. A text needs 10 bytes after trimming and 8 ASCII letters
// or digits: "Answer: 42" just passes with 10 and 8, while "..." fails. A text under 96 bytes that
// mentions a thinking process is refused too.
bool IQ_IsSubstantiveText(const std::string& text) {
    const std::string t = plain::Lower(plain::Trim(text));
    if (t.size() < 10) {
        return false;
    }
    if (t.find("thinking process") != std::string::npos && t.size() < 96) {
        return false;
    }
    int32_t letters = 0;
    for (char c : t) {
        if (IsAsciiAlnum(c) && ++letters >= 8) {
            return true;
        }
    }
    return false;
}

std::string IQ_ExtractDelimitedBlock(const std::string& text) {
    const std::string t = plain::Trim(text);
    if (t.empty()) {
        return std::string();
    }
    // Markers match in any letter case. Offsets found in the upper-case copy are used to cut t, so
    // plain::Upper has to keep the byte length.
    const std::string upper = plain::Upper(t);
    const std::string begin = plain::Upper(kBegin);
    const std::string end = plain::Upper(kEnd);
    std::string best;
    size_t from = 0;
    for (;;) {
        const size_t b = upper.find(begin, from);
        if (b == std::string::npos) {
            break;
        }
        const size_t content = b + begin.size();
        const size_t e = upper.find(end, content);
        if (e != std::string::npos) {
            const std::string candidate = plain::Trim(t.substr(content, e - content));
            // The longest substantive block wins, and the first one on equal length. An echoed
            // instruction yields the candidate "...", which is rejected here.
            if (IQ_IsSubstantiveText(candidate) && candidate.size() > best.size()) {
                best = candidate;
            }
        }
        // The search resumes right after the opening marker, not after the closing one, so a
        // second opening marker inside a block is tried as a start as well.
        from = content;
    }
    return plain::Trim(best);
}

std::string IQ_ExtractDelimitedAnswer(const std::string& text) {
    return IQ_ExtractDelimitedBlock(text);
}

int IQ_HasDelimitedAnswer(const std::string& text) {
    return plain::Trim(IQ_ExtractDelimitedBlock(text)).empty() ? 0 : 1;
}

std::string IQ_CleanFinalAnswer(const std::string& text) {
    const std::string t = plain::Trim(text);
    if (t.empty()) {
        return std::string();
    }
    std::string a = IQ_ExtractDelimitedBlock(t);
    if (a.empty()) {
        a = IQAPI_ExtractAnswer(t, "auto");
    }
    // Last resort: the whole trimmed text, so a failed extraction does not lose the reply.
    if (plain::Trim(a).empty()) {
        a = t;
    }
    a = plain::Trim(a);
    // The heading is 13 characters long and matches in any case: "Final answer: 42 apples" becomes
    // "42 apples".
    if (a.size() >= 13 && plain::Upper(a.substr(0, 13)) == "FINAL ANSWER:") {
        a = plain::Trim(a.substr(13));
    }
    std::string out;
    out.reserve(a.size());
    for (char c : a) {
        if (c != '\b') {
            out += c;
        }
    }
    return plain::Trim(out);
}

std::string IQ_WrapFinalAnswer(const std::string& request, const std::string& answer) {
    (void)request;  // the pair is required for every request
    // The delimiter lines are ours: line breaks at either end of the answer would pile up each time an already
    // wrapped answer is wrapped again.
    std::string a = IQ_CleanFinalAnswer(answer);
    const size_t first = a.find_first_not_of("\r\n");
    // For "\r\nYes\r\n" first is 2 and the last kept index is 4, so 4 - 2 + 1 = 3 characters
    // remain.
    a = first == std::string::npos ? std::string() : a.substr(first, a.find_last_not_of("\r\n") - first + 1);
    return std::string(kBegin) + kCrLf + a + kCrLf + kEnd;
}

std::string IQ_BuildDelimiterRetryPrompt(const std::string& request, const std::string& draft) {
    std::string d = IQ_CleanFinalAnswer(draft);
    // Cleaning can empty a draft that holds nothing but the "FINAL ANSWER:" heading; the prompt
    // then quotes the trimmed draft itself.
    if (plain::Trim(d).empty()) {
        d = plain::Trim(draft);
    }
    return std::string(
               "The previous answer was rejected because it did not contain the required final-answer "
               "delimiters.") +
           kCrLf + kCrLf + "Original user request:" + kCrLf + request + kCrLf + kCrLf +
           "Current draft answer:" + kCrLf + d + kCrLf + kCrLf + IQ_DelimiterInstruction(request) + kCrLf +
           "Do not include analysis, commentary, validation labels, or any text outside the delimiter block.";
}
