// The IQTools page's message handler and the opening of the page in the Settings Hub.
//
// State: none of its own; the workers' records belong to their modules, the page state to the page. Everything
// runs on the hub's window thread.
#include "ui/iq/st_wndproc.h"

#include "trading/hub/settings/settings_hub_layout.h"
#include "trading/hub/settings/settings_hub_window.h"

void INT_ST_OpenIQToolsPage(HWND owner) {
    SettingsHub_Open(owner, kHubPageScheduler, 0, nullptr);
}
