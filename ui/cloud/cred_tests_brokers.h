// Live credential tests of the services that authenticate without a request signature: Bitpanda (a bearer API
// key), IG (an API key and the account's login) and the user's own IB Gateway (a session token). Each returns 1
// (accepted), -1 (rejected) or 0 (no verdict) and fills the HTTP status and a one-line message, both reset on entry.
#pragma once

#include <cstdint>
#include <string>

#include "ui/cloud/cred_transport.h"

MCPV_TestResult MCPV_TestBitpanda(const std::string& key, int32_t& httpStatus, std::string& message);
MCPV_TestResult MCPV_TestIG(const std::string& apiKey,
                            const std::string& userName,
                            const std::string& password,
                            int32_t& httpStatus,
                            std::string& message);
// host must be a host token (letters, digits, "-" and ".") and port a number from 1 to 65535; anything else is
// refused before a request is built from it.
MCPV_TestResult MCPV_TestIBGateway(const std::string& host,
                                   const std::string& port,
                                   const std::string& sessionToken,
                                   int32_t& httpStatus,
                                   std::string& message);
