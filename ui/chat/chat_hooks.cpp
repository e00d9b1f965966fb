// The installed routines of the chat window's other parts. Set at start-up, read on the window thread.
#include "ui/chat/chat_hooks.h"

#include "core/log.h"

namespace {

LMChat_PartHooks g_hooks;

}  // namespace

void LMChat_SetPartHooks(const LMChat_PartHooks& hooks) {
    g_hooks = hooks;
}

const LMChat_PartHooks& LMChat_Hooks() {
    return g_hooks;
}

void LMChat_HookSkipped(const char* caller, const char* routine) {
    MCP_Log(kLogDebug, std::string(caller) + ": " + routine + " skipped (not installed)");
}
