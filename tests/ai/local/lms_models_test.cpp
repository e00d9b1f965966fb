// Model discovery, the loaded-model slots and the choice between two loaded instances.
#include "lms_fixture.h"

namespace {

using lmsfix::LmsTest;

// Both loaded-model slots as plain strings, used for the expected values in a case table as well
// as for what the client reports.
struct Slots {
    std::string key1, inst1, key2, inst2;
};

// Slot numbers start at 1, so 1 and 2 cover both slots.
Slots ReadSlots() {
    return {LMS_GetLoadedModelKey(1), LMS_GetLoadedModelInstance(1), LMS_GetLoadedModelKey(2),
            LMS_GetLoadedModelInstance(2)};
}

TEST_F(LmsTest, DetectionFillsTheSlotsFromTheManagedList) {
    struct Case {
        const char* name;
        const char* models;
        int32_t count;
        Slots slots;
    };
    // Slots fill in list order without gaps: with gemma still loading, qwen:3 takes slot 1 and phi
    // slot 2. The state is compared without regard to case, as LOADED shows, and an entry without
    // a type counts as a chat model.
    const Case cases[] = {
        {"embedding models are skipped",
         R"([{"key":"nomic-embed","type":"embeddings","instances":[{"id":"nomic-embed"}]},
             {"key":"qwen","type":"llm","instances":[{"id":"qwen"}]}])",
         1,
         {"qwen", "qwen", "", ""}},
        {"two instances of one model fill both slots",
         R"([{"key":"qwen","instances":[{"id":"qwen"},{"id":"qwen:2"}]}])",
         2,
         {"qwen", "qwen", "qwen", "qwen:2"}},
        {"a loading instance is skipped, one without a state counts",
         R"([{"key":"gemma","instances":[{"id":"gemma","state":"loading"}]},
             {"key":"qwen","instances":[{"id":"qwen:3"}]},{"key":"phi","instances":[{"id":"phi","state":"LOADED"}]}])",
         2,
         {"qwen", "qwen:3", "phi", "phi"}},
        {"an instance without identifier stands for its key",
         R"([{"key":"qwen","instances":[{"state":"loaded"}]}])",
         1,
         {"qwen", "qwen", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake().Setup(std::string(R"({"models":)") + c.models + "}");
        // The return value is the number of filled slots, so two instances of one model count as
        // 2.
        EXPECT_EQ(c.count, LMS_DetectModels());
        const Slots s = ReadSlots();
        EXPECT_EQ(c.slots.key1, s.key1);
        EXPECT_EQ(c.slots.inst1, s.inst1);
        EXPECT_EQ(c.slots.key2, s.key2);
        EXPECT_EQ(c.slots.inst2, s.inst2);
        EXPECT_EQ(0, LMS_GetLastErrorCode());
    }
}

TEST_F(LmsTest, ManagedListWithAnEmptyDataArrayIsReadFromModels) {
    // The data array is present but empty, and stopping there would report no models. The entry
    // also names its list loaded_instances, which has to be read like instances.
    fake().Queue("/api/v1/models", 200,
                 R"({"data":[],"models":[{"key":"mistral","loaded_instances":[{"id":"mistral","state":"loaded"}]}]})");
    EXPECT_EQ(1, LMS_DetectModels());
    EXPECT_EQ("mistral", LMS_GetLoadedModelInstance(1));
}

TEST_F(LmsTest, RuntimeListIsTheFallbackAndItsFailuresAreReported) {
    struct Case {
        const char* name;
        const char* runtimeBody;
        int32_t code;
        const char* text;
        const char* slot1;
    };
    // The first two bodies are valid lists and replace the slots, even when that leaves slot 1
    // empty. The last two cannot be read as a list, so the error is set and the earlier qwen
    // stays.
    const Case cases[] = {
        {"a loaded entry", R"({"data":[{"id":"phi","type":"llm","state":"loaded"}]})", 0, "", "phi"},
        {"only entries that are not loaded", R"({"data":[{"id":"phi","type":"llm","state":"not-loaded"}]})", 705,
         "No loaded chat-capable model found in LM Studio", ""},
        {"no data array", R"({"object":"list"})", 706, "Runtime model list missing data array", "qwen"},
        {"not JSON", "<html>busy</html>", 704, "Could not parse runtime model list JSON", "qwen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a filled slot, a case that keeps the slots and one that clears them would look
        // the same.
        ASSERT_EQ(1, LMS_DetectModels());  // slot 1 holds qwen before each case
        // The managed list has to fail first, as the runtime list is only the second source.
        fake().Queue("/api/v1/models", 500, R"({"error":"managed list unavailable"})");
        fake().Queue("/api/v0/models", 200, c.runtimeBody);
        LMS_DetectModels();
        EXPECT_EQ(c.code, LMS_GetLastErrorCode());
        EXPECT_EQ(c.text, LMS_GetLastError());
        EXPECT_EQ(c.slot1, LMS_GetLoadedModelInstance(1));
    }
}

TEST_F(LmsTest, AServerThatAnswersNothingKeepsTheCachedSlots) {
    ASSERT_EQ(1, LMS_DetectModels());
    LMS_Init(fake().ApiBase());  // same base: the slots stay
    // Both sources now fail with an HTTP error, which is not the same as a list that says nothing
    // is loaded: the cached count of 1 is returned.
    fake().Queue("/api/v1/models", 500, "{}");
    fake().Queue("/api/v0/models", 503, "{}");
    EXPECT_EQ(1, LMS_DetectModels());
    // The code is 0 although a text is set. That text is a notice, so callers have to judge
    // success by the code and not by an empty error text.
    EXPECT_EQ(0, LMS_GetLastErrorCode());
    EXPECT_EQ("Model refresh returned no data; using cached loaded model list.", LMS_GetLastError());
    EXPECT_EQ("qwen", LMS_GetLoadedModelKey(1));

    LMS_Init("http://127.0.0.1:9/v1");  // nothing cached and nothing answers
    EXPECT_EQ(0, LMS_DetectModels());
    EXPECT_EQ(705, LMS_GetLastErrorCode());
    EXPECT_EQ("No models returned from LM Studio", LMS_GetLastError());
}

TEST_F(LmsTest, SlotAccessorsOutsideTheTwoSlotsAreEmpty) {
    ASSERT_EQ(1, LMS_DetectModels());
    // Slot numbers outside 1 and 2 give an empty string and no failure, on either side of the
    // range.
    EXPECT_EQ("", LMS_GetLoadedModelInstance(3));
    EXPECT_EQ("", LMS_GetLoadedModelKey(0));
    INT_LMS_SetSlots("", "", "gemma", "");  // a key without an identifier answers with the key
    EXPECT_EQ("gemma", LMS_GetLoadedModelInstance(2));
    // Only slot 2 is filled, yet the count is 1. The count is therefore not the highest slot in
    // use, and a loop from 1 to the count would miss gemma.
    EXPECT_EQ(1, LMS_GetLoadedModelCount());
    EXPECT_EQ("gemma", LMS_GetLoadedModel(2));
    EXPECT_EQ("", LMS_GetLoadedModel(3));
}

// Two instances that share the key qwen, so a pick can be told apart only by its instance id.
class LmsPick : public LmsTest {
  protected:
    void SetUp() override {
        LmsTest::SetUp();
        fake().Setup(R"({"models":[{"key":"qwen","instances":[{"id":"qwen"},{"id":"qwen:2"}]}]})");
    }
};

TEST_F(LmsPick, PrefersTheLessBusyThenTheFasterInstanceThenAlternates) {
    // One request is left open on qwen, which makes it 1 against 0 in flight, so the idle qwen:2
    // wins before any latency is known.
    INT_LMS_MarkRequestStart("qwen");
    EXPECT_EQ("qwen:2", LMS_PickLoadedModel());
    // Once both requests have ended, the load is equal at 0 and the averages of 120 and 80 ms
    // decide for qwen:2.
    INT_LMS_MarkRequestEnd("qwen", 120);
    INT_LMS_MarkRequestStart("qwen:2");
    INT_LMS_MarkRequestEnd("QWEN:2", 80);  // names compare without regard to case
    EXPECT_EQ("qwen:2", LMS_PickLoadedModel());

    // The averages from above would go on favouring qwen:2, so they are dropped before the
    // alternation is tested.
    INT_LMS_ResetUsageTable();
    INT_LMS_MarkRequestStart("qwen");
    INT_LMS_MarkRequestEnd("qwen", 50);  // the other side has no average: turns alternate, slot 2 first
    EXPECT_EQ("qwen:2", LMS_PickLoadedModel());
    EXPECT_EQ("qwen", LMS_PickLoadedModel());
    EXPECT_EQ("qwen:2", LMS_PickLoadedModel());
}

TEST_F(LmsPick, UsageRecordsKeepARunningMeanOfPositiveLatencies) {
    INT_LMS_MarkRequestStart("qwen");
    // The mean starts at 100 here. The zero latency below raises completed to 2 but leaves the
    // mean alone.
    INT_LMS_MarkRequestEnd("qwen", 100);
    INT_LMS_MarkRequestStart("qwen");
    INT_LMS_MarkRequestEnd("qwen", 0);  // counted, not averaged
    INT_LMS_MarkRequestStart("qwen");
    INT_LMS_MarkRequestEnd("qwen", 400);
    // A name that matches no record must change nothing, so completed is still 3 below.
    INT_LMS_MarkRequestEnd("unknown-instance", 999);
    LMSSlotUsage r;
    ASSERT_TRUE(INT_LMS_GetUsageRecord(1, r));
    EXPECT_EQ("qwen", r.name);
    EXPECT_EQ(0, r.inFlight);
    EXPECT_EQ(3, r.completed);
    // The new mean weights the old one by the requests completed before, including the one without
    // a latency: (400 + 2 * 100) / 3 = 200.
    EXPECT_DOUBLE_EQ((400.0 + 2 * 100.0) / 3, r.averageLatencyMs);

    // Another instance in the slot resets the record; the same name keeps it.
    INT_LMS_SetUsageName(1, "QWEN");
    ASSERT_TRUE(INT_LMS_GetUsageRecord(1, r));
    EXPECT_EQ(3, r.completed);
    INT_LMS_SetUsageName(1, "gemma");
    ASSERT_TRUE(INT_LMS_GetUsageRecord(1, r));
    EXPECT_EQ(0, r.completed);
    // The lookup trims and ignores case. It returns the record number counted from 1, so 0 is free
    // to mean that nothing was found, as for the empty name.
    EXPECT_EQ(1, INT_LMS_FindUsageRecord(" Gemma "));
    EXPECT_EQ(0, INT_LMS_FindUsageRecord(""));
}

TEST_F(LmsTest, PickWithNoLoadedModelIsEmpty) {
    // The model is known to the server but has no instance, so it cannot be picked and the pick
    // reports 705.
    fake().Setup(R"({"models":[{"key":"llama"}]})");
    EXPECT_EQ("", LMS_PickLoadedModel());
    EXPECT_EQ(705, LMS_GetLastErrorCode());
}

}  // namespace
