// A fake HTTP service for the tests of a network client: a Python peer built on tests/support/peers/fake_http.py,
// started once per test program, with the control calls that every such fake answers under /_ctl/ (setup, queued
// raw replies, dropped connections, the request log), and the small helpers that tests of such clients share.
// One test thread drives a fake; the Python side guards its own state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/peer_process.h"

namespace testenv {

// --- JSON and text helpers
void InitJson();  // the JSON library, once per program
bool Contains(const std::wstring& text, const std::wstring& part);
bool Contains(const std::string& text, const std::string& part);
// JSON text as the JSON library writes it back after parsing: two texts compare equal exactly when they hold the
// same members with the same values (arrays in order), whatever order the writer put the members in. A text that is
// not JSON comes back marked "<not JSON> ".
std::string Canon(const std::string& json);
// A JSON string literal whose characters are the bytes of raw; the fake turns it back into exactly those bytes.
std::string ByteLiteral(const std::string& raw);

// --- paths
// The Unix form of a Windows path on drive Z: ("Z:\tmp\a" -> "/tmp/a"), as a Python peer opens it.
std::string UnixPath(const std::wstring& windowsPath);
// The Unix path of a file given relative to the source tree ("tests/ai/providers/peers/fake_openai.py").
std::string SourcePath(const std::string& relative);

// --- ports
// A loopback port that refuses connections: bound, then closed again; 0 when no port could be bound.
int ClosedPort();

// --- waits
// Waits between attempts that a client's sleep seam reports instead of sleeping; the test clears them.
std::vector<uint32_t>& Waits();
void RecordWait(uint32_t ms);

// One request as the fake received it.
struct FakeRequest {
    std::string method;
    std::string path;  // as the fake logs it (most keep the query, some log it apart)
    std::string body;
    std::string authorization;
    std::string contentType;
    std::string headers;  // every header, as a JSON object with lower-case names
    std::string parts;    // what the fake parsed of a multipart body, as a JSON array text; else empty
    std::string query;    // the query parameters as a canonical JSON object, where the fake logs them; else empty
    std::string entry;    // the whole log entry as JSON text, with the members a fake adds of its own
    // One header by its lower-case name; empty when it was not sent.
    std::string Header(const std::string& lowerName) const;
    // True when the header was sent, even empty.
    bool HasHeader(const std::string& lowerName) const;
    // A string member that the fake added to the log entry ("verdict"); empty when absent.
    std::string Member(const std::string& name) const;
};

// The fake service of a test program: a Python script built on fake_http.py, started on first use and stopped
// when the program ends.
class FakeService {
  public:
    // script: the fake's path relative to the source tree; defaultKey: the key Setup() accepts.
    explicit FakeService(std::string script, std::string defaultKey = "");
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    // Starts the peer on first use; true while it runs.
    bool Start();
    std::string BaseUrl() const;
    std::string Url(const std::string& path) const;

    // The key the fake accepts from now on; clears the log, the queued replies and the dropped paths.
    void Setup();
    void Setup(const std::string& key);
    // The next `times` requests to exactly path (as the fake logs it) get this raw reply.
    void Queue(const std::string& path, int32_t status, const std::string& body, int32_t times = 1);
    // As Queue, with more members of the queue entry as JSON member text ("\"delay_ms\":50"): delay_ms, chunks
    // (byte literals sent as separate chunks of a chunked body), pause_ms (between chunks), content_type.
    void QueueWith(const std::string& path, int32_t status, const std::string& body, const std::string& members);
    // The next count requests to exactly path are read, logged and then answered by closing the connection.
    void Drop(const std::string& path, int32_t count);
    // The requests received since the last call.
    std::vector<FakeRequest> TakeLog();

  protected:
    // A GET of /_ctl/<what> when body is empty, else a POST of body; the reply text. A status other than 200
    // fails the running test.
    std::string Control(const std::string& what, const std::string& body);

  private:
    std::string script_;
    std::string defaultKey_;
    PythonPeer peer_;
    int port_ = 0;
};

}  // namespace testenv
