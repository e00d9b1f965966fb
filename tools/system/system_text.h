// Text and result helpers shared by the SystemTools files (folder-internal).
//
// Arguments reach the handlers as UTF-8; the registry, service and process interfaces are driven in their byte-text
// forms, which take the system's ANSI code page, so names cross that border through ToAnsi/FromAnsi. ASCII text
// passes both ways unchanged. Case folding is ASCII-only so that results do not depend on the user's locale.
#pragma once

#include "core/plain_text.h"

#include <cstdint>
#include <string>

namespace systext {

using plain::Log;
using plain::Lower;
using plain::NumB;
using plain::StartsWith;
using plain::Trim;
using plain::Upper;

bool EndsWithNoCase(const std::string& s, const std::string& suffix);

std::string Hex(uint32_t n);  // upper-case hexadecimal digits, no prefix, no leading zeros ("0" for 0)
// " (<the system's message for a Windows error code>)" to follow the code in an answer; empty when there is none.
std::string Win32Words(uint32_t code);

std::string Utf8(const std::wstring& w);
std::wstring Wide(const std::string& utf8);
std::string ToAnsi(const std::string& utf8);    // UTF-8 to the ANSI code page ('?' for what it cannot hold)
std::string FromAnsi(const std::string& ansi);  // ANSI code page to UTF-8

// {"content":[{"text": text,"type":"text"}]} through a {"text"} document that is freed here. `internalCode` and
// `internalMessage` form the error payload returned when the {"text"} document cannot be created; a failed
// wrap gives 0.
int32_t TextContentResult(const std::wstring& text,
                          const std::string& internalCode,
                          const std::string& internalMessage);

}  // namespace systext
