// DADover registration (13 schemas, parameters in order) and the family dispatcher.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/lnvec.h"
#include "tests/tools/computer_use/cu_tools_fixture.h"
#include "tools/computer_use/cu_register.h"
#include "tools/computer_use/cu_windows.h"
#include "tools/registry/registry.h"

namespace {

using cutest::Call;
using cutest::Failure;
using cutest::Result;

struct Schema {
    std::string name;
    std::string title;
    std::vector<std::string> params;  // "name:type" with "!" appended when required
};

std::vector<std::string> ParamsOf(const ToolFullDef& def) {
    std::vector<std::string> out;
    for (int32_t i = 1; i <= LnVecCount(def.params); ++i) {
        const McpParamDef* p = INT_ToolParamAt(LnVecGet(def.params, i));
        if (p == nullptr) {
            out.push_back("<missing record>");
            continue;
        }
        out.push_back(MCP_ToolTextUtf8(p->nameId) + ":" + MCP_ToolTextUtf8(p->typeId) + (p->required ? "!" : ""));
    }
    return out;
}

TEST(CuRegisterTest, RegistersThirteenToolsWithTheirParametersInOrder) {
    MCP_InitToolRegistry();
    ToolFullDefArray table(20);
    int32_t count = 0;
    INT_RegisterTools_CU(table, count);
    ASSERT_EQ(count, 13);

    const std::vector<Schema> expected = {
        {"DADover::AnalyzeScreenshot",
         "Analyze Screenshot",
         {"prompt:string!", "file_path:string", "memory_key:string", "vision_provider:string", "model:string",
          "temperature:number", "max_tokens:integer", "output_memory_key:string", "persistence:string"}},
        {"DADover::GetWindowState", "Get Window State", {"hwnd:integer"}},
        {"DADover::LocateChildWindow",
         "Locate Child Window",
         {"top_hwnd:integer", "window_text:string", "window_class:string", "visible_only:boolean"}},
        {"DADover::LocateGUIElement",
         "Locate GUI Element",
         {"target:string!",
          "file_path:string",
          "memory_key:string",
          "vision_provider:string",
          "model:string",
          "grid_cols:integer",
          "grid_rows:integer",
          "iterations:integer",
          "top_hwnd:integer",
          "prefer_client_area:boolean",
          "try_child_lookup:boolean",
          "verify_vision:boolean",
          "verify_required:boolean",
          "verify_passes:integer",
          "verify_radius:integer",
          "recovery_quadrant_search:boolean",
          "recovery_passes:integer",
          "temperature:number",
          "max_tokens:integer",
          "output_memory_key:string",
          "persistence:string"}},
        {"DADover::LocateAppWindow",
         "Locate App Window",
         {"hwnd:integer", "pid:integer", "window_text:string", "window_class:string", "exe_pattern:string",
          "visible_only:boolean", "top_level_only:boolean", "ownerless_only:boolean", "include_minimized:boolean",
          "prefer_foreground:boolean", "activate_window:boolean", "restore_if_minimized:boolean"}},
        {"DADover::ListWindows",
         "List Windows",
         {"pid:integer", "exe_pattern:string", "window_text:string", "window_class:string", "top_hwnd:integer",
          "scope:string", "visible_only:boolean", "max_results:integer"}},
        {"DADover::LMStudioText",
         "LM Studio Text Input",
         {"hwnd:integer", "text:string", "clipboard_text:string", "window_text:string", "window_class:string",
          "exe_pattern:string", "offset_from_bottom:integer", "button:string", "click_count:integer",
          "clear_existing:boolean", "clear_click_count:integer", "clear_click_interval_ms:integer", "use_sym:boolean",
          "invalidate_cache:boolean", "activate_window:boolean", "send_enter:boolean", "submit_mode:string",
          "enter_delay_ms:integer", "submit_delay_ms:integer"}},
        {"DADover::MouseClick",
         "Mouse Click",
         {"x:integer!", "y:integer!", "coord_space:string", "reference_width:integer", "reference_height:integer",
          "hwnd:integer", "button:string", "double_click:boolean", "click_count:integer", "interval_ms:integer",
          "move_only:boolean", "activate_window:boolean"}},
        {"DADover::PatternSearch",
         "Pattern Search",
         {"pattern_file:string!", "source:string", "hwnd:integer", "mode:string", "coords:string",
          "min_confidence:number", "offset_x:integer", "offset_y:integer", "perform_click:boolean", "button:string",
          "click_count:integer", "interval_ms:integer", "move_only:boolean", "activate_window:boolean"}},
        {"DADover::SetPosAndSize",
         "Set Position and Size",
         {"hwnd:integer", "x:integer", "y:integer", "width:integer", "height:integer", "restore_if_needed:boolean",
          "activate_window:boolean"}},
        {"DADover::SetWindowState",
         "Set Window State",
         {"hwnd:integer", "visible:boolean", "enabled:boolean", "iconic:boolean", "maximized:boolean",
          "topmost:boolean", "x:integer", "y:integer", "width:integer", "height:integer", "activate_window:boolean"}},
        {"DADover::Screenshot",
         "Screenshot",
         {"source:string", "target:string", "file_path:string", "hwnd:integer", "mode:string", "method:string",
          "coords:string", "resize:string", "resize_fit:string", "output_memory_key:string", "persistence:string",
          "to_clipboard:boolean"}},
        {"DADover::SimKeyPress",
         "Sim Key Press",
         {"sequence:string!", "text:string", "mode:string", "key_delay_ms:integer", "hwnd:integer",
          "activate_window:boolean"}},
    };
    size_t total = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const ToolFullDef& def = table[i + 1];
        EXPECT_EQ(MCP_ToolTextUtf8(def.nameId), expected[i].name);
        EXPECT_EQ(MCP_ToolTextUtf8(def.titleId), expected[i].title) << expected[i].name;
        EXPECT_EQ(def.enabled, 1) << expected[i].name;
        EXPECT_EQ(ParamsOf(def), expected[i].params) << expected[i].name;
        total += ParamsOf(def).size();
    }
    EXPECT_EQ(total, 136u);
    EXPECT_EQ(MCP_ToolTextUtf8(table[9].descriptionId),
              "Find a BMP or PNG template (lossless only) in desktop/window/rect; template size is enforced to 8x8 to "
              "64x64 px (both dimensions). Returns coordinates and can optionally click the resolved point with left "
              "or right mouse button.");
}

TEST(CuRegisterTest, FamilyFollowsClipboardToolsInTheRegistry) {
    MCP_InitToolRegistry();
    int32_t firstCu = 0;
    for (int32_t i = 1; i <= MCP_ToolCount(); ++i) {
        if (MCP_ToolNameUtf8(i).rfind("DADover::", 0) == 0) {
            firstCu = i;
            break;
        }
    }
    ASSERT_GT(firstCu, 1);
    EXPECT_EQ(MCP_ToolNameUtf8(firstCu - 1).rfind("ClipboardTools::", 0), 0u) << MCP_ToolNameUtf8(firstCu - 1);
    EXPECT_EQ(MCP_ToolNameUtf8(firstCu), "DADover::AnalyzeScreenshot");
    EXPECT_EQ(MCP_ToolNameUtf8(firstCu + 12), "DADover::SimKeyPress");
    EXPECT_EQ(MCP_ToolNameUtf8(firstCu + 13).rfind("DADover::", 0), std::string::npos);
}

// Every function word reaches its own handler: called without arguments, each handler refuses with its own tool
// name and first check, which shows the route without touching the desktop.
TEST(CuDispatchTest, RoutesWordsAndAliasesAndRefusesTheRest) {
    MCP_InitToolRegistry();
    CU_SetCurrentTopWindow(0);
    const std::string noTarget = "No target window. Provide hwnd or locate a top window first.";
    const std::string selectors =
        "Provide at least one selector: hwnd, pid, window_text, window_class, or exe_pattern.";
    const std::string xy = "Required parameters 'x' and 'y' are missing.";
    const std::string seq = "Required parameter 'sequence' or 'text' is missing.";
    const std::string pat = "Required parameter 'pattern_file' is missing.";
    const std::vector<std::pair<std::string, std::string>> routed = {
        {"LocateAppWindow", Failure("LocateAppWindow", "MISSING_SELECTOR", selectors)},
        {"locateappwindow", Failure("LocateAppWindow", "MISSING_SELECTOR", selectors)},
        {"SetPosAndSize", Failure("SetPosAndSize", "MISSING_TARGET", noTarget)},
        {"SetWindowState", Failure("SetWindowState", "MISSING_TARGET", noTarget)},
        {"MouseClick", Failure("MouseClick", "MISSING_PARAM", xy)},
        {"MouseSim", Failure("MouseClick", "MISSING_PARAM", xy)},
        {"SimKeyPress", Failure("SimKeyPress", "MISSING_PARAM", seq)},
        {"KeySim", Failure("SimKeyPress", "MISSING_PARAM", seq)},
        {"PatternSearch", Failure("PatternSearch", "MISSING_PARAM", pat)},
        {"AnalyzeScreenshot", Failure("AnalyzeScreenshot", "MISSING_PARAM", "Required parameter 'prompt' is missing.")},
        {"LocateGUIElement", Failure("LocateGUIElement", "MISSING_PARAM", "Required parameter 'target' is missing.")},
        {"LMStudioText",
         Failure("LMStudioText", "TEMP_DISABLED", "DADover::LMStudioText temporarily disabled by stability guard.")},
        {"MouseClik", Failure("mouseclik", "UNKNOWN_FUNCTION",
                              "The function 'mouseclik' is not a valid function in the 'DADover' category. Did you "
                              "mean 'mouseclick'?")},
    };
    for (const auto& [word, text] : routed) {
        Result r(Call(word));
        EXPECT_EQ(r.status, "FAILED") << word;
        EXPECT_EQ(r.text, text) << word;
    }
    // The window list answers (it only reads the desktop).
    for (const char* word : {"ListWindows"}) {
        Result r(Call(word));
        EXPECT_TRUE(r.ok()) << word << ": " << r.text;
        EXPECT_EQ(r.Get("tool"), std::string("DADover::") + word);
    }
}

}  // namespace
