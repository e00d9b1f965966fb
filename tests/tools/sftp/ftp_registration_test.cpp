// Registration of the 13 FTPTools and the family dispatcher's alias table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/lnvec.h"
#include "tests/tools/sftp/ftp_test_util.h"
#include "tools/registry/dispatch.h"
#include "tools/registry/reg_mode.h"
#include "tools/registry/registry.h"
#include "tools/registry/tool_states.h"
#include "tools/registry/tools_list.h"
#include "tools/sftp/ftp_tools.h"

namespace {

// The slot must lie in 2..kToolFamilySlots, the range that SetUp empties and TearDown restores; a
// registration outside it would outlive the test.
constexpr int32_t kFtpFamilySlot = 7;

// A registry holding the assistant and FTPTools only; the family slots are restored after.
class FtpRegistry : public ::testing::Test {
  protected:
    // The slots are changed before MCP_InitToolRegistry runs, so that the registry is built from
    // the reduced set of families and the tool indexes below are predictable.
    void SetUp() override {
        ftptest::JsonOnce();
        // Setting a slot hands back what it held before, so one pass both empties the slots and
        // saves them: slot 2 goes to saved_[0], slot 7 to saved_[5].
        for (int32_t order = 2; order <= kToolFamilySlots; ++order)
            saved_.push_back(MCP_SetToolFamilyRegistration(order, nullptr));
        // This has to follow the loop, which would otherwise save this function as the slot's
        // earlier content and clear it again.
        MCP_SetToolFamilyRegistration(kFtpFamilySlot, &INT_RegisterTools_FTP);
        INT_InitRegCategoryTable();
        MCP_GetDefaultToolPatternList();
        INT_SetShortRegistrationFlag(0);
        MCP_InitToolRegistry();
        MCP_ToolsListCache_MarkDirty();
    }
    // Only the family slots are put back. The registry itself is not rebuilt here, so a test that
    // needs other tools has to initialise it again.
    void TearDown() override {
        for (int32_t order = 2; order <= kToolFamilySlots; ++order)
            MCP_SetToolFamilyRegistration(order, saved_[order - 2]);
    }
    // One entry per slot from 2 upwards, found at order - 2. It starts empty for each test,
    // because gtest builds a new fixture object every time.
    std::vector<ToolFamilyRegisterFn> saved_;
};

// "name:type:required" of every parameter of the tool at `index`, joined by blanks.
std::string ParamList(int32_t index) {
    // Stays empty for a tool without parameters, which is what the table expects of ListProfiles.
    std::string out;
    const int32_t params = g_mcp_AllTools[index].params;
    // Positions in the list count from 1, so the upper bound is inclusive. Each element is the id
    // of a parameter record, not the record itself.
    for (int32_t i = 1; i <= LnVecCount(params); ++i) {
        const McpParamDef* p = INT_ToolParamAt(LnVecGet(params, i));
        // The marker replaces everything gathered so far, so a dangling id shows up as a readable
        // mismatch in the comparison instead of a null dereference.
        if (p == nullptr) {
            return "<missing record>";
        }
        if (!out.empty()) {
            out += " ";
        }
        // The last field is the required flag as a number, so a mandatory path reads
        // "remote_path:string:1".
        out += MCP_ToolTextUtf8(p->nameId) + ":" + MCP_ToolTextUtf8(p->typeId) + ":" + std::to_string(p->required);
    }
    return out;
}

TEST_F(FtpRegistry, RegistersThirteenToolsWithParametersInOrder) {
    struct Expected {
        const char* name;
        const char* title;
        const char* params;
    };
    // Row order is registration order, since the index is computed from the row; a tool registered
    // in between needs its row at the same place. Switches such as overwrite are declared as
    // strings. UploadFile requires neither path, because a call may give batch instead, while
    // DownloadFile requires both.
    const Expected expected[] = {
        {"FTPTools::ListProfiles", "List configured FTP profiles", ""},
        {"FTPTools::GetSelectedProfile", "Get active FTP profile", ""},
        {"FTPTools::SelectProfile", "Select active FTP profile", "profile:string:0"},
        {"FTPTools::List", "List remote directory",
         "remote_path:string:0 include_files:string:0 include_dirs:string:0 include_hidden:string:0 profile:string:0"},
        {"FTPTools::UploadFile", "Upload local file",
         "local_path:string:0 remote_path:string:0 create_dirs:string:0 overwrite:string:0 batch:array<object>:0 "
         "verify_hash:string:0 profile:string:0"},
        {"FTPTools::DownloadFile", "Download remote file",
         "remote_path:string:1 local_path:string:1 create_dirs:string:0 overwrite:string:0 profile:string:0"},
        {"FTPTools::CreateDirectory", "Create remote directory",
         "remote_path:string:1 create_parents:string:0 profile:string:0"},
        {"FTPTools::RemoveDirectory", "Remove remote directory", "remote_path:string:1 profile:string:0"},
        {"FTPTools::DeleteFile", "Delete remote file", "remote_path:string:1 profile:string:0"},
        {"FTPTools::Move", "Move or rename remote path",
         "source_path:string:1 destination_path:string:1 profile:string:0"},
        {"FTPTools::DeleteDirectoryRecursive", "Delete remote directory tree", "remote_path:string:1 profile:string:0"},
        {"FTPTools::Sync", "Sync local and remote directory",
         "local_path:string:1 remote_path:string:1 direction:string:0 dry_run:string:0 include:string:0 "
         "exclude:string:0 preserve:string:0 delete_extraneous:string:0 profile:string:0"},
        {"FTPTools::EditFile", "Edit remote text file",
         "remote_path:string:1 replacement_text:string:0 find_text:string:0 replace_text:string:0 "
         "replace_all:string:0 encoding:string:0 profile:string:0"},
    };
    // Fatal on purpose: the loop indexes g_mcp_AllTools directly, up to 14 for the 13 rows, and
    // must not run on a shorter registry.
    ASSERT_EQ(MCP_ToolCount(), 1 + static_cast<int32_t>(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const int32_t index = static_cast<int32_t>(i) + 2;  // index 1 is the assistant
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(MCP_ToolNameUtf8(index), expected[i].name);
        EXPECT_EQ(MCP_ToolTextUtf8(g_mcp_AllTools[index].titleId), expected[i].title);
        EXPECT_EQ(ParamList(index), expected[i].params);
        EXPECT_EQ(g_mcp_AllTools[index].enabled, 1);
    }
    // The shared profile parameter carries one description everywhere.
    const McpParamDef* profile = INT_ToolParamAt(LnVecLast(g_mcp_AllTools[5].params));
    // Index 5 is FTPTools::List, the fourth row, and profile is its last parameter. The check is
    // fatal because the record is dereferenced next.
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(MCP_ToolTextUtf8(profile->descriptionId),
              "Optional profile slot, id, or display name. Default: selected profile, then config default.");
}

// Each alias reaches its handler: the reply (a completed result or a refusal for the unconfigured profile) names
// the tool that answered.
TEST_F(FtpRegistry, DispatcherRoutesEveryAlias) {
    // With no profile configured, tools that need a connection are refused before any server is
    // involved.
    ftptest::TestConfig config("{}");
    struct Case {
        const char* name;
        const char* tool;
    };
    // The rows also show that letter case is ignored in both the family and the word. Note that
    // "delete" means a single file, while "deletepath" removes a whole tree.
    const Case cases[] = {
        {"FTPTools::ListProfiles", "FTPTools::ListProfiles"},
        {"FTPTools::profiles", "FTPTools::ListProfiles"},
        {"ftptools::CurrentProfile", "FTPTools::GetSelectedProfile"},
        {"FTPTools::activeprofile", "FTPTools::GetSelectedProfile"},
        {"FTPTools::useprofile", "FTPTools::SelectProfile"},
        {"FTPTools::setprofile", "FTPTools::SelectProfile"},
        {"FTPTools::LIST", "FTPTools::List"},
        {"ftptools::List", "FTPTools::List"},
        {"FTPTools::dirlist", "FTPTools::List"},
        {"FTPTools::getdirectorylisting", "FTPTools::List"},
        {"FTPTools::upload", "FTPTools::UploadFile"},
        {"FTPTools::download", "FTPTools::DownloadFile"},
        {"FTPTools::mkdir", "FTPTools::CreateDirectory"},
        {"FTPTools::rmdir", "FTPTools::RemoveDirectory"},
        {"FTPTools::delete", "FTPTools::DeleteFile"},
        {"FTPTools::rename", "FTPTools::Move"},
        {"FTPTools::rmrf", "FTPTools::DeleteDirectoryRecursive"},
        {"FTPTools::deletepath", "FTPTools::DeleteDirectoryRecursive"},
        {"FTPTools::syncdirectory", "FTPTools::Sync"},
        {"FTPTools::edit", "FTPTools::EditFile"},
        {"FTPTools::list::extra", "FTPTools::List"},  // the second field only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The name is pasted in without escaping, so the table must not hold quotes or
        // backslashes.
        const int32_t req = ftptest::Doc(std::string(R"({"params":{"name":")") + c.name + R"(","arguments":{}}})");
        const int32_t resp = FM_FTP_Dispatcher(req);
        ASSERT_NE(resp, 0);
        const std::string text = ftptest::Text(resp);
        // The closing quote is part of both patterns; without it, a reply from
        // FTPTools::ListProfiles would pass for FTPTools::List.
        const bool named = text.find(std::string("\"tool\":\"") + c.tool + "\"") != std::string::npos ||
                           text.find(std::string("Error executing tool '") + c.tool + "'") != std::string::npos;
        EXPECT_TRUE(named) << text;
        // The test owns both handles, request and reply, and frees them in every round.
        W_JSON_FreeHandle(resp);
        W_JSON_FreeHandle(req);
    }
}

TEST_F(FtpRegistry, UnknownWordsGiveTheErrorPayloadWithAHint) {
    struct Case {
        const char* name;
        const char* message;
    };
    // Messages are compared as prefixes, so the first row fixes that a hint is given but not which
    // words it suggests.
    const Case cases[] = {
        {"FTPTools::lst", "The function 'lst' is not a valid function in the 'FTPTools' category. Did you mean"},
        // without "::" the word is empty
        {"List", "The function '' is not a valid function in the 'FTPTools' category."},
        // nothing is trimmed
        {"FTPTools::list ", "The function 'list ' is not a valid function in the 'FTPTools' category."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t req = ftptest::Doc(std::string(R"({"params":{"name":")") + c.name + R"(","arguments":{}}})");
        const int32_t resp = FM_FTP_Dispatcher(req);
        EXPECT_EQ(ftptest::Str(resp, "error_code"), "UNKNOWN_FUNCTION");
        // rfind with position 0 can match only at the start, so a result of 0 means "begins with";
        // the full message is printed on a mismatch.
        EXPECT_EQ(ftptest::Str(resp, "error_message").rfind(c.message, 0), 0u) << ftptest::Str(resp, "error_message");
        W_JSON_FreeHandle(resp);
        W_JSON_FreeHandle(req);
    }
}

}  // namespace
