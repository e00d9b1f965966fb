// Instance selectors, loading and unloading through the native API, and the resolution of a request to a primary
// and a fallback instance.
#include "lms_fixture.h"

namespace {

using lmsfix::Canon;
using lmsfix::LmsTest;

// Covers how a selection such as "qwen:2" becomes instances in LM Studio. The selector tests check
// pure text functions; the others change the fake's model list, call the client, and compare
// returned identifiers with the load and unload requests in the log. Resolution ties the parts
// together: it reads the selection, loads a missing instance if the auto-load policy allows it,
// and returns a primary and a fallback. The client and the fake keep their state within a test, so
// the order of the steps matters.
TEST(LmsInstanceSelector, ParsesOnlyKeyColonPositiveNumber) {
    struct Case {
        const char* text;
        bool ok;
        const char* base;
        int32_t number;
    };
    // Outer blanks and brackets are removed first. The number must be all digits, at least 1 and
    // within range, and the key before it must not be empty.
    const Case cases[] = {
        {"qwen:2", true, "qwen", 2},
        {" [publisher/qwen-7b:3] ", true, "publisher/qwen-7b", 3},
        {"org:model:12", true, "org:model", 12},  // only the part after the last ":" counts
        {"qwen:2b", false, "", 0},
        {"qwen:0", false, "", 0},
        {"qwen:", false, "", 0},
        {":2", false, "", 0},
        {"qwen", false, "", 0},
        {"qwen:99999999999", false, "", 0},
    };
    for (const Case& c : cases) {
        // Start values that no case expects, so the failing rows prove that the outputs are reset
        // to "" and 0.
        std::string base = "x";
        int32_t number = -1;
        EXPECT_EQ(c.ok, LMS_ParseModelInstance(c.text, base, number)) << c.text;
        EXPECT_EQ(c.base, base) << c.text;
        EXPECT_EQ(c.number, number) << c.text;
    }
    // Instance 1 is written as the bare key, and so is 0; a suffix starts at 2. A blank key gives
    // an empty string whatever the number.
    EXPECT_EQ("qwen", LMS_FormatModelInstance(" qwen ", 1));
    EXPECT_EQ("qwen", LMS_FormatModelInstance("qwen", 0));
    EXPECT_EQ("qwen:3", LMS_FormatModelInstance("qwen", 3));
    EXPECT_EQ("", LMS_FormatModelInstance(" ", 3));
    EXPECT_EQ("qwen", LMS_StripInstanceSuffix("[qwen:2]"));
    // "latest" is not a number, so it belongs to the name and stays.
    EXPECT_EQ("qwen:latest", LMS_DisplayModelName(" qwen:latest "));
}

TEST(LmsInstanceSelector, SameModelSelectionComparesProviderModelAndInstance) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Case is ignored, a bare key means instance 1, and "local:" and "lms:" both count as no
    // prefix. The same model at two cloud providers differs, while "aiu:" compares equal to
    // "openai:". Two empty selections are not the same.
    const Case cases[] = {
        {"qwen", "qwen:1", true},
        {"qwen", "QWEN", true},
        {"qwen", "qwen:2", false},
        {"local:qwen:2", "lms:[qwen:2]", true},
        {"local:qwen", "qwen", true},
        {"openai:gpt-4o", "openrouter:gpt-4o", false},
        {"openai:gpt-4o", "aiu: GPT-4o", true},
        {"", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.same, LMS_SameModelSelection(c.a, c.b)) << c.a << " vs " << c.b;
    }
}

TEST_F(LmsTest, LoadSendsTheNativeBodyAndReadsTheNewIdentifier) {
    // The second argument is a label for the caller's use: the body below carries just the trimmed
    // key and the context length. The returned identifier comes from the server's answer.
    EXPECT_EQ("qwen:2", LMS_LoadModelInstance(" qwen ", "qwen:2", 8192));
    EXPECT_EQ(0, LMS_GetLastErrorCode());
    std::vector<lmsfix::Request> log = fake().Take("POST", "/api/v1/models/load");
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ(Canon(R"({"model":"qwen","context_length":8192})"), Canon(log[0].body));
    EXPECT_EQ("", log[0].authorization);

    // An answer without an identifier: the label stands for the new instance.
    fake().Queue("/api/v1/models/load", 201, R"({"status":"loaded"})");
    EXPECT_EQ("qwen:3", LMS_LoadModelInstance("qwen", "qwen:3", 0));
    log = fake().Take("POST", "/api/v1/models/load");
    ASSERT_EQ(1u, log.size());
    // A context length of 0 is left out of the body.
    EXPECT_EQ(Canon(R"({"model":"qwen"})"), Canon(log[0].body));

    EXPECT_EQ("", LMS_LoadModelInstance("no-such-model", "", 0));
    EXPECT_EQ(703, LMS_GetLastErrorCode());
    EXPECT_EQ("LM Studio load request failed (404)", LMS_GetLastError());
    EXPECT_EQ("", LMS_LoadModelInstance("  ", "", 0));
}

TEST_F(LmsTest, UnloadReportsTheStatus) {
    EXPECT_TRUE(LMS_UnloadModelInstance("qwen"));
    EXPECT_EQ(0, LMS_CountModelInstances("qwen"));
    std::vector<lmsfix::Request> log = fake().Take("POST", "/api/v1/models/unload");
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ(Canon(R"({"instance_id":"qwen"})"), Canon(log[0].body));

    // An empty 204 counts as success. The queued answer is then used up, so the second call gets
    // the fake's own 404 for the unknown identifier.
    fake().Queue("/api/v1/models/unload", 204, "");
    EXPECT_TRUE(LMS_UnloadModelInstance("gone"));
    EXPECT_FALSE(LMS_UnloadModelInstance("gone"));
    EXPECT_EQ(703, LMS_GetLastErrorCode());
    EXPECT_EQ("LM Studio unload request failed (404)", LMS_GetLastError());
    EXPECT_FALSE(LMS_UnloadModelInstance(""));
}

TEST_F(LmsTest, CountsAndListsInstancesFromTheManagedListOrTheSlots) {
    fake().Setup(R"({"models":[{"key":"qwen","instances":[{"id":"qwen"},{"id":"qwen:2","state":"loading"},
        {"id":"qwen:3"}]},{"key":"phi","instances":[{"id":"phi"}]}]})");
    // The loading instance is not counted, and case is ignored: three entries give 2.
    EXPECT_EQ(2, LMS_CountModelInstances("QWEN"));
    // The position counts loaded instances, so number 2 is "qwen:3" and number 3 does not exist.
    // Position 0 is read as the first.
    EXPECT_EQ("qwen:3", LMS_ListModelInstanceIds("qwen", 2));
    EXPECT_EQ("qwen", LMS_ListModelInstanceIds("qwen", 0));
    EXPECT_EQ("", LMS_ListModelInstanceIds("qwen", 3));
    EXPECT_FALSE(LMS_IsModelLoaded("qwen:3"));  // instance 3 of a model with two loaded instances
    // True although the entry with the identifier "qwen:2" is still loading: the suffix asks for a
    // second loaded instance, and "qwen:3" is one.
    EXPECT_TRUE(LMS_IsModelLoaded("qwen:2"));
    EXPECT_FALSE(LMS_IsModelLoaded("openai:qwen"));

    ASSERT_EQ(2, LMS_DetectModels());           // slots: qwen -> qwen, qwen -> qwen:3
    fake().Queue("/api/v1/models", 500, "{}");  // the managed list is down: the slots answer
    EXPECT_EQ(2, LMS_CountModelInstances("qwen"));
    // A queued answer serves one read, so the failure is queued again before each call.
    fake().Queue("/api/v1/models", 500, "{}");
    EXPECT_EQ("qwen:3", LMS_ListModelInstanceIds("qwen", 2));
    fake().Queue("/api/v1/models", 500, "{}");
    // phi is loaded on the server but has no slot, so nothing is found while the managed list is
    // down.
    EXPECT_EQ("", LMS_ListModelInstanceIds("phi", 1));
}

TEST_F(LmsTest, ASecondInstanceIsLoadedOnDemandAndWaitedFor) {
    fake().Setup(R"({"models":[{"key":"qwen","instances":[{"id":"qwen"}]}],"loading_reads":2})");
    std::string primary, fallback;
    // One instance is loaded and the second is asked for, so the client sends a load and waits
    // while the fake reports the new one as loading. The older instance becomes the fallback.
    LMS_ResolveModelSelection("qwen:2", 1, primary, fallback);
    EXPECT_EQ("qwen:2", primary);
    EXPECT_EQ("qwen", fallback);
    const std::vector<lmsfix::Request> loads = fake().Take("POST", "/api/v1/models/load");
    ASSERT_EQ(1u, loads.size());
    EXPECT_EQ(Canon(R"({"model":"qwen"})"), Canon(loads[0].body));

    LMS_UnloadModelInstance("qwen:2");
    // With auto-load off, the same request settles for the instance that is there. The fallback
    // from the call before must be overwritten with an empty string.
    LMS_SetAutoLoadPolicy(0, 0, 0);
    LMS_ResolveModelSelection("qwen:2", 0, primary, fallback);
    EXPECT_EQ("qwen", primary);
    EXPECT_EQ("", fallback);
    EXPECT_TRUE(fake().Take("POST", "/api/v1/models/load").empty());
}

TEST_F(LmsTest, EnsureInstanceCountStopsAtTheTimeOut) {
    // With 1000 reads in the loading state the new instance cannot become ready within the limit
    // of 1000 ms, so the count stays 1.
    fake().Setup(R"({"models":[{"key":"qwen","instances":[{"id":"qwen"}]}],"loading_reads":1000})");
    const DWORD start = GetTickCount();
    EXPECT_EQ(1, LMS_EnsureModelInstanceCount("qwen", 2, 1000, 100));
    // Unsigned subtraction stays right if the tick counter wraps between the two reads.
    const DWORD took = GetTickCount() - start;
    // The lower bound leaves room for the coarse tick counter, the upper one for a slow machine.
    // This wait takes real time and is not replaced by the sleep recorder.
    EXPECT_GE(took, 900u);
    EXPECT_LT(took, 8000u);
    // Waiting must not repeat the load request, or further instances would pile up.
    EXPECT_EQ(1u, fake().Take("POST", "/api/v1/models/load").size());
}

TEST_F(LmsTest, AModelThatIsNotLoadedIsLoadedOnceElseAnotherIsUsed) {
    std::string primary, fallback;
    LMS_ResolveModelSelection("gemma", 0, primary, fallback);  // not on disk: the load fails
    // The failed load is not reported through the result: the loaded qwen takes gemma's place
    // after a single load request.
    EXPECT_EQ("qwen", primary);
    EXPECT_EQ(1u, fake().Take("POST", "/api/v1/models/load").size());

    LMS_ResolveModelSelection("llama", 0, primary, fallback);  // on disk: loaded on demand
    EXPECT_EQ("llama", primary);
}

TEST_F(LmsTest, ResolutionHandlesProvidersEmptyRequestsAndFallbacks) {
    std::string primary, fallback;
    // A cloud selection is handed back with its prefix and without asking the server.
    LMS_ResolveModelSelection("openai:gpt-4o", 1, primary, fallback);
    EXPECT_EQ("openai:gpt-4o", primary);
    EXPECT_EQ("", fallback);
    EXPECT_TRUE(fake().TakeLog().empty());

    LMS_ResolveModelSelection("local: qwen", 1, primary, fallback);
    EXPECT_EQ("qwen", primary);
    // An empty request takes the loaded model; with a single instance there is no fallback.
    LMS_ResolveModelSelection("", 1, primary, fallback);
    EXPECT_EQ("qwen", primary);
    EXPECT_EQ("", fallback);

    fake().Setup(R"({"models":[{"key":"qwen","instances":[{"id":"qwen"},{"id":"qwen:2"}]}]})");
    LMS_ResolveModelSelection("qwen:2", 1, primary, fallback);
    EXPECT_EQ("qwen:2", primary);
    EXPECT_EQ("qwen", fallback);

    fake().Setup(R"({"models":[{"key":"qwen","instances":[{"id":"qwen"}]},{"key":"phi","instances":[{"id":"phi"}]}]})");
    LMS_ResolveModelSelection("phi", 1, primary, fallback);
    EXPECT_EQ("phi", primary);
    EXPECT_EQ("", fallback);  // two different models: no fallback

    fake().Setup(R"({"models":[{"key":"llama"}]})");  // on disk, nothing loaded
    // An empty request names nothing to load, so llama stays on disk and the primary is empty, the
    // state in which a chat fails with 705.
    LMS_ResolveModelSelection("", 1, primary, fallback);
    EXPECT_EQ("", primary);
}

}  // namespace
