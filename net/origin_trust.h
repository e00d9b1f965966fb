// Loopback-only trust check of a request's Host and Origin headers, and the CORS lines of the accepted Origin.
// The accepted Origin is kept per thread until the next trust check on that thread.
#pragma once

#include <string>

#include "net/server_request.h"

bool INT_HTP_IsTrustedOriginAndHost(const HTP_HeaderList& names, const HTP_HeaderList& values);
bool INT_HTP_IsLoopbackHost(const std::string& authority);
bool INT_HTP_IsValidPort(const std::string& port);
std::string INT_HTP_CorsOriginLines();
