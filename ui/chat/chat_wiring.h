// Installs the routines of the chat window's cards, model slots, files, settings, prompt helper and dictation
// into the chat's part hooks (keeping every entry another part installed), the window's routines into dictation,
// and the chat's models into the trade console's model catalogue. Called once at start-up, before any chat window
// exists.
#pragma once

struct LMChat_PartHooks;

void LMChat_AddCoreHooks(LMChat_PartHooks& hooks);
void LMChat_InstallCoreHooks();
