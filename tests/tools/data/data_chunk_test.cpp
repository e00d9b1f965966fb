// DataTools::Chunk through the family dispatcher: chunk boundaries by characters and lines, clamping, newline
// handling, the inline outcome, routing and the error answers.
#include "data_fixture.h"

namespace {

using datafix::Answer;
using datafix::J;
using datafix::ToolErr;

// The same string is the name sent to the dispatcher and the name that ToolErr builds into the
// expected error text.
constexpr char kTool[] = "DataTools::Chunk";

class ChunkTest : public datafix::DataTest {
  protected:
    // "start-end:text" of every chunk, joined by " / ".
    static std::string Spans(const Answer& a) {
        // Order, one-based offsets and text of all chunks end up in one string, so a single
        // comparison catches a missing, extra or shifted chunk. Two chunks read like "1-4:0123 /
        // 3-6:2345".
        std::string out;
        const int32_t n = W_JSON_ArrayGetLength(a.payload(), L"chunks");
        for (int32_t k = 0; k < n; ++k) {
            const std::string base = "chunks[" + std::to_string(k) + "].";
            // Testing the string works as well as testing k, because each chunk adds at least "-"
            // and ":" even when its text is empty.
            if (!out.empty())
                out += " / ";
            out += a.Get(base + "start") + "-" + a.Get(base + "end") + ":" + a.Get(base + "text");
        }
        return out;
    }
};

// Each chunk starts chunk_size minus overlap after the one before, for as long as the start lies
// inside the input. With size 4 and overlap 2 over ten characters the starts are 1, 3, 5, 7 and 9,
// so the last chunk 9-10 only repeats the tail of 7-10. Overlap is held between 0 and size - 1,
// which keeps the step at 1 or more: size 2 with overlap 9 steps by 1.
TEST_F(ChunkTest, CutsAtTheExpectedBoundaries) {
    struct Case {
        const char* label;
        std::string args;
        // In character mode the offsets count source characters, before any newline conversion.
        // "a\r\nb" is 1-4 although the returned text has three characters. In line mode they are
        // line numbers.
        std::string spans;
        // Kept as text because it is compared with Get and also appended to the expected message.
        std::string count;
        // Stays "0" in character mode; lines are counted only when unit is lines.
        std::string lines;
    };
    const Case cases[] = {
        {"defaults on a short text", R"({"text":"abcde"})", "1-5:abcde", "1", "0"},
        {"size 4 overlap 2 keeps going while the start is inside",
         R"({"text":"0123456789","chunk_size":4,"overlap":2})", "1-4:0123 / 3-6:2345 / 5-8:4567 / 7-10:6789 / 9-10:89",
         "5", "0"},
        {"overlap above the size is held to size - 1", R"({"text":"abc","chunk_size":2,"overlap":9})",
         "1-2:ab / 2-3:bc / 3-3:c", "3", "0"},
        {"default overlap held to size - 1", R"({"text":"abc","chunk_size":100})", "1-3:abc / 2-3:bc / 3-3:c", "3",
         "0"},
        {"size 0 and a negative overlap", R"({"text":"ab","chunk_size":0,"overlap":-5})", "1-1:a / 2-2:b", "2", "0"},
        {"max_chunks", R"({"text":"0123456789","chunk_size":4,"overlap":2,"max_chunks":2})", "1-4:0123 / 3-6:2345", "2",
         "0"},
        {"lines: a final break adds no line", R"({"text":"a\r\nb\r\n","unit":"lines","overlap":0})", "1-2:a\nb", "1",
         "2"},
        {"lines: trailing blank lines are not counted", R"({"text":"x\n  \n ","unit":"LINES","overlap":0})", "1-1:x",
         "1", "1"},
        {"lines: a lone break is two empty lines", R"({"text":"\n","unit":"lines","overlap":0})", "1-2:\n", "1", "2"},
        {"lines: two empty lines then x", R"({"text":"\n\nx","unit":"lines","chunk_size":2,"overlap":0})",
         "1-2:\n / 3-3:x", "2", "3"},
        {"lines joined with CR LF", R"({"text":"a\nb","unit":"lines","newline":"crlf"})", "1-2:a\r\nb", "1", "2"},
        {"chars with newline LF keep source offsets", R"({"text":"a\r\nb","chunk_size":4,"overlap":0,"newline":"LF"})",
         "1-4:a\nb", "1", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Answer a(Call(kTool, c.args));
        // A fatal check: a case that does not complete ends the whole test, since the checks below
        // need a payload.
        ASSERT_EQ(a.status, "COMPLETED") << a.text;
        EXPECT_EQ(Spans(a), c.spans);
        EXPECT_EQ(a.Get("stats.chunks"), c.count);
        EXPECT_EQ(a.Get("stats.input_lines"), c.lines);
        EXPECT_EQ(a.Get("message"), "Chunks emitted: " + c.count);
    }
}

// Settings that are not recognised do not fail the call: the unit "words" is reported as chars and
// the newline "native" as PRESERVE. The params block shows the values used, not the ones sent.
TEST_F(ChunkTest, ReportsSettingsSourceAndInlineOutcome) {
    Answer a(Call(kTool, R"({"text":"abcdef","chunk_size":3,"overlap":0,"unit":"words","newline":"native",)"
                         R"("include_offsets":"no"})"));
    ASSERT_EQ(a.status, "COMPLETED") << a.text;
    // The full text is compared, so member order counts too. include_offsets "no" removes start
    // and end from each chunk, and max_chunks 0 stands beside two emitted chunks, so 0 sets no
    // limit here. The meta_raw value is copied from the answer itself, which leaves its content
    // open; the next check only asks that it is not empty.
    EXPECT_EQ(a.text, R"({"chunks":[{"i":1,"text":"abc"},{"i":2,"text":"def"}],"message":"Chunks emitted: 2",)"
                      R"("params":{"chunk_size":3,"include_offsets":0,"max_chunks":0,"newline":"PRESERVE","overlap":0,)"
                      R"("unit":"chars"},"source":{"kind":"text","meta_raw":")" +
                          a.Get("source.meta_raw") +
                          R"(","name":""},"stats":{"chunks":2,"input_len_chars":6,"input_lines":0}})");
    EXPECT_FALSE(a.Get("source.meta_raw").empty());
    EXPECT_EQ(a.Resp("io.outcome.output.kind"), "text");
    EXPECT_EQ(a.Resp("io.outcome.status.changed"), "unknown");
    EXPECT_EQ(a.Resp("io.outcome.status.written"), "false");
}

// An empty text and a call with no source at all are both completed calls with zero chunks, not
// errors.
TEST_F(ChunkTest, EmptyInputGivesNoChunks) {
    for (const char* args : {R"({"text":""})", "{}"}) {
        SCOPED_TRACE(args);
        Answer a(Call(kTool, args));
        ASSERT_EQ(a.status, "COMPLETED") << a.text;
        EXPECT_EQ(a.Get("stats.chunks"), "0");
        EXPECT_EQ(W_JSON_ArrayGetLength(a.payload(), L"chunks"), 0);
        EXPECT_EQ(a.Get("message"), "No chunks (empty input or max_chunks=0).");
    }
}

// A memory key, a file path or a nested output path selects the target by itself, without
// output_kind.
TEST_F(ChunkTest, RoutesOnlyOnAnExplicitTarget) {
    {
        Answer a(Call(kTool, R"({"text":"abc","output_memory_key":"chunks"})"));
        ASSERT_EQ(a.status, "COMPLETED") << a.text;
        // The target receives the complete JSON answer, including stats and params, not just the
        // chunk texts.
        EXPECT_EQ(Memory("chunks"), a.text);
        EXPECT_EQ(a.Resp("io.outcome.output.kind"), "memory");
    }
    {
        // overwrite alone names no target: inline outcome only.
        Answer a(Call(kTool, R"({"text":"abc","overwrite":false})"));
        ASSERT_EQ(a.status, "COMPLETED") << a.text;
        EXPECT_EQ(a.Resp("io.outcome.output.kind"), "text");
    }
    {
        Put(L"src.txt", "abcdef");
        // JP's result is inserted without quotes around it, so it has to supply the quoted and
        // escaped JSON string itself.
        Answer a(Call(kTool, "{\"file_path\":" + JP(L"src.txt") + ",\"output_file_path\":" + JP(L"out.json") + "}"));
        ASSERT_EQ(a.status, "COMPLETED") << a.text;
        EXPECT_EQ(Bytes(L"out.json"), a.text);
        // Writing to a separate target leaves the source file as it was.
        EXPECT_EQ(Bytes(L"src.txt"), "abcdef");
        EXPECT_EQ(a.Resp("io.outcome.output.kind"), "file");
        EXPECT_EQ(a.Get("source.kind"), "file");
    }
    {
        // The nested spellings of a target are targets too: the chunks are not left inline only.
        Answer a(Call(kTool, "{\"text\":\"abc\",\"output\":{\"path\":" + JP(L"nested.json") + "}}"));
        ASSERT_EQ(a.status, "COMPLETED") << a.text;
        EXPECT_EQ(Bytes(L"nested.json"), a.text);
        EXPECT_EQ(a.Resp("io.outcome.output.kind"), "file");
    }
}

TEST_F(ChunkTest, AnswersFailures) {
    struct Case {
        const char* label;
        std::string args;
        // A bad or refused output_kind value answers FAILED, while source and routing problems
        // answer ERROR. output_kind "memory" is a valid value, so its missing name only shows up
        // in routing and gives ERROR.
        std::string status;
        std::string code;
        std::string message;
    };
    const Case cases[] = {
        {"two sources", R"({"text":"a","source_memory_key":"k"})", "ERROR", "MULTIPLE_SOURCES",
         "Exactly one input source must be provided (file_path OR source_memory_key OR text)."},
        {"missing key", R"({"source_memory_key":"none"})", "ERROR", "MEMORY_KEY_NOT_FOUND",
         "Memory key not found: 'none'."},
        {"bad output kind", R"({"text":"a","output_kind":"disk"})", "FAILED", "INVALID_OUTPUT_KIND",
         "output_kind must be one of: same|text|memory|file"},
        {"same refused", R"({"text":"a","output_kind":"same"})", "FAILED", "OUTPUT_KIND_NOT_ALLOWED",
         "output_kind=same is not allowed for DataTools::Chunk"},
        {"routing failure", R"({"text":"a","output_kind":"memory"})", "ERROR", "MISSING_PARAMETER",
         "Output target name required for output_kind memory/file (output_name or output_*)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Answer a(Call(kTool, c.args));
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.text, ToolErr(kTool, c.code, c.message));
    }
}

TEST_F(ChunkTest, RefusesAnAnswerAboveTheOutputCap) {
    // Step 1 with size 4000 repeats most of 8000 characters 4000 times: about 24 million characters.
    Store("long", std::wstring(8000, L'x'));
    // The step is 4000 - 3999 = 1, so there are 8000 starts. The first 4001 chunks are full,
    // 16,004,000 characters, and the shrinking rest adds 7,998,000, about 24 million in all.
    Answer a(Call(kTool, R"({"source_memory_key":"long","chunk_size":4000,"overlap":3999})"));
    EXPECT_EQ(a.status, "ERROR");
    // Only the code is looked for, and the failure output is cut to 200 characters because an
    // answer that wrongly got through would be enormous.
    EXPECT_NE(a.text.find("(Code: OUTPUT_TOO_LARGE)"), std::string::npos) << a.text.substr(0, 200);
}

}  // namespace
