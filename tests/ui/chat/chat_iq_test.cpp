// The chat IQ settings record: its judgements, the status line, the log line, and the exchange with the trade
// console's shared IQ options in both directions.
#include "ui/chat/chat_iq.h"

#include <gtest/gtest.h>

#include "ai/iq/iq_exec.h"
#include "chat_fixture.h"
#include "trading/console/kt_settings.h"

namespace {

using chatfix::g_rec;

// Checks the settings record in its three uses: judged and shown as text, filled from the trade
// console's shared options, and written back to them or into an executor request. Most tests start
// from the preset and change a few fields. ApplyShared and LoadShared work on the module's one
// current record and on the global console settings, so their tests edit those objects in place.
// The text tests work on copies.
class ChatIq : public chatfix::ChatTest {};

// ApplyPreset writes into the module's current record; returning a copy lets a test change fields
// without touching that record.
LMChat_IQSettings Preset() {
    ApplyPreset(nullptr);
    return LMChat_CurrentIQ();
}

TEST_F(ChatIq, StatusLineTexts) {
    LMChat_IQSettings chain4 = Preset();
    chain4.chainCsv = "betterprompt,chainofthought,multivote,validate";
    // The upper case is deliberate: the status line must show it as BP:auto.
    chain4.betterPromptPreset = "AUTO";
    LMChat_IQSettings threeFlags = Preset();
    threeFlags.useCoT = 1;
    threeFlags.mvVotes = 5;
    threeFlags.useMultiVote = 1;
    threeFlags.useWeb = 1;
    // Copied after three flags were set, so one more makes four. That is where the line stops
    // naming the tools, as in CoT(3) MV(5) Web, and gives only their count.
    LMChat_IQSettings fourFlags = threeFlags;
    fourFlags.useFile = 1;
    LMChat_IQSettings iqOnly = Preset();
    iqOnly.useDirect = 0;
    iqOnly.useTools = 1;
    // Inherits direct off and useTools 1 from iqOnly, so the tools text in its row depends on the
    // box alone.
    LMChat_IQSettings chainNoDirect = iqOnly;
    chainNoDirect.chainCsv = " Validate ";
    chainNoDirect.execMode = "PIPELINE";
    struct Case {
        const char* name;
        LMChat_IQSettings s;
        // State of the tools box: 0 shows tools as off even when the record has useTools 1, as in
        // the last row, while the -1 row still shows them enabled.
        int32_t box;
        bool local;
        bool image;
        std::string text;
    };
    const Case cases[] = {
        {"blank, box unticked", LMChat_IQSettings{}, 0, true, false, "Direct (no tools) | LM tools OFF"},
        {"blank, cloud", LMChat_IQSettings{}, 1, false, false, "Tools unavailable for selected provider"},
        {"preset, box ticked", Preset(), 1, true, false, "LM-Studio tools enabled"},
        {"chain of four", chain4, 1, true, false, "4 tools active | auto | LM-Studio tools enabled | BP:auto"},
        {"three flags", threeFlags, 1, true, false, "CoT(3) MV(5) Web | LM-Studio tools enabled"},
        {"four flags, cloud", fourFlags, 1, false, false, "4 tools active | Tools unavailable for selected provider"},
        {"IQ only", iqOnly, -1, true, true,
         "IQ only | direct OFF | LM-Studio tools enabled | Image: direct vision (IQ chain skipped)"},
        {"chain, direct off, box off", chainNoDirect, 0, true, false,
         "validate | pipeline | direct OFF | LM tools OFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LMChat_IQStatusText(c.s, c.box, c.local, c.image), c.text);
    }
}

TEST_F(ChatIq, JudgementsAndChainFromFlags) {
    LMChat_IQSettings s;
    EXPECT_TRUE(LMChat_IQSettingsBlank(s));
    // The direct flag is 0 here too; a record with nothing set is read as plain direct chat.
    EXPECT_EQ(LMChat_IQUsesDirect(s), 1);
    EXPECT_EQ(LMChat_IQUsesTools(s), 0);
    s.useValidate = 1;
    s.useScanner = 1;
    s.useTradingVote = 1;
    // The order is fixed and does not follow the flags as they were set: validate was set first
    // and comes last.
    EXPECT_EQ(LMChat_EffectiveChain(s), "scanner,tradingmultivote,validate");
    EXPECT_EQ(LMChat_IQUsesTools(s), 1);
    // The length of 9 is needed to get the NUL and the text behind it into the string; without it
    // the constructor would stop at the NUL. The three flags are still set, so the result also
    // shows that a written chain wins over them.
    s.chainCsv = std::string(" CoT\0junk", 9);
    EXPECT_EQ(LMChat_EffectiveChain(s), "cot");  // the text ends at its NUL
}

TEST_F(ChatIq, CsvContains) {
    struct Case {
        const char* list;
        const char* item;
        bool found;
    } cases[] = {{"scanner,validate", "validate", true},
                 {"scanner, validate", "validate", false},
                 {" Scanner,Validate ", " VALIDATE", true},
                 {"multivote", "vote", false},
                 {"a,,b", "", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " / " + c.item);
        EXPECT_EQ(LMChat_CsvContains(c.list, c.item), c.found);
    }
}

TEST_F(ChatIq, ApplySharedSetsFlagsCountsAndCuts) {
    KT_ConsoleSettings& shared = KT_Settings();
    shared.iq_chain = " TradingMultiVote,validate ";
    shared.iq_exec_mode = " Fanout ";
    // Any non-zero value counts as on; the record must hold 1 afterwards, not 5.
    shared.use_direct = 5;
    shared.use_iqtools = 0;
    shared.cot_max_steps = 4;
    shared.deb_rounds = 6;
    shared.mv_mode = " synthesize-and-then-some-more ";
    shared.betterprompt_manual_template = " keep my blanks ";
    LMChat_CurrentIQ().useWeb = 1;  // a status-label flag survives
    ApplyShared(nullptr);
    const LMChat_IQSettings& s = LMChat_CurrentIQ();
    EXPECT_EQ(s.chainCsv, "tradingmultivote,validate");
    EXPECT_EQ(s.execMode, "fanout");
    EXPECT_EQ(s.useDirect, 1);
    EXPECT_EQ(s.useTools, 0);
    // The single entry tradingmultivote sets both vote flags.
    EXPECT_EQ(s.useMultiVote, 1);
    EXPECT_EQ(s.useTradingVote, 1);
    EXPECT_EQ(s.useValidate, 1);
    EXPECT_EQ(s.useCoT, 0);
    EXPECT_EQ(s.useWeb, 1);
    EXPECT_EQ(s.cotSteps, 4);
    EXPECT_EQ(s.debRounds, 6);
    EXPECT_EQ(s.validateAux, 75);
    EXPECT_EQ(s.scanAux, 10);
    // Trimming comes before the cut, so the leading blank does not use up one of the 16 bytes.
    EXPECT_EQ(s.mvMode, "synthesize-and-t");  // cut to 16 bytes
    // Unlike the mode texts, the template keeps its outer blanks, since they may be part of the
    // prompt.
    EXPECT_EQ(s.betterPromptTemplate, " keep my blanks ");
}

TEST_F(ChatIq, LoadSharedRaisesZeroCountsAndUsesTheEffectiveChain) {
    // A reference, because LoadShared takes no argument and reads the module's current record;
    // changes to a copy would not reach it.
    LMChat_IQSettings& s = LMChat_CurrentIQ();
    s = Preset();
    s.cotSteps = 0;
    s.mvVotes = -2;
    s.useCoT = 1;
    s.useValidate = 1;
    s.execMode = " PIPELINE ";
    s.guardProfile = " legacy_inproc ";
    LoadShared();
    const KT_ConsoleSettings& shared = KT_Settings();
    EXPECT_EQ(shared.cot_max_steps, 3);
    // Both 0 and -2 are replaced by 3, so the console does not receive a count below one.
    EXPECT_EQ(shared.mv_vote_count, 3);
    EXPECT_EQ(shared.iq_chain, "chainofthought,validate");
    EXPECT_EQ(shared.iq_exec_mode, "pipeline");
    EXPECT_EQ(shared.iq_guard_profile, "legacy_inproc");
    EXPECT_EQ(shared.use_direct, 1);
    // The preset leaves useTools at 0; the chain built from the two flags turns the shared switch
    // on.
    EXPECT_EQ(shared.use_iqtools, 1);
}

TEST_F(ChatIq, PresetLogLineAndRequest) {
    // Zero means no configured timeout, and the preset then falls back to 120 seconds; the 300 set
    // further down is taken over.
    LMChat_Settings().IQSoftTimeoutSec = 0;
    const LMChat_IQSettings s = Preset();
    EXPECT_EQ(s.softTimeoutSec, 120);
    EXPECT_EQ(LMChat_IQ_SettingsLine(" ApplyPreset ", s),
              "LMChat_IQ[ApplyPreset]: chain=, exec=auto, direct=1, iq=0, cot=3, self=2/75, mv=3:synthesize, "
              "val=2:all, cross=2, ens=3:sequential, deb=2:both, bp=");
    LMChat_Settings().IQSoftTimeoutSec = 300;
    EXPECT_EQ(Preset().softTimeoutSec, 300);

    IQExecRequest request{};
    LMChat_IQSettings withChain = s;
    withChain.chainCsv = "validate";
    withChain.betterPromptPreset = "MANUAL";
    LMChat_IQSettingsToRequest(withChain, request);
    EXPECT_EQ(IQExec_Text(request.iq_chain), "validate");
    EXPECT_EQ(IQExec_Text(request.iq_exec_mode), "auto");
    // The preset name keeps its case on the way into the request, whereas the status line shows it
    // in lower case.
    EXPECT_EQ(IQExec_Text(request.preset), "MANUAL");
    EXPECT_EQ(request.cot_max_steps, 3);
    // This conversion carries the direct flag over from the record; the chat's run through the
    // shared executor sends 0 instead.
    EXPECT_EQ(request.use_direct_lm, 1);
}

}  // namespace
