/*
 * Checks the tool that puts a question to several experts in turn and has a moderator merge their
 * views. The expert domains are either given or chosen by a first model call; the experts then run
 * in order, and those that say something feed the moderator's prompt and the result. Most tests go
 * through the handler, which tidies the arguments into a payload, while others hand a payload
 * straight to the thread function to reach its own defaults and errors. The queued replies must
 * follow the order of the calls: domains if needed, experts, moderator.
 */
#include <string>

#include "ai/iq/iq_strategy_expert_panel.h"
#include "ai/iq/iq_strategy_fixture.h"

using iqfix::JsonAt;

namespace {

// These texts tell the kinds of call apart in the log. WithSystem compares them exactly, so a
// change to the tool's system text must be made here too.
constexpr char kExpertSystem[] = "You are a domain expert.";
constexpr char kDomainSystem[] = "You select relevant expert domains.";

class PanelTest : public iqstrat::StrategyTest {
  protected:
    static std::string Run(const std::string& args, std::string& taskId) {
        return CallHandler(&FM_IQ_ExpertPanel, "IQTools::ExpertPanel", args, taskId);
    }
    // Skips the handler, so the thread function meets payloads that the handler would have
    // corrected or refused. The returned number is the thread function's own, 0 for the failures
    // tested below.
    static int32_t RunPayload(const std::string& payload, std::string& taskId) {
        return StrategyTest::RunPayload(&IQ_Thread_ExpertPanel, "ExpertPanel", payload, taskId);
    }
    // Keeps the calls in the order they were sent, so an index into the result is a position among
    // calls of that kind, repeats included.
    static std::vector<iqstrat::Chat> WithSystem(const std::vector<iqstrat::Chat>& chats, const std::string& system) {
        std::vector<iqstrat::Chat> out;
        for (const iqstrat::Chat& c : chats) {
            if (c.system == system) {
                out.push_back(c);
            }
        }
        return out;
    }
};

}  // namespace

TEST_F(PanelTest, ChosenDomainsExpertsAndModerator) {
    const std::string domains = "Law, Medicine, Finance, Energy, Art, Sport ";  // kept untrimmed
    QueueReply(domains);
    QueueReply("Legal view");
    // One QueueEmpty lasts for all three attempts at this expert, so the next queued reply still
    // goes to expert 3.
    QueueEmpty();  // expert 2 says nothing
    QueueReply("Money view");
    QueueReply("Power view");
    QueueReply("[BEG]\r\nAdopt it in stages with a legal review\r\n[END]");
    std::string id;
    // Besides the main path this covers loose input: the query under the name question, auto with
    // blanks and capitals, and a format that is stored in lower case.
    const std::string reply =
        Run(R"({"question":"Adopt X?","expert_domains":"  AUTO ","max_experts":4,"panel_format":"Debate"})", id);
    EXPECT_EQ(JsonAt(reply, "message"), "ExpertPanel is running in background.");
    EXPECT_EQ(JsonAt(reply, "estimated_time"), "2-6 minutes");
    ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << IQAsync_GetTaskResult(id);

    const std::string result = IQAsync_GetTaskResult(id);
    // A silent expert leaves no block, and the others keep their own numbers, so Expert 3 follows
    // Expert 1.
    const std::string opinions =
        "Expert 1:\r\nLegal view\r\n\r\nExpert 3:\r\nMoney view\r\n\r\nExpert 4:\r\nPower view";
    EXPECT_EQ(JsonAt(result, "tool"), "IQTools::ExpertPanel");
    EXPECT_EQ(JsonAt(result, "query"), "Adopt X?");
    EXPECT_EQ(JsonAt(result, "expert_domains"), domains);
    EXPECT_EQ(JsonAt(result, "max_experts"), "4");
    EXPECT_EQ(JsonAt(result, "panel_format"), "debate");
    EXPECT_EQ(JsonAt(result, "expert_opinions"), opinions);
    // The synthesis field keeps the moderator's reply with its markers, while the answer is
    // compared without them.
    EXPECT_EQ(JsonAt(result, "synthesis"), "[BEG]\r\nAdopt it in stages with a legal review\r\n[END]");
    EXPECT_EQ(iqstrat::Answer(JsonAt(result, "final_answer")), "Adopt it in stages with a legal review");

    const std::vector<iqstrat::Chat> chats = Chats();
    ASSERT_EQ(chats.size(), 9u);
    EXPECT_EQ(chats[0].system, kDomainSystem);
    EXPECT_EQ(chats[0].user,
              "Select 4 relevant expert domains for this query.\r\nReturn a comma-separated list only."
              "\r\nQuery: Adopt X?");
    EXPECT_EQ(chats[0].temperature, "0.3");
    EXPECT_EQ(chats[0].maxTokens, "256");
    const std::vector<iqstrat::Chat> experts = WithSystem(chats, kExpertSystem);
    ASSERT_EQ(experts.size(), 6u);  // experts 1, 3 and 4, and expert 2 asked three times
    // The last expert call belongs to expert 4, since the repeats for expert 2 come earlier.
    EXPECT_EQ(experts.back().user, "Panel format: debate\r\nExpert domains: " + domains +
                                       "\r\nWrite the #4 expert contribution for this query:\r\nAdopt X?\r\n"
                                       "Include key concerns, recommendations, and tradeoffs.");
    EXPECT_EQ(experts.back().temperature, "0.7");
    EXPECT_EQ(experts.back().maxTokens, "1200");
    EXPECT_EQ(chats[8].system, "You are a panel moderator.");
    EXPECT_EQ(chats[8].user,
              "Synthesize these expert opinions into one integrated answer.\r\nQuery: Adopt X?\r\n"
              "Panel format: debate\r\n\r\nExpert domains: " +
                  domains + "\r\n\r\n" + opinions +
                  "\r\n\r\nReturn: executive summary, key agreements, key tensions, and final "
                  "recommendation.");
    EXPECT_EQ(chats[8].temperature, "0.5");
    EXPECT_EQ(chats[8].maxTokens, "2200");
}

TEST_F(PanelTest, DomainSelectionOnlyForBlankOrAuto) {
    // The fake echoes every prompt (the run then ends at the delimiter check); only the first calls matter here.
    struct Case {
        // A raw piece of JSON with its leading comma, put in before the closing brace; the empty
        // one leaves the field out altogether.
        const char* domainsArg;
        bool selects;
    };
    const Case cases[] = {{"", true},
                          {R"(,"expert_domains":"")", true},
                          {R"(,"expert_domains":"auto")", true},
                          {R"(,"expert_domains":" AuTo ")", true},
                          {R"(,"expert_domains":"Law and Art")", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.domainsArg);
        std::string id;
        Run(std::string(R"({"query":"q","max_experts":2)") + c.domainsArg + "}", id);
        const std::vector<iqstrat::Chat> chats = Chats();
        ASSERT_FALSE(chats.empty());
        EXPECT_EQ(chats[0].system == kDomainSystem, c.selects);
        const std::vector<iqstrat::Chat> experts = WithSystem(chats, kExpertSystem);
        ASSERT_EQ(experts.size(), 2u);
        // When the domains are chosen by the model, its echoed reply is the list, so the expert's
        // prompt contains the start of the selection prompt. A given list is passed on as it
        // stands.
        EXPECT_NE(experts[1].user.find(c.selects ? "Expert domains: Echo: Select 2 relevant"
                                                 : "Expert domains: Law and Art\r\n"),
                  std::string::npos);
        IQAsync_ReleaseAll();
    }

    // An empty domain reply: the fallback list reaches every expert and the result.
    QueueEmpty();
    QueueReply("View A");
    QueueReply("View B");
    QueueReply("[BEG]\r\nA balanced recommendation\r\n[END]");
    std::string id;
    Run(R"({"query":"q","max_experts":2})", id);
    ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQCompleted) << IQAsync_GetTaskResult(id);
    EXPECT_EQ(JsonAt(IQAsync_GetTaskResult(id), "expert_domains"), "Technology,Strategy,Risk,Ethics");
    for (const iqstrat::Chat& c : WithSystem(Chats(), kExpertSystem)) {
        EXPECT_NE(c.user.find("Expert domains: Technology,Strategy,Risk,Ethics\r\n"), std::string::npos);
    }
}

TEST_F(PanelTest, HandlerNormalisesArguments) {
    INT_IQ_SetThreadStarterForTests([](IQTaskThreadFn, int32_t) { return true; });  // leaves the task queued
    struct Case {
        const char* args;
        const char* payload;
    };
    // The number of experts is held between 2 and 8: a missing one gives 4, 1 gives 2 and 99 gives
    // 8. "lots" gives 2, the lower bound, and not the default of 4. The format is trimmed and put
    // in lower case but not checked against a list, so "roundtabel" stays, and an empty one
    // becomes "roundtable".
    const Case cases[] = {
        {R"({"query":"q"})", R"({"query":"q","expert_domains":"auto","max_experts":"4","panel_format":"roundtable"})"},
        {R"({"query":"q","expert_domains":" Law ","max_experts":1,"panel_format":" SEQUENTIAL "})",
         R"({"query":"q","expert_domains":"Law","max_experts":"2","panel_format":"sequential"})"},
        {R"({"query":"q","max_experts":"lots","panel_format":"roundtabel","model":"m1"})",
         R"({"query":"q","expert_domains":"auto","max_experts":"2","panel_format":"roundtabel","model":"m1"})"},
        {R"({"query":"q","max_experts":99,"panel_format":""})",
         R"({"query":"q","expert_domains":"auto","max_experts":"8","panel_format":"roundtable"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string id;
        Run(c.args, id);
        const int32_t slot = IQAsync_FindSlot(id);
        ASSERT_GT(slot, 0);
        EXPECT_EQ(lmsfix::Canon(IQAsync_GetPayload(slot)), lmsfix::Canon(c.payload));
        EXPECT_EQ(iqfix::Memory("IQ_Progress"), "Starting expert panel...");
    }

    IQAsync_ReleaseAll();
    std::string none;
    EXPECT_EQ(Run(R"({"expert_domains":"Law"})", none),
              "Error executing tool 'IQTools::ExpertPanel' (Code: MISSING_PARAM): Required parameter 'query' is "
              "missing or empty.");
    // The loop's tasks were released first, so slot 1 would be in use only if the refused call had
    // made a task.
    EXPECT_EQ(IQAsync_IsSlotInUse(1), 0);
}

TEST_F(PanelTest, ThreadDefaultsAndFailures) {
    // A payload without a count runs four experts, one below the bound too; the format defaults.
    for (const char* payload : {R"({"query":"q","expert_domains":"Law"})",
                                R"({"query":"q","expert_domains":"Law","max_experts":"1","panel_format":" "})"}) {
        SCOPED_TRACE(payload);
        std::string id;
        RunPayload(payload, id);
        const std::vector<iqstrat::Chat> experts = WithSystem(Chats(), kExpertSystem);
        ASSERT_EQ(experts.size(), 4u);
        EXPECT_EQ(experts[3].user.rfind("Panel format: roundtable\r\n", 0), 0u);
        IQAsync_ReleaseAll();
    }

    struct Case {
        const char* payload;
        int emptyReplies;
        const char* error;
    };
    // Each case stops at a later stage: a payload that cannot be read, one without a query, and a
    // panel in which both experts stay silent. The last needs one QueueEmpty per expert.
    const Case cases[] = {
        {"", 0, "Failed to parse task parameters."},
        {R"({"expert_domains":"Law"})", 0, "Query is empty."},
        {R"({"query":"q","expert_domains":"Law","max_experts":"2"})", 2, "No expert opinions generated."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        for (int i = 0; i < c.emptyReplies; ++i) {
            QueueEmpty();
        }
        std::string id;
        EXPECT_EQ(RunPayload(c.payload, id), 0);
        EXPECT_EQ(JsonAt(IQAsync_GetTaskResult(id), "error"), c.error);
        // With no opinion to merge, the moderator must not be called.
        EXPECT_TRUE(WithSystem(Chats(), "You are a panel moderator.").empty());
        IQAsync_ReleaseAll();
    }

    QueueReply("One view");
    QueueReply("Another view");
    // Both experts answer and the moderator does not, so the task fails rather than return the
    // bare opinions.
    QueueEmpty();
    std::string id;
    EXPECT_EQ(RunPayload(R"({"query":"q","expert_domains":"Law","max_experts":"2"})", id), 0);
    EXPECT_EQ(JsonAt(IQAsync_GetTaskResult(id), "error"), "Synthesis returned empty result.");
}
