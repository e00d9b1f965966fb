// The endpoint profile record: defaults, checked setters, widths and the failure reply form.
#include <gtest/gtest.h>

#include "ai/local/endpoint_internal.h"
#include "ai/local/endpoint_profile.h"
#include "endpoint_fake.h"

namespace {

// The profile is one record for the whole program, so it is reset before each test to keep values
// from leaking between them.
class EndpointProfileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        epfake::InitJson();
        EndpointProfile_Reset();
    }
};

TEST_F(EndpointProfileTest, ResetGivesTheDefaultLocalProfile) {
    // Moves several fields and the last error away from their defaults first; otherwise a Reset
    // that did nothing could pass.
    EndpointProfile_SetProvider("other");
    EndpointProfile_SetApiKey("sk-x");
    EndpointProfile_SetEnabled(0);
    EndpointOption("something");
    EXPECT_EQ(EndpointProfile_Reset(), 1);
    EXPECT_EQ(EndpointProfile_IsEnabled(), 1);
    EXPECT_EQ(EndpointProfile_GetName(), "EndpointProfile");
    EXPECT_EQ(EndpointProfile_GetProvider(), "lm_studio");
    EXPECT_EQ(EndpointProfile_GetModel(), "qwen/qwen3-coder-30b");
    EXPECT_EQ(EndpointProfile_GetBaseUrl(), "http://127.0.0.1:1234/v1");
    EXPECT_EQ(EndpointProfile_GetTimeoutMs(), 720000);
    EXPECT_EQ(EndpointProfile_GetMaxTokens(), 2048);
    EXPECT_EQ(EndpointProfile_HasApiKey(), 0);
    EXPECT_EQ(EndpointProfile_GetExtraHeaders(), "");
    EXPECT_EQ(EndpointProfile_GetLastError(), "");
    EXPECT_EQ(EndpointProfile_IsConfigured(), 1);
}

TEST_F(EndpointProfileTest, CheckedSettersRefuseBlankValuesAndKeepTheOldOne) {
    // Pairs each setter with its getter, so one loop can check that a refused value leaves the
    // stored one as it was.
    struct Case {
        int32_t (*set)(const std::string&);
        std::string (*get)();
        const char* kept;
    };
    const Case cases[] = {
        {EndpointProfile_SetName, EndpointProfile_GetName, "EndpointProfile"},
        {EndpointProfile_SetProvider, EndpointProfile_GetProvider, "lm_studio"},
        {EndpointProfile_SetModel, EndpointProfile_GetModel, "qwen/qwen3-coder-30b"},
        {EndpointProfile_SetBaseUrl, EndpointProfile_GetBaseUrl, "http://127.0.0.1:1234/v1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept);
        // Clears the error that the previous case left, so the message checked below must come
        // from this setter.
        EndpointProfile_ClearLastError();
        EXPECT_EQ(c.set("   "), 0);
        EXPECT_EQ(c.get(), c.kept);
        EXPECT_EQ(EndpointProfile_GetLastError(), "EndpointOption: empty value is not allowed");
        // A successful set leaves the recorded error alone.
        EXPECT_EQ(c.set("value"), 1);
        EXPECT_EQ(EndpointProfile_GetLastError(), "EndpointOption: empty value is not allowed");
    }
}

TEST_F(EndpointProfileTest, ValuesAreStoredAsGivenCutToTheirWidth) {
    EXPECT_EQ(EndpointProfile_SetModel("  my-model  "), 1);
    EXPECT_EQ(EndpointProfile_GetModel(), "  my-model");  // leading blanks kept, trailing ones not returned
    // The width is 96, so the last four of the 100 characters are dropped without an error.
    EndpointProfile_SetProvider(std::string(100, 'p'));
    EXPECT_EQ(EndpointProfile_GetProvider(), std::string(96, 'p'));
    // The width counts characters: a cut never splits a multi-byte character.
    EndpointProfile_SetName(std::string(63, 'n') + "\xC3\xA9\xC3\xA9");
    // 63 letters and two 2-byte characters make 65 characters in 67 bytes; the cut at 64
    // characters keeps 65 bytes and one whole accented letter.
    EXPECT_EQ(EndpointProfile_GetName(), std::string(63, 'n') + "\xC3\xA9");
    EndpointProfile_SetApiKey(std::string(1100, 'k'));
    EXPECT_EQ(EndpointProfile_GetApiKey().size(), 1024u);
}

// A time-out or token limit that is not positive selects the default instead of being refused. Any
// non-zero flag reads back as 1, and a key of blanks counts as no key.
TEST_F(EndpointProfileTest, NumbersAndFlagsFallBackToDefaults) {
    EndpointProfile_SetTimeoutMs(-5);
    EXPECT_EQ(EndpointProfile_GetTimeoutMs(), 720000);
    EndpointProfile_SetTimeoutMs(30000);
    EXPECT_EQ(EndpointProfile_GetTimeoutMs(), 30000);
    EndpointProfile_SetMaxTokens(0);
    EXPECT_EQ(EndpointProfile_GetMaxTokens(), 2048);
    EndpointProfile_SetEnabled(7);
    EXPECT_EQ(EndpointProfile_IsEnabled(), 1);
    EndpointProfile_SetApiKey("  ");
    EXPECT_EQ(EndpointProfile_HasApiKey(), 0);
    EndpointProfile_SetApiKey("sk-1");
    EXPECT_EQ(EndpointProfile_HasApiKey(), 1);
    EndpointProfile_ClearApiKey();
    EXPECT_EQ(EndpointProfile_GetApiKey(), "");
}

TEST_F(EndpointProfileTest, OptionErrorsAreCutAndClearedByASuccessfulCheck) {
    EndpointOption(std::string(600, 'e'));
    // The limit of 512 includes the 16 characters of the prefix "EndpointOption: ", which leaves
    // room for 496 of the 600 given.
    EXPECT_EQ(EndpointProfile_GetLastError(), "EndpointOption: " + std::string(512 - 16, 'e'));
    // This query has a side effect: when the profile passes the check, the recorded error is
    // cleared. The text therefore has to be read before it.
    EXPECT_EQ(EndpointProfile_IsConfigured(), 1);
    EXPECT_EQ(EndpointProfile_GetLastError(), "");
}

TEST_F(EndpointProfileTest, FailReplyOmitsABlankHintAndNamesAnEmptyError) {
    std::string reply;
    // The function returns 0, so a caller can pass its result on as its own failure. The model in
    // the reply is not an argument but comes from the current profile.
    EXPECT_EQ(INT_EP_FailReply("boom", 0, "lm_studio", "  ", "http://h/v1", reply), 0);
    EXPECT_EQ(reply,
              "{\"endpoint\":\"http://h/v1\",\"error\":\"boom\",\"model\":\"qwen/qwen3-coder-30b\",\"provider\":"
              "\"lm_studio\",\"status\":\"fail\",\"status_code\":0}");
    // An empty error is replaced by the general parse message, so a failure reply still states a
    // cause.
    INT_EP_FailReply("", 0, "p", "why", "e", reply);
    EXPECT_EQ(epfake::StringAt(reply, "error"), "unable to parse provider response");
    EXPECT_EQ(epfake::StringAt(reply, "error_hint"), "why");
}

}  // namespace
