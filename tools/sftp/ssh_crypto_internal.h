// Providers of the crypto layer shared with the RSA key code of this folder. Folder-internal.
#pragma once

#include <windows.h>
#include <bcrypt.h>

// The opened providers, or nullptr when the crypto layer cannot be initialised. Never closed.
BCRYPT_ALG_HANDLE SFTP_ProviderAesCbc();
BCRYPT_ALG_HANDLE SFTP_ProviderRsa();
