// A host that runs the server in standard-input mode: server_stdio_host.exe <configuration path>.
// Serves standard input until it ends, then finalises the server. Exit code 0, or 1 when the server could not start.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "server/lifecycle.h"
#include "server/stdio.h"

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const std::wstring config = argv != nullptr && argc > 1 ? argv[1] : L"";
    LocalFree(argv);
    if (MCP_ConsoleInit(config) != 0) {
        return 1;
    }
    MCP_RunStdioLoop();
    MCP_Finalize();
    return 0;
}
