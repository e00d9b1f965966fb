/*
 * Finds the folders the tests work in and moves whole files as raw bytes. A helper's path is built
 * on the test folder, which an environment variable can override and which otherwise is the folder
 * of the running executable. Scratch folders are created and deleted with error codes, so a
 * failing delete or create does not throw.
 */
#include "support/test_env.h"

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testenv {

namespace {

std::wstring EnvOrEmpty(const wchar_t* name) {
    wchar_t buf[MAX_PATH * 2];
    DWORD n = GetEnvironmentVariableW(name, buf, static_cast<DWORD>(std::size(buf)));
    // On success n leaves out the terminator. 0 means unset or empty, and a value that does not
    // fit returns the size needed, so both cases give an empty string.
    if (n == 0 || n >= std::size(buf)) return L"";
    return std::wstring(buf, n);
}

std::wstring ModuleDir() {
    wchar_t buf[MAX_PATH * 2];
    DWORD n = GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(std::size(buf)));
    std::wstring path(buf, n);
    return path.substr(0, path.find_last_of(L"\\/"));
}

}  // namespace

std::wstring TestBinDir() {
    std::wstring fromEnv = EnvOrEmpty(L"VARNHOLT_TEST_BIN");
    return fromEnv.empty() ? ModuleDir() : fromEnv;
}

std::wstring HelperExe(const std::wstring& name) {
    return TestBinDir() + L"\\helpers\\" + name + L".exe";
}

std::wstring MakeScratchDir(const std::wstring& label) {
    static std::atomic<int> counter{0};
    wchar_t tmp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, tmp);
    std::wstringstream name;
    // The process id separates test programs running side by side, and the counter separates calls
    // within one.
    name << tmp << L"vh_" << label << L"_" << GetCurrentProcessId() << L"_" << counter++;
    std::filesystem::path dir(name.str());
    std::error_code ec;
    // Process ids are reused, so a folder left by an earlier run could bear the same name.
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
    return dir.wstring();
}

void RemoveTree(const std::wstring& dir) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string ReadBytes(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace testenv
