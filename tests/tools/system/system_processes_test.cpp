// Process inspection on the real process table.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include "support/test_env.h"
#include "core/plain_text.h"
#include "tests/tools/system/system_fixture.h"
#include "tools/system/system_processes.h"

using sysfix::Contains;
using sysfix::Doc;

namespace {

std::string OwnName() {
    std::string name;
    EXPECT_NE(INT_GetProcessNameByPID_ToolHelp(GetCurrentProcessId(), name), 0);
    return name;
}

std::string OwnItem() {
    return "PID:  " + std::to_string(GetCurrentProcessId()) + ", Name: " + OwnName();
}

}  // namespace

TEST(ProcessFilter, ParsesTheFilterForms) {
    struct Case {
        const char* filter;
        const char* pattern;
    };
    const Case cases[] = {
        {"", "*"},
        {"   ", "*"},
        {"notepad", "notepad.*"},
        {"notepad.exe", "notepad.*"},
        {"NOTEPAD.EXE", "NOTEPAD.*"},
        {"/i \"notepad.exe\"", "notepad.*"},
        {" /I  \" notepad \" ", "notepad.*"},
        {"shell32.dll", "shell32.*"},
        {"note*", "note*"},
        {"calc?.exe", "calc?.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(INT_ParseProcessFilter(c.filter), c.pattern);
    }
}

TEST(ListProcesses, FindsTheTestProcessByEveryFilterForm) {
    const std::string own = OwnName();
    ASSERT_FALSE(own.empty());
    const std::string stem = own.substr(0, own.size() - 4);  // without ".exe"
    struct Case {
        std::string args;
        bool listed;
    };
    const Case cases[] = {
        {"{}", true},
        {"{\"filter_pattern\":" + sysfix::Quote("/i \"" + systext::Upper(own) + "\"") + "}", true},
        {"{\"filter_pattern\":" + sysfix::Quote(stem) + "}", true},
        {"{\"filter_pattern\":" + sysfix::Quote(stem.substr(0, 8) + "*") + "}", true},
        // A name without wildcards must match the whole file name: a prefix of it does not.
        {"{\"filter_pattern\":" + sysfix::Quote(stem.substr(0, stem.size() - 1)) + "}", false},
        {"{\"filter_pattern\":\"\",\"name\":" + sysfix::Quote(own) + "}", true},
        {"{\"options\":" + sysfix::Quote(own) + "}", true},
        {"{\"filter_pattern\":\"no_such_process_*\",\"name\":" + sysfix::Quote(own) + "}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Doc result(sysfix::Call("ListProcesses", c.args));
        EXPECT_EQ(result.Status(), "COMPLETED");
        const std::string text = result.Text();
        if (c.listed) {
            EXPECT_EQ(text.rfind("Process List:\r\n", 0), 0u) << text;
            EXPECT_TRUE(Contains(text, "\r\n" + OwnItem() + "\r\n")) << text;
        } else {
            EXPECT_FALSE(Contains(text, OwnItem())) << text;
        }
    }
    Doc none(sysfix::Call("ListProcesses", "{\"filter_pattern\":\"no_such_process_*\"}"));
    EXPECT_EQ(none.Status(), "COMPLETED");
    EXPECT_EQ(none.Text(), "No processes found matching the criteria.");
}

TEST(ProcessLookups, NameAndParentOfProcesses) {
    std::wstring cmd = L"\"" + testenv::HelperExe(L"system_child") + L"\" sleep 3000";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(
        CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi));
    uint32_t parent = 0;
    std::string name;
    EXPECT_NE(INT_GetParentPIDByPID_ToolHelp(pi.dwProcessId, parent), 0);
    EXPECT_EQ(parent, GetCurrentProcessId());
    EXPECT_NE(INT_GetProcessNameByPID_ToolHelp(pi.dwProcessId, name), 0);
    EXPECT_EQ(name, "system_child.exe");
    TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, 5000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    EXPECT_EQ(INT_GetProcessNameByPID_ToolHelp(0xFFFFFFF0u, name), 0);
    EXPECT_EQ(name, "");
    EXPECT_EQ(INT_GetParentPIDByPID_ToolHelp(0xFFFFFFF0u, parent), 0);
    EXPECT_EQ(parent, 0u);
}

TEST(IdentifyConhostParent, RefusesOtherProcessesAndMissingIds) {
    const std::string pid = std::to_string(GetCurrentProcessId());
    struct Case {
        std::string args;
        const char* code;
        std::string message;
    };
    const Case cases[] = {
        {"{\"pid\":" + pid + "}", "PARENT_IDENTIFICATION_ERROR",
         "Error: Process with PID  " + pid + " is not a conhost.exe process (it's '" + OwnName() + "').\r\n"},
        {"{\"pid\":-5}", "PARENT_IDENTIFICATION_ERROR", "Error: Process with PID  0 does not exist.\r\n"},
        {"{}", "MISSING_PARAMETER", "The 'pid' parameter (of a conhost.exe process) must be provided."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Doc result(sysfix::Call("IdentifyConhostParent", c.args));
        EXPECT_EQ(result.Code(), c.code);
        EXPECT_EQ(result.Message(), c.message);
    }
}

TEST(IdentifyConhostParent, NamesTheHostOfARealConsole) {
    // A child with a console of its own gets a conhost.exe; its parent is whoever created the console.
    std::wstring cmd = L"\"" + testenv::HelperExe(L"system_child") + L"\" sleep 5000";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(
        CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr, &si, &pi));
    DWORD conhost = 0;
    for (int attempt = 0; attempt < 50 && conhost == 0; ++attempt) {
        Sleep(100);
        HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32W e{};
        e.dwSize = sizeof(e);
        for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e)) {
            if (_wcsicmp(e.szExeFile, L"conhost.exe") == 0 &&
                (e.th32ParentProcessID == pi.dwProcessId || e.th32ParentProcessID == GetCurrentProcessId())) {
                conhost = e.th32ProcessID;
            }
        }
        CloseHandle(snap);
    }
    // Asked while the console still exists, so its host is still there.
    const std::wstring text = conhost != 0 ? INT_IdentifyConhostParentByPID(conhost) : std::wstring();
    uint32_t parent = 0;
    std::string parentName;
    const bool parentKnown = conhost != 0 && INT_GetParentPIDByPID_ToolHelp(conhost, parent) != 0 &&
                             INT_GetProcessNameByPID_ToolHelp(parent, parentName) != 0;
    TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, 5000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    ASSERT_NE(conhost, 0u) << "no conhost.exe appeared for the console child";
    ASSERT_TRUE(parentKnown);
    EXPECT_EQ(text, L"conhost.exe (PID " + std::to_wstring(conhost) + L") is hosted by " +
                        plain::AnsiToWide(parentName) + L" (PID " + std::to_wstring(parent) + L").\r\n");
}

TEST(IdentifySvchostService, ValidationTextsAreOrdinaryContent) {
    const std::string pid = std::to_string(GetCurrentProcessId());
    Doc own(sysfix::Call("IdentifySvchostService", "{\"pid\":" + pid + "}"));
    EXPECT_EQ(own.Code(), "");
    EXPECT_EQ(own.Text(),
              "Error: Process with PID  " + pid + " is not a svchost.exe process (it's '" + OwnName() + "').\r\n");
    EXPECT_EQ(own.Json().rfind("{\"content\":[", 0), 0u);

    // The name is resolved through the process list; a non-zero pid wins over it.
    Doc byName(sysfix::Call("IdentifySvchostService", "{\"process_name\":" + sysfix::Quote(OwnName()) + "}"));
    EXPECT_EQ(byName.Text(), own.Text());
    Doc pidWins(
        sysfix::Call("IdentifySvchostService", "{\"pid\":" + pid + ",\"process_name\":\"no_such_process.exe\"}"));
    EXPECT_EQ(pidWins.Text(), own.Text());

    Doc neither(sysfix::Call("IdentifySvchostService", "{}"));
    EXPECT_EQ(neither.Code(), "MISSING_PARAMETER");
    EXPECT_EQ(neither.Message(), "Either 'pid' or 'process_name' (e.g., 'svchost.exe') must be provided.");
    Doc unknown(sysfix::Call("IdentifySvchostService", "{\"process_name\":\"no_such_process.exe\"}"));
    EXPECT_EQ(unknown.Code(), "PROCESS_NOT_FOUND");
    EXPECT_EQ(unknown.Message(), "No process found matching name: no_such_process.exe");
}

TEST(IdentifySvchostService, ServiceManagerLookupForAnIdWithoutServices) {
    // Our own id runs no service: the lookup itself reports no match, with the id in plain digits.
    const uint32_t pid = GetCurrentProcessId();
    EXPECT_EQ(INT_IdentifySvchostServiceByPID_SCMLogic(pid),
              L"No matching service found for PID " + std::to_wstring(pid) + L".\r\n");
}
