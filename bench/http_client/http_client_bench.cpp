// Round trips per second of the outgoing HTTP client against a local server (Debian's python3, threading HTTP
// server on 127.0.0.1), through the front door (HTP_RequestWithCache) and, as the peer in the same run, straight
// through the request pipeline (HTP_Request) that the front door wraps. Every GET has its own URL, so the figures
// are network round trips, not cache hits; a last line shows the cache-hit rate of a repeated GET.
// Usage: bench_http_client.exe [seconds per figure, default 3]
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "net/http_front_door.h"
#include "net/http_request.h"
#include "net/http_state.h"

namespace {

// The script binds port 0, so the system picks a free port, then connects back to the port given
// as its argument and sends its own port as a decimal line. It then blocks in recv until that
// connection closes and exits. GET answers a fixed 11-byte body; POST echoes what it received.
constexpr char kServer[] = R"PY(
import http.server,socket,socketserver,sys,threading,os
class H(http.server.BaseHTTPRequestHandler):
    protocol_version='HTTP/1.1'
    disable_nagle_algorithm=True
    def log_message(self,*a): pass
    def do_GET(self):
        self.send_response(200); self.send_header('Content-Type','application/json')
        self.send_header('Content-Length','11'); self.end_headers(); self.wfile.write(b'{"ok":true}')
    def do_POST(self):
        # Wine's WinHTTP sends the head and the body in two writes with Nagle on; an immediate ACK of the head
        # keeps a delayed ACK (40 ms) out of every POST.
        self.connection.setsockopt(socket.IPPROTO_TCP,socket.TCP_QUICKACK,1)
        n=int(self.headers.get('Content-Length') or 0); body=self.rfile.read(n)
        self.send_response(200); self.send_header('Content-Type','application/json')
        self.send_header('Content-Length',str(len(body))); self.end_headers(); self.wfile.write(body)
class S(socketserver.ThreadingMixIn,http.server.HTTPServer):
    daemon_threads=True
    request_queue_size=256
srv=S(('127.0.0.1',0),H)
threading.Thread(target=srv.serve_forever,daemon=True).start()
c=socket.create_connection(('127.0.0.1',int(sys.argv[1])))
c.sendall(b'%d\n'%srv.server_address[1])
while c.recv(64): pass
os._exit(0)
)PY";

// Starts the server; returns its port (0 on failure). The server ends when `control` is closed.
int StartServer(SOCKET& control) {
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof(addr);
    // sin_port is still 0 here, so bind chooses a free port; getsockname writes it back into addr
    // for the script's command line.
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        closesocket(listener);
        return 0;
    }
    std::wstring script;
    for (char c : std::string(kServer)) {
        // The script travels as one quoted argument, so each double quote inside it becomes \".
        // Other backslashes pass unchanged, which holds only while the script has no backslash
        // directly before a double quote.
        if (c == '"') {
            script += L'\\';
        }
        script += static_cast<wchar_t>(c);
    }
    std::wstring commandLine =
        L"Z:\\usr\\bin\\python3 -u -c \"" + script + L"\" " + std::to_wstring(ntohs(addr.sin_port));
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write to the command line buffer, hence a non-const string and data().
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        closesocket(listener);
        return 0;
    }
    // A Unix program gets no process or thread handle from the platform: hThread holds whatever its stack held,
    // often a handle value of this process, so neither is closed.
    fd_set set;
    FD_ZERO(&set);
    FD_SET(listener, &set);
    timeval tv{15, 0};
    // Waits at most 15 seconds for the script to connect back, so an interpreter that starts but
    // fails ends in a timeout instead of a hang in accept.
    control = select(0, &set, nullptr, nullptr, &tv) == 1 ? accept(listener, nullptr, nullptr) : INVALID_SOCKET;
    closesocket(listener);
    if (control == INVALID_SOCKET) {
        return 0;
    }
    std::string line;
    char c = 0;
    // Byte by byte up to the newline, so nothing behind the port line is consumed. A connection
    // closed before any digit leaves the line empty and the port 0, which the caller takes as
    // failure.
    while (recv(control, &c, 1, 0) == 1 && c != '\n') {
        line += c;
    }
    int port = 0;
    for (char d : line) {
        // "8123" builds up as 8, 81, 812, 8123.
        port = port * 10 + (d - '0');
    }
    return port;
}

enum class Kind { kGet, kPost };
enum class Path { kFrontDoor, kPipeline };

struct Figure {
    double perSecond = 0;
    int64_t failures = 0;
};

// Runs the given number of workers for about the given time and returns successful requests per
// second. Failures are counted apart and do not raise the rate.
Figure Measure(int port, Kind kind, Path path, int threads, double seconds) {
    std::atomic<int64_t> done{0};
    std::atomic<int64_t> failed{0};
    std::atomic<bool> stop{false};
    // Shared by all workers: fetch_add gives each request a different number, so no two requests
    // of this call have the same URL.
    std::atomic<int64_t> serial{0};
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/item?n=";
    const std::string body = "{\"model\":\"bench\",\"messages\":[{\"role\":\"user\",\"content\":\"hello\"}]}";
    std::vector<std::thread> workers;
    const auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < threads; ++t) {
        // The workers capture the locals by reference, so they must all be joined before this
        // function returns.
        workers.emplace_back([&] {
            HTP_SetTimeouts(5000, 5000, 5000, 10000);
            HTP_HeaderArray headers;
            while (!stop.load()) {
                const std::string url = base + std::to_string(serial.fetch_add(1));
                std::string response;
                std::string type;
                const bool isPost = kind == Kind::kPost;
                const char* method = isPost ? "POST" : "GET";
                const void* data = isPost ? body.data() : nullptr;
                const size_t size = isPost ? body.size() : 0;
                const int32_t status = path == Path::kFrontDoor
                                           ? HTP_RequestWithCache(method, url, data, size, 0, -1, headers, response)
                                           : HTP_Request(method, url, data, size, 0, 0, headers, response, type);
                // Both server handlers answer 200 with the body, and neither body is empty here,
                // so anything else counts as a failure.
                if (status == 200 && !response.empty()) {
                    done.fetch_add(1);
                } else {
                    failed.fetch_add(1);
                }
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (std::thread& w : workers) {
        w.join();
    }
    // Taken after the joins: requests still in flight when stop was set are counted in done, so
    // their time has to be in the divisor too.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return Figure{static_cast<double>(done.load()) / elapsed, failed.load()};
}

double CacheHits(int port, double seconds) {
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/cached";
    std::string response;
    // Untimed first request, which puts the answer in the cache before the loop starts.
    HTP_RequestWithCache("GET", url, nullptr, 0, 0, -1, {}, response);
    int64_t hits = 0;
    const auto start = std::chrono::steady_clock::now();
    // An argument of 10 seconds still gives a loop of 2.5, so the entry does not expire midway.
    const auto end = start + std::chrono::duration<double>(std::min(seconds, 2.5));  // within the entry's 3 s
    while (std::chrono::steady_clock::now() < end) {
        if (HTP_RequestWithCache("GET", url, nullptr, 0, 0, -1, {}, response) == 200) {
            ++hits;
        }
    }
    // Divides by the time really spent, since the last request may end after the planned end.
    return hits / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 3.0;
    if (argc > 1) {
        // strtod yields 0 for text that is not a number, so such an argument falls back to 3
        // seconds just like zero or a negative one.
        seconds = std::strtod(argv[1], nullptr);
        if (seconds <= 0) {
            seconds = 3.0;
        }
    }
    WSADATA wsa;
    // Has to come before StartServer, whose socket calls need Winsock started.
    WSAStartup(MAKEWORD(2, 2), &wsa);
    HTP_Initialize();
    SOCKET control = INVALID_SOCKET;
    const int port = StartServer(control);
    if (port == 0) {
        std::printf("could not start the python server\n");
        return 1;
    }
    std::printf("HTTP client round trips per second against 127.0.0.1:%d (python threading server), %.1f s each\n",
                port, seconds);
    std::printf("%-6s %-8s %16s %16s %8s %s\n", "kind", "threads", "front door /s", "pipeline /s", "ratio",
                "failures (fd/pl)");
    for (Kind kind : {Kind::kGet, Kind::kPost}) {
        for (int threads : {1, 8}) {
            // The two paths run one after the other with the same kind and thread count, so each
            // ratio compares neighbouring measurements on the same server.
            const Figure front = Measure(port, kind, Path::kFrontDoor, threads, seconds);
            const Figure direct = Measure(port, kind, Path::kPipeline, threads, seconds);
            // A ratio of 0.95 means the front door reaches 95 % of the pipeline's rate; higher is
            // better. It prints as 0.00 when the pipeline completed nothing.
            std::printf("%-6s %-8d %16.1f %16.1f %8.2f %lld/%lld\n", kind == Kind::kGet ? "GET" : "POST", threads,
                        front.perSecond, direct.perSecond,
                        direct.perSecond > 0 ? front.perSecond / direct.perSecond : 0.0,
                        static_cast<long long>(front.failures), static_cast<long long>(direct.failures));
        }
    }
    std::printf("repeated GET answered from the cache: %.0f /s (1 thread)\n", CacheHits(port, seconds));
    // Closing this connection ends the script's recv loop and with it the server process, so it
    // must follow the last measurement.
    closesocket(control);
    WSACleanup();
    return 0;
}
