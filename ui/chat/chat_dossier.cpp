// The research dossier of the chat's one-shot research. The research payload stays the caller's document; the
// findings document (the JSON text at "result_text") is parsed and freed here. Nothing here fails: a missing path
// reads as an empty text, and a payload without usable findings gives a dossier of one status sentence. No module
// state; any thread.
#include "ui/chat/chat_dossier.h"

#include <string_view>
#include <vector>

#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"

namespace {

constexpr char kCrLf[] = "\r\n";
constexpr char kWhite[] = " \t\r\n";

bool IsBlank(const std::string& text) {
    return text.find_first_not_of(kWhite) == std::string::npos;
}

std::string WithoutTrailingWhite(std::string text) {
    text.erase(text.find_last_not_of(kWhite) + 1);
    return text;
}

bool StartsWithUpper(const std::string& text, std::string_view upperPrefix) {
    return plain::Upper(text.substr(0, upperPrefix.size())) == upperPrefix;
}

// The trimmed string at path, empty when the path is missing or holds no string.
std::string StringAt(int32_t doc, const std::string& path) {
    return doc > 0 ? plain::Trim(W_JSON_GetStringByPathUtf8(doc, path)) : std::string();
}

// A string or a number at path as the payload gives it; empty for anything else.
std::string ScalarAt(int32_t doc, const std::string& path) {
    const int32_t type = W_JSON_GetTypeByPathUtf8(doc, path);
    if (type != kJsonTypeString && type != kJsonTypeNumber) {
        return std::string();
    }
    return plain::Trim(plain::Utf8(W_JSON_GetValueAsString(doc, plain::Wide(path))));
}

std::string Indexed(const char* array, int32_t i, const char* member) {
    return std::string(array) + "[" + std::to_string(i) + "]" + member;
}

std::string LowerStatus(int32_t payload) {
    return plain::Lower(StringAt(payload, "result.research.status"));
}

// The findings document parsed from the payload's result_text; empty when that text is blank or no JSON.
JsonDoc ParseFindings(int32_t payload) {
    const std::string text = StringAt(payload, "result_text");
    return JsonDoc(IsBlank(text) ? 0 : W_JSON_ParseStringUtf8(text));
}

std::string SummaryOf(int32_t findings) {
    const std::string summary = StringAt(findings, "summary");
    return StartsWithUpper(summary, "KNOWLEDGE REPOSITORY:") ? std::string() : summary;
}

// Appends "Key findings:" and one line per finding to dossier; a finding with neither a name nor a usable
// description ends the list.
void AppendFindings(int32_t findings, std::string& dossier) {
    for (int32_t i = 0; i < kLMChatDossierMaxFindings; ++i) {
        const std::string name = StringAt(findings, Indexed("knowledge_items", i, ".name"));
        std::string description = StringAt(findings, Indexed("knowledge_items", i, ".description"));
        if (plain::Lower(description.substr(0, 24)) == "search result for query:") {
            description.clear();  // the search engine's placeholder, not a finding
        }
        if (name.empty() && description.empty()) {
            return;
        }
        if (i == 0) {
            dossier += dossier.empty() ? "" : "\r\n\r\n";
            dossier += std::string("Key findings:") + kCrLf;
        }
        dossier += "- " + (name.empty() ? "Finding " + std::to_string(i + 1) : name);
        dossier += (description.empty() ? "" : ": " + description) + kCrLf;
    }
}

std::string ConceptsOf(int32_t findings) {
    std::string line;
    for (int32_t i = 0; i < kLMChatDossierMaxConcepts; ++i) {
        const std::string word = StringAt(findings, Indexed("buzzwords", i, ""));
        if (word.empty()) {
            break;
        }
        line += (line.empty() ? "Key concepts: " : ", ") + word;
    }
    return line;
}

std::string StatusSentence(const std::string& status, const std::string& prompt) {
    if (status == "no_results") {
        return "No research results were found for: " + prompt;
    }
    if (status == "search_failed") {
        return "Research could not be completed for: " + prompt;
    }
    if (status == "time_budget_exceeded") {
        return "Research reached its time budget before a full answer could be prepared for: " + prompt;
    }
    return "Research completed for: " + prompt;
}

std::string FindingsText(int32_t findings, const std::string& prompt) {
    std::string dossier = SummaryOf(findings);
    AppendFindings(findings, dossier);
    if (IsBlank(dossier)) {
        dossier = ConceptsOf(findings);
    }
    if (dossier.rfind("Key findings:", 0) == 0) {
        dossier = "Research dossier for: " + prompt + "\r\n\r\n" + dossier;
    }
    return dossier;
}

std::vector<std::string> SplitLines(const std::string& text) {
    const std::string unified = plain::ReplaceAll(plain::ReplaceAll(text, "\r\n", "\n"), "\r", "\n");
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = unified.find('\n'); end != std::string::npos; end = unified.find('\n', start)) {
        lines.push_back(unified.substr(start, end - start));
        start = end + 1;
    }
    lines.push_back(unified.substr(start));
    return lines;
}

bool IsUrlWord(const std::string& word) {
    const std::string low = plain::Lower(word);
    return low.rfind("http://", 0) == 0 || low.rfind("https://", 0) == 0 || low.rfind("www.", 0) == 0;
}

// The line's words without URLs, joined by single blanks.
std::string LineWithoutUrls(const std::string& line) {
    std::string kept;
    size_t start = 0;
    while (start <= line.size()) {
        size_t end = line.find(' ', start);
        end = end == std::string::npos ? line.size() : end;
        const std::string word = line.substr(start, end - start);
        if (!word.empty() && !IsUrlWord(word)) {
            kept += (kept.empty() ? "" : " ") + word;
        }
        start = end + 1;
    }
    return kept;
}

}  // namespace

// The dossier the synthesis reads (and the answer when the synthesis fails): summary or "Research dossier for:",
// the key findings or key concepts, else one status sentence; then the sources list when sources are wanted, or
// the same text without any URL when not. Trailing white space removed.
std::string LMChat_BuildResearchDossier(int32_t payload, const std::string& prompt, bool includeSources) {
    const JsonDoc findings = ParseFindings(payload);
    std::string dossier = findings ? FindingsText(findings.get(), prompt) : std::string();
    if (IsBlank(dossier)) {
        dossier = StatusSentence(LowerStatus(payload), prompt);
    }
    if (!includeSources) {
        return WithoutTrailingWhite(LMChat_StripUrls(dossier));
    }
    const std::string sources = LMChat_FormatSourcesList(findings.get());
    if (!IsBlank(sources)) {
        dossier = (IsBlank(dossier) ? std::string() : WithoutTrailingWhite(dossier) + "\r\n\r\n") + sources;
    }
    return WithoutTrailingWhite(dossier);
}

// "Sources:" and one "- title - url" line per source (the url alone when there is no title), each ending in CR LF;
// empty without a findings document or without sources.
std::string LMChat_FormatSourcesList(int32_t findings) {
    std::string list;
    for (int32_t i = 0; findings > 0 && i < kLMChatDossierMaxSources; ++i) {
        const std::string title = StringAt(findings, Indexed("sources", i, ".title"));
        const std::string url = StringAt(findings, Indexed("sources", i, ".url"));
        if (title.empty() && url.empty()) {
            break;
        }
        if (list.empty()) {
            list = std::string("Sources:") + kCrLf;
        }
        list += "- " + (title.empty() ? url : title) + (!title.empty() && !url.empty() ? " - " + url : "") + kCrLf;
    }
    return list;
}

// The text from its trailing "Sources:" heading (any case) to its end, in the text's own case; a heading after a
// blank line is preferred. Empty when there is none.
std::string LMChat_SourcesSection(const std::string& text) {
    const std::string low = plain::Lower(text);
    const size_t afterBlank = low.find("\r\n\r\nsources:\r\n");
    const size_t start = afterBlank != std::string::npos ? afterBlank + 4 : low.find("sources:\r\n");
    return start == std::string::npos ? std::string() : text.substr(start);
}

// True when the user's text asks for URLs, links, sources, references, citations or websites. Such a word counts
// after another word; at the very start only "url" and "urls" count, so that a text that opens with "Sources"
// as its subject asks for none.
bool LMChat_WantsSources(const std::string& text) {
    static const char* const kWords[] = {" url",      " urls",      " link",      " links",
                                         " source",   " sources",   " reference", " references",
                                         " citation", " citations", " website",   " websites"};
    const std::string low = plain::Lower(plain::TrimWhite(text));
    for (const char* word : kWords) {
        if (low.find(word) != std::string::npos) {
            return true;
        }
    }
    return low.rfind("url ", 0) == 0 || low.rfind("urls ", 0) == 0;
}

// The text without source headings and URLs: lines trimmed, empty lines, lines that begin "SOURCES:" or "SOURCE:"
// (any case) and lines left without words dropped, the rest joined with CR LF.
std::string LMChat_StripUrls(const std::string& text) {
    std::string out;
    for (const std::string& raw : SplitLines(text)) {
        const std::string line = plain::TrimWhite(raw);
        if (line.empty() || StartsWithUpper(line, "SOURCES:") || StartsWithUpper(line, "SOURCE:")) {
            continue;
        }
        const std::string kept = LineWithoutUrls(line);
        if (!kept.empty()) {
            out += (out.empty() ? "" : kCrLf) + kept;
        }
    }
    return plain::TrimWhite(out);
}

// The research turn's thinking header: the marker line, then status, iterations, requested depth and elapsed
// seconds as the payload gives them, each only when present.
std::string LMChat_ResearchNote(int32_t payload) {
    static const struct {
        const char* label;
        const char* path;
    } kLines[] = {
        {"Status: ", "result.research.status"},
        {"Iterations: ", "result.research.iterations"},
        {"Requested dive depth: ", "result.research.min_depth"},
        {"Elapsed seconds: ", "result.research.elapsed_seconds"},
    };
    std::string note = kLMChatResearchMarker;
    for (const auto& line : kLines) {
        const std::string value = payload > 0 ? ScalarAt(payload, line.path) : std::string();
        if (!value.empty()) {
            note += kCrLf + (line.label + value);
        }
    }
    return note;
}

// With sources wanted, a sources section at hand and an answer that holds no http:// or https:// address, the
// answer (trailing white space removed), a blank line and the sources; otherwise the answer unchanged.
std::string LMChat_ApplySourcesRule(const std::string& answer, const std::string& sources, bool includeSources) {
    const std::string low = plain::Lower(answer);
    if (!includeSources || IsBlank(sources) || low.find("http://") != std::string::npos ||
        low.find("https://") != std::string::npos) {
        return answer;
    }
    return WithoutTrailingWhite(answer) + "\r\n\r\n" + sources;
}
