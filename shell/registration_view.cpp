// The shell's view of the tool registry: the start-up choice of the registration mode and the texts the main
// window shows about it. Kept in a file of its own so that the registry's headers stay apart from the server's.
#include <string>

#include "core/log.h"
#include "core/plain_text.h"
#include "shell/cmdline.h"
#include "shell/main_window_internal.h"
#include "shell/program_main.h"
#include "tools/registry/reg_mode.h"
#include "tools/registry/registry.h"
#include "tools/registry/resolve.h"
#include "tools/registry/tools_list.h"

namespace {}  // namespace

int32_t INT_CountListEligibleTools() {
    const int32_t last = MCP_ToolCount();
    int32_t count = 0;
    for (int32_t index = 2; index <= last; ++index) {  // the language assistant (record 1) is not counted
        if (INT_IsToolListEligible(index)) {
            ++count;
        }
    }
    return count;
}

// The configured mode has already been applied by the server's initialisation; a command-line override changes it
// for this run only (nothing is saved). The count is reported, it does not choose.
void INT_ChooseStartupRegistrationMode() {
    const int32_t current = MCP_IsShortRegistrationMode();
    const int32_t count = INT_CountListEligibleTools();
    const int32_t override = INT_CmdLine_Record().RegistrationModeOverride;
    int32_t wanted = current;
    std::string reason = "config file (mode=" + std::to_string(current) + ")";
    if (override == 0 || override == 1) {
        wanted = override;
        reason = "command-line override";
    }
    if (wanted != current) {
        MCP_SetRegistrationMode(wanted, 0);
    }
    const std::string mode = MCP_IsShortRegistrationMode() == 1 ? "SHORT (discovery catalog + BaseDir bootstrap)"
                                                                : "FULL (all eligible canonical tools)";
    MCP_Log(kLogInfo, "Startup registration mode: " + mode + " [enabled tools=" + std::to_string(count) +
                          ", reason=" + reason + "]");
}

std::wstring INT_RegistrationModeText() {
    return MCP_IsShortRegistrationMode() == 1 ? L"Short (categories)" : L"Normal (all tools)";
}

std::wstring INT_RegPayloadStatsText() {
    return plain::WidenBytes(INT_FormatRegPayloadStats());
}
