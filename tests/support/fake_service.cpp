/*
 * Runs a scripted HTTP service in a Python peer and lets a test steer it and read back what it
 * received. FakeService::Start builds a small launcher, hands it to the peer and waits for the
 * announced port, from which the URLs are then formed. Setup, Queue, Drop and TakeLog go through
 * Control, which sends an ordinary HTTP request to the running fake, so Start must have succeeded
 * first. The JSON library carries the log back, and its document handles are freed here after use.
 */
#include "support/fake_service.h"

#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include "core/plain_text.h"
#include "json/json.h"
#include "net/http_request.h"
#include "net/http_state.h"
#include "support/test_env.h"

namespace testenv {

namespace {

// The Python side's shared module lives here; the launcher puts it on the peer's import path.
constexpr char kFakeHttpDir[] = "tests/support/peers";

// Python single-quoted literal of a path (paths here hold no quote or backslash, but a stray one must not break the
// launcher).
std::string PyQuoted(const std::string& text) {
    // A backslash goes before each quote or backslash, so a'b becomes 'a\'b'.
    std::string out = "'";
    for (char c : text) {
        if (c == '\\' || c == '\'') {
            out += '\\';
        }
        out += c;
    }
    return out + "'";
}

}  // namespace

void InitJson() {
    // The flag lets each test ask for the library while W_JSON_Init runs once.
    static bool ready = false;
    if (!ready) {
        W_JSON_Init();
        ready = true;
    }
}

bool Contains(const std::wstring& text, const std::wstring& part) {
    return text.find(part) != std::wstring::npos;
}
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string Canon(const std::string& json) {
    const int32_t doc = W_JSON_ParseStringUtf8(json);
    // A handle of zero or less means the parse failed. The original text is kept after the mark so
    // that a failed comparison shows it.
    if (doc <= 0) {
        return "<not JSON> " + json;
    }
    const std::string out = plain::Utf8(W_JSON_ToString(doc, 0, 0));
    W_JSON_FreeHandle(doc);
    return out;
}

std::string ByteLiteral(const std::string& raw) {
    static const char* hex = "0123456789abcdef";
    std::string out = "\"";
    for (unsigned char c : raw) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string UnixPath(const std::wstring& windowsPath) {
    std::string out = plain::Utf8(windowsPath);
    if (out.size() >= 2 && (out[0] == 'Z' || out[0] == 'z') && out[1] == ':') {
        out.erase(0, 2);
    }
    for (char& c : out) {
        c = c == '\\' ? '/' : c;
    }
    return out;
}

std::string SourcePath(const std::string& relative) {
    const char* source = std::getenv("VARNHOLT_SOURCE");
    // Without a non-empty VARNHOLT_SOURCE the source tree is taken to be two directories above the
    // test programs.
    const std::wstring root = source != nullptr && *source != '\0' ? plain::Wide(source) : TestBinDir() + L"\\..\\..";
    std::wstring path = root + L"\\" + plain::Wide(relative);
    for (wchar_t& c : path) {
        c = c == L'/' ? L'\\' : c;
    }
    wchar_t full[MAX_PATH * 2];
    // Resolves the "..\.." parts. The call returns 0 on failure and the needed size when the
    // buffer is too small, so n counts as a length only between those limits; otherwise the
    // unresolved path is used.
    const DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, nullptr);
    return UnixPath(n > 0 && n < MAX_PATH * 2 ? std::wstring(full, n) : path);
}

int ClosedPort() {
    // A static initialiser starts Winsock once, on the first call, and it stays started until the
    // program ends.
    static const bool started = [] {
        WSADATA wsa;
        return WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
    }();
    (void)started;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The port is left at 0, so the system picks a free one and getsockname reads back which.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        int len = sizeof a;
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    // The socket never listened, and closing it releases the port. Another program could still
    // take the number later, so use it soon.
    closesocket(s);
    return port;
}

std::vector<uint32_t>& Waits() {
    static std::vector<uint32_t> waits;
    return waits;
}
void RecordWait(uint32_t ms) {
    Waits().push_back(ms);
}

namespace {

// The string at path in a JSON text; empty when the text is not JSON or the path is absent.
std::string StringMember(const std::string& json, const std::string& path) {
    const int32_t doc = W_JSON_ParseStringUtf8(json);
    if (doc <= 0) {
        return std::string();
    }
    const std::string value = W_JSON_GetStringByPathUtf8(doc, path);
    W_JSON_FreeHandle(doc);
    return value;
}

}  // namespace

std::string FakeRequest::Header(const std::string& lowerName) const {
    return StringMember(headers, lowerName);
}

bool FakeRequest::HasHeader(const std::string& lowerName) const {
    const int32_t doc = W_JSON_ParseStringUtf8(headers);
    // Type 0 stands for an absent path, so a header sent with an empty value still counts, which
    // Header alone cannot tell apart.
    const bool has = doc > 0 && W_JSON_GetTypeByPathUtf8(doc, lowerName) != 0;
    if (doc > 0) {
        W_JSON_FreeHandle(doc);
    }
    return has;
}

std::string FakeRequest::Member(const std::string& name) const {
    return StringMember(entry, name);
}

FakeService::FakeService(std::string script, std::string defaultKey)
    : script_(std::move(script)), defaultKey_(std::move(defaultKey)) {}

bool FakeService::Start() {
    // A port above 0 records an earlier successful start; the peer is not probed again.
    if (port_ > 0) {
        return true;
    }
    const std::string path = SourcePath(script_);
    // Keeps the part after the last slash. With no slash, npos + 1 wraps to 0 and the whole string
    // is kept.
    const std::string name = script_.substr(script_.find_last_of('/') + 1);
    // The launcher relies on the peer's prologue having imported sys and defined announce, since
    // exec runs the script among the same globals. Compiling under the short file name makes
    // Python tracebacks name the script.
    const std::string launcher = "sys.path.insert(0, " + PyQuoted(SourcePath(kFakeHttpDir)) + ")\n" +
                                 "exec(compile(open(" + PyQuoted(path) + ").read(), " + PyQuoted(name) + ", 'exec'))\n";
    if (!peer_.Start(launcher, 30000)) {
        return false;
    }
    // The script must announce its port as its first line. This wait has its own 30 seconds, on
    // top of those allowed for the connection.
    port_ = peer_.ReadPort(30000);
    return port_ > 0;
}

std::string FakeService::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}
std::string FakeService::Url(const std::string& path) const {
    return BaseUrl() + path;
}

void FakeService::Setup() {
    Setup(defaultKey_);
}
void FakeService::Setup(const std::string& key) {
    Control("setup", "{\"key\":" + ByteLiteral(key) + "}");
}

void FakeService::Queue(const std::string& path, int32_t status, const std::string& body, int32_t times) {
    QueueWith(path, status, body, "\"times\":" + std::to_string(times));
}

void FakeService::QueueWith(const std::string& path,
                            int32_t status,
                            const std::string& body,
                            const std::string& members) {
    // Path and body are encoded, but members is pasted in as it stands and must be valid JSON
    // member text. The comma is added only when there are members, so an empty string leaves the
    // object well formed.
    Control("queue", "{\"path\":" + ByteLiteral(path) + ",\"status\":" + std::to_string(status) +
                         ",\"body\":" + ByteLiteral(body) + (members.empty() ? "" : "," + members) + "}");
}

void FakeService::Drop(const std::string& path, int32_t count) {
    Control("drop", "{\"path\":" + ByteLiteral(path) + ",\"count\":" + std::to_string(count) + "}");
}

std::vector<FakeRequest> FakeService::TakeLog() {
    std::vector<FakeRequest> out;
    const std::string text = Control("log", "");
    const int32_t doc = W_JSON_ParseStringUtf8(text);
    // An expectation does not stop the function, so a reply that cannot be parsed fails the test
    // and yields an empty list.
    EXPECT_GT(doc, 0) << text;
    const int32_t n = doc > 0 ? W_JSON_ArrayGetLength(doc, L"") : 0;
    for (int32_t i = 0; i < n; ++i) {
        const std::string at = "[" + std::to_string(i) + "].";
        // Fetches an object or array as JSON text, for example "[0].headers" for the first
        // request. The type is tested first so that an absent member gives an empty string.
        const auto member = [&](const std::string& name) {
            return W_JSON_GetTypeByPathUtf8(doc, at + name) > 0
                       ? plain::Utf8(W_JSON_GetObjectAsString(doc, plain::Wide(at + name)))
                       : std::string();
        };
        FakeRequest r;
        r.method = W_JSON_GetStringByPathUtf8(doc, at + "method");
        r.path = W_JSON_GetStringByPathUtf8(doc, at + "path");
        r.body = W_JSON_GetStringByPathUtf8(doc, at + "body");
        r.authorization = W_JSON_GetStringByPathUtf8(doc, at + "headers.authorization");
        r.contentType = W_JSON_GetStringByPathUtf8(doc, at + "headers.content-type");
        r.headers = member("headers");
        r.entry = plain::Utf8(W_JSON_GetObjectAsString(doc, plain::Wide("[" + std::to_string(i) + "]")));
        r.parts = member("parts");
        const std::string query = member("query");
        // The canonical form lets tests compare parameters whatever their order. An absent query
        // stays empty and is not sent through the parser.
        r.query = query.empty() ? query : Canon(query);
        out.push_back(r);
    }
    if (doc > 0) {
        W_JSON_FreeHandle(doc);
    }
    return out;
}

std::string FakeService::Control(const std::string& what, const std::string& body) {
    std::string reply;
    std::string contentType;
    HTP_HeaderArray headers;
    // The body alone decides the method: an empty one makes a GET, anything else a POST.
    HTP_Request(body.empty() ? "GET" : "POST", Url("/_ctl/" + what), body.empty() ? nullptr : body.data(), body.size(),
                0, -1, headers, reply, contentType);
    EXPECT_EQ(HTP_GetLastStatusCode(), 200) << "fake control " << what;
    return reply;
}

}  // namespace testenv
