// Puts the live credential tests behind the key verification dispatchers (MCPV_VerifyServiceKey,
// MCPV_VerifyProviderKey, MCPV_LoadAndVerifyProviderKey): until this runs, every service gets "no verdict".
#pragma once

// Installs the test of every service word the dispatchers know; called once at start-up, before the
// configuration's keys are verified.
void MCPV_InstallCredentialTests();
