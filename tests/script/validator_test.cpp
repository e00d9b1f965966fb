#include "script/validator.h"

#include <gtest/gtest.h>

#include "json/json.h"
#include "core/text_encoding.h"

namespace {

struct Finding {
    int32_t line;
    std::string rule;
    bool operator==(const Finding& o) const { return line == o.line && rule == o.rule; }
};

std::ostream& operator<<(std::ostream& os, const Finding& f) {
    return os << f.line << ":" << f.rule;
}

struct Outcome {
    std::string status;      // status of the tool result
    std::string reportText;  // its text
    int32_t report = 0;      // the text parsed, when it is a report
};

Outcome Validate(const std::vector<std::string>& lines) {
    Outcome out;
    const std::string result = INT_ValidateZolScript(lines);
    const int32_t doc = W_JSON_ParseString(HTP_Utf8ToWide(result));
    EXPECT_GT(doc, 0) << result;
    out.status = HTP_WideToUtf8(W_JSON_GetStringByPath(doc, L"status"));
    const std::wstring text = W_JSON_GetStringByPath(doc, L"content[0].text");
    out.reportText = HTP_WideToUtf8(text);
    W_JSON_FreeHandle(doc);
    if (out.status == "VALID" || out.status == "WARNINGS" || out.status == "ERRORS") {
        out.report = W_JSON_ParseString(text);
        EXPECT_EQ(HTP_WideToUtf8(W_JSON_GetStringByPath(out.report, L"status")), out.status);
    }
    return out;
}

std::string Field(int32_t report, size_t i, const wchar_t* name) {
    return HTP_WideToUtf8(
        W_JSON_GetValueAsString(report, L"messages[" + std::to_wstring(i) + L"]." + std::wstring(name)));
}

std::vector<Finding> Findings(int32_t report) {
    std::vector<Finding> found;
    const int32_t messages = W_JSON_FindNodeByPath(report, L"messages");
    EXPECT_GT(messages, 0);
    for (int32_t i = 0; i < W_JSON_Node_GetChildCount(messages); ++i) {
        found.push_back(
            {static_cast<int32_t>(std::stol(Field(report, i, L"line_number"))), Field(report, i, L"rule_id")});
    }
    return found;
}

class ValidatorTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { W_JSON_Init(); }
};

TEST_F(ValidatorTest, FindingsPerScript) {
    struct Case {
        std::vector<std::string> lines;
        const char* status;
        std::vector<Finding> findings;
    };
    const Case cases[] = {
        {{}, "VALID", {}},
        {{"VAR.$$ABC=1", "MBX.$$ABC"}, "VALID", {}},
        {{"VAR.$$AB=1"}, "ERRORS", {{1, "VAR-001"}}},
        {{"VAR.AB=1"}, "ERRORS", {{1, "VAR-002"}}},
        {{"VAR.=5"}, "ERRORS", {{1, "SYN-006"}}},
        // definition check, then the use of a 4-character name, then the missing dot
        {{"$$ABCD=1"}, "ERRORS", {{1, "VAR-001"}, {1, "VAR-001"}, {1, "SYN-001"}}},
        {{"CAL.$$RES"}, "ERRORS", {{1, "SYN-005"}}},
        {{"CAL.=3"}, "ERRORS", {{1, "SYN-005"}}},
        {{"CAX.$$A_B=1", "$$A_B=2", "  $$XY9=3"}, "VALID", {}},
        {{"MBX.Hello 'greeting"}, "WARNINGS", {{1, "SYN-002"}}},
        {{"MBXX.x", "Hello"}, "ERRORS", {{1, "SYN-001"}, {2, "SYN-001"}}},
        {{"IVV.$$RES=6", "MBX.ok", "EIF."}, "VALID", {}},
        {{"EIF."}, "ERRORS", {{1, "SYN-004"}}},
        {{"IEF.$$FIL"}, "ERRORS", {{1, "SYN-003"}}},
        {{"IVV.$$AAA=1", "IVS.$$BBB=2", "EIF.", "ELS.", "eif. trailing"}, "VALID", {}},
        {{"IVV.$$AAA=1", "IVC.$$BBB=2", "EIF.x"}, "ERRORS", {{1, "SYN-003"}, {2, "SYN-003"}}},
        {{"JMP.Finish", ":Finish"}, "VALID", {}},
        {{"GTO.Finish"}, "ERRORS", {{1, "FLOW-001"}}},
        {{"JMP.$$TGT"}, "VALID", {}},
        {{"JMP.finish", ":Finish"}, "ERRORS", {{1, "FLOW-001"}}},  // labels are case-sensitive
        // a use of a bad name in a non-variable command; VAR. lines skip the use check
        {{"MBX.$$TOOLONG", "VAR.$$ABC=$$TOOLONG"}, "ERRORS", {{1, "VAR-001"}}},
        {{"' NoSyntax Check", "garbage"}, "SKIPPED", {}},
        {{"  ' NoSyntax Check  ", "garbage"}, "SKIPPED", {}},
        {{"' nosyntax check", "garbage"}, "ERRORS", {{2, "SYN-001"}}},
        {{"MBX.ok", "' NoSyntax Check"}, "VALID", {}},
        {{"' comment", "# directive", "% x", ":Label", ""}, "VALID", {}},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& l : c.lines)
            joined += l + " / ";
        SCOPED_TRACE(joined);
        Outcome out = Validate(c.lines);
        EXPECT_EQ(out.status, c.status);
        if (out.report > 0) {
            EXPECT_EQ(Findings(out.report), c.findings);
            W_JSON_FreeHandle(out.report);
        } else {
            EXPECT_TRUE(c.findings.empty());
        }
    }
}

TEST_F(ValidatorTest, MessagesCarryTheirTexts) {
    Outcome out = Validate({"VAR.$$AB=1", "  MBX.Hello 'greeting' more", "JMP.Finish"});
    ASSERT_GT(out.report, 0);
    ASSERT_EQ(Findings(out.report), (std::vector<Finding>{{1, "VAR-001"}, {2, "SYN-002"}, {3, "FLOW-001"}}));
    EXPECT_EQ(Field(out.report, 0, L"severity"), "Error");
    EXPECT_EQ(Field(out.report, 0, L"line_content"), "VAR.$$AB=1");
    EXPECT_EQ(Field(out.report, 0, L"message"), "Invalid variable definition '$$AB'.");
    EXPECT_EQ(Field(out.report, 0, L"suggestion"),
              "The identifier part of a variable (after '$$') must be exactly 3 characters long.");
    EXPECT_EQ(Field(out.report, 1, L"severity"), "Warning");
    EXPECT_EQ(Field(out.report, 1, L"line_content"), "  MBX.Hello 'greeting' more");  // untrimmed in the line pass
    EXPECT_EQ(Field(out.report, 1, L"suggestion"), "Move the comment 'greeting' to its own line.");
    EXPECT_EQ(Field(out.report, 2, L"message"), "Jump to undefined label 'Finish'.");
    EXPECT_EQ(Field(out.report, 2, L"suggestion"),
              "Ensure that a line ':Finish' exists somewhere in your script, or correct the spelling.");
    W_JSON_FreeHandle(out.report);

    out = Validate({"MBXX.x", "$$Q"});
    ASSERT_GT(out.report, 0);
    EXPECT_EQ(Field(out.report, 0, L"message"),
              "Malformed command 'MBXX.x'. The base command part before the dot ('MBXX') must be 3 letters long.");
    EXPECT_EQ(Field(out.report, 1, L"message"), "Invalid variable name '$$Q'.");
    EXPECT_EQ(Field(out.report, 2, L"message"),
              "Malformed command '$$Q'. Commands must contain a dot ('.') separating the command from its "
              "parameters.");
    W_JSON_FreeHandle(out.report);

    out = Validate({"' NoSyntax Check"});
    EXPECT_EQ(out.reportText, "Syntax validation was skipped due to 'NoSyntax Check' pragma.");
}

TEST_F(ValidatorTest, ErrorsStatusIsVisibleToTheFrontEndCheck) {
    // The front end looks for this exact text in the serialised result; warnings must not produce it.
    EXPECT_NE(INT_ValidateZolScript({"EIF."}).find("\"status\":\"ERRORS\""), std::string::npos);
    EXPECT_EQ(INT_ValidateZolScript({"MBX.a 'b"}).find("\"status\":\"ERRORS\""), std::string::npos);
    // Outside a validation there is no text pool: nothing is added.
    std::vector<ValidationMessage> messages;
    INT_AddValidationMessage(messages, 1, "x", "Error", "SYN-001", "m", "s");
    EXPECT_TRUE(messages.empty());
}

}  // namespace
