// This computer's identity parts, read afresh on every call.
#include "config/machine_identity.h"

#include <windows.h>

#include <atomic>
#include <cstdio>

#include "core/plain_text.h"

namespace {

constexpr DWORD kRegValueBytes = 255;
constexpr DWORD kComputerNameChars = 255;

// Replaced only by tests.
std::atomic<MachineIdentityFn> g_identitySource{nullptr};

std::string INT_RegistryText(const char* subKey, const char* valueName) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::string();
    char buffer[kRegValueBytes + 1] = {};
    DWORD size = kRegValueBytes;
    DWORD type = 0;
    const LONG rc = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ)
        return std::string();
    return plain::Trim(std::string(buffer, strnlen(buffer, size)));
}

std::string INT_VolumeSerial() {
    DWORD serial = 0;
    if (!GetVolumeInformationA("C:\\", nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
        return std::string();
    char text[16];
    std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(serial));
    return text;
}

std::string INT_ComputerName() {
    char buffer[kComputerNameChars + 1] = {};
    DWORD size = kComputerNameChars;
    if (!GetComputerNameA(buffer, &size))
        return std::string();
    return plain::Trim(std::string(buffer, size));
}

MachineIdentity INT_RealIdentity(bool full) {
    MachineIdentity id;
    id.computerName = INT_ComputerName();
    if (full) {
        id.machineGuid = INT_RegistryText("SOFTWARE\\Microsoft\\Cryptography", "MachineGuid");
        id.productId = INT_RegistryText("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "ProductId");
        id.volumeSerial = INT_VolumeSerial();
    }
    return id;
}

}  // namespace

MachineIdentity MCP_ReadMachineIdentity(bool full) {
    MachineIdentityFn source = g_identitySource.load();
    return source ? source(full) : INT_RealIdentity(full);
}

void MCP_SetMachineIdentitySource(MachineIdentityFn fn) {
    g_identitySource.store(fn);
}
