// The IQ model-selector parser and the pseudo model list. No state: every call works on its arguments and on
// the endpoint profile's model (read through its own locked getter). Called by the built-in chat API's
// connection threads and by the endpoint chat on the caller's thread.
#include "ai/local/iq_selector.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "ai/local/endpoint_profile.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"

namespace {

// Parses a selector text into a backend model, a profile list, an options document and a tool
// switch, and builds the JSON catalogue of ids a client can pick from. The parser cuts the text at
// the first ";" and the first ":", walks the "+" elements between them, lays the flags of the
// profiles found over the table defaults and then lets the option text override single values.
// Both halves read the same constant tables, which refer to each other by plain text, so a renamed
// option or profile has to change in each table that mentions it.
enum class OptionKind { kFlag, kInt, kFloat, kText };

// One row per option, and the kind decides which columns count. The low and high columns are read
// for integer and float rows; flag values pass through the truth-word test instead, and text
// values are taken without a range.
struct OptionDef {
    const char* key;
    OptionKind kind;
    double defaultValue;  // flags, integers and the real option
    double low, high;     // the range an option value is clamped to
};

// The options in the order the options document and the catalogue list them.
const OptionDef kOptions[] = {
    {"chain_of_thought", OptionKind::kFlag, 0, 0, 1},
    {"multi_vote", OptionKind::kFlag, 0, 0, 1},
    {"consensus", OptionKind::kFlag, 0, 0, 1},
    {"web_research", OptionKind::kFlag, 0, 0, 1},
    {"scanner", OptionKind::kFlag, 0, 0, 1},
    {"trading_advisor", OptionKind::kFlag, 0, 0, 1},
    {"market_data", OptionKind::kFlag, 0, 0, 1},
    {"technical_analysis", OptionKind::kFlag, 0, 0, 1},
    {"risk_manager", OptionKind::kFlag, 0, 0, 1},
    {"paper_trading", OptionKind::kFlag, 0, 0, 1},
    {"learning", OptionKind::kFlag, 0, 0, 1},
    {"memory", OptionKind::kFlag, 0, 0, 1},
    {"file_tools", OptionKind::kFlag, 0, 0, 1},
    {"decision_menu", OptionKind::kFlag, 0, 0, 1},
    {"auto_expert", OptionKind::kFlag, 0, 0, 1},
    {"cot_steps", OptionKind::kInt, 5, 1, 20},
    {"multi_vote_votes", OptionKind::kInt, 5, 1, 15},
    {"multi_vote_temp", OptionKind::kFloat, 0.7, 0.0, 2.0},
    {"consensus_threshold", OptionKind::kInt, 66, 50, 100},
    {"web_results", OptionKind::kInt, 8, 1, 50},
    {"scanner_topn", OptionKind::kInt, 20, 1, 200},
    {"scanner_timeframe", OptionKind::kText, 0, 0, 0},
    {"trading_risk_level", OptionKind::kInt, 2, 1, 5},
    {"ta_indicators", OptionKind::kInt, 10, 1, 50},
    {"memory_slots", OptionKind::kInt, 64, 1, 512},
    {"dm_options", OptionKind::kInt, 8, 1, 32},
};
// Taken from the table itself, so a new row widens the value array in OptionValues and both JSON
// loops without another edit.
constexpr size_t kOptionCount = sizeof(kOptions) / sizeof(kOptions[0]);
// Kept outside the table because defaultValue is a double and cannot carry a text.
constexpr char kDefaultTimeframe[] = "M15";

// A profile is a named set of flags to switch on. Each flag text must match a key of kOptions
// exactly, because INT_IQ_ApplyProfile uses the looked-up index without testing it for -1.
struct ProfileDef {
    const char* name;
    const char* description;
    std::vector<const char*> flags;  // empty for "full": every flag
};

// Names stay in lower case: the walker compares them with text that has already been lowered. The
// row order is also the order of the catalogue's "profiles" array.
const ProfileDef kProfiles[] = {
    {"off", "Disable IQTools helpers", {}},
    {"minimal", "Minimal reasoning profile", {"chain_of_thought", "memory"}},
    {"research",
     "Research-focused IQ profile",
     {"chain_of_thought", "multi_vote", "consensus", "web_research", "memory", "file_tools"}},
    {"trading",
     "Trading-focused IQ profile",
     {"chain_of_thought", "multi_vote", "consensus", "scanner", "trading_advisor", "market_data", "technical_analysis",
      "risk_manager", "paper_trading", "learning", "memory", "decision_menu", "auto_expert"}},
    {"full", "Enable all IQ profile flags", {}},
    {"custom", "Start disabled, then override with options", {}},
};

// Maps a lower-case alias to a profile name. The target must exist in kProfiles, since
// INT_IQ_ApplyProfile passes over a name it does not find and would leave the defaults without a
// word.
struct AliasDef {
    const char* alias;
    const char* profile;
};

// The walker tests the tool aliases before it looks here. A bare "dovizuro_tools" therefore sets
// the tool switch, while "research+iq/dovizuro_tools" reaches this table, loses its "iq/" and
// becomes the profile "minimal".
const AliasDef kAliases[] = {
    {"off", "off"},
    {"dovizuro", "off"},
    {"dovizuro_off", "off"},
    {"iqtools_off", "off"},
    {"iqtools", "off"},
    {"minimal", "minimal"},
    {"dovizuro_minimal", "minimal"},
    {"iqtools_minimal", "minimal"},
    {"dovizuro_tools", "minimal"},
    {"iqtools_tools", "minimal"},
    {"iq_tools", "minimal"},
    {"research", "research"},
    {"betterprompt", "research"},
    {"betterpromt", "research"},
    {"dovizuro_research", "research"},
    {"dovizuro_betterprompt", "research"},
    {"dovizuro_betterpromt", "research"},
    {"iqtools_research", "research"},
    {"iqtools_betterprompt", "research"},
    {"iqtools_betterpromt", "research"},
    {"trading", "trading"},
    {"dovizuro_trading", "trading"},
    {"iqtools_trading", "trading"},
    {"full", "full"},
    {"dovizuro_full", "full"},
    {"iqtools_full", "full"},
    {"custom", "custom"},
    {"dovizuro_custom", "custom"},
    {"iqtools_custom", "custom"},
};

// The ids of the pseudo model list, in the order clients show them.
const char* const kListedIds[] = {
    "iq/off",
    "iq/minimal",
    "iq/research",
    "iq/trading",
    "iq/full",
    "iq/custom",
    "DOVizuro",
    "DOVizuro_Tools",
    "IQTools_Off",
    "IQTools_Minimal",
    "IQTools_Betterpromt",
    "IQTools_Betterprompt",
    "IQTools_Trading",
    "IQTools_Full",
    "IQTools_Custom",
    "DOVizuro_Off",
    "DOVizuro_Minimal",
    "DOVizuro_Research",
    "DOVizuro_Betterprompt",
    "DOVizuro_Betterpromt",
    "DOVizuro_Trading",
    "DOVizuro_Full",
    "DOVizuro_Custom",
    "IQTools_Research",
    "DOVizuro_Research+Trading",
    "DOVizuro_Trading+Minimal",
    "IQTools_Research+Trading",
    "IQTools_Trading+Minimal",
    "DOVizuro_Tools+Trading",
    "DOVizuro_Betterprompt+Trading",
    "IQTools_Tools+Trading",
    "IQTools_Betterprompt+Trading",
    "DOVizuro_Tools+Research",
    "IQTools_Tools+Research",
    "DOVizuro_Research+Minimal",
    "IQTools_Research+Minimal",
    "DOVizuro_Tools+Full",
    "IQTools_Tools+Full",
    "DOVizuro_Tools+Minimal",
    "IQTools_Tools+Minimal",
    "DOVizuro_Tools+Custom",
    "IQTools_Tools+Custom",
    "DOVizuro_Research+Custom",
    "DOVizuro_Full+Custom",
    "DOVizuro_Full+Trading",
    "IQTools_Research+Custom",
    "IQTools_Full+Trading",
    "IQTools_Full+Minimal",
};

constexpr char kBadSyntax[] = "invalid iq model selector syntax";

// Expects a lowered, trimmed element. These names switch the tools on and add no profile of their
// own; the parser supplies "off" when nothing else names one.
bool INT_IQ_IsToolAlias(const std::string& element) {
    return element == "dovizuro_tools" || element == "iqtools_tools" || element == "iq_tools";
}

// Exact match against the canonical names, so an element that passes can go into the profile list
// as it stands.
bool INT_IQ_IsProfileName(const std::string& element) {
    for (const ProfileDef& p : kProfiles) {
        if (element == p.name) {
            return true;
        }
    }
    return false;
}

// The profile of a curated alias, looked up after dropping an "iq/" prefix and everything up to the first "/";
// empty for an unknown alias.
std::string INT_IQ_ResolveAlias(const std::string& element) {
    std::string name = plain::Lower(element);
    if (name.compare(0, 3, "iq/") == 0) {
        name.erase(0, 3);
    }
    // Runs after the "iq/" removal, so "iq/foo/full" first becomes "foo/full" and then "full". One
    // segment is dropped, not all: "a/b/full" ends as "b/full" and matches nothing.
    const size_t slash = name.find('/');
    if (slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    for (const AliasDef& a : kAliases) {
        if (name == a.alias) {
            return a.profile;
        }
    }
    return std::string();
}

// Pieces of text between separators; an empty text gives one empty piece.
std::vector<std::string> INT_IQ_Split(const std::string& text, char separator) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        // Separators at the end or side by side give empty pieces too: "research+" splits into
        // "research" and "". The callers decide whether an empty piece is skipped or refused.
        out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) {
            return out;
        }
        start = at + 1;
    }
}

// The leading decimal number of a text (optional sign, digits, optional fraction); 0 when there is none.
double INT_IQ_LeadingNumber(const std::string& text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    const size_t digitsStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
        }
    }
    const std::string number = text.substr(0, i);
    // A text without digits must not reach stod, which throws on it. "-" and "abc" stop at
    // digitsStart, "." fails the digit search, while ".5" passes as 0.5. Scanning ends at the
    // first other character, so "12abc" gives 12 and "1e3" gives 1.
    if (i == digitsStart || number.find_first_of("0123456789") == std::string::npos) {
        return 0;
    }
    try {
        return std::stod(number);
    } catch (...) {
        return 0;  // out of range: no usable number
    }
}

// 1, 0, or -1 for a text that is no truth word.
int32_t INT_IQ_TruthWord(const std::string& value) {
    // Trimmed and lowered first, so " ON " counts as 1. Other numbers are no truth words: "2"
    // gives -1.
    const std::string word = plain::Lower(plain::Trim(value));
    if (word == "1" || word == "true" || word == "yes" || word == "on") {
        return 1;
    }
    if (word == "0" || word == "false" || word == "no" || word == "off") {
        return 0;
    }
    return -1;
}

// The values being built for one selector. number runs parallel to kOptions, index for index; the
// text option lives in timeframe instead. There is one such field, so a second text row in the
// table would share it.
struct OptionValues {
    double number[kOptionCount];
    std::string timeframe = kDefaultTimeframe;
    OptionValues() {
        for (size_t i = 0; i < kOptionCount; ++i) {
            number[i] = kOptions[i].defaultValue;
        }
    }
};

// Compares case-sensitively with the lower-case table keys, so callers lower the key first. The
// result indexes both kOptions and OptionValues::number; -1 means the key is unknown.
int32_t INT_IQ_FindOption(const std::string& key) {
    for (size_t i = 0; i < kOptionCount; ++i) {
        if (key == kOptions[i].key) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// Profiles switch flags on and do not switch any off, so several of them add up and their order
// has no effect on the values: "off+trading" and "trading+off" both end with the trading flags.
// "off" and "custom" have empty lists and change nothing.
void INT_IQ_ApplyProfile(OptionValues& values, const std::string& profile) {
    for (const ProfileDef& p : kProfiles) {
        if (profile != p.name) {
            continue;
        }
        if (profile == "full") {
            for (size_t i = 0; i < kOptionCount; ++i) {
                // Non-flag options keep their current value; "full" leaves cot_steps at 5, for
                // example.
                values.number[i] = kOptions[i].kind == OptionKind::kFlag ? 1 : values.number[i];
            }
            return;
        }
        for (const char* flag : p.flags) {
            values.number[INT_IQ_FindOption(flag)] = 1;
        }
        return;
    }
}

// The lead is written when the text is still empty; later items follow after a comma. Starting
// from an empty text, the keys foo and bar give "ignored unknown option(s): foo, bar".
void INT_IQ_AddToWarning(std::string& warning, const std::string& lead, const std::string& item) {
    warning += warning.empty() ? lead + item : ", " + item;
}

// Applies "key=value" pieces separated by ";" over the profile values; unknown keys are noted in warning.
void INT_IQ_ApplyOptionText(OptionValues& values, const std::string& optionText, std::string& warning) {
    for (const std::string& raw : INT_IQ_Split(optionText, ';')) {
        const std::string piece = plain::Trim(raw);
        const size_t eq = piece.find('=');
        // Pieces without "=" or starting with it are dropped without a note, which lets stray or
        // trailing ";" through. As the piece is already trimmed, an "=" further in also guarantees
        // a key that is not blank.
        if (piece.empty() || eq == std::string::npos || eq == 0) {
            continue;
        }
        const std::string key = plain::Lower(plain::Trim(piece.substr(0, eq)));
        const std::string value = plain::Trim(piece.substr(eq + 1));
        const int32_t index = INT_IQ_FindOption(key);
        if (index < 0) {
            INT_IQ_AddToWarning(warning, "ignored unknown option(s): ", key);
            continue;
        }
        const OptionDef& def = kOptions[index];
        // A reference into the values, so pieces take effect from left to right and a repeated key
        // ends with its last usable value: "memory=on;memory=off" leaves 0.
        double& slot = values.number[index];
        switch (def.kind) {
            case OptionKind::kFlag: {
                const int32_t truth = INT_IQ_TruthWord(value);
                // An unrecognised word keeps what the profile set: with "full;memory=maybe" memory
                // stays 1.
                slot = truth >= 0 ? truth : slot;
                break;
            }
            case OptionKind::kInt:  // nearbyint rounds halves to even in the default rounding mode
                // Rounding comes before clamping. For cot_steps (1 to 20), "99" gives 20 and "2.5"
                // gives 2. A value without a number reads as 0 and so lands on the lower bound 1,
                // not on the default 5.
                slot = std::fmin(std::fmax(std::nearbyint(INT_IQ_LeadingNumber(value)), def.low), def.high);
                break;
            case OptionKind::kFloat:
                // Clamped but not rounded: multi_vote_temp=3.5 gives 2.0 and 0.35 stays as it is.
                slot = std::fmin(std::fmax(INT_IQ_LeadingNumber(value), def.low), def.high);
                break;
            case OptionKind::kText:
                // Taken over without a check against known timeframes: "h1" becomes "H1", and an
                // empty value replaces the default with an empty text.
                values.timeframe = plain::Upper(value);
                break;
        }
    }
}

// The options document as compact JSON text; empty when no document can be created.
std::string INT_IQ_OptionsJson(const OptionValues& values) {
    const JsonDoc doc(W_JSON_NewObjectDoc());
    if (!doc) {
        return std::string();
    }
    for (size_t i = 0; i < kOptionCount; ++i) {
        const std::wstring key = plain::Wide(kOptions[i].key);
        if (kOptions[i].kind == OptionKind::kText) {
            W_JSON_SetStringByPathUtf8(doc.get(), kOptions[i].key, values.timeframe);
        } else {
            // Flags go through the number setter as 0 or 1, just like the integer and float
            // options.
            W_JSON_ObjectSetNumberByPath(doc.get(), key, values.number[i]);
        }
    }
    const std::string out = plain::Utf8(W_JSON_ToString(doc.get(), 0, 0));
    return out;
}

// What walking the profile part collected.
struct SelectorWalk {
    // Canonical names in the order met, with repeats kept: "betterprompt+research" yields
    // "research" twice. That shows in the joined output but does not alter the flags.
    std::vector<std::string> profiles;
    bool toolAliasSeen = false;
    bool switchSeen = false;
};

// Walks the "+" elements of the profile part; false with the error in warning when the selector is unusable.
bool INT_IQ_WalkProfiles(const std::string& profilePart,
                         bool isIq,
                         bool modelGiven,
                         std::string& backendModel,
                         int32_t& tools,
                         SelectorWalk& walk,
                         std::string& warning) {
    for (const std::string& raw : INT_IQ_Split(profilePart, '+')) {
        const std::string element = plain::Trim(raw);
        std::string alias;
        // An empty element is forgiven after an "iq/" prefix and is an error without one, so
        // "iq/research+" parses while "research+" is refused.
        if (element.empty()) {
            if (isIq) {
                continue;
            }
            warning = kBadSyntax;
            return false;
        }
        if (INT_IQ_IsToolAlias(element)) {
            tools = 1;
            walk.toolAliasSeen = walk.switchSeen = true;
        } else if (element == "__tools_on" || element == "__tools_off") {
            // The last switch wins: "__tools_on+__tools_off" ends with 0.
            tools = element == "__tools_on" ? 1 : 0;
            walk.switchSeen = true;
        } else if (INT_IQ_IsProfileName(element)) {
            walk.profiles.push_back(element);
        } else if (!(alias = INT_IQ_ResolveAlias(element)).empty()) {
            walk.profiles.push_back(alias);
        } else if (element == "lmstudio") {
            // "lmstudio" makes sense with a model after the colon, as in "lmstudio:foo". The
            // walker sees just the profile part, which is why modelGiven and the model text are
            // passed in.
            if (!modelGiven || plain::Trim(backendModel).empty()) {
                warning = "lmstudio model selector is missing model id";
                return false;
            }
            // Withdraws a switch set by an earlier element, so "__tools_on+lmstudio:foo" reports
            // -1; a switch that comes later still counts.
            tools = kIqToolsUnspecified;
            walk.switchSeen = true;
        } else if (isIq) {
            warning += warning.empty() ? "unknown profile '" + element + "', ignored" : ", " + element;
        } else {
            // Without the "iq/" prefix an unknown name ends the parse. An ordinary model id such
            // as "qwen/foo" is turned away here, because neither the id nor its last part is a
            // known alias.
            warning = "unknown profile '" + element + "'";
            return false;
        }
    }
    return true;
}

// The separator depends on whether out is still empty, which works because the items are canonical
// profile names and so not empty.
std::string INT_IQ_Join(const std::vector<std::string>& items, const std::string& separator) {
    std::string out;
    for (const std::string& item : items) {
        out += (out.empty() ? "" : separator) + item;
    }
    return out;
}

}  // namespace

// Works on local copies and fills the outputs in one go at the end, so a failure cannot leave half
// a result. Example: "iq/Research+foo:Bar;cot_steps=30" gives the model "Bar", the profiles
// "research", cot_steps 20 after clamping, and the warning "unknown profile 'foo', ignored".
int32_t EndpointProfile_ParseModelSelector(const std::string& selector,
                                           std::string& backendModel,
                                           std::string& profiles,
                                           std::string& options,
                                           std::string& warning,
                                           int32_t& tools) {
    // The outputs are cleared before selector is read, so the caller must not pass the same string
    // as both selector and output.
    backendModel.clear();
    profiles.clear();
    options.clear();
    warning.clear();
    tools = kIqToolsUnspecified;
    const std::string trimmed = plain::Trim(selector);
    if (trimmed.empty()) {
        return 0;
    }
    // The options are cut off before the colon is looked for, so a ":" inside an option value is
    // not taken for the start of a model id.
    const size_t semicolon = trimmed.find(';');
    std::string head = trimmed.substr(0, semicolon);
    const std::string optionText = semicolon == std::string::npos ? std::string() : trimmed.substr(semicolon + 1);
    const bool isIq = plain::Lower(head.substr(0, 3)) == "iq/";
    if (isIq) {
        head.erase(0, 3);
    }
    const size_t colon = head.find(':');
    const bool modelGiven = colon != std::string::npos;
    const std::string profilePart = plain::Lower(plain::Trim(head.substr(0, colon)));
    // Split at the first colon, so later ones stay in the id: "lmstudio:foo:7b" gives "foo:7b".
    // The profile part is lowered, but the model keeps its case.
    std::string model = modelGiven ? plain::Trim(head.substr(colon + 1)) : std::string();
    int32_t toolFlag = kIqToolsUnspecified;
    std::string note;
    SelectorWalk walk;
    // Touches warning alone; the other outputs still hold their cleared values from the top of the
    // function.
    auto fail = [&](const std::string& error) {
        warning = error;
        return 0;
    };
    if (profilePart.empty()) {
        return fail(kBadSyntax);
    }
    if (!INT_IQ_WalkProfiles(profilePart, isIq, modelGiven, model, toolFlag, walk, note)) {
        return fail(note);
    }
    // The switches add no profile, yet the result needs one. "IQTools_Tools" becomes "off" with
    // tools 1, and "iq/foo" becomes "custom" with a note that replaces the one from the walk.
    if (walk.profiles.empty()) {
        if (walk.toolAliasSeen) {
            walk.profiles.push_back("off");
        } else if (isIq) {
            note = "unknown profile '" + profilePart + "', using custom";
            walk.profiles.push_back("custom");
        } else if (walk.switchSeen) {
            walk.profiles.push_back("off");
        } else {
            return fail(kBadSyntax);
        }
    }
    // The stored model is read at the moment of the parse, so "DOVizuro_Trading" follows a later
    // change of the profile's model, while "iq/trading" leaves the choice to the caller.
    if (!isIq && !modelGiven) {
        model = EndpointProfile_GetModel();
    }
    OptionValues values;
    // Profiles go in before the options so that an option can take back a profile's flag:
    // "full;web_research=off" ends with web_research 0.
    for (const std::string& profile : walk.profiles) {
        INT_IQ_ApplyProfile(values, profile);
    }
    if (!plain::Trim(optionText).empty()) {
        INT_IQ_ApplyOptionText(values, optionText, note);
    }
    const std::string optionsJson = INT_IQ_OptionsJson(values);
    if (optionsJson.empty()) {
        return fail("unable to build request payload");
    }
    backendModel = model;
    profiles = INT_IQ_Join(walk.profiles, "+");
    options = optionsJson;
    warning = note;
    tools = toolFlag;
    return 1;
}

// Writes the tables out through indexed paths such as "data[3].id", so the array order is the
// table order. kListedIds is a list of its own: an alias added to kAliases parses at once but
// shows up here after it is added there too.
std::string EndpointProfile_ListModelsJSON() {
    const JsonDoc doc(W_JSON_NewObjectDoc());
    if (!doc) {
        return "{}";
    }
    W_JSON_SetStringByPathUtf8(doc.get(), "object", "list");
    W_JSON_SetStringByPathUtf8(
        doc.get(), "syntax.format",
        "iq/<profile>(+<profile>)[;option=value...] or curated aliases like DOVizuro, DOVizuro_<profile>, "
        "DOVizuro_Tools, IQTools_* (plus internal catalog-hidden selectors: __tools_on/__tools_off and "
        "lmstudio:<backend_model>)");
    W_JSON_SetStringByPathUtf8(doc.get(), "syntax.note",
                               "No API key required. Select IQTool profile/options via model selector. "
                               "Hidden selectors: __tools_on, __tools_off, lmstudio:<backend_model>. "
                               "These are not listed in data[].");
    W_JSON_EnsureArrayByPath(doc.get(), L"profiles");
    for (size_t i = 0; i < sizeof(kProfiles) / sizeof(kProfiles[0]); ++i) {
        const std::string at = "profiles[" + std::to_string(i) + "].";
        W_JSON_SetStringByPathUtf8(doc.get(), at + "id", kProfiles[i].name);
        W_JSON_SetStringByPathUtf8(doc.get(), at + "description", kProfiles[i].description);
    }
    W_JSON_EnsureArrayByPath(doc.get(), L"data");
    for (size_t i = 0; i < sizeof(kListedIds) / sizeof(kListedIds[0]); ++i) {
        const std::string at = "data[" + std::to_string(i) + "].";
        W_JSON_SetStringByPathUtf8(doc.get(), at + "id", kListedIds[i]);
        W_JSON_SetStringByPathUtf8(doc.get(), at + "object", "model");
    }
    W_JSON_EnsureArrayByPath(doc.get(), L"options");
    // Indexed by the numeric value of OptionKind, so the words must stay in the order of that
    // enum.
    static const char* const kTypeWords[] = {"bool", "int", "float", "string"};
    for (size_t i = 0; i < kOptionCount; ++i) {
        const std::string at = "options[" + std::to_string(i) + "].";
        W_JSON_SetStringByPathUtf8(doc.get(), at + "key", kOptions[i].key);
        W_JSON_SetStringByPathUtf8(doc.get(), at + "type", kTypeWords[static_cast<int>(kOptions[i].kind)]);
    }
    const std::string out = plain::Utf8(W_JSON_ToString(doc.get(), 0, 0));
    // An empty conversion result is replaced as well, so the caller gets a parseable object either
    // way.
    return out.empty() ? std::string("{}") : out;
}
