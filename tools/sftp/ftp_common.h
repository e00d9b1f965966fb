// Shared pieces of the FTPTools handlers (folder-internal): the result document, the argument readers over
// "|"-separated alternative paths and the local/remote path routines. Texts are UTF-8; local paths are Windows
// paths in UTF-8. Nothing here keeps state.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

// A new result document with the six base fields; 0 when it cannot be created.
int32_t INT_FTP_NewResultDoc(const std::string& fullToolName);
// The COMPLETED response whose text is the document as compact JSON; frees the document.
int32_t INT_FTP_CompleteDoc(int32_t resultDoc);
// Field setters of result documents (dotted paths, UTF-8 texts); false when the JSON library refused.
bool INT_FTP_SetText(int32_t doc, const std::string& path, const std::string& utf8);
bool INT_FTP_SetNumber(int32_t doc, const std::string& path, double value);
// The FAILED response of a tool (MCP_IO_FailedResponse).
int32_t INT_FTP_Fail(const std::string& fullToolName, const std::string& code, const std::string& message);

// The alternatives of one argument: the request paths of the tool arguments `names`, in order, then `elsewhere`
// ("a.b|c", the places outside the arguments where older clients send it).
std::string INT_FTP_ArgPaths(std::initializer_list<const char*> names, const std::string& elsewhere);
// Argument readers over alternatives "a.b|c|d" (first path that resolves decides; they never fail).
std::string INT_FTP_ArgText(int32_t doc, const std::string& alternatives, const std::string& defaultText);
int32_t INT_FTP_ArgBool(int32_t doc, const std::string& alternatives, int32_t defaultValue);
int32_t INT_FTP_ArgInt(int32_t doc, const std::string& alternatives, int32_t defaultValue);
// 1 when no alternative is present (found 0) or the first present one is a JSON string (found 1, text its
// value); 0 when the first present one holds another type.
int32_t INT_FTP_ReadStrictStringArg(int32_t doc, const std::string& alternatives, std::wstring& text, int32_t& found);
// UTF-8 bytes of UTF-16 text (no BOM, line endings kept); 0 for text that is not valid UTF-16.
int32_t INT_FTP_TextToUtf8(const std::wstring& text, std::string& utf8);

// Local file test: an ordinary file (not a directory, hidden or system file) exists at the path.
bool INT_FTP_LocalFileExists(const std::string& path);
bool INT_FTP_LocalDirExists(const std::string& path);
void INT_FTP_EnsureLocalDir(const std::string& path);
std::string INT_FTP_LocalParentDir(const std::string& path);
std::string INT_FTP_RemoteParentDir(const std::string& path);
// A client-supplied local path resolved as the file tools resolve theirs (base folder, special folders); false
// (abs empty) when the resolver refuses it.
bool INT_FTP_ResolveLocalPath(const std::string& path, std::string& abs);
// The UTF-8 local path in the active ANSI code page, as the SFTP layer takes local paths; false when a character
// has no ANSI form (the path would name another file).
bool INT_FTP_ToAnsiPath(const std::string& utf8, std::string& ansi);

// Leading decimal number of a text ("12abc" 12, "2.6" 2.6, none 0).
double INT_FTP_LeadingNumber(const std::string& text);
