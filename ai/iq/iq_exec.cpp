// The IQ execution request and its facade. No state of its own: every routine works on the records its caller
// passes, on the caller's thread, besides the link to the prompt executors. The one setting a run carries beyond its
// records, its output-token limit, is held in an IQ run scope on the calling thread for the length of the run, so it
// reaches this run's model calls (and those of the IQ tasks the run starts, which inherit the scope) and no other
// run's.
#include "ai/iq/iq_exec.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ai/iq/iq_betterprompt_catalog.h"
#include "ai/iq/iq_exec_guard.h"
#include "ai/iq/iq_model.h"
#include "ai/iq/iq_result_text.h"
#include "ai/local/lms_selector.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/log.h"
#include "tools/registry/tool_args.h"

using plain::Lower;
using plain::Trim;
using plain::Upper;

namespace {

// Last resort for the wait limits, in FillTimeouts and again in IQExec_EffectiveWaitSeconds, so
// both paths end at the same number.
constexpr int32_t kDefaultWaitSec = 90;

std::atomic<IQExecutorsFn> g_executors{nullptr};  // set once at start-up (or by tests); read by every run

// NUL bytes go before the trim, so a field that was never written comes out as an empty word.
std::string Word(const std::string& text) {
    return Lower(Trim(IQExec_CleanText(text)));
}

// The returned word is the cleaned lower-case form or the default. With the list "vote,synthesize"
// and the default "synthesize", " VOTE " gives "vote" and "majority" gives "synthesize".
std::string BoundedWord(const std::string& text, const char* list, const char* defaultValue) {
    const std::string word = Word(text);
    return IQChain_ListHas(list, word) ? word : defaultValue;
}

// One option field that accepts a closed set of words. The fields differ in width and so in array
// type, which is why the row keeps an accessor returning a plain char pointer plus the width, not
// a member pointer.
struct WordField {
    char* (*field)(IQExecRequest&);
    size_t width;
    const char* list;
    const char* defaultValue;
};
// The field name feeds both the accessor and sizeof, so the stored width cannot drift from the
// record's declaration. The lambda captures nothing, which is what lets it convert to the plain
// function pointer of the row.
#define IQ_EXEC_WORD(name, list, def)                                                   \
    {                                                                                   \
        [](IQExecRequest& r) { return r.name; }, sizeof(IQExecRequest::name), list, def \
    }
// The row order is fixed: MCP_IQExec_RunConfig picks rows by index 0 to 4, so a row moved or
// inserted in the middle would send one option's word into another argument.
// IQExec_NormalizeRequest walks the table and does not depend on the order.
const WordField kWordFields[] = {
    IQ_EXEC_WORD(iq_exec_mode, "auto,fanout,pipeline", "auto"),
    IQ_EXEC_WORD(mv_mode, "vote,synthesize", "synthesize"),
    IQ_EXEC_WORD(val_validation_type, "all,factual,logic,code,complete", "all"),
    IQ_EXEC_WORD(ens_merge_strategy, "sequential,parallel", "sequential"),
    IQ_EXEC_WORD(deb_conclusion_type, "both,winner,synthesis", "both"),
};
#undef IQ_EXEC_WORD

// Needs a mutable record because the accessor returns a writable pointer, though nothing is
// written here.
std::string FieldWord(IQExecRequest& r, const WordField& f) {
    return BoundedWord(IQExec_FieldText(f.field(r), f.width), f.list, f.defaultValue);
}

// The fallback is tested after normalising, so it covers an empty field as well as a text that the
// normaliser turns into blanks.
std::string GuardProfile(const std::string& text) {
    const std::string profile = IQGuard_NormalizeProfile(IQExec_CleanText(text));
    return Trim(profile).empty() ? "legacy_inproc" : profile;
}

// The leading decimal number of a text, rounded half to even; 0 when there is none.
int32_t LeadingNumber(const std::string& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    // An unmoved end pointer means no digits were read. strtod also accepts "inf" and "nan" and
    // turns an overflowing text such as "1e999" into infinity; the finite test maps all of these
    // to 0.
    if (end == start || !std::isfinite(value))
        return 0;
    // Under the default rounding mode "2.5" gives 2 and "3.5" gives 4.
    const double rounded = std::nearbyint(value);
    // The range is tested while the value is still a double, because converting an out-of-range
    // double to an integer is undefined. "3e9" therefore gives 2147483647.
    if (rounded > 2147483647.0)
        return 2147483647;
    return rounded < -2147483648.0 ? INT32_MIN : static_cast<int32_t>(rounded);
}

// The four-step fill of a run's wait limits: each takes the other when below 1, and 90 s as the last resort.
void FillTimeouts(int32_t& hard, int32_t& soft) {
    // Traced: 0 and 30 become 30 and 30; 120 and 0 become 120 and 120. With 0 and 0 the first two
    // steps change nothing, the third sets hard to 90 and the fourth copies it to soft, so both
    // leave here at 1 or more.
    if (hard < 1)
        hard = soft;
    if (soft < 1)
        soft = hard;
    if (hard < 1)
        hard = kDefaultWaitSec;
    if (soft < 1)
        soft = hard;
}

// Expects a word already passed through IQExec_NormalizeProvider: "xai" is not in the list, only
// its normalised form "grok" is.
bool IsRouteProvider(const std::string& word) {
    return IQChain_ListHas("openai,openrouter,deepseek,grok,anthropic,google,cohere,agnes,local", word);
}

// A missing or blank argument keeps the value already in the field. A text without a leading
// number counts as given and stores 0.
void ReadNumber(int32_t doc, const char* keys, int32_t& field) {
    const std::string value = IQExec_ReadAliasedArg(doc, keys);
    if (!Trim(value).empty())
        field = LeadingNumber(Trim(value));
}

// Stores the text as it came, cut to the field's width; the check against the allowed words
// happens later, in IQExec_NormalizeRequest. A blank argument keeps the default.
template <size_t N>
void ReadWord(int32_t doc, const char* keys, char (&field)[N]) {
    const std::string value = IQExec_ReadAliasedArg(doc, keys);
    if (!Trim(value).empty())
        IQExec_Store(field, value);
}

// The field's present value doubles as the default, so an unrecognised word leaves the flag as the
// caller set it.
void ReadBool(int32_t doc, const char* keys, int32_t& field) {
    const std::string value = IQExec_ReadAliasedArg(doc, keys);
    if (!value.empty())
        field = IQExec_ParseBoolWord(value, field);
}

// The request must already hold its defaults and the caller's flags, since most option reads below
// change a field only when the document supplies a value.
void ReadRecords(int32_t doc, const std::string& defaultChain, IQExecPrompt& p, IQExecRequest& r) {
    // The order of the aliases is their precedence: a non-empty "query" wins over "prompt".
    IQExec_Store(p.prompt,
                 IQExec_ReadAliasedArg(
                     doc, "query,prompt,text,message,input,request,instruction,user_prompt,userPrompt,question"));
    // One provider argument serves both models, and it only fills in for a model that carries no
    // recognised provider prefix of its own.
    const std::string provider = IQExec_ReadAliasedArg(doc, "provider,provider_name");
    IQExec_Store(p.model,
                 IQExec_BuildModelRoute(provider, IQExec_ReadAliasedArg(doc, "model,model_primary,model1,model_a")));
    IQExec_Store(p.model_secondary,
                 IQExec_BuildModelRoute(provider, IQExec_ReadAliasedArg(doc, "model_secondary,model2,model_b")));
    IQExec_Store(p.system_prompt, IQExec_ReadAliasedArg(doc, "system_prompt,system,systemPrompt"));
    std::string chain = IQExec_ReadAliasedArg(doc, "iq_chain,chain,iq_tools,tools");
    IQExec_Store(r.iq_chain, Trim(chain).empty() ? defaultChain : chain);
    ReadBool(doc, "use_direct_lm,direct", r.use_direct_lm);
    ReadBool(doc, "use_tools,iq_enabled,use_iqtools", r.use_tools);
    ReadBool(doc, "wait_sync", p.wait_sync);
    // These limits have no earlier default to keep, so an absent argument becomes 0. For the two
    // waits FillTimeouts replaces that at the end; for max_tokens 0 means no limit of this run's
    // own.
    p.wait_timeout_seconds =
        LeadingNumber(Trim(IQExec_ReadAliasedArg(doc, "wait_timeout_seconds,wait_timeout,timeout_seconds")));
    p.soft_timeout_seconds = LeadingNumber(Trim(IQExec_ReadAliasedArg(doc, "soft_timeout_seconds,soft_timeout")));
    p.max_tokens = LeadingNumber(Trim(IQExec_ReadAliasedArg(doc, "max_tokens,max_output_tokens")));
    ReadWord(doc, "iq_exec_mode,mode", r.iq_exec_mode);
    ReadWord(doc, "iq_guard_profile,guard_profile,guard", r.iq_guard_profile);
    ReadNumber(doc, "vote_count,mv_vote_count,votes", r.mv_vote_count);
    ReadNumber(doc, "iterations,self_iterations,self", r.self_iterations);
    ReadNumber(doc, "quality_threshold,self_quality_threshold,quality", r.self_quality_threshold);
    ReadNumber(doc, "max_steps,cot_steps,cot", r.cot_max_steps);
    ReadNumber(doc, "max_attempts,val_max_attempts,val", r.val_max_attempts);
    ReadWord(doc, "validation_type,valtype", r.val_validation_type);
    ReadNumber(doc, "max_rounds,cross_max_rounds,cross", r.cross_max_rounds);
    ReadNumber(doc, "aspect_count,ens_aspect_count,ens", r.ens_aspect_count);
    ReadWord(doc, "merge_strategy,ens_merge_strategy,merge", r.ens_merge_strategy);
    ReadNumber(doc, "rounds,deb_rounds,deb", r.deb_rounds);
    ReadWord(doc, "conclusion_type,deb_conclusion_type,result", r.deb_conclusion_type);
    ReadWord(doc, "mv_mode,mvmode", r.mv_mode);
    ReadWord(doc, "preset,betterprompt_preset,bp_preset", r.preset);
    ReadWord(doc, "manual_template,betterprompt_manual_template,bp_manual_template", r.manual_template);
    FillTimeouts(p.wait_timeout_seconds, p.soft_timeout_seconds);
}

// The run's token limit on top of whatever run the calling thread is already in.
IQRunSettings RunSettings(int32_t maxTokens) {
    // Starting from the current settings lets a nested run without a limit of its own keep the
    // outer run's limit. A positive limit is clamped to kIQMinTokens..kIQMaxTokens.
    IQRunSettings run = IQAPI_CurrentRun();
    if (maxTokens > 0)
        run.maxTokens = maxTokens < kIQMinTokens ? kIQMinTokens : (maxTokens > kIQMaxTokens ? kIQMaxTokens : maxTokens);
    return run;
}

}  // namespace

// The swap is atomic and hands back the old link, so a test can restore it afterwards. Passing
// null unlinks the executors, and later runs are refused.
IQExecutorsFn IQExec_SetExecutors(IQExecutorsFn fn) {
    return g_executors.exchange(fn);
}

// Clearing by bytes is valid only while the record holds plain arrays and integers; a member such
// as std::string would be corrupted by it. The same holds for IQExec_ClearRequest.
void IQExec_ClearPrompt(IQExecPrompt& prompt) {
    std::memset(&prompt, 0, sizeof(prompt));
}

void IQExec_ClearRequest(IQExecRequest& request) {
    std::memset(&request, 0, sizeof(request));
}

// The clear comes first because the chain, the preset, the manual template and the two use flags
// get no value below and must read as empty or 0.
void IQExec_DefaultRequest(IQExecRequest& r) {
    IQExec_ClearRequest(r);
    r.cot_max_steps = 8;
    r.mv_vote_count = 5;
    r.self_iterations = 2;
    r.self_quality_threshold = 8;
    r.val_max_attempts = 3;
    r.cross_max_rounds = 1;
    r.ens_aspect_count = 3;
    r.deb_rounds = 3;
    IQExec_Store(r.iq_exec_mode, "auto");
    IQExec_Store(r.iq_guard_profile, "legacy_inproc");
    IQExec_Store(r.mv_mode, "synthesize");
    IQExec_Store(r.val_validation_type, "all");
    IQExec_Store(r.ens_merge_strategy, "sequential");
    IQExec_Store(r.deb_conclusion_type, "both");
}

// Cuts at the last UTF-8 character boundary that fits, so a field never ends inside a character.
void IQExec_StoreField(char* field, size_t width, const std::string& text) {
    size_t n = text.size() < width ? text.size() : width;
    if (n < text.size()) {
        // text[n] is the first byte left out. While it is a continuation byte the cut lies inside
        // a character, so n moves back to that character's lead byte. With width 4 and "abc"
        // followed by a two-byte character, n goes from 4 to 3 and the field holds "abc" and one
        // space.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(field, text.data(), n);
    // Padding the whole rest wipes what a longer earlier text left behind. No terminator is
    // written, so a field must be read with its width and not as a C string.
    std::memset(field + n, ' ', width - n);
}

std::string IQExec_FieldText(const char* field, size_t width) {
    return std::string(field, width);
}

// Removing NULs first exposes spaces that stood before them, so "ab " followed by NULs becomes
// "ab". Leading spaces and trailing line breaks stay.
std::string IQExec_CleanText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\0')
            out += c;
    }
    const size_t last = out.find_last_not_of(' ');
    out.resize(last == std::string::npos ? 0 : last + 1);
    return out;
}

std::string IQExec_DefaultSystemPrompt(const std::string& sourceTag) {
    const std::string tag = Lower(Trim(sourceTag));
    if (tag == "timer_schedule")
        return "You are executing a scheduled timer prompt. Return only the useful answer.";
    if (tag == "timer_test")
        return "You are executing an immediate timer prompt test. Return only the useful answer.";
    return "You are a helpful assistant.";
}

// Words without an alias come back trimmed and in lower case, not rejected; IsRouteProvider
// decides whether they count as a provider.
std::string IQExec_NormalizeProvider(const std::string& word) {
    const std::string w = Lower(Trim(word));
    if (w == "lm" || w == "lm-studio" || w == "lm studio" || w == "lmstudio" || w == "local")
        return "local";
    if (w == "xai")
        return "grok";
    if (w == "agnes-ai" || w == "agnesai")
        return "agnes";
    return w;
}

// A provider named inside the model text wins over the separate argument. The order is the
// parser's own split, then a known provider before the first slash, then the provider argument,
// then the bare model. An empty model gives an empty route whatever the provider.
std::string IQExec_BuildModelRoute(const std::string& provider, const std::string& model) {
    const std::string m = Trim(model);
    if (m.empty())
        return std::string();
    std::string parsedProvider, parsedModel;
    if (LMS_ParseProviderModel(m, parsedProvider, parsedModel)) {
        const std::string p = IQExec_NormalizeProvider(parsedProvider);
        return p.empty() ? Trim(parsedModel) : p + ":" + Trim(parsedModel);
    }
    const size_t slash = m.find('/');
    if (slash != std::string::npos && slash >= 1) {
        const std::string p = IQExec_NormalizeProvider(m.substr(0, slash));
        // The slash is a separator only after a known provider. When the parser above finds no
        // split, "xai/m1" becomes "grok:m1", while "meta/m1" with provider "openrouter" keeps its
        // slash and becomes "openrouter:meta/m1".
        if (IsRouteProvider(p))
            return p + ":" + m.substr(slash + 1);
    }
    const std::string p = IQExec_NormalizeProvider(provider);
    if (IsRouteProvider(p))
        return p + ":" + m;
    return m;
}

// Each key is tried as a plain path and then through ToolArgs::Path before the next key gets a
// turn, so the key order outranks the place. Only an empty value moves the search on; a value of
// spaces ends it, and callers trim it themselves.
std::string IQExec_ReadAliasedArg(int32_t doc, const std::string& keys) {
    if (doc <= 0)
        return std::string();
    size_t start = 0;
    // start may equal the size after a trailing comma; substr is still valid there and yields an
    // empty key, which is skipped before the loop breaks.
    while (start <= keys.size()) {
        const size_t comma = keys.find(',', start);
        const std::string key =
            Trim(keys.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!key.empty()) {
            std::string value = W_JSON_GetStringByPathUtf8(doc, key);
            if (value.empty())
                value = W_JSON_GetStringByPathUtf8(doc, ToolArgs::Path(key));
            if (!value.empty())
                return value;
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return std::string();
}

// Narrower than ENS_ParseBoolWord in places: "y", "t" and "2" give the default here, while
// "enabled" and "disabled" are understood.
int32_t IQExec_ParseBoolWord(const std::string& text, int32_t defaultValue) {
    const std::string w = Upper(Trim(text));
    if (w.empty())
        return defaultValue;
    if (w == "1" || w == "TRUE" || w == "YES" || w == "ON" || w == "ENABLED")
        return 1;
    if (w == "0" || w == "FALSE" || w == "NO" || w == "OFF" || w == "DISABLED")
        return 0;
    return defaultValue;
}

// "CoT; Self | val" becomes "cot,self,val". Empty entries between commas are kept, and a second
// pass changes nothing, so the facade can repeat the step.
std::string IQExec_NormalizeChain(const std::string& chain) {
    std::string out;
    for (char c : Lower(Trim(IQExec_CleanText(chain)))) {
        if (c != ' ')
            out += (c == ';' || c == '|') ? ',' : c;
    }
    return out;
}

// Rewrites both records in place. Storing each text again turns NUL-filled fields into
// space-padded ones, and the source tag has to be set beforehand because it selects the prompt for
// a blank system_prompt.
void IQExec_NormalizeRequest(IQExecPrompt& p, IQExecRequest& r) {
    IQExec_Store(p.prompt, IQExec_Text(p.prompt));
    IQExec_Store(p.model, IQExec_Text(p.model));
    IQExec_Store(p.model_secondary, IQExec_Text(p.model_secondary));
    std::string system = IQExec_Text(p.system_prompt);
    IQExec_Store(p.system_prompt, Trim(system).empty() ? IQExec_DefaultSystemPrompt(IQExec_Text(p.source)) : system);
    IQExec_Store(r.iq_chain, IQExec_NormalizeChain(IQExec_Text(r.iq_chain)));
    for (const WordField& f : kWordFields)
        IQExec_StoreField(f.field(r), f.width, FieldWord(r, f));
    IQExec_Store(r.iq_guard_profile, GuardProfile(IQExec_Text(r.iq_guard_profile)));
    IQExec_Store(r.preset, IQBP_NormalizeKey(IQExec_Text(r.preset)));
    IQExec_Store(r.manual_template, IQExec_Text(r.manual_template));
    if (p.wait_timeout_seconds < 0)
        p.wait_timeout_seconds = 0;
    if (p.soft_timeout_seconds < 0)
        p.soft_timeout_seconds = 0;
    FillTimeouts(p.wait_timeout_seconds, p.soft_timeout_seconds);
    p.wait_sync = p.wait_sync != 0 ? 1 : 0;
    if (p.max_tokens < 0)
        p.max_tokens = 0;
    // A chain switches the tools on even when the caller passed 0. This must precede the next
    // test, or a request with only a chain would also get the direct call turned on.
    if (!IQExec_Text(r.iq_chain).empty() && r.use_tools == 0)
        r.use_tools = 1;
    // Guarantees that at least one way of answering is enabled after normalising.
    if (r.use_direct_lm == 0 && r.use_tools == 0)
        r.use_direct_lm = 1;
}

// After IQExec_NormalizeRequest the hard limit is at least 1 and is returned as it is; the
// fallback matters for records passed straight to the facade. Hard 0 and soft 45 give 45 for a
// synchronous run, and 0 for one that does not wait.
int32_t IQExec_EffectiveWaitSeconds(const IQExecPrompt& prompt) {
    const int32_t hard = prompt.wait_timeout_seconds < 0 ? 0 : prompt.wait_timeout_seconds;
    if (hard == 0 && prompt.wait_sync != 0)
        return prompt.soft_timeout_seconds > 0 ? prompt.soft_timeout_seconds : kDefaultWaitSec;
    return hard;
}

int32_t IQExec_ParseRequestJson(const std::string& sourceTag,
                                const std::string& argumentsJson,
                                const std::string& defaultChain,
                                int32_t useDirectLm,
                                int32_t useTools,
                                int32_t waitSync,
                                std::string& result,
                                std::string& modelUsed,
                                std::string& error) {
    result.clear();
    modelUsed.clear();
    error.clear();
    // Blank arguments are read as an empty object, so they do not end in the parse error but in
    // the facade's refusal of an empty prompt.
    const std::string text = Trim(argumentsJson).empty() ? std::string("{}") : argumentsJson;
    IQExecPrompt prompt;
    IQExecRequest request;
    IQExec_ClearPrompt(prompt);
    IQExec_DefaultRequest(request);
    IQExec_Store(prompt.source, Trim(sourceTag));
    // The flags are set after the defaults, which zero them, and before the document is read,
    // which may override them.
    request.use_direct_lm = useDirectLm;
    request.use_tools = useTools;
    prompt.wait_sync = waitSync != 0 ? 1 : 0;
    {
        // The block ends the document's lifetime before the run starts; the records hold their own
        // copies of the texts.
        const JsonDoc doc(W_JSON_ParseStringUtf8(text));
        if (!doc) {
            error = "Failed to parse execution arguments JSON.";
            return 0;
        }
        ReadRecords(doc.get(), defaultChain, prompt, request);
    }
    IQExec_NormalizeRequest(prompt, request);
    return MCP_IQExec_RunConfig(prompt, request, result, modelUsed, error);
}

int32_t MCP_IQExec_RunConfig(const IQExecPrompt& prompt,
                             const IQExecRequest& request,
                             std::string& result,
                             std::string& modelUsed,
                             std::string& error) {
    result.clear();
    modelUsed.clear();
    error.clear();
    // FieldWord needs a mutable record, and the caller's request is const, so the words are read
    // from a copy.
    IQExecRequest r = request;
    const std::string tag = Lower(Trim(IQExec_Text(prompt.source)));
    PromptExecArgs a;
    a.prompt = IQExec_Text(prompt.prompt);
    a.model = Trim(IQExec_Text(prompt.model));
    a.model_secondary = Trim(IQExec_Text(prompt.model_secondary));
    a.system_prompt = IQExec_Text(prompt.system_prompt);
    if (Trim(a.system_prompt).empty())
        a.system_prompt = IQExec_DefaultSystemPrompt(tag);
    a.use_direct_lm = r.use_direct_lm;
    a.use_tools = r.use_tools;
    // Unlike IQExec_NormalizeRequest, this does not switch the tools on for a chain: with
    // use_tools 0 the chain is dropped, so callers filling the records by hand must set the flag
    // or normalise first.
    a.iq_chain = r.use_tools == 0 ? std::string() : IQExec_NormalizeChain(IQExec_Text(r.iq_chain));
    // The indexes follow the row order of kWordFields.
    a.iq_exec_mode = FieldWord(r, kWordFields[0]);
    a.mv_mode = FieldWord(r, kWordFields[1]);
    a.val_validation_type = FieldWord(r, kWordFields[2]);
    a.ens_merge_strategy = FieldWord(r, kWordFields[3]);
    a.deb_conclusion_type = FieldWord(r, kWordFields[4]);
    a.iq_guard_profile = GuardProfile(IQExec_Text(r.iq_guard_profile));
    a.preset = IQBP_NormalizeKey(IQExec_Text(r.preset));
    a.manual_template = IQExec_Text(r.manual_template);
    a.cot_max_steps = r.cot_max_steps;
    a.self_iterations = r.self_iterations;
    a.self_quality_threshold = r.self_quality_threshold;
    a.mv_vote_count = r.mv_vote_count;
    a.val_max_attempts = r.val_max_attempts;
    a.cross_max_rounds = r.cross_max_rounds;
    a.ens_aspect_count = r.ens_aspect_count;
    a.deb_rounds = r.deb_rounds;
    a.wait_sync = prompt.wait_sync != 0 ? 1 : 0;
    a.wait_timeout_seconds = IQExec_EffectiveWaitSeconds(prompt);
    a.max_tokens = prompt.max_tokens;
    MCP_Log(kLogInfo, "IQExecFacade[" + tag + "]: direct=" + std::to_string(a.use_direct_lm) + ", tools=" +
                          std::to_string(a.use_tools) + ", chain=" + a.iq_chain + ", exec=" + a.iq_exec_mode +
                          ", guard=" + a.iq_guard_profile + ", wait_sync=" + std::to_string(a.wait_sync) +
                          ", wait_max=" + std::to_string(a.wait_timeout_seconds));
    if (Trim(a.prompt).empty()) {
        error = "Prompt is empty.";
        MCP_Log(kLogWarn, "IQExecFacade[" + tag + "]: blocked empty prompt.");
        return 0;
    }
    // Loaded once into a local, so the null test and the call use the same pointer even if another
    // thread changes the link in between.
    const IQExecutorsFn executors = g_executors.load();
    if (executors == nullptr) {
        error = "IQ executor is not available.";
        MCP_Log(kLogError, "IQExecFacade[" + tag + "]: no prompt executors are linked.");
        return 0;
    }
    // The scope must be a named local: it has to stay alive across the executor call below, and a
    // temporary would end with this statement.
    const IQRunScope run(RunSettings(prompt.max_tokens));
    const int32_t rc = executors(a, result, modelUsed, error);
    // The status is worked out for the log line only; the result text and the return code go back
    // to the caller as the executors left them.
    const std::string status = Trim(result).empty() ? std::string() : IQResult_NormalizeStatus(result);
    MCP_Log(kLogInfo, "IQExecFacade[" + tag + "]: rc=" + std::to_string(rc) + ", status=" + status +
                          ", model_used=" + Trim(modelUsed) + ", err_len=" + std::to_string(Trim(error).size()));
    return rc;
}
