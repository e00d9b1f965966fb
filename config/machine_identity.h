// The identity of this computer that protected values are bound to: four texts, each possibly empty.
#pragma once

#include <string>

struct MachineIdentity {
    std::string machineGuid;   // HKLM\SOFTWARE\Microsoft\Cryptography, "MachineGuid"
    std::string productId;     // HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion, "ProductId"
    std::string volumeSerial;  // serial of "C:\" as 8 upper-case hex digits
    std::string computerName;  // NetBIOS computer name
};

// Read afresh on every call (nothing is cached). With full false only computerName is filled.
MachineIdentity MCP_ReadMachineIdentity(bool full);

// Seam for tests (pretend to be another computer); nullptr restores the real lookups.
using MachineIdentityFn = MachineIdentity (*)(bool full);
void MCP_SetMachineIdentitySource(MachineIdentityFn fn);
