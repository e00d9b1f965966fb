// Live credential tests of the crypto exchanges: each signs one read-only private request (an account or balance
// query) the way the exchange requires and judges the answer by status and by the exchange's error codes. Each
// returns 1 (accepted), -1 (rejected) or 0 (no verdict) and fills the HTTP status and a one-line message, both
// reset on entry. A non-zero test-network / sandbox flag sends to the exchange's test environment.
#pragma once

#include <cstdint>
#include <string>

#include "ui/cloud/cred_transport.h"

MCPV_TestResult MCPV_TestBinance(const std::string& key,
                                 const std::string& secret,
                                 int32_t testNetwork,
                                 int32_t& httpStatus,
                                 std::string& message);
MCPV_TestResult MCPV_TestCoinbase(const std::string& key,
                                  const std::string& secret,
                                  const std::string& passphrase,
                                  int32_t sandbox,
                                  int32_t& httpStatus,
                                  std::string& message);
MCPV_TestResult MCPV_TestOKX(const std::string& key,
                             const std::string& secret,
                             const std::string& passphrase,
                             int32_t& httpStatus,
                             std::string& message);
MCPV_TestResult MCPV_TestKuCoin(const std::string& key,
                                const std::string& secret,
                                const std::string& passphrase,
                                int32_t& httpStatus,
                                std::string& message);
MCPV_TestResult MCPV_TestBitget(const std::string& key,
                                const std::string& secret,
                                const std::string& passphrase,
                                int32_t& httpStatus,
                                std::string& message);
MCPV_TestResult MCPV_TestByBit(const std::string& key,
                               const std::string& secret,
                               int32_t& httpStatus,
                               std::string& message);
MCPV_TestResult MCPV_TestKraken(const std::string& key,
                                const std::string& secret,
                                int32_t& httpStatus,
                                std::string& message);
