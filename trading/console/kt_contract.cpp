// The trade contract: one table of contract members (JSON path, kind and the form-state field) drives both the
// writer and the reader, so the two cannot drift apart. Form-state texts and the contract text are UTF-8, the
// contract that comes back inside an answer too.
#include "trading/console/kt_contract.h"

#include <windows.h>

#include <cstdint>
#include <string>

#include "core/plain_text.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "trading/console/kt_form_state.h"
#include "trading/console/kt_result_console.h"
#include "json/json_doc.h"

namespace {

// Turns a form state into JSON text and back by walking a single table of members. Each table row
// holds a JSON path, a kind and function pointers made from templates over one field of the form
// state. Writing calls the getter of each row and stores the value at its path, and reading
// fetches the value at the path and calls the setter. After reading, two rules are applied on top
// of the table: the execution mode decides the live flag, and a blank funding source gets a
// default.
enum class MemberKind { kText, kInteger, kReal };

// Only the pointer pair that belongs to the kind is filled, and the other pair is null. Both loops
// choose the pair by kind without a null check, so rows should be made with the three helpers
// below and not by hand.
struct ContractMember {
    const char* path;
    MemberKind kind;
    std::string (*text)(const KT_FormState&);
    void (*setText)(KT_FormState&, const std::string&);
    double (*number)(const KT_FormState&);
    void (*setNumber)(KT_FormState&, double);
};

// The field is a template argument, so each field gets a plain function of its own whose address
// fits in the constant table.
template <auto Field>
std::string GetText(const KT_FormState& f) {
    return (f.*Field).str();
}
template <auto Field>
void PutText(KT_FormState& f, const std::string& value) {
    f.*Field = value;  // cut to the field's width
}
// Serves integer and real fields alike, since a double holds every 32-bit whole number exactly.
template <auto Field>
double GetNumber(const KT_FormState& f) {
    return static_cast<double>(f.*Field);
}
template <auto Field>
void PutInteger(KT_FormState& f, double value) {
    f.*Field = INT_KT_RoundToInt(value);
}
template <auto Field>
void PutReal(KT_FormState& f, double value) {
    f.*Field = value;
}

template <auto Field>
constexpr ContractMember Text(const char* path) {
    return {path, MemberKind::kText, &GetText<Field>, &PutText<Field>, nullptr, nullptr};
}
template <auto Field>
constexpr ContractMember Integer(const char* path) {
    return {path, MemberKind::kInteger, nullptr, nullptr, &GetNumber<Field>, &PutInteger<Field>};
}
template <auto Field>
constexpr ContractMember Real(const char* path) {
    return {path, MemberKind::kReal, nullptr, nullptr, &GetNumber<Field>, &PutReal<Field>};
}

using F = KT_FormState;
// A new row is enough to have a field both written and read. A field without a row does not
// travel: the timer name, the custom prompt and the raw model box texts are left out, so after
// reading they still hold what the caller's record had before. Renaming a path makes contracts
// stored under the old path read as blank or 0 for that field.
const ContractMember kMembers[] = {
    Text<&F::venue_key>("venue.key"),
    Text<&F::venue_display>("venue.display"),
    Integer<&F::contract_version>("contract_version"),
    Text<&F::profile_version>("profile_version"),
    Text<&F::strategy_key>("strategy_key"),
    Text<&F::promotion_state>("promotion_state"),
    Text<&F::promotion_readiness>("promotion_readiness"),
    Text<&F::winner_profile_key>("winner.profile_key"),
    Text<&F::winner_profile_name>("winner.profile_name"),
    Text<&F::provider_key>("provider.key"),
    Text<&F::provider_display>("provider.display"),
    Text<&F::model_primary>("models.primary"),
    Text<&F::model_secondary>("models.secondary"),
    Text<&F::pair>("pair"),
    Text<&F::timeframe>("timeframe"),
    Text<&F::strategy_preset>("strategy_preset"),
    Text<&F::mm_preset>("mm_preset"),
    Real<&F::risk_pct>("risk_pct"),
    Real<&F::max_drawdown_pct>("max_drawdown_pct"),
    Real<&F::leverage>("leverage"),
    Text<&F::schedule_mode>("schedule.mode"),
    Integer<&F::interval_minutes>("schedule.interval_minutes"),
    Text<&F::run_at>("schedule.run_at"),
    Text<&F::daily_time>("schedule.daily_time"),
    Text<&F::weekdays>("schedule.weekdays"),
    Text<&F::hour_start>("schedule.hour_start"),
    Text<&F::hour_end>("schedule.hour_end"),
    Integer<&F::live>("execution.live"),
    Text<&F::decision_mode>("execution.decision_mode"),
    Text<&F::execution_mode>("execution.execution_mode"),
    Text<&F::startup_mode>("execution.startup_mode"),
    Text<&F::session_id>("execution.session_id"),
    Text<&F::trade_state>("execution.trade_state"),
    Text<&F::active_timer_id>("execution.active_timer_id"),
    Text<&F::request_id>("execution.request_id"),
    Text<&F::task_id>("execution.task_id"),
    Text<&F::stage_state_json>("operator.stage_state_json"),
    Text<&F::paper_funding_source>("execution.paper_funding_source"),
    Text<&F::paper_funding_snapshot>("execution.paper_funding_snapshot"),
    Text<&F::live_warning_state>("execution.live_warning_state"),
    Integer<&F::use_direct>("execution.use_direct"),
    Integer<&F::use_iqtools>("execution.use_iqtools"),
    Text<&F::iq_exec_mode>("execution.iq_exec_mode"),
    Text<&F::iq_chain>("execution.iq_chain"),
    Text<&F::iq_guard_profile>("execution.iq_guard_profile"),
    Text<&F::pair_mode>("pair_mode"),
    Text<&F::pair_override>("pair_override"),
    Text<&F::pair_whitelist>("pair_whitelist"),
    Integer<&F::live_orders>("capabilities.live_orders"),
    Integer<&F::live_balance>("capabilities.live_balance"),
    Integer<&F::strategy_preset_touched>("strategy_auto.strategy_preset_touched"),
    Integer<&F::mm_preset_touched>("strategy_auto.mm_preset_touched"),
    Integer<&F::risk_touched>("strategy_auto.risk_touched"),
    Integer<&F::max_drawdown_touched>("strategy_auto.max_drawdown_touched"),
    Integer<&F::leverage_touched>("strategy_auto.leverage_touched"),
    Integer<&F::custom_prompt_touched>("strategy_auto.custom_prompt_touched"),
};

}  // namespace

// Every member is written, blanks and zeros included; texts trimmed. The caller carries "" as an empty snapshot.
std::string INT_KT_BuildTradeContractJson(const KT_FormState& form) {
    const JsonDoc doc(W_JSON_ParseString(L"{}"));
    if (!doc) {
        return std::string();
    }
    for (const ContractMember& m : kMembers) {
        const std::wstring path = plain::Wide(m.path);
        if (m.kind == MemberKind::kText) {
            // Trimming happens only on this side, so a text with outer blanks comes back without
            // them.
            W_JSON_SetStringByPath(doc.get(), path, plain::WideReplacing(plain::Trim(m.text(form))));
        } else {
            W_JSON_ObjectSetNumberByPath(doc.get(), path, m.number(form));
        }
    }
    return HTP_WideToUtf8(W_JSON_ToString(doc.get(), 0, 0));
}

// A member that is missing or of another type clears its field (empty text or 0); fields outside the contract
// keep their values. An execution mode in the contract decides `live`, whatever "execution.live" says.
bool INT_KT_ReadTradeContract(const std::string& contractText, KT_FormState& form) {
    if (plain::Trim(contractText).empty()) {
        return false;
    }
    // Parsing comes before the first setter call, which is what keeps the record untouched when
    // the text is unusable.
    const JsonDoc doc(W_JSON_ParseString(HTP_Utf8ToWide(contractText)));
    if (!doc) {
        return false;
    }
    for (const ContractMember& m : kMembers) {
        if (m.kind == MemberKind::kText) {
            m.setText(form, INT_KT_JsonTextAt(doc.get(), m.path));
        } else {
            // The default of 0 overwrites the field, so a contract lacking a number does not leave
            // the previous value standing.
            m.setNumber(form, INT_KT_JsonNumberAt(doc.get(), m.path, 0));
        }
    }
    // This must follow the loop, which has just filled both the mode and the live flag. A mode of
    // " LIVE " gives 1, while "paper" or any other non-blank word gives 0 even if the contract
    // said live was 1. Only a blank mode leaves the flag as read.
    const std::string mode = plain::Lower(plain::Trim(form.execution_mode));
    if (!mode.empty()) {
        form.live = mode == "live" ? 1 : 0;
    }
    // The loop clears the field when the member is missing, so a contract without a funding source
    // also ends up as "manual".
    if (plain::Trim(form.paper_funding_source).empty()) {
        form.paper_funding_source = "manual";
    }
    return true;
}
