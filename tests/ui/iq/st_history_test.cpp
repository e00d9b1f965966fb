// Forward envelopes, the 24-row result history with its chain depths, the follow-up context and the memory keys
// of the IQTools page.
#include <string>

#include "core/text_encoding.h"
#include "st_fixture.h"
#include "ui/iq/st_history.h"
#include "ui/iq/st_page.h"
#include "ui/iq/st_result.h"

using stfix::Doc;

namespace {

// Builds a finished text result. An empty id or parent leaves the member out altogether instead of
// writing it empty. The arguments are pasted in unescaped, so they must not hold quotes or
// backslashes. Record("b", "a") gives a result b that follows up a.
std::string Record(const std::string& id, const std::string& parent = "", const std::string& answer = "x") {
    std::string text = R"({"schema":"iqtools.ki_result.v1","status":"completed","kind":"final_text")";
    if (!id.empty())
        text += R"(,"result_id":")" + id + "\"";
    if (!parent.empty())
        text += R"(,"parent_result_id":")" + parent + "\"";
    return text + R"(,"machine_text":")" + answer + "\"}";
}

// 1 permanent, 0 temporary, -1 missing.
int32_t Permanence(const std::string& key) {
    // The exists flag is looked at first, since the permanent flag alone could not tell a missing
    // key from a temporary one.
    int32_t permanent = 0;
    int32_t exists = 0;
    MCP_MemoryKeyStatus(key, permanent, exists);
    return exists == 0 ? -1 : permanent;
}

// The store hands out wide text. Converting it back to UTF-8 lets the tests compare it byte for
// byte with the record they saved.
std::string Recall(const std::string& key) {
    return HTP_WideToUtf8(MCP_MemoryRecall(key));
}

class StHistory : public stfix::MemoryTest {
  protected:
    void SetUp() override {
        MemoryTest::SetUp();
        // The history and the follow-up state live in the process, not in the scratch folder, so
        // they would leak from one test into the next. The clear also reaches into the memory
        // store, hence its place after the base set-up.
        INT_ST_ClearFollowContext();
    }
    // Fills the history with results that follow up none, pushing older rows out.
    static void Unrelated(int32_t n) {
        // The ids start at other-0 on every call, so a second call while those rows are still kept
        // would update them in place instead of pushing older rows out.
        for (int32_t i = 0; i < n; ++i)
            INT_ST_RememberResult(Record("other-" + std::to_string(i)));
    }
};

// Each row pairs a record with the envelope it must give. Something that waits for an answer is
// never forwarded: a resume token alone turns a completed text into a question. An error is
// forwarded only when it has machine text; display text is not enough.
TEST_F(StHistory, EnvelopeSaysWhetherAndWhatToForward) {
    struct Case {
        const char* name;
        const char* record;
        // The two flags are strings because Doc::Num returns numbers as text.
        const char* canForward;
        const char* requiresResume;
        const char* contentType;  // nullptr: not written
        const char* payload;      // nullptr: not written
    };
    // In the JSON row the machine JSON wins over the machine text, and its escaped quotes are
    // resolved once, so the payload is the bare object {"a":1}.
    const Case cases[] = {
        {"text with machine text",
         R"({"status":"completed","kind":"final_text","machine_text":"m","display_text":"d"})", "1", "0", "text/plain",
         "m"},
        {"text with display only", R"({"status":"completed","kind":"final_text","display_text":"d"})", "1", "0",
         "text/plain", "d"},
        {"JSON answer", R"({"status":"completed","kind":"final_json","machine_json":"{\"a\":1}","machine_text":"t"})",
         "1", "0", "application/json", R"({"a":1})"},
        {"question without a text", R"({"status":"action_required","kind":"question"})", "0", "1", "question", nullptr},
        {"question", R"({"kind":"question","question":"Which pair?"})", "0", "1", "question", "Which pair?"},
        {"completed but resumable",
         R"({"status":"completed","kind":"final_text","machine_text":"m",)"
         R"("resume_token":"rt-1"})",
         "0", "1", "question", nullptr},
        {"error with display only", R"({"status":"failed","kind":"error","display_text":"boom"})", "0", "0", nullptr,
         nullptr},
        {"error with machine text", R"({"status":"failed","kind":"error","machine_text":"partial"})", "1", "0",
         "text/plain", "partial"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string envelope = INT_ST_BuildForwardEnvelope(c.record);
        Doc e(envelope);
        // Stops here on a bad envelope, since every check below would read through an invalid
        // handle.
        ASSERT_GT(e.get(), 0) << envelope;
        EXPECT_EQ("iqtools.forward.v1", e.Str("schema"));
        EXPECT_EQ(c.canForward, e.Num("can_forward"));
        EXPECT_EQ(c.requiresResume, e.Num("requires_resume"));
        // Presence and text are checked separately, because a missing member and an empty one both
        // read as an empty string.
        EXPECT_EQ(c.contentType == nullptr, !e.Has("forward_content_type"));
        EXPECT_EQ(c.contentType == nullptr ? "" : c.contentType, e.Str("forward_content_type"));
        EXPECT_EQ(c.payload == nullptr, !e.Has("forward_payload"));
        EXPECT_EQ(c.payload == nullptr ? "" : c.payload, e.Str("forward_payload"));
        EXPECT_EQ(c.record, e.Str("canonical_result"));  // the record as a string, exactly as given
    }
    EXPECT_EQ("", INT_ST_BuildForwardEnvelope("not json"));
    EXPECT_EQ("", INT_ST_ForwardEnvelopeOf("stres-unknown"));
}

// Slots count from 1 with the oldest row first, and 0 means not found. After 25 results r1 is
// gone, r2 has moved to slot 1 and r25 sits in slot 24.
TEST_F(StHistory, KeepsTheLast24AndUpdatesARowInPlace) {
    for (int32_t i = 1; i <= 25; ++i)
        EXPECT_EQ("r" + std::to_string(i), INT_ST_RememberResult(Record("r" + std::to_string(i))));
    EXPECT_EQ(24, INT_ST_HistoryCount());
    EXPECT_EQ(0, INT_ST_FindHistorySlot("r1"));
    EXPECT_EQ(1, INT_ST_FindHistorySlot(" R2 "));  // trimmed, letter case ignored
    EXPECT_EQ(24, INT_ST_FindHistorySlot("r25"));

    // Storing a known id again replaces the text but keeps the row's place: r5 stays in slot 4,
    // one below its number because r1 has left.
    INT_ST_RememberResult(Record("r5", "", "updated"));
    EXPECT_EQ(24, INT_ST_HistoryCount());
    EXPECT_EQ(4, INT_ST_FindHistorySlot("r5"));
    EXPECT_EQ("updated", INT_ST_HistoryBestText("r5"));

    // a record without an id gets one in the stored text
    const std::string id = INT_ST_RememberResult(R"({"status":"completed","display_text":"shown"})");
    // With a start position of 0, rfind can match only at the very beginning, so this tests for
    // the prefix.
    EXPECT_EQ(0u, id.rfind("stres-", 0));
    Doc stored(INT_ST_HistoryCanonical(id));
    EXPECT_EQ(id, stored.Str("result_id"));
    EXPECT_EQ("shown", INT_ST_HistoryBestText(id));
    // Blank or unparsable text is refused, and the empty id returned tells the caller so.
    EXPECT_EQ("", INT_ST_RememberResult("   "));
    EXPECT_EQ("", INT_ST_RememberResult("{broken"));
}

// Each record leaves out the stronger fields, so the next one in the order has to show. None has a
// status or kind, so the choice rests on the text fields alone.
TEST_F(StHistory, BestTextPrefersMachineJsonThenTextThenDisplayThenQuestion) {
    INT_ST_RememberResult(R"({"result_id":"a","machine_json":"{}","machine_text":"t","display_text":"d"})");
    INT_ST_RememberResult(R"({"result_id":"b","display_text":"d","question":"q"})");
    INT_ST_RememberResult(R"({"result_id":"c","question":"q","resume_token":"rt"})");
    EXPECT_EQ("{}", INT_ST_HistoryBestText("a"));
    EXPECT_EQ("d", INT_ST_HistoryBestText("b"));
    EXPECT_EQ("q", INT_ST_HistoryBestText("c"));
    EXPECT_EQ("rt", INT_ST_HistoryResumeToken("c"));
    EXPECT_EQ("", INT_ST_HistoryBestText("zzz"));
}

// A result without a parent has depth 0 and a follow-up has its parent's depth plus one, so a, b
// and c get 0, 1 and 2. The depth is fixed when the row is stored, not worked out by walking the
// parents later.
TEST_F(StHistory, ChainDepthStaysWithTheResultWhenItsParentsAreGone) {
    INT_ST_RememberResult(Record("a"));
    INT_ST_RememberResult(Record("b", "a"));
    INT_ST_RememberResult(Record("c", "b"));
    EXPECT_EQ(0, INT_ST_ResultChainDepth("a"));
    EXPECT_EQ(2, INT_ST_ResultChainDepth("c"));
    // Three rows plus 23 make 26, two more than are kept, so exactly a and b drop out.
    Unrelated(23);  // a and b are pushed out; c is the oldest row
    // These two must hold for the next check to mean anything: the parent really is gone and the
    // child is still there.
    ASSERT_EQ(0, INT_ST_FindHistorySlot("b"));
    ASSERT_EQ(1, INT_ST_FindHistorySlot("c"));
    EXPECT_EQ(2, INT_ST_ResultChainDepth("c"));

    // a run started from a deep result carries its depth, whatever the history still holds
    INT_ST_RememberResult(Record("d", "gone-long-ago"), 17);
    EXPECT_EQ(17, INT_ST_ResultChainDepth("d"));
    // without a carried depth, a parent no longer kept gives 1
    INT_ST_RememberResult(Record("e", "gone-long-ago"));
    EXPECT_EQ(1, INT_ST_ResultChainDepth("e"));
    INT_ST_RememberResult(Record("f", "d"));
    // The depth d was given counts on from there: 17 plus one, although d's own parent was never
    // stored.
    EXPECT_EQ(18, INT_ST_ResultChainDepth("f"));

    // bounded: a carried depth, a cycle of ids re-stored again and again
    INT_ST_RememberResult(Record("g", "f"), 99);
    EXPECT_EQ(kStMaxChainDepth, INT_ST_ResultChainDepth("g"));
    // The first store finds no parent row and gives 1, and each later one adds one to the row's
    // own depth. Without the bound 40 rounds would end at 40.
    for (int32_t i = 0; i < 40; ++i)
        INT_ST_RememberResult(Record("loop", "loop"));
    EXPECT_EQ(kStMaxChainDepth, INT_ST_ResultChainDepth("loop"));
    // An unknown id gives 0, the same as a result without a parent, so the depth cannot tell
    // whether a result is kept.
    EXPECT_EQ(0, INT_ST_ResultChainDepth("unknown"));

    // The run parent follows the same rules as the rows: its id is trimmed and a depth of 30 is
    // cut to the maximum.
    INT_ST_SetRunParent(" g ", 30);
    EXPECT_EQ("g", INT_ST_RunParentId());
    EXPECT_EQ(kStMaxChainDepth, INT_ST_RunChainDepth());
    INT_ST_ClearRunParent();
    EXPECT_EQ("", INT_ST_RunParentId());
    EXPECT_EQ(0, INT_ST_RunChainDepth());
}

TEST_F(StHistory, FollowContextMirrorsItsResultIntoTheMemoryStore) {
    // An id that is not in the history is still accepted and mirrored. Only the parts that would
    // come from its row stay empty.
    INT_ST_SetFollowContext("stres-not-kept");
    EXPECT_EQ("stres-not-kept", INT_ST_FollowResultId());
    EXPECT_EQ("", INT_ST_FollowAnswer());
    EXPECT_EQ("", INT_ST_FollowResumeToken());
    EXPECT_EQ("stres-not-kept", Recall("IQTools::FollowContextResultID"));
    EXPECT_EQ("", Recall("IQTools::FollowContextCanonicalResult"));

    const std::string asked = R"({"result_id":"q1","kind":"question","question":"Which pair?","resume_token":"rt-4"})";
    INT_ST_RememberResult(asked);
    INT_ST_SetFollowContext("q1");
    EXPECT_EQ("Which pair?", INT_ST_FollowAnswer());
    EXPECT_EQ("rt-4", INT_ST_FollowResumeToken());
    EXPECT_EQ(asked, Recall("IQTools::FollowContextCanonicalResult"));
    EXPECT_EQ(1, Permanence("IQTools::FollowContextResultID"));

    // Fills the remaining page state by hand, so the empty values after the clear prove that it
    // was reset and not just never set.
    INT_ST_LastResultId = "q1";
    INT_ST_LastEnvelope = "{}";
    INT_ST_SetRunParent("q1", 1);
    INT_ST_ClearFollowContext();
    EXPECT_EQ(0, INT_ST_HistoryCount());
    EXPECT_EQ("", INT_ST_HistoryCanonical("q1"));
    EXPECT_EQ("", INT_ST_FollowResultId());
    EXPECT_EQ("", INT_ST_FollowAnswer());
    EXPECT_EQ("", INT_ST_RunParentId());
    EXPECT_EQ("", INT_ST_LastResultId);
    EXPECT_EQ("", INT_ST_LastEnvelope);
    EXPECT_EQ("", Recall("IQTools::FollowContextResultID"));
    EXPECT_EQ("", Recall("IQTools::FollowContextCanonicalResult"));
}

TEST_F(StHistory, OnlyTheLastKeysAreKeptForGood) {
    // The two escaped bytes are one accented letter in UTF-8. They show that the text survives the
    // way into the wide store and back, and through the envelope.
    const std::string canonical = Record("stres-1-1", "", "caf\xC3\xA9");
    INT_ST_SaveLastCanonical("stres-1-1", canonical);
    INT_ST_SaveLastForwardEnvelope("stres-1-1", INT_ST_BuildForwardEnvelope(canonical));
    EXPECT_EQ(canonical, Recall("IQTools::LastCanonicalResult"));
    EXPECT_EQ("stres-1-1", Recall("IQTools::LastCanonicalResultID"));
    EXPECT_EQ(canonical, Recall("IQTools::Result::stres-1-1::Canonical"));
    EXPECT_EQ("caf\xC3\xA9", Doc(Recall("IQTools::LastForwardEnvelope")).Str("forward_payload"));
    for (const char* key :
         {"IQTools::LastCanonicalResult", "IQTools::LastCanonicalResultID", "IQTools::LastForwardEnvelope"})
        EXPECT_EQ(1, Permanence(key)) << key;
    // The keys that carry a result id are temporary. One pair arises per result, while the three
    // last-result keys are overwritten and so never grow in number.
    for (const char* key : {"IQTools::Result::stres-1-1::Canonical", "IQTools::Result::stres-1-1::ForwardEnvelope"})
        EXPECT_EQ(0, Permanence(key)) << key;

    // blank texts write nothing; a blank id writes only the last-result text
    INT_ST_SaveLastCanonical("stres-1-2", "  ");
    // A permanence of -1 shows that the key was never created, which an empty recall would not
    // prove.
    EXPECT_EQ(-1, Permanence("IQTools::Result::stres-1-2::Canonical"));
    INT_ST_SaveLastCanonical("", Record("other"));
    EXPECT_EQ(Record("other"), Recall("IQTools::LastCanonicalResult"));
    EXPECT_EQ("stres-1-1", Recall("IQTools::LastCanonicalResultID"));
}

}  // namespace
