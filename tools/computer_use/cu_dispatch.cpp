#include <string>

#include "config/plain_text.h"
#include "config/text_utils.h"
#include "tools/computer_use/cu_register.h"
#include "tools/computer_use/cu_tools.h"
#include "tools/registry/dispatch.h"
#include "tools/registry/outcome.h"

using plain::Lower;

namespace {

enum class RowKind { kHandler, kDisabled };

// The function words (lower case) with their aliases; a word maps to exactly one tool.
struct FunctionRow {
    const char* word;
    const char* tool;  // the canonical tool name, for failure results
    RowKind kind;
    int32_t (*handler)(int32_t doc);
};

const FunctionRow kFunctions[] = {
    {"screenshot", "DADover::Screenshot", RowKind::kHandler, &FM_CU_Screenshot},
    {"analyzescreenshot", "DADover::AnalyzeScreenshot", RowKind::kHandler, &FM_CU_AnalyzeScreenshot},
    {"locateguielement", "DADover::LocateGUIElement", RowKind::kHandler, &FM_CU_LocateGUIElement},
    {"locateappwindow", "DADover::LocateAppWindow", RowKind::kHandler, &FM_CU_LocateAppWindow},
    {"listwindows", "DADover::ListWindows", RowKind::kHandler, &FM_CU_ListWindows},
    {"locatechildwindow", "DADover::LocateChildWindow", RowKind::kHandler, &FM_CU_LocateChildWindow},
    {"getwindowstate", "DADover::GetWindowState", RowKind::kHandler, &FM_CU_GetWindowState},
    {"setposandsize", "DADover::SetPosAndSize", RowKind::kHandler, &FM_CU_SetPosAndSize},
    {"setwindowstate", "DADover::SetWindowState", RowKind::kHandler, &FM_CU_SetWindowState},
    {"mouseclick", "DADover::MouseClick", RowKind::kHandler, &FM_CU_MouseClick},
    {"mousesim", "DADover::MouseClick", RowKind::kHandler, &FM_CU_MouseClick},
    {"patternsearch", "DADover::PatternSearch", RowKind::kHandler, &FM_CU_PatternSearch},
    {"simkeypress", "DADover::SimKeyPress", RowKind::kHandler, &FM_CU_SimKeyPress},
    {"keysim", "DADover::SimKeyPress", RowKind::kHandler, &FM_CU_SimKeyPress},
    {"lmstudiotext", "DADover::LMStudioText", RowKind::kDisabled, nullptr},
};

// The word after the first "::" of the name, up to a further "::".
std::string FunctionWord(const std::string& name) {
    const size_t sep = name.find("::");
    if (sep == std::string::npos) {
        return std::string();
    }
    const size_t start = sep + 2;
    const size_t end = name.find("::", start);
    return name.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

int32_t FM_CU_Dispatcher(int32_t doc) {
    const std::string word = Lower(FunctionWord(plain::Utf8(UTL_JsonGetStringOrDefault(doc, L"params.name", L""))));
    for (const FunctionRow& row : kFunctions) {
        if (word != row.word) {
            continue;
        }
        switch (row.kind) {
            case RowKind::kHandler:
                return row.handler(doc);
            case RowKind::kDisabled:
                return MCP_IO_FailedResponse(row.tool, "TEMP_DISABLED",
                                             std::string(row.tool) + " temporarily disabled by stability guard.");
        }
    }
    return MCP_IO_FailedResponse("DADover::" + word, "UNKNOWN_FUNCTION",
                                 "The function '" + word + "' is not a valid function in the 'DADover' category." +
                                     INT_FindClosestToolInCategory("DADover", word));
}
