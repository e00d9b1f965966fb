// Shows, under the Windows layer the tests run on, that the interfaces the product relies on behave as expected,
// and records today's known gaps so that a change in the platform is noticed.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <bcrypt.h>
#include <winhttp.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/peer_process.h"

namespace {

std::string Hex(const std::vector<unsigned char>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::vector<unsigned char> HashWith(const wchar_t* algorithm, const std::string& key, const std::string& data) {
    BCRYPT_ALG_HANDLE alg = nullptr;
    ULONG flags = key.empty() ? 0 : BCRYPT_ALG_HANDLE_HMAC_FLAG;
    if (BCryptOpenAlgorithmProvider(&alg, algorithm, nullptr, flags) != 0)
        return {};
    BCRYPT_HASH_HANDLE hash = nullptr;
    std::vector<unsigned char> out(32);
    auto keyBytes = reinterpret_cast<PUCHAR>(const_cast<char*>(key.data()));
    if (BCryptCreateHash(alg, &hash, nullptr, 0, key.empty() ? nullptr : keyBytes, static_cast<ULONG>(key.size()), 0) ==
        0) {
        BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())), static_cast<ULONG>(data.size()),
                       0);
        BCryptFinishHash(hash, out.data(), static_cast<ULONG>(out.size()), 0);
        BCryptDestroyHash(hash);
    } else {
        out.clear();
    }
    BCryptCloseAlgorithmProvider(alg, 0);
    return out;
}

TEST(PlatformProbe, CngHashesMatchPublishedVectors) {
    // FIPS 180-2 "abc" and RFC 4231 test case 2.
    EXPECT_EQ(Hex(HashWith(BCRYPT_SHA256_ALGORITHM, "", "abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Hex(HashWith(BCRYPT_SHA256_ALGORITHM, "Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(PlatformProbe, CngAes128EcbMatchesFips197) {
    // FIPS-197 appendix C.1.
    const unsigned char key[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                   0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
    unsigned char plain[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                               0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    BCRYPT_ALG_HANDLE alg = nullptr;
    ASSERT_EQ(BCryptOpenAlgorithmProvider(&alg, BCRYPT_AES_ALGORITHM, nullptr, 0), 0);
    ASSERT_EQ(BCryptSetProperty(alg, BCRYPT_CHAINING_MODE,
                                reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_ECB)),
                                sizeof(BCRYPT_CHAIN_MODE_ECB), 0),
              0);
    BCRYPT_KEY_HANDLE keyHandle = nullptr;
    ASSERT_EQ(BCryptGenerateSymmetricKey(alg, &keyHandle, nullptr, 0, const_cast<PUCHAR>(key), sizeof(key), 0), 0);
    std::vector<unsigned char> cipher(16);
    ULONG written = 0;
    EXPECT_EQ(BCryptEncrypt(keyHandle, plain, sizeof(plain), nullptr, nullptr, 0, cipher.data(), 16, &written, 0), 0);
    EXPECT_EQ(Hex(cipher), "69c4e0d86a7b0430d8cdb78070b4c55a");
    BCryptDestroyKey(keyHandle);
    BCryptCloseAlgorithmProvider(alg, 0);
}

// The platform agrees on an ECDH secret but refuses to hand out its raw bytes; the SSH client carries its own
// arithmetic for this. If this starts to pass, the platform path can be used directly.
TEST(PlatformProbe, EcdhRawSecretIsRefusedToday) {
    BCRYPT_ALG_HANDLE alg = nullptr;
    ASSERT_EQ(BCryptOpenAlgorithmProvider(&alg, BCRYPT_ECDH_P256_ALGORITHM, nullptr, 0), 0);
    BCRYPT_KEY_HANDLE mine = nullptr, theirs = nullptr;
    ASSERT_EQ(BCryptGenerateKeyPair(alg, &mine, 256, 0), 0);
    ASSERT_EQ(BCryptFinalizeKeyPair(mine, 0), 0);
    ASSERT_EQ(BCryptGenerateKeyPair(alg, &theirs, 256, 0), 0);
    ASSERT_EQ(BCryptFinalizeKeyPair(theirs, 0), 0);
    BCRYPT_SECRET_HANDLE secret = nullptr;
    EXPECT_EQ(BCryptSecretAgreement(mine, theirs, &secret, 0), 0);
    unsigned char out[32];
    ULONG got = 0;
    NTSTATUS status = BCryptDeriveKey(secret, L"TRUNCATE", nullptr, out, sizeof(out), &got, 0);
    EXPECT_EQ(static_cast<uint32_t>(status), 0xC00000E5u);
    if (secret)
        BCryptDestroySecret(secret);
    BCryptDestroyKey(mine);
    BCryptDestroyKey(theirs);
    BCryptCloseAlgorithmProvider(alg, 0);
}

TEST(PlatformProbe, WinHttpGetsFromLocalPythonServer) {
    testenv::PythonPeer peer;
    ASSERT_TRUE(
        peer.Start("import http.server\n"
                   "class H(http.server.BaseHTTPRequestHandler):\n"
                   "  def do_GET(s):\n"
                   "    b=b'probe:'+s.path.encode()\n"
                   "    s.send_response(200);s.send_header('Content-Length',str(len(b)));"
                   "s.end_headers();s.wfile.write(b)\n"
                   "  def log_message(s,*a): pass\n"
                   "srv=http.server.HTTPServer(('127.0.0.1',0),H)\n"
                   "announce(srv.server_address[1])\n"
                   "srv.serve_forever()\n"));
    int port = peer.ReadPort();
    ASSERT_GT(port, 0);

    HINTERNET session = WinHttpOpen(L"probe", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
    ASSERT_NE(session, nullptr);
    HINTERNET connect = WinHttpConnect(session, L"127.0.0.1", static_cast<INTERNET_PORT>(port), 0);
    HINTERNET request = WinHttpOpenRequest(connect, L"GET", L"/hello", nullptr, nullptr, nullptr, 0);
    ASSERT_TRUE(WinHttpSendRequest(request, nullptr, 0, nullptr, 0, 0, 0));
    ASSERT_TRUE(WinHttpReceiveResponse(request, nullptr));
    DWORD status = 0, size = sizeof(status);
    WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, nullptr, &status, &size,
                        nullptr);
    std::string body;
    char buf[256];
    DWORD got = 0;
    while (WinHttpReadData(request, buf, sizeof(buf), &got) && got > 0)
        body.append(buf, got);
    EXPECT_EQ(status, 200u);
    EXPECT_EQ(body, "probe:/hello");
    WinHttpCloseHandle(request);
    WinHttpCloseHandle(connect);
    WinHttpCloseHandle(session);
}

TEST(PlatformProbe, WinsockListenerReachedFromPythonClient) {
    WSADATA wsa;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    int len = sizeof(addr);
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    int port = ntohs(addr.sin_port);

    testenv::PythonPeer peer;
    ASSERT_TRUE(peer.Start("s=socket.create_connection(('127.0.0.1'," + std::to_string(port) +
                           "))\ns.sendall(b'ping')\nannounce(s.recv(16).decode())\n"));

    SOCKET client = accept(listener, nullptr, nullptr);
    ASSERT_NE(client, INVALID_SOCKET);
    char buf[16];
    int got = recv(client, buf, sizeof(buf), 0);
    ASSERT_EQ(std::string(buf, got > 0 ? got : 0), "ping");
    send(client, "pong", 4, 0);
    closesocket(client);
    closesocket(listener);
    EXPECT_EQ(peer.ReadLine(), "pong");
    WSACleanup();
}

// Leaves `value` in every word of the stack below the caller's frame, where the next calls keep their locals: a
// local that a call leaves unset then reads as `value`.
__attribute__((noinline)) void FillStackBelow(uintptr_t value) {
    volatile uintptr_t words[8192];
    for (volatile uintptr_t& word : words)
        word = value;
}

// The platform starts a Unix program without a process or a thread handle: CreateProcessW succeeds, hProcess is 0
// and hThread is whatever the platform's stack held there, so a caller must never close or wait on either.
TEST(PlatformProbe, UnixProgramStartsWithoutHandlesToday) {
    const uintptr_t stale = 0x4242;  // no handle of this process
    FillStackBelow(stale);
    std::wstring commandLine = L"Z:\\bin\\true";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    EXPECT_EQ(pi.hProcess, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pi.hThread), stale);
}

// A handle value left on the stack by earlier work (here an event of ours) must survive a peer's start; a start
// that closed the thread handle the platform does not hand out closed it (in the tests of the AI clients it was a
// listening socket made just before).
TEST(PlatformProbe, PythonPeerStartLeavesOurHandlesAlone) {
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    FillStackBelow(reinterpret_cast<uintptr_t>(event));
    testenv::PythonPeer peer;
    ASSERT_TRUE(peer.Start("announce('up')\n"));
    EXPECT_EQ(peer.ReadLine(), "up");
    DWORD flags = 0;
    const bool open = GetHandleInformation(event, &flags) != 0;
    const DWORD err = GetLastError();
    EXPECT_TRUE(open) << "the event was closed by someone else, error " << err;
    CloseHandle(event);
}

LRESULT CALLBACK ProbeWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_APP + 1)
        return static_cast<LRESULT>(wp * 2 + lp);
    return DefWindowProcW(hwnd, msg, wp, lp);
}

TEST(PlatformProbe, WindowReceivesMessages) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ProbeWndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VarnholtProbeWindow";
    ASSERT_NE(RegisterClassW(&wc), 0);
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"probe", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                wc.hInstance, nullptr);
    ASSERT_NE(hwnd, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    EXPECT_EQ(SendMessageW(hwnd, WM_APP + 1, 20, 2), 42);
    wchar_t title[32];
    GetWindowTextW(hwnd, title, 32);
    EXPECT_STREQ(title, L"probe");
    EXPECT_TRUE(DestroyWindow(hwnd));
    EXPECT_FALSE(IsWindow(hwnd));
    UnregisterClassW(wc.lpszClassName, wc.hInstance);
}

TEST(PlatformProbe, ClipboardRoundTrip) {
    const std::wstring text = L"probe \u00e9\u4e2d";
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes);
    memcpy(GlobalLock(mem), text.c_str(), bytes);
    GlobalUnlock(mem);
    EXPECT_NE(SetClipboardData(CF_UNICODETEXT, mem), nullptr);
    CloseClipboard();

    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(data, nullptr);
    std::wstring back(static_cast<const wchar_t*>(GlobalLock(data)));
    GlobalUnlock(data);
    CloseClipboard();
    EXPECT_EQ(back, text);
}

TEST(PlatformProbe, RegistryValueRoundTrip) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\VarnholtProbe", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    const wchar_t value[] = L"round trip";
    ASSERT_EQ(RegSetValueExW(key, L"Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof(value)),
              ERROR_SUCCESS);
    wchar_t back[64] = {};
    DWORD size = sizeof(back), type = 0;
    EXPECT_EQ(RegQueryValueExW(key, L"Text", nullptr, &type, reinterpret_cast<BYTE*>(back), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_STREQ(back, value);
    RegCloseKey(key);
    EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VarnholtProbe"), ERROR_SUCCESS);
}

// Runs a command line with its output on a pipe; gives the output and the exit code.
std::pair<std::string, DWORD> RunCaptured(std::wstring commandLine) {
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    CreatePipe(&readEnd, &writeEnd, &sa, 0);
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd;
    si.hStdError = writeEnd;
    PROCESS_INFORMATION pi{};
    BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                  nullptr, &si, &pi);
    CloseHandle(writeEnd);
    std::string output;
    DWORD code = static_cast<DWORD>(-1);
    if (started) {
        char buf[512];
        DWORD got = 0;
        while (ReadFile(readEnd, buf, sizeof(buf), &got, nullptr) && got > 0)
            output.append(buf, got);
        WaitForSingleObject(pi.hProcess, 10000);
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    CloseHandle(readEnd);
    return {output, code};
}

TEST(PlatformProbe, ChildProcessPipesAndExitCode) {
    auto [output, code] = RunCaptured(L"cmd.exe /c echo probe-output& exit 7");
    EXPECT_NE(output.find("probe-output"), std::string::npos);
    EXPECT_EQ(code, 7u);
}

// The platform's PowerShell is a stub that prints nothing and exits 0 for any script; tests that need PowerShell
// bring a fake of their own.
TEST(PlatformProbe, PowerShellIsAStubToday) {
    auto [output, code] = RunCaptured(L"powershell.exe -NoProfile -Command \"Write-Output 41+1; exit 3\"");
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(output.find("42"), std::string::npos);
}

}  // namespace
