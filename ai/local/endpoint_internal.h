// Reply builders shared by the endpoint profile and the endpoint chat; they own the format of the JSON reply
// that every endpoint chat leaves behind ("status" "ok" or "fail" with the members around it).
#pragma once

#include <cstdint>
#include <string>

// Builds the failure reply (status "fail") into reply; always 0. An empty hint leaves "error_hint" out; an empty
// error becomes "unable to parse provider response".
int32_t INT_EP_FailReply(const std::string& error,
                         int32_t status,
                         const std::string& provider,
                         const std::string& hint,
                         const std::string& endpoint,
                         std::string& reply);
// Builds the reply for an answer with HTTP status `status` (any value); 1 only for the success form.
int32_t INT_EP_ReadProviderResponse(const std::string& body,
                                    int32_t status,
                                    const std::string& endpoint,
                                    const std::string& hint,
                                    std::string& reply);

#include "net/http_headers.h"

// The chat-completions URL for a base URL ("/v1/chat/completions" or "/chat/completions" appended unless the
// URL already holds it); empty for a blank base URL.
std::string INT_EP_ChatCompletionsUrl(const std::string& baseUrl);
// The extra headers ("name=value" pairs separated by "*") first, then content type and bearer key unless an extra
// header has that name. 1, or 0 with an empty array and the profile's last error set.
int32_t INT_EP_BuildHeaders(const std::string& apiKey, const std::string& extraHeaders, HTP_HeaderArray& out);

// Seam for the time of day, in seconds since local midnight, that times a request; nullptr restores the clock.
using EP_TimeOfDayFn = double (*)();
void INT_EP_SetTimeOfDaySource(EP_TimeOfDayFn fn);
