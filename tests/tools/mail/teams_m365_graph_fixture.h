// Shared pieces of the Teams and Microsoft 365 tests: the fake identity platform and Graph peer
// (tests/tools/mail/peers/fake_graph.py) with its request log, a scratch program folder for the key files, a
// settable clock, a log capture and a tool-call helper.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "net/http_front_door.h"
#include "core/log.h"
#include "support/peer_process.h"
#include "support/test_env.h"
#include "tools/mail/oauth2_refresh.h"

namespace graphfix {

inline void InitJson() {
    static bool ready = false;
    if (!ready) {
        W_JSON_Init();
        ready = true;
    }
}

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Owns one JSON document; readers take slash paths ("/query/$top") and give "<missing>" for an absent node.
class Doc {
  public:
    explicit Doc(int32_t handle) : handle_(handle) {}
    explicit Doc(const std::string& utf8) : handle_(utf8.empty() ? 0 : W_JSON_ParseStringUtf8(utf8)) {}
    ~Doc() {
        if (handle_ > 0) {
            W_JSON_FreeHandle(handle_);
        }
    }
    Doc(const Doc&) = delete;
    Doc& operator=(const Doc&) = delete;
    int32_t get() const { return handle_; }
    bool ok() const { return handle_ > 0; }
    bool Has(const std::string& path) const {
        return handle_ > 0 && W_JSON_FindNodeByPath(handle_, plain::Wide(path)) > 0;
    }
    std::string Str(const std::string& path) const {
        return Has(path) ? plain::Utf8(W_JSON_GetValueAsString(handle_, plain::Wide(path))) : "<missing>";
    }

  private:
    int32_t handle_;
};

// --- clock seam: the OAuth clock in seconds
inline double& FakeNow() {
    static double now = 36000.0;  // 10:00:00
    return now;
}
inline double FakeClock() {
    return FakeNow();
}

// --- the cache clock of the HTTP client, advanced 10 s on every read so no GET is answered from the cache
inline uint32_t SteppingTicks() {
    static uint32_t ticks = 1000;
    ticks += 10000;
    return ticks;
}

// --- the program folder (and so the key store's "Keys" folder) in a scratch folder
inline std::wstring& ScratchFolder() {
    static std::wstring folder;
    return folder;
}
inline std::wstring ScratchProgramFolder() {
    return ScratchFolder();
}

inline std::string UnixPath(const std::wstring& windowsPath) {
    wchar_t full[MAX_PATH * 2];
    const DWORD n = GetFullPathNameW(windowsPath.c_str(), MAX_PATH * 2, full, nullptr);
    std::string out = plain::Utf8(n > 0 && n < MAX_PATH * 2 ? std::wstring(full, n) : windowsPath);
    if (out.size() >= 2 && (out[0] == 'Z' || out[0] == 'z') && out[1] == ':') {
        out.erase(0, 2);
    }
    for (char& c : out) {
        c = c == '\\' ? '/' : c;
    }
    return out;
}

inline std::string PeerScriptPath() {
    const char* source = std::getenv("VARNHOLT_SOURCE");
    const std::wstring root =
        source != nullptr && *source != '\0' ? plain::Wide(source) : testenv::TestBinDir() + L"\\..\\..";
    return UnixPath(root + L"\\tests\\tools\\mail\\peers\\fake_graph.py");
}

// The fake peer: one per test suite. Every request it receives comes back as one JSON line (see the script).
class FakeGraph {
  public:
    bool Start() {
        const std::string script = "exec(compile(open('" + PeerScriptPath() + "').read(), 'fake_graph.py', 'exec'))\n";
        if (!peer_.Start(script, 30000)) {
            return false;
        }
        port_ = peer_.ReadPort(30000);
        return port_ > 0;
    }
    std::string Root() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string GraphBase() const { return Root() + "/v1.0"; }

    // The next request received, or an empty text when none arrives within the wait.
    std::string NextRaw(int waitMs = 10000) { return peer_.ReadLine(waitMs); }
    // Requests left over from an earlier test.
    void Drain() {
        while (!peer_.ReadLine(100).empty()) {
        }
    }
    bool Quiet() { return peer_.ReadLine(300).empty(); }

  private:
    testenv::PythonPeer peer_;
    int port_ = 0;
};

// --- log capture through the log window's sink
inline std::mutex& SinkLock() {
    static std::mutex lock;
    return lock;
}
inline std::wstring& SinkText() {
    static std::wstring text;
    return text;
}
inline void CaptureSink(const std::wstring& text) {
    std::lock_guard<std::mutex> lock(SinkLock());
    SinkText() += text;
}
inline void StartLogCapture() {
    MCP_Log_Init();
    MCP_Log_SetWindowSink(&CaptureSink);
    std::lock_guard<std::mutex> lock(SinkLock());
    SinkText().clear();
}
// Everything logged since StartLogCapture (or the last call), as UTF-8.
inline std::string TakeLog() {
    MCP_Log_FlushToWindow();
    std::lock_guard<std::mutex> lock(SinkLock());
    const std::string text = plain::Utf8(SinkText());
    SinkText().clear();
    return text;
}
inline void StopLogCapture() {
    MCP_Log_SetWindowSink(nullptr);
    MCP_Log_Init();
}

// Key files in a scratch program folder, the clocks on seams, the log captured.
class GraphEnvironment {
  public:
    void Enter(const wchar_t* label) {
        InitJson();
        ScratchFolder() = testenv::MakeScratchDir(label) + L"\\";
        UTL_SetProgramFolderSource(&ScratchProgramFolder);
        OAUTH_SetClockSource(&FakeClock);
        FakeNow() = 36000.0;
        INT_HTP_SetCacheClock(&SteppingTicks);
        StartLogCapture();
    }
    void Leave() {
        StopLogCapture();
        INT_HTP_SetCacheClock(nullptr);
        OAUTH_SetClockSource(nullptr);
        UTL_SetProgramFolderSource(nullptr);
        std::wstring dir = ScratchFolder();
        dir.pop_back();  // the trailing backslash
        testenv::RemoveTree(dir);
    }
};

// A "tools/call" request document for `tool` with the arguments object `argsJson`.
inline int32_t CallDoc(const std::string& tool, const std::string& argsJson) {
    return W_JSON_ParseStringUtf8("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"" +
                                  tool + "\",\"arguments\":" + argsJson + "}}");
}

// The status and the first text content of a tool result.
struct ToolResult {
    std::string status;
    std::string text;
};
inline ToolResult ReadResult(int32_t result) {
    Doc doc(result);
    return {doc.Str("/status"), doc.Str("/content/0/text")};
}

}  // namespace graphfix
