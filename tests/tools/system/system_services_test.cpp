// Service tools against the platform's service control manager: its own services for listing and details, and a
// service that the test registers (never started) for configuration and removal.
#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <random>

#include "support/test_env.h"
#include "config/error_text.h"
#include "tests/tools/system/system_fixture.h"
#include "tools/system/system_services.h"

using sysfix::Contains;
using sysfix::Doc;
using sysfix::Quote;

namespace {

int32_t NotElevated() {
    return 0;
}

// Windows runs one service control manager. A Wine prefix whose first server was initialised twice (the automatic
// first-run init plus an explicit "wineboot -i") runs two services.exe until that server ends, each with a database of
// its own: successive manager connections alternate between them, so a service created through one connection is
// missing (1060) on the next, and a start waits about 3 s on the start-up lock of the other manager and fails (41D or
// 41F). Tests that need one consistent manager cannot work there.
constexpr const char* kSplitManager =
    "two services.exe run in this prefix (initialised twice): manager connections alternate between two databases";

bool ServiceManagerIsSplit() {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) {
        return false;
    }
    int managers = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL ok = Process32FirstW(snap, &entry); ok; ok = Process32NextW(snap, &entry)) {
        managers += _wcsicmp(entry.szExeFile, L"services.exe") == 0 ? 1 : 0;
    }
    CloseHandle(snap);
    return managers > 1;
}

// A demand-start service of our own, registered for the test and deleted afterwards. Its names are unique per test,
// so a service left behind by an aborted earlier run cannot collide with it.
class OwnService : public ::testing::Test {
  protected:
    void SetUp() override {
        if (ServiceManagerIsSplit()) {
            GTEST_SKIP() << kSplitManager;
        }
        std::random_device rd;
        const std::string id = std::to_string(rd() % 1000000u);
        name_ = "VarnholtTestSvc" + id;
        display_ = "Varnholt Test Service " + id;
        SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
        ASSERT_NE(manager, nullptr);
        const std::string binary = "\"" + systext::Utf8(testenv::HelperExe(L"system_child")) + "\" sleep 1";
        SC_HANDLE service = CreateServiceA(manager, name_.c_str(), display_.c_str(), SERVICE_ALL_ACCESS,
                                           SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                                           binary.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(service, nullptr) << GetLastError();
        CloseServiceHandle(service);
        CloseServiceHandle(manager);
    }
    void TearDown() override {
        INT_SetElevationCheck(nullptr);
        if (name_.empty()) {
            return;
        }
        SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
        SC_HANDLE service = manager != nullptr ? OpenServiceA(manager, name_.c_str(), DELETE) : nullptr;
        if (service != nullptr) {
            DeleteService(service);
            CloseServiceHandle(service);
        }
        if (manager != nullptr) {
            CloseServiceHandle(manager);
        }
    }
    std::string Args(const std::string& extra = "") {
        return "{\"service_name\":" + Quote(name_) + (extra.empty() ? "" : "," + extra) + "}";
    }
    std::string name_;
    std::string display_;
};

}  // namespace

TEST(ServiceNames, StateAndStartTypeTexts) {
    const char* states[] = {"Unknown",          "Stopped",       "Start Pending", "Stop Pending", "Running",
                            "Continue Pending", "Pause Pending", "Paused",        "Unknown"};
    for (uint32_t s = 0; s <= 8; ++s) {
        EXPECT_EQ(INT_ServiceStateName(s), states[s]) << s;
    }
    const char* starts[] = {"Boot", "System", "Auto", "Manual", "Disabled", "Unknown"};
    for (uint32_t t = 0; t <= 5; ++t) {
        EXPECT_EQ(INT_ServiceStartTypeName(t), starts[t]) << t;
    }
}

TEST_F(OwnService, ListedByNameAndDisplayName) {
    const std::string item = "Name: " + name_ + ", DisplayName: " + display_ + ", Status: Stopped, StartType: Manual";
    struct Case {
        std::string args;
        bool listed;
    };
    const Case cases[] = {
        {"{}", true},
        {"{\"filter_pattern\":" + Quote("*" + systext::Lower(name_.substr(3, 8)) + "*") + "}", true},
        {"{\"filter_pattern\":\"varnholt test*\"}", true},  // the display name matches
        {"{\"filter_pattern\":\"\",\"name\":\"Varnholt*\"}", true},
        {"{\"options\":\"Varnholt*\"}", true},
        {"{\"filter_pattern\":\"Nothing*Like*This\"}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Doc result(sysfix::Call("ListServices", c.args));
        EXPECT_EQ(result.Status(), "COMPLETED");
        if (c.listed) {
            EXPECT_EQ(result.Text().rfind("Service List:\r\n", 0), 0u);
            EXPECT_TRUE(Contains(result.Text(), "\r\n" + item + "\r\n")) << result.Text();
        } else {
            EXPECT_EQ(result.Text(), "No services found matching the criteria.");
        }
    }
}

TEST_F(OwnService, DetailsOfAStoppedService) {
    Doc result(sysfix::Call("GetServiceDetails", Args()));
    const std::string text = result.Text();
    EXPECT_EQ(text.rfind("Service Details for '" + name_ + "':\r\n\r\nDisplay Name: " + display_ + "\r\n", 0), 0u)
        << text;
    EXPECT_TRUE(Contains(text, "\r\nStatus: Stopped\r\nService Type: Win32 Own Process\r\nStart Type: Manual\r\n"))
        << text;
    EXPECT_TRUE(Contains(text, "\r\nRunning PID: 0\r\n")) << text;
    EXPECT_TRUE(Contains(text, "system_child.exe\" sleep 1\r\n")) << text;
}

TEST_F(OwnService, ConfigureAndUninstall) {
    const std::string longDescription(300, 'd');
    const std::string renamed = "Renamed " + name_;  // display names are unique among services too
    Doc changed(sysfix::Call("SetServiceDetails", Args("\"start_type\":\" Automatic \",\"display_name\":" +
                                                       Quote(renamed) + ",\"description\":" + Quote(longDescription))));
    EXPECT_EQ(changed.Text(), "Service '" + name_ +
                                  "' configuration updated successfully. Start type: Automatic. Display name updated. "
                                  "Description updated.");
    Doc details(sysfix::Call("GetServiceDetails", Args()));
    EXPECT_TRUE(Contains(details.Text(), "Display Name: " + renamed + "\r\n")) << details.Text();
    EXPECT_TRUE(Contains(details.Text(), "Description: " + std::string(259, 'd') + "\r\n")) << details.Text();
    EXPECT_TRUE(Contains(details.Text(), "Start Type: Auto\r\n")) << details.Text();

    Doc invalid(sysfix::Call("SetServiceDetails", Args("\"start_type\":\"delayed\"")));
    EXPECT_EQ(invalid.Text(), "Invalid start_type: 'delayed'. Valid: auto, manual, disabled, boot, system.");

    // Stopping first finds the service stopped already and goes on to delete it.
    Doc removed(sysfix::Call("UninstallService", Args("\"stop_first\":true,\"timeout_ms\":2000")));
    EXPECT_EQ(removed.Text(), "Service '" + name_ + "' uninstalled successfully.");
    Doc again(sysfix::Call("GetServiceDetails", Args()));
    EXPECT_EQ(again.Code(), "SERVICE_QUERY_ERROR");
}

TEST_F(OwnService, StartAndStopOfAStoppedService) {
    Doc stop(sysfix::Call("StopService", Args()));
    EXPECT_EQ(stop.Text(), "Service '" + name_ + "' was stopped successfully. Service is already stopped.");
    Doc restartStop(sysfix::Call("RestartService", Args("\"stop_timeout_ms\":1000,\"start_timeout_ms\":0")));
    // The helper is no real service: it never reports RUNNING, so the start ends with one of the failure texts.
    EXPECT_EQ(restartStop.Text().rfind("Failed to start service '" + name_ + "' during restart. ", 0), 0u)
        << restartStop.Text();
}

TEST_F(OwnService, NonElevatedServerTouchesNothing) {
    INT_SetElevationCheck(&NotElevated);
    struct Case {
        const char* tool;
        std::string args;
        const char* text;
    };
    const Case cases[] = {
        {"StopService", Args(), "Error: Administrator privileges required to control services."},
        {"StartService", Args(), "Error: Administrator privileges required to control services."},
        {"RestartService", Args(), "Error: Administrator privileges required to control services."},
        {"SetServiceDetails", Args("\"description\":\"changed\""),
         "Error: Administrator privileges required to modify service configuration."},
        {"UninstallService", Args(), "Error: Administrator privileges required to uninstall services."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        Doc result(sysfix::Call(c.tool, c.args));
        EXPECT_EQ(result.Text(), c.text);
        EXPECT_TRUE(result.IsError());
    }
    // Listing and details need no elevation; the service is untouched.
    Doc details(sysfix::Call("GetServiceDetails", Args()));
    EXPECT_TRUE(Contains(details.Text(), "Description: N/A\r\n")) << details.Text();
    Doc listed(sysfix::Call("ListServices", "{\"filter_pattern\":" + Quote(name_) + "}"));
    EXPECT_TRUE(Contains(listed.Text(), "Name: " + name_)) << listed.Text();
}

TEST(ServiceRefusals, MissingArgumentsAndUnknownServices) {
    struct Case {
        const char* tool;
        const char* args;
        const char* code;  // "" when the outcome is a text content document
        const char* text;  // error message or content text
    };
    const Case cases[] = {
        {"GetServiceDetails", "{\"service_name\":\"  \"}", "MISSING_PARAMETER",
         "The required 'service_name' parameter was not provided."},
        {"SetServiceDetails", "{}", "MISSING_PARAMETER", "The 'service_name' parameter is required."},
        {"SetServiceDetails", "{\"service_name\":\"X\"}", "MISSING_PARAMETER",
         "At least one of 'start_type', 'description', or 'display_name' must be provided."},
        {"StartService", "{}", "MISSING_PARAMETER", "The 'service_name' parameter is required."},
        {"StopService", "{\"service_name\":\"\"}", "MISSING_PARAMETER", "The 'service_name' parameter is required."},
        {"UninstallService", "{\"service_name\":\" \"}", "MISSING_PARAMETER",
         "The 'service_name' parameter is required."},
        {"GetServiceDetails", "{\"service_name\":\"NoSuchSvc\"}", "SERVICE_QUERY_ERROR",
         "Failed to query details for service: NoSuchSvc"},
        // Opening failures: hexadecimal for start, stop and restart; decimal for configure and uninstall. The
        // system's words for the code follow in parentheses (they were once left out).
        {"StartService", "{\"service_name\":\"NoSuchSvc\"}", "", "Failed to open service 'NoSuchSvc'. Error: 424"},
        {"StopService", "{\"service_name\":\"NoSuchSvc\"}", "", "Failed to open service 'NoSuchSvc'. Error: 424"},
        {"RestartService", "{\"service_name\":\"NoSuchSvc\"}", "", "Failed to open service 'NoSuchSvc'. Error: 424"},
        {"SetServiceDetails", "{\"service_name\":\"NoSuchSvc\",\"start_type\":\"auto\"}", "",
         "Failed to open service 'NoSuchSvc'. Error: 1060"},
        {"UninstallService", "{\"service_name\":\"NoSuchSvc\"}", "", "Failed to open service 'NoSuchSvc'. Error: 1060"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.args);
        Doc result(sysfix::Call(c.tool, c.args));
        EXPECT_EQ(result.Code(), c.code);
        if (c.code[0] != '\0') {
            EXPECT_EQ(result.Message(), c.text);
            continue;
        }
        EXPECT_TRUE(result.IsError()) << result.Json();  // a failed change once read as a success
        const std::string text = result.Text(), head = std::string(c.text) + " (";
        EXPECT_EQ(text.rfind(head, 0), 0u) << text;
        EXPECT_TRUE(text.size() > head.size() + 3 && text.back() == ')') << text;
    }
}

TEST(ServiceList, PlatformServicesAreListed) {
    Doc result(sysfix::Call("ListServices"));
    EXPECT_EQ(result.Status(), "COMPLETED");
    EXPECT_EQ(result.Text().rfind("Service List:\r\n", 0), 0u) << result.Text();
    EXPECT_TRUE(Contains(result.Text(), "\r\nName: ")) << result.Text();
}

bool StartedText(const std::string& text, const std::string& name) {
    return text == "Service '" + name + "' started successfully. Service started successfully." ||
           text == "Service '" + name + "' started successfully. Service is already running.";
}

// A service of the platform that runs inside svchost.exe: start it and identify its host process.
TEST(PlatformService, StartAndIdentifySvchostHost) {
    if (ServiceManagerIsSplit()) {
        GTEST_SKIP() << kSplitManager;
    }
    const std::string arg = "{\"service_name\":\"Schedule\"";
    Doc started(sysfix::Call("StartService", arg + ",\"timeout_ms\":15000}"));
    EXPECT_TRUE(StartedText(started.Text(), "Schedule")) << started.Text();
    Doc again(sysfix::Call("StartService", arg + "}"));
    EXPECT_EQ(again.Text(), "Service 'Schedule' started successfully. Service is already running.");

    Doc details(sysfix::Call("GetServiceDetails", arg + "}"));
    const std::string text = details.Text();
    EXPECT_TRUE(Contains(text, "\r\nStatus: Running\r\nService Type: Win32 Share Process\r\n")) << text;
    const size_t at = text.find("Running PID: ");
    ASSERT_NE(at, std::string::npos);
    const unsigned long pid = std::stoul(text.substr(at + 13));
    ASSERT_NE(pid, 0ul) << text;
    Doc host(sysfix::Call("IdentifySvchostService", "{\"pid\":" + std::to_string(pid) + "}"));
    EXPECT_EQ(host.Text().rfind("Service '", 0), 0u) << host.Text();
    EXPECT_TRUE(Contains(
        host.Text(), "' is running inside svchost.exe (PID " + std::to_string(pid) + ") under group '-k netsvcs'.\r\n"))
        << host.Text();
    // The name form finds the first svchost.exe of the snapshot and reports a service of it.
    Doc byName(sysfix::Call("IdentifySvchostService", "{\"process_name\":\"svchost.exe\"}"));
    EXPECT_TRUE(Contains(byName.Text(), "' is running inside svchost.exe (PID ")) << byName.Text();
}

// A service with a process of its own that takes stop controls: restart and stop it, then start it again.
TEST(PlatformService, RestartAndStop) {
    if (ServiceManagerIsSplit()) {
        GTEST_SKIP() << kSplitManager;
    }
    const std::string name = "PlugPlay";
    const std::string arg = "{\"service_name\":" + Quote(name);
    Doc started(sysfix::Call("StartService", arg + ",\"timeout_ms\":15000}"));
    ASSERT_TRUE(StartedText(started.Text(), name)) << started.Text();
    Doc restarted(sysfix::Call("RestartService", arg + ",\"stop_timeout_ms\":15000,\"start_timeout_ms\":15000}"));
    EXPECT_EQ(restarted.Text(), "Service '" + name + "' restarted successfully. Service started successfully.");
    Doc stopped(sysfix::Call("StopService", arg + ",\"timeout_ms\":15000}"));
    EXPECT_EQ(stopped.Text(), "Service '" + name + "' was stopped successfully. Service stopped successfully.");
    Doc after(sysfix::Call("GetServiceDetails", arg + "}"));
    EXPECT_TRUE(Contains(after.Text(), "\r\nStatus: Stopped\r\n")) << after.Text();
    EXPECT_TRUE(Contains(after.Text(), "\r\nRunning PID: 0\r\n")) << after.Text();
    Doc again(sysfix::Call("StopService", arg + "}"));
    EXPECT_EQ(again.Text(), "Service '" + name + "' was stopped successfully. Service is already stopped.");
    Doc back(sysfix::Call("StartService", arg + ",\"timeout_ms\":15000}"));
    EXPECT_EQ(back.Text(), "Service '" + name + "' started successfully. Service started successfully.");
}

TEST(PlatformService, RefusedStopControlIsReported) {
    if (ServiceManagerIsSplit()) {
        GTEST_SKIP() << kSplitManager;
    }
    // The event log service takes no stop control here; the manager's refusal reaches the client as text.
    Doc started(sysfix::Call("StartService", "{\"service_name\":\"Eventlog\",\"timeout_ms\":15000}"));
    ASSERT_EQ(started.Text().rfind("Service 'Eventlog' started successfully.", 0), 0u) << started.Text();
    EXPECT_FALSE(started.IsError());
    Doc stop(sysfix::Call("StopService", "{\"service_name\":\"Eventlog\"}"));
    EXPECT_TRUE(stop.IsError());
    EXPECT_EQ(stop.Text(), "Failed to stop service 'Eventlog'. Stop control failed. Error: 41C (" +
                               UTL_Win32Message(ERROR_INVALID_SERVICE_CONTROL) + ")");
}
