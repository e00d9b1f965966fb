// Microsoft 365 mail module internals shared with the M365 tools in this folder.
#pragma once

#include <string>

// The JSON text of a sendMail request: subject, body ("HTML" or "Text") and the comma-separated recipients.
std::string INT_M365_BuildMessageJson(const std::string& recipients,
                                      const std::string& subject,
                                      const std::string& body,
                                      const std::string& bodyType);
// The UTF-8 text escaped for use inside a JSON string (non-ASCII as \uXXXX, "/" kept).
std::string INT_M365_JsonEscape(const std::string& text);
