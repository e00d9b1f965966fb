// The editor's tool catalogue and its two alias tables: the catalogue's shape and lookups, how legacy entries fold
// into their targets, and the catalogue against the tools the server itself registers.
#include "editor/editor_catalog.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/plain_text.h"
#include "editor/editor_aliases.h"
#include "json/json.h"
#include "tools/registry/reg_mode.h"
#include "tools/registry/registry.h"
#include "tools/registry/tool_states.h"

namespace {

struct Line {
    std::string name;
    char digit;
    std::string description;
};

// The catalogue text split into its lines; fails the test when a line is not "name=digit|description".
std::vector<Line> CatalogLines() {
    std::vector<Line> lines;
    const std::string text = Tool_CatalogText();
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        const std::string line = text.substr(start, end - start);
        const size_t equals = line.find('=');
        const size_t bar = line.find('|');
        EXPECT_TRUE(equals != std::string::npos && bar == equals + 2) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        lines.push_back({line.substr(0, equals), line[equals + 1], line.substr(bar + 1)});
        start = end + 2;
    }
    return lines;
}

std::string FamilyOf(const std::string& name) {
    const size_t cut = name.find("::");
    return cut == std::string::npos ? "TextTools" : name.substr(0, cut);  // the one bare name is a TextTools entry
}

}  // namespace

TEST(EditorCatalog, CountsEntriesAndEnds) {
    EXPECT_EQ(Tool_CatalogCount(), 265);
    struct Case {
        int32_t n;
        const char* entry;
    };
    const Case cases[] = {{1, "ClipboardTools::Read=5"},
                          {178, "apply_diff_edit=1"},  // the one name without a family
                          {265, "Office::Publisher_SavePublication=2"},
                          {0, ""},
                          {-1, ""},
                          {266, ""},
                          {INT32_MIN, ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(Tool_CatalogEntry(c.n), c.entry) << c.n;
    }
}

TEST(EditorCatalog, GroupsDigitsAndMarks) {
    const std::vector<Line> lines = CatalogLines();
    ASSERT_EQ(lines.size(), 265u);
    const std::vector<std::pair<std::string, int>> groups = {
        {"ClipboardTools", 4}, {"CloudTools", 5},   {"DADover", 14},    {"DataTools", 20},   {"FileTools", 18},
        {"FTPTools", 13},      {"GMail", 7},        {"IQTools", 18},    {"TradingIQ", 5},    {"M365", 6},
        {"MathTools", 11},     {"MemoryTools", 13}, {"SMTPTools", 5},   {"SystemTools", 23}, {"Teams", 15},
        {"TextTools", 3},      {"Picturetools", 5}, {"StringTools", 5}, {"TimerTools", 7},   {"WebTools", 8},
        {"Office", 60}};
    std::vector<std::pair<std::string, int>> seen;
    std::map<char, int> digits;
    std::set<std::string> upperNames;
    for (const Line& line : lines) {
        SCOPED_TRACE(line.name);
        if (seen.empty() || seen.back().first != FamilyOf(line.name)) {
            seen.push_back({FamilyOf(line.name), 0});
        }
        ++seen.back().second;
        ++digits[line.digit];
        EXPECT_TRUE(upperNames.insert(plain::UpperAnsi(line.name)).second) << "a name appears twice";
        const bool essential = line.description.size() > 12 &&
                               line.description.compare(line.description.size() - 12, 12, " (ESSENTIAL)") == 0;
        EXPECT_EQ(essential, line.digit == '5');
        if (line.description.find("(disabled by default)") != std::string::npos) {
            EXPECT_EQ(line.digit, '0');
        }
        EXPECT_FALSE(line.description.empty());
    }
    EXPECT_EQ(seen, groups);
    EXPECT_EQ(digits, (std::map<char, int>{{'0', 19}, {'1', 147}, {'2', 89}, {'5', 10}}));
}

TEST(EditorCatalog, DescriptionsByExactName) {
    struct Case {
        const char* name;
        const char* description;
    };
    const Case cases[] = {
        {"DataTools::ParseKeyValue", "Parse key=value text into structured output."},
        {"datatools::parsekeyvalue", ""},   // letter case counts
        {" DataTools::ParseKeyValue", ""},  // so do blanks
        {"DataTools::ParseKeyValue=1", ""},
        {"DataTools::Parse", ""},
        {"", ""},
        {"apply_diff_edit", "Apply a diff to text (edit/patch helper)."},
        {"SystemTools::ExecuteCommand", "Execute a command line (confirm if needed). (ESSENTIAL)"},
        {"Picturetools::PictureConvert",
         "Convert image files/memory/clipboard between formats (png/jpg/bmp/ico/etc.). (ESSENTIAL)"},
        {"DADover::AnalyzeScreenshot", "Legacy screenshot analysis alias (disabled by default)."},
        {"GMail::SendMessage", "Send Gmail message (confirmation required)."},
        {"Office::Outlook_SendMail", "Send email via Outlook (confirm)."},
        {"WebTools::Search", "Web search via configured provider (Serper, etc.)."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Tool_CatalogDescription(c.name), c.description) << "[" << c.name << "]";
    }
}

// Resolved through the general alias table the four legacy DataTools entries fold into their targets: 261
// distinct tools, and each target's row is the one its legacy entry created, ahead of the target's own entry.
TEST(EditorCatalog, LegacyEntriesFoldIntoTheirTargets) {
    std::map<std::string, std::string> createdBy;  // resolved name -> the catalogue name that first gave it
    for (int32_t n = 1; n <= Tool_CatalogCount(); ++n) {
        const std::string entry = Tool_CatalogEntry(n);
        const std::string name = entry.substr(0, entry.rfind('='));
        createdBy.emplace(Tool_ResolveAlias(name), name);
    }
    EXPECT_EQ(createdBy.size(), 261u);
    const std::map<std::string, std::string> folded = {
        {"DataTools::GetInfo", "DataTools::Echo"},
        {"DataTools::Split", "DataTools::Chunk"},
        {"DataTools::RegexReplace", "DataTools::NormalizeWhitespace"},
        {"DataTools::Replace", "DataTools::NormalizeNewlines"},
    };
    for (const auto& [target, legacy] : folded) {
        EXPECT_EQ(createdBy[target], legacy) << target;
    }
}

// Every tool the server registers must be known to the editor, or the editor could neither show nor keep its
// state. The server's assistant is no tool a configuration switches, and families the server has not built yet
// register nothing.
TEST(EditorCatalog, NamesEveryToolTheServerRegisters) {
    W_JSON_Init();
    INT_InitRegCategoryTable();
    MCP_GetDefaultToolPatternList();
    INT_SetShortRegistrationFlag(0);
    MCP_InitToolRegistry();
    ASSERT_GT(MCP_ToolCount(), 100);
    std::set<std::string> known;
    for (int32_t n = 1; n <= Tool_CatalogCount(); ++n) {
        const std::string entry = Tool_CatalogEntry(n);
        known.insert(Tool_ResolveAlias(entry.substr(0, entry.rfind('='))));
    }
    // The catalogue is the editor's fixed list; these server tools are not on it. The editor shows no row for
    // them and keeps whatever state the configuration file holds for them.
    const std::string trading = "trading tools: the catalogue carries only the five TradingIQ engines";
    const std::string scripts = "script execution tools: listed by the server but never callable";
    const std::string newer = "not on the editor's fixed list of this family";
    const std::map<std::string, std::string> notInTheCatalogue = {
        {"zol_server_assistant", "the language assistant is always on; no feature flag switches it"},
        {"DataTools::EchoTemplatePerfect", newer},
        {"FileTools::ConfigureProtection", newer},
        {"IQTools::CancelTask", newer},
        {"IQTools::SetTimer", newer},
        {"IQTools::Research", newer},
        {"TradingIQ::Settings", trading},
        {"TradingAI::DecisionMenu", trading},
        {"TradingAI::CalculateIndicator", trading},
        {"TradingAI::CalculateIndicator_Live", trading},
        {"TradingKraken::GetCapabilities", trading},
        {"TradingKraken::GetOHLC", trading},
        {"TradingKraken::PaperPlaceOrder", trading},
        {"TradingKraken::GetPaperState", trading},
        {"TradingKraken::PaperClosePosition", trading},
        {"TradingKraken::GetAccountState", trading},
        {"TradingKraken::GetOrders", trading},
        {"TradingKraken::PlaceOrder", trading},
        {"TradingKraken::CancelOrder", trading},
        {"TradingKraken::GetTicker", trading},
        {"TradingKraken::GetOrderBook", trading},
        {"TradingKraken::GetAssetPairs", trading},
        {"TaskTools::RunCodeSync", scripts},
        {"TaskTools::RunCodeAsync", scripts},
        {"TaskTools::RunScriptSync", scripts},
        {"TaskTools::RunScriptAsync", scripts},
        {"TaskTools::CheckResult", scripts},
    };
    std::vector<std::string> missing;
    for (int32_t i = 1; i <= MCP_ToolCount(); ++i) {
        const std::string name = MCP_ToolNameUtf8(i);
        if (known.count(Tool_ResolveAlias(name)) == 0 && notInTheCatalogue.count(name) == 0) {
            missing.push_back(name);
        }
    }
    EXPECT_TRUE(missing.empty()) << testing::PrintToString(missing);
    INT_FreeToolRegistrationState();
}

TEST(EditorAliases, GeneralAndProfileTables) {
    struct Case {
        const char* input;
        const char* general;
        const char* profile;
    };
    const Case cases[] = {
        {"  run::MyJob  ", "Run::MyJob", "run::MyJob"},
        {"RUN::", "Run::", "RUN::"},
        {" dataTOOLS::echo ", "DataTools::GetInfo", "DataTools::GetInfo"},
        {"DataTools_Echo", "DataTools_Echo", "DataTools_Echo"},  // "_" and "." forms are keys of the trading rows only
        {"tradingiq.scanner", "TradingIQ::Scanner", "TradingIQ::Scanner"},
        {"TradingAI_DecisionMenu", "TradingAI::DecisionMenu", "TradingAI::DecisionMenu"},
        {"FileTools::ReadFile", "FileTools::ReadFile", "FileTools::ReadFile"},
        {"  Some::Thing ", "Some::Thing", "Some::Thing"},
        {"", "", ""},
        {"    ", "", ""},
        // Rows in which the tables differ.
        {"filetools::copy", "FileTools::Copy", "FileTools::List"},
        {"SystemTools::ConfirmOperation", "SystemTools::ConfirmOperation", "SystemTools::GetCommandResult"},
        {"DADover::GenerateImage", "DADover::GenerateImage", "Picturetools::GenerateImage"},
        {"CloudTools::PictureEdit", "CloudTools::PictureEdit", "Picturetools::PictureEdit"},
        {"DADover::GDIPLUS_Image", "DADover::PictureConvert", "Picturetools::PictureConvert"},
        {"DADover::PictureCrop", "DADover::PictureCrop", "Picturetools::PictureCrop"},
        {"DADover::PictureResize", "DADover::PictureResize", "Picturetools::PictureResize"},
        {"DADover::MouseSim", "DADover::MouseClick", "DADover::MouseClick"},
        {"\tDataTools::Echo", "\tDataTools::Echo", "\tDataTools::Echo"},  // only blanks are trimmed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "[" << c.input << "]");
        EXPECT_EQ(Tool_ResolveAlias(c.input), c.general);
        EXPECT_EQ(Profiles_ResolveAlias(c.input), c.profile);
    }
}
