// Teams module internals shared by the module's files in this folder.
#pragma once

#include <string>

// Last error = trimmed text; a non-empty text is logged at ERROR with the prefix "Teams: ".
void INT_Teams_SetLastError(const std::string& text);
// The UTF-8 text escaped for use inside a JSON string (non-ASCII as \uXXXX, "/" kept).
std::string INT_Teams_JsonEscape(const std::string& text);
// Percent-encoded UTF-8 (A-Z a-z 0-9 - . _ ~ kept), for one path segment or one query value.
std::string INT_Teams_UrlEncode(const std::string& text);
std::string INT_Teams_UrlEncodeTrimmed(const std::string& text);
