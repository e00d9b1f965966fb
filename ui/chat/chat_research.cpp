// The one-shot research run: topic derivation with its drift test, the research tool call with one retry, the
// dossier, and the synthesis through the IQ chain or the plain model. No state survives a run: every document is
// freed on every path (JsonDoc owners).
#include "ui/chat/chat_research.h"

#include <cctype>

#include "ai/local/lms_chat.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "json/json_doc.h"
#include "json/load.h"
#include "json/parser.h"
#include "json/text.h"
#include "tools/web/web_research.h"
#include "ui/chat/chat_controls.h"
#include "ui/chat/chat_conversation.h"
#include "ui/chat/chat_dossier.h"
#include "ui/chat/chat_hooks.h"
#include "ui/chat/chat_layout.h"
#include "ui/chat/chat_transcript.h"
#include "ui/chat/chat_window.h"

using plain::Lower;
using plain::Trim;
using plain::TrimWhite;

namespace {

constexpr char kCrLf[] = "\r\n";
constexpr char kCancelled[] = "Research cancelled.";
constexpr char kProvider[] = "ddg";
constexpr size_t kLogQueryChars = 240;
constexpr size_t kThinkingQueryChars = 400;
constexpr int32_t kDeriveTokens = 384;
constexpr float kDeriveTemperature = 0.2f;

// Entries are compared exactly with words from LMChat_NormalizeWords, so they must be lower case
// and free of punctuation. That is why "doesn" stands here: the apostrophe in "doesn't" becomes a
// blank and splits the word.
const char* const kStopWords[] = {
    "this",   "that",   "these", "those", "then",  "than",   "with",     "from",       "into",  "about",
    "after",  "before", "make",  "good",  "best",  "more",   "less",     "most",       "some",  "your",
    "their",  "there",  "where", "when",  "what",  "which",  "while",    "will",       "would", "could",
    "should", "have",   "has",   "had",   "been",  "being",  "using",    "used",       "give",  "show",
    "tell",   "need",   "want",  "does",  "doesn", "please", "detailed", "actionable", "system"};

// A context without a flag counts as not cancelled. The flag is polled between the steps of a run,
// so a stop takes effect at the next check and this test does not interrupt a call in progress.
bool INT_Cancelled(const LMChat_ResearchContext& ctx) {
    return ctx.cancel != nullptr && *ctx.cancel != 0;
}

// Without a window the status texts are dropped, which lets a run proceed with no window.
void INT_Status(HWND window, const std::string& text) {
    if (window != nullptr)
        LMChat_SetCtlText(window, kLMChatStatusLine, text);
}

// Trailing white space goes first so that appended lines do not drift apart. An empty `thinking`
// ends up starting with a line break.
void INT_AppendLine(std::string& thinking, const std::string& line) {
    thinking = plain::TrimRight(thinking) + kCrLf + line;
}

std::string INT_CollapseBlanks(std::string text) {
    // One replace pass over four blanks can still leave two, hence the loop until no pair remains.
    while (text.find("  ") != std::string::npos)
        text = plain::ReplaceAll(text, "  ", " ");
    return text;
}

// The first `n` characters (not bytes) of a UTF-8 text.
std::string INT_FirstChars(const std::string& text, size_t n) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes have the form 10xxxxxx, so the mask counts lead bytes only. The
        // cut falls where character n+1 begins: "aéb" is four bytes, and with n = 2 the loop stops
        // at byte 3 and returns "aé" whole.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == n)
                return text.substr(0, i);
            ++chars;
        }
    }
    return text;
}

std::string INT_LastChars(const std::string& text, size_t n) {
    size_t chars = 0;
    for (size_t i = text.size(); i > 0; --i) {
        // Walking backwards, the count rises on lead bytes only, so the returned tail starts on a
        // whole character. A text with fewer than n characters is returned complete.
        if ((static_cast<unsigned char>(text[i - 1]) & 0xC0) != 0x80 && ++chars == n)
            return text.substr(i - 1);
    }
    return text;
}

size_t INT_CharCount(const std::string& text) {
    size_t chars = 0;
    for (unsigned char c : text)
        chars += (c & 0xC0) != 0x80 ? 1 : 0;
    return chars;
}

// Probes the indices from 0 until one is absent, so a payload without findings gives 0. The result
// stops at kLMChatDossierMaxSources even when the payload lists more.
int32_t INT_FindingCount(int32_t payload) {
    int32_t n = 0;
    while (n < kLMChatDossierMaxSources &&
           W_JSON_GetTypeByPathUtf8(payload, "result.research.findings[" + std::to_string(n) + "]") > 0)
        ++n;
    return n;
}

// The payload's status word. The web research engine reports a first search that failed as "failed" and a search
// that found nothing as "completed" without findings; both count as the words the retry looks for.
std::string INT_PayloadStatus(int32_t payload) {
    std::string status = W_JSON_GetStringByPathUtf8(payload, "result.research.status");
    if (Trim(status).empty())
        status = W_JSON_GetStringByPathUtf8(payload, "research.status");
    status = Lower(Trim(status));
    if (status == "failed")
        return "search_failed";
    // "completed" is turned into "no_results" only if the findings list exists and is empty. A
    // payload of another shape also counts 0 findings, but keeps its own status and so does not
    // set off a retry.
    const bool engineDocument = W_JSON_GetTypeByPathUtf8(payload, "result.research.findings") > 0;
    if (status == "completed" && engineDocument && INT_FindingCount(payload) == 0)
        return "no_results";
    return status;
}

// The dossier reads a findings document at "result_text"; the web research engine lists its findings under
// "result.research" instead. Their titles, excerpts and addresses become that document when the payload has none.
void INT_AddFindingsDocument(int32_t payload) {
    // An existing "result_text" is left as it is, and a payload with no findings list gets none.
    // An empty list still produces a document, with both of its arrays empty.
    if (W_JSON_GetTypeByPathUtf8(payload, "result_text") > 0 ||
        W_JSON_GetTypeByPathUtf8(payload, "result.research.findings") <= 0)
        return;
    // The document is put together as text and stored as a string value, so it is JSON inside
    // JSON. The escaping here serves the inner document; a quote in a page title would otherwise
    // end its string early.
    const auto quote = [](const std::string& text) { return "\"" + W_JSON_EscapeStringUtf8(text) + "\""; };
    std::string items, sources;
    const int32_t count = INT_FindingCount(payload);
    for (int32_t i = 0; i < count; ++i) {
        const std::string at = "result.research.findings[" + std::to_string(i) + "].";
        const std::string title = W_JSON_GetStringByPathUtf8(payload, at + "title");
        const std::string url = W_JSON_GetStringByPathUtf8(payload, at + "url");
        items += std::string(items.empty() ? "" : ",") + "{\"name\":" + quote(title) +
                 ",\"description\":" + quote(W_JSON_GetStringByPathUtf8(payload, at + "excerpt")) + "}";
        // A finding without an address still counts as knowledge but gives no source entry, so the
        // two arrays can differ in length and must not be matched by index.
        if (!Trim(url).empty())
            sources +=
                std::string(sources.empty() ? "" : ",") + "{\"title\":" + quote(title) + ",\"url\":" + quote(url) + "}";
    }
    W_JSON_SetStringByPathUtf8(payload, "result_text",
                               "{\"knowledge_items\":[" + items + "],\"sources\":[" + sources + "]}");
}

std::string INT_DeriveUserText(const std::string& transcript, const std::string& prompt) {
    return std::string(
               "Treat the latest user message as the primary task. Use the earlier conversation only "
               "to resolve ambiguous references or missing details from that latest message. Never switch "
               "the research topic to an older topic. If the latest message is already standalone, keep "
               "the topic anchored to it and preserve its intent almost unchanged.") +
           kCrLf + kCrLf +
           "Return only one concise research query or search brief, not an answer, not JSON, not bullet points. "
           "Include the key products, APIs, file names, errors, versions, constraints, and named entities that "
           "matter for external web research. Ignore chit-chat and details that do not affect the latest task." +
           kCrLf + kCrLf + "Conversation transcript:" + kCrLf + transcript + kCrLf + kCrLf +
           "Latest user message:" + kCrLf + Trim(prompt);
}

// One synthesis execution: the answer with the sources rule applied and the lines of its thinking, or false.
bool INT_Synthesize(const std::string& synthesisPrompt,
                    LMChat_IQSettings settings,
                    const LMChat_ResearchContext& ctx,
                    bool includeSources,
                    const std::string& sources,
                    std::string& answer,
                    std::string& trace) {
    std::string text;
    // A blank text counts as a failure just like a failed call, so the caller moves on to its next
    // fallback. `answer` is then untouched, but `trace` may already have been written.
    if (!LMChat_ExecuteWithIQTools(synthesisPrompt, settings, ctx.exec, text, trace) || TrimWhite(text).empty())
        return false;
    answer = LMChat_ApplySourcesRule(text, sources, includeSources);
    return true;
}

}  // namespace

// A value below the minimum is treated as unset and becomes the default, not the minimum, while
// one above the maximum is lowered to the maximum.
int32_t LMChat_ClampResearchBudget(int32_t seconds) {
    if (seconds < kLMChatResearchMinBudgetSec)
        return kLMChatResearchDefaultBudgetSec;
    return seconds > kLMChatResearchMaxBudgetSec ? kLMChatResearchMaxBudgetSec : seconds;
}

// As with the budget, 0 or a negative depth selects the default and not the lowest depth.
int32_t LMChat_ClampResearchDepth(int32_t depth) {
    if (depth < 1)
        return kLMChatResearchDefaultDepth;
    return depth > kLMChatResearchMaxDepth ? kLMChatResearchMaxDepth : depth;
}

// Gathers the inputs of a run once, so that later steps read the context and not the conversation
// or the settings.
LMChat_ResearchContext LMChat_CaptureResearchContext(HWND window) {
    LMChat_ResearchContext ctx;
    ctx.exec = LMChat_CaptureExecInputs(window);
    ctx.conversationCount = LMChat_ConversationState().count;
    ctx.transcript = LMChat_BuildTranscript();
    ctx.researchIQSoftTimeoutSec = LMChat_Settings().ResearchIQSoftTimeoutSec;
    // This is a pointer to the live flag and not its value, so a stop requested after the capture
    // is still seen by the run.
    ctx.cancel = &LMChat_State().cancelRequested;
    return ctx;
}

// Turns a model's reply into a single-line query: line breaks and tabs become blanks, then a label
// or bullet and the enclosing quotes are removed. A blank reply gives an empty string, which the
// derivation treats as a failure.
std::string LMChat_CleanResearchQuery(const std::string& text) {
    std::string t = Trim(text);
    t = plain::ReplaceAll(t, "\r\n", " ");
    t = plain::ReplaceAll(t, "\n", " ");
    t = plain::ReplaceAll(t, "\t", " ");
    t = INT_CollapseBlanks(t);
    // Each prefix is tried once, in this order and with exact case. The trim after a hit lets a
    // later prefix match: "Search query: - sqlite wal" first loses the label, then the bullet, and
    // becomes "sqlite wal".
    for (const char* prefix : {"Research query:", "Search query:", "Query: ", "- ", "* "}) {
        if (t.rfind(prefix, 0) == 0)
            t = Trim(t.substr(std::string(prefix).size()));
    }
    // A lone quote character is front and back at once; the size test keeps it from being taken
    // for a pair.
    if (t.size() > 1 && t.front() == '"' && t.back() == '"')
        t = t.substr(1, t.size() - 2);
    return INT_FirstChars(Trim(t), kLMChatResearchQueryChars);
}

// Reduces a text to lower-case words parted by single blanks, the form the drift test compares.
// Prompt and query both pass through here, so "GPT-4.1" becomes "gpt 4 1" on either side and
// spelling with other punctuation still matches.
std::string LMChat_NormalizeWords(const std::string& text) {
    std::string t = Trim(Lower(text));
    t = plain::ReplaceAll(t, "\r\n", " ");
    for (char c : std::string("\n\t.,;:!?()[]{}\"'/\\-_="))
        t = plain::ReplaceAll(t, std::string(1, c), " ");
    return Trim(INT_CollapseBlanks(t));
}

bool LMChat_IsStopWord(const std::string& word) {
    if (word.empty())
        return true;
    for (const char* stop : kStopWords) {
        if (word == stop)
            return true;
    }
    return false;
}

// The drift test: a derived query passes once two significant words of the prompt occur in it. For
// "Compare sqlite and duckdb speed" the significant words are compare, sqlite, duckdb and speed;
// "sqlite duckdb benchmark" shares two and passes, while "postgres tuning guide" shares none and
// is refused.
bool LMChat_QueryKeepsPromptWords(const std::string& prompt, const std::string& derivedQuery) {
    const std::string words = LMChat_NormalizeWords(prompt);
    // The blanks at both ends let the first and last word be searched like the others, as whole
    // words: "port" is not found inside "support".
    const std::string haystack = " " + LMChat_NormalizeWords(derivedQuery) + " ";
    int32_t significant = 0;
    int32_t shared = 0;
    size_t start = 0;
    while (start <= words.size()) {
        const size_t blank = words.find(' ', start);
        const std::string word = words.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
        // After the last word `start` is set beyond the end, which stops the loop. An empty prompt
        // makes one pass with an empty word, and that is skipped.
        start = blank == std::string::npos ? words.size() + 1 : blank + 1;
        // Length is counted in characters, so "für" is too short at three although it takes four
        // bytes.
        if (INT_CharCount(word) < 4 || LMChat_IsStopWord(word))
            continue;
        ++significant;
        // A word that appears twice in the prompt is counted twice, here and in `significant`.
        if (haystack.find(" " + word + " ") != std::string::npos && ++shared >= 2)
            return true;
    }
    // A prompt with fewer than two significant words cannot supply two matches, so its query is
    // accepted unchecked. "and the price?" has only "price", and such follow-ups are the ones that
    // need the conversation to be understood.
    return significant < 2;
}

// Asks the model for a query that stands without the conversation. True means `query` holds the
// model's version; false means it holds the trimmed prompt, which is still good to search with.
// `note` gives the reason in both cases, so false is not an error to the caller.
bool LMChatResearchDerive(HWND window,
                          const std::string& prompt,
                          const LMChat_ResearchContext& ctx,
                          std::string& query,
                          std::string& note) {
    (void)window;
    note.clear();
    // Set before the first exit, so that each fallback below returns a usable query.
    query = Trim(prompt);
    if (ctx.conversationCount == 0) {
        note = "No prior conversation. Using current message directly for research.";
        return false;
    }
    const std::string model = Trim(ctx.exec.modelA);
    if (model.empty()) {
        note = "No AI model available for conversation topic extraction. Using current message directly.";
        return false;
    }
    std::string transcript = Trim(ctx.transcript);
    // Of a long conversation the end is kept, since the latest turns are the likeliest to explain
    // what the prompt refers to.
    if (INT_CharCount(transcript) > kLMChatTranscriptTailChars)
        transcript = INT_LastChars(transcript, kLMChatTranscriptTailChars);
    MCP_Log(kLogInfo, "LMChatResearchDerive: model=" + model +
                          ", transcript_len=" + std::to_string(INT_CharCount(transcript)) +
                          ", prompt_len=" + std::to_string(INT_CharCount(prompt)));
    const std::string reply =
        LMS_SimpleChat(model, "You extract concise web research queries from ongoing conversations.",
                       INT_DeriveUserText(transcript, prompt), kDeriveTemperature, kDeriveTokens);
    MCP_Log(kLogInfo, "LMChatResearchDerive: result_len=" + std::to_string(INT_CharCount(Trim(reply))));
    const std::string derived = LMChat_CleanResearchQuery(reply);
    if (Trim(derived).empty()) {
        note = "AI topic extraction returned no query. Using current message directly.";
        MCP_Log(kLogWarn, "LMChatResearchDerive: empty derived query.");
        return false;
    }
    // The model may answer with an older topic of the transcript in spite of its instructions, so
    // the query is checked against the prompt before it is used.
    if (!LMChat_QueryKeepsPromptWords(prompt, derived)) {
        note = "AI topic extraction drifted away from the latest user message. Using current message directly.";
        MCP_Log(kLogWarn, "LMChatResearchDerive: derived query drifted away from latest prompt -> " +
                              INT_FirstChars(derived, kLogQueryChars));
        return false;
    }
    query = derived;
    note = "Research query derived from full conversation context.";
    MCP_Log(kLogInfo, "LMChatResearchDerive: derived_query=" + INT_FirstChars(derived, kLogQueryChars));
    return true;
}

// Builds the tool request and hands it to LMChat_DispatchResearch. The result is a document handle
// the caller must free, or 0 for an empty query or a failure.
int32_t LMChat_RunWebResearch(HWND window,
                              const std::string& query,
                              int32_t timeBudgetSec,
                              int32_t depth,
                              int32_t includeSources,
                              const std::string& provider) {
    const std::string q = Trim(query);
    if (q.empty())
        return 0;
    // The owner frees the request when this function returns, which is after the dispatch has
    // finished with it. The returned payload is a separate document.
    JsonDoc request(W_JSON_ParseStringUtf8("{}"));
    if (!request)
        return 0;
    const int32_t doc = request.get();
    W_JSON_SetStringByPathUtf8(doc, "params.name", "WebTools::Research");
    W_JSON_SetStringByPathUtf8(doc, "params.arguments.query", q);
    // The budget travels as a string with its unit, so 90 is sent as "90s", unlike the depth and
    // the sources flag, which are sent as numbers.
    W_JSON_SetStringByPathUtf8(doc, "params.arguments.time_budget", std::to_string(timeBudgetSec) + "s");
    // Both limits get the same value: a depth of 3 asks for at least 3 and at most 3.
    W_JSON_SetNumberByPathUtf8(doc, "params.arguments.max_depth", std::to_string(depth));
    W_JSON_SetNumberByPathUtf8(doc, "params.arguments.min_depth", std::to_string(depth));
    W_JSON_SetNumberByPathUtf8(doc, "params.arguments.include_sources", includeSources != 0 ? "1" : "0");
    W_JSON_SetStringByPathUtf8(doc, "params.arguments.provider", provider);
    INT_Status(window, "Running one-shot research...");
    return LMChat_DispatchResearch(doc);
}

// Runs the request and finds the research payload in the response. The request remains the
// caller's to free; the returned handle becomes the caller's as well, and 0 means no usable
// payload.
int32_t LMChat_DispatchResearch(int32_t requestDoc) {
    if (requestDoc <= 0)
        return 0;
    // The web research family is not routed by the tool dispatcher; its engine takes the tool request as it stands.
    JsonDoc response(FM_Web_Research(requestDoc));
    if (!response)
        return 0;
    // The payload may be JSON text in the tool result's content, which can sit at the top level or
    // under "result".
    std::string text = W_JSON_GetStringByPathUtf8(response.get(), "content[0].text");
    if (TrimWhite(text).empty())
        text = W_JSON_GetStringByPathUtf8(response.get(), "result.content[0].text");
    if (!TrimWhite(text).empty()) {
        // Text that does not parse is not yet a failure; the response itself may still be the
        // payload, so control falls through to the shape test.
        const int32_t payload = W_JSON_ParseStringUtf8(text);
        if (payload > 0)
            return payload;
    }
    // The response is accepted as a payload only when it carries a research status or a result
    // text. Other documents, such as a plain error reply, give 0.
    if (W_JSON_GetTypeByPathUtf8(response.get(), "result.research.status") > 0 ||
        W_JSON_GetTypeByPathUtf8(response.get(), "result_text") > 0) {
        // The findings are converted on this path only; a payload parsed from the content text is
        // returned as it came.
        INT_AddFindingsDocument(response.get());
        // Ownership passes to the caller here. With get() in place of release(), the owner would
        // free the document on return and the caller would hold a dead handle.
        return response.release();
    }
    return 0;
}

std::string LMChat_BuildSynthesisPrompt(const std::string& prompt, const std::string& dossier, bool includeSources) {
    const std::string lines[] = {
        "Use the web research dossier below to produce one direct, evaluated answer for the user.",
        "Do not behave like a search engine.",
        includeSources
            ? "At the end, append a short Sources section with the researched URLs that materially support the answer."
            : "Do not output URLs, source lists, or website recommendations unless the user explicitly asked for them.",
        "Read the dossier, evaluate the evidence, and return the best actionable answer.",
        "If the user asked for a plan, system, strategy, or design, synthesize one concrete recommendation instead "
        "of listing options.",
        "Mention uncertainty briefly only when conflicting evidence materially affects the recommendation.",
        "",
        "Original user request:",
        Trim(prompt),
        "",
        "Web research dossier:",
        Trim(dossier)};
    std::string text = lines[0];
    for (size_t i = 1; i < sizeof(lines) / sizeof(lines[0]); ++i)
        text += kCrLf + lines[i];
    // The dossier comes last so that an overlong prompt loses the end of the dossier first, and
    // not the instructions or the user's request.
    return INT_FirstChars(text, kLMChatSynthesisPromptChars);
}

// Sets up the first synthesis attempt, through the IQ chain. False means that no chain is in
// effect and the attempt is to be skipped; `out` is then only partly prepared and should not be
// executed.
bool LMChat_PrepareResearchIQ(const LMChat_IQSettings& snapshot,
                              int32_t researchSoftTimeoutSec,
                              LMChat_IQSettings& out,
                              std::string& chain) {
    out = snapshot;
    // Without blanks the chain has one spelling for the settings, the log and the search below.
    chain = plain::ReplaceAll(LMChat_EffectiveChain(snapshot), " ", "");
    // The web material is already in the dossier, so the synthesis does not go to the web again.
    out.useWeb = 0;
    out.failFastFallback = 1;
    // The timeout is only ever raised: 60 with a research value of 180 becomes 180, while 300
    // stays 300.
    if (out.softTimeoutSec < researchSoftTimeoutSec)
        out.softTimeoutSec = researchSoftTimeoutSec;
    if (chain.empty())
        return false;
    out.useTools = 1;
    out.chainCsv = LMChat_CutText(chain, kLMChatChainBytes);
    // "AUTO" fills in only when the preset is blank; a preset chosen in the settings is kept.
    if (chain.find("betterprompt") != std::string::npos && Trim(out.betterPromptPreset).empty())
        out.betterPromptPreset = "AUTO";
    return true;
}

// Sets up the second attempt, one direct model call: web, tools and chain are all switched off,
// while the other settings keep the snapshot's values. The timeout is raised by the same rule as
// for the chain.
void LMChat_PrepareDirectSynthesis(const LMChat_IQSettings& snapshot,
                                   int32_t researchSoftTimeoutSec,
                                   LMChat_IQSettings& out) {
    out = snapshot;
    out.useWeb = 0;
    out.useTools = 0;
    out.chainCsv.clear();
    out.useDirect = 1;
    out.failFastFallback = 0;
    if (out.softTimeoutSec < researchSoftTimeoutSec)
        out.softTimeoutSec = researchSoftTimeoutSec;
}

// Runs derivation, search, dossier and synthesis in turn. A failed IQ chain falls back to the
// direct model, and a failed direct model to the dossier itself, so true does not prove that a
// model wrote the answer. False means a cancel, no payload or an empty result, with the reason in
// `thinking`.
bool LMChatResearchExec(HWND window,
                        const std::string& prompt,
                        std::string& answer,
                        std::string& thinking,
                        int32_t timeBudgetSec,
                        int32_t depth,
                        int32_t includeSources,
                        const LMChat_IQSettings& iq,
                        const LMChat_ResearchContext& ctx) {
    answer.clear();
    thinking.clear();
    const int32_t budget = LMChat_ClampResearchBudget(timeBudgetSec);
    const int32_t clampedDepth = LMChat_ClampResearchDepth(depth);
    // Sources are wanted when the caller's flag is set or the prompt asks for them. This one value
    // goes to the search, the dossier, the synthesis prompt and the sources rule, which must
    // agree.
    const bool flag = includeSources != 0 || LMChat_WantsSources(prompt);
    const std::string trimmedPrompt = Trim(prompt);
    std::string query = trimmedPrompt;
    if (INT_Cancelled(ctx)) {
        thinking = kCancelled;
        return false;
    }
    INT_Status(window, "Analyzing conversation for research topics...");
    std::string note;
    const bool derived = LMChatResearchDerive(window, prompt, ctx, query, note);
    if (Trim(query).empty())
        query = trimmedPrompt;
    MCP_Log(kLogInfo, std::string("LMChatResearchExec: derived=") + (derived ? "1" : "0") +
                          ", query=" + INT_FirstChars(query, kLogQueryChars));
    if (INT_Cancelled(ctx)) {
        thinking = kCancelled;
        return false;
    }
    JsonDoc payload(LMChat_RunWebResearch(window, query, budget, clampedDepth, flag ? 1 : 0, kProvider));
    if (!payload) {
        // A stopped search and a failed one both arrive as no payload, so the flag decides which
        // message is shown.
        if (INT_Cancelled(ctx)) {
            thinking = kCancelled;
        } else {
            thinking = "Research returned no payload.";
            MCP_Log(kLogWarn, "LMChatResearchExec: dispatch returned no payload.");
        }
        return false;
    }
    const std::string status = INT_PayloadStatus(payload.get());
    // The retry makes sense only if the first search used different words. If the query was not
    // derived, or differs from the prompt only in case, the same search would run twice. There is
    // no loop, so a run searches at most twice.
    if ((status == "search_failed" || status == "no_results") && derived && Lower(query) != Lower(trimmedPrompt)) {
        MCP_Log(kLogWarn, "LMChatResearchExec: derived query returned " + status + "; retrying original prompt.");
        // The first payload is freed before the second search starts; `status` is a copy and
        // remains valid.
        payload.reset();
        if (INT_Cancelled(ctx)) {
            thinking = kCancelled;
            return false;
        }
        query = trimmedPrompt;
        payload.reset(LMChat_RunWebResearch(window, query, budget, clampedDepth, flag ? 1 : 0, kProvider));
        if (!payload) {
            if (INT_Cancelled(ctx)) {
                thinking = kCancelled;
            } else {
                thinking = "Research retry returned no payload.";
                MCP_Log(kLogWarn, "LMChatResearchExec: retry dispatch returned no payload.");
            }
            return false;
        }
        // The status is not tested again after the retry, so a second search without findings also
        // goes on to the dossier.
        note = (Trim(note).empty() ? std::string() : plain::TrimRight(note) + kCrLf) +
               "Derived query produced no results. Retried with the original user prompt.";
    }
    const std::string dossier = LMChat_BuildResearchDossier(payload.get(), prompt, flag);
    // The sources section is taken from the dossier rather than from a model's answer, so
    // LMChat_ApplySourcesRule works with the addresses the search returned.
    const std::string sources = LMChat_SourcesSection(dossier);
    // The dossier stands in as the answer until a synthesis replaces it. A cancel further down
    // returns false with the dossier still in `answer`, so callers must go by the return value and
    // not by whether the text is empty.
    answer = dossier;
    thinking = LMChat_ResearchNote(payload.get());
    if (!Trim(note).empty())
        thinking += kCrLf + note;
    // After a retry `query` equals the prompt again, so this line appears only when the derived
    // query is the one whose results were used.
    if (derived && Lower(query) != Lower(trimmedPrompt))
        thinking += std::string(kCrLf) + "Derived research query: " + INT_FirstChars(query, kThinkingQueryChars);
    // What the synthesis needs has been copied into strings, so the document is not held during
    // the model calls, which can be long.
    payload.reset();
    const std::string synthesisPrompt = LMChat_BuildSynthesisPrompt(prompt, dossier, flag);
    if (INT_Cancelled(ctx)) {
        INT_AppendLine(thinking, kCancelled);
        return false;
    }
    LMChat_IQSettings settingsA;
    std::string chain;
    // With no chain in effect this block is skipped silently, and the direct synthesis below runs
    // without a failure line in `thinking`.
    if (LMChat_PrepareResearchIQ(iq, ctx.researchIQSoftTimeoutSec, settingsA, chain)) {
        INT_Status(window, "Post-processing research with IQTools...");
        MCP_Log(kLogInfo, "LMChatResearchIQ: begin chain=" + chain);
        // The attempt writes to its own strings, so a failure leaves the dossier in `answer` and
        // puts no partial trace into `thinking`.
        std::string a1, t1;
        if (INT_Synthesize(synthesisPrompt, settingsA, ctx, flag, sources, a1, t1)) {
            answer = a1;
            INT_AppendLine(thinking, "Research synthesis: IQTools");
            INT_AppendLine(thinking, "IQ chain: " + chain);
            if (!TrimWhite(t1).empty())
                thinking += kCrLf + t1;
            MCP_Log(kLogInfo, "LMChatResearchIQ: success chain=" + chain +
                                  ", response_len=" + std::to_string(INT_CharCount(Trim(answer))));
        } else {
            INT_AppendLine(thinking, "IQ post-processing failed; falling back to direct research synthesis.");
            MCP_Log(kLogWarn, "LMChatResearchIQ: failed chain=" + chain);
        }
    }
    // An answer still equal to the dossier shows that the IQ step was skipped or failed. A chain
    // that merely handed the dossier back is treated the same way.
    if (TrimWhite(answer).empty() || answer == dossier) {
        // The chain may have failed because of a stop, so the flag is read again before a second
        // model call is started.
        if (INT_Cancelled(ctx)) {
            INT_AppendLine(thinking, kCancelled);
            return false;
        }
        LMChat_IQSettings settingsB;
        LMChat_PrepareDirectSynthesis(iq, ctx.researchIQSoftTimeoutSec, settingsB);
        INT_Status(window, "Synthesizing evaluated research answer...");
        std::string a2, t2;
        if (INT_Synthesize(synthesisPrompt, settingsB, ctx, flag, sources, a2, t2)) {
            answer = a2;
            INT_AppendLine(thinking, "Research synthesis: direct model");
            if (!TrimWhite(t2).empty())
                thinking += kCrLf + t2;
            MCP_Log(kLogInfo, "LMChatResearchSynthesis: direct success, response_len=" +
                                  std::to_string(INT_CharCount(Trim(answer))));
        } else {
            // The dossier is still in `answer` and is returned as a success, so the results of the
            // search are not lost when no model can evaluate them.
            INT_AppendLine(thinking, "Direct research synthesis failed; returning condensed dossier.");
            MCP_Log(kLogWarn, "LMChatResearchSynthesis: direct synthesis failed; keeping dossier.");
        }
    }
    // A blank answer gets this far only when the dossier was blank and the direct synthesis failed
    // too.
    if (!TrimWhite(answer).empty()) {
        MCP_Log(kLogInfo, "LMChatResearchExec: response_len=" + std::to_string(INT_CharCount(Trim(answer))) +
                              ", thinking_len=" + std::to_string(INT_CharCount(Trim(thinking))));
        return true;
    }
    if (TrimWhite(thinking).empty())
        thinking = "Research returned an empty result.";
    MCP_Log(kLogWarn, "LMChatResearchExec: empty formatted response.");
    return false;
}
