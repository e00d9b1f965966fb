// What the two families of the built-in chat API share: reading a request's body and bounds, the upstream's state
// and addresses, the model selector, the IQ route and the answer writer. Texts are UTF-8; nothing here keeps state.
#pragma once

#include <cstdint>
#include <string>

#include "net/server_request.h"

constexpr float kApiDefaultTemperature = 0.7f;
constexpr float kApiMaxTemperature = 2.0f;
constexpr int32_t kApiDefaultMaxTokens = 2048;

// The model selector of one request as EndpointProfile_ParseModelSelector read it.
struct ApiModelSelector {
    bool parsed = false;
    std::string backendModel;  // empty, or free of NUL characters
    std::string profile;
    std::string options;
    std::string warning;
    int32_t tools = -1;  // -1 when the selector says nothing about tools
};

// The body as UTF-8: as received when it decodes, else read as text in the system code page.
std::string INT_Api_BodyUtf8(const std::string& body);
// A member read as a string; "" when it is missing or of another type.
std::string INT_Api_StringAt(int32_t doc, const std::string& path);
// "temperature" within (0, 2], 0.7 when 0 or less; "max_tokens" rounded, 2048 when 0 or less.
float INT_Api_ReadTemperature(int32_t doc);
int32_t INT_Api_ReadMaxTokens(int32_t doc);
// The LM Studio base address joined with its chat path (chat true) or models path.
std::string INT_Api_UpstreamUrl(bool chat);
// Milliseconds since local midnight, the stem of answer ids and "created" values.
int64_t INT_Api_MillisSinceMidnight();
// Runs the IQ route for a parsed selector with an IQ profile other than "off"; the final text, or "" when the route
// does not apply or failed (then logged as "BuiltInApi(<family>): IQ pipeline failed, ...").
std::string INT_Api_TryIQRoute(const std::string& family,
                               const ApiModelSelector& selector,
                               const std::string& backendModel,
                               const std::string& prompt);
// One complete answer with "Connection: close"; true when sent.
bool INT_Api_Send(HTP_ConnHandle conn, int32_t status, const std::string& reason, const std::string& body);
