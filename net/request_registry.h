// Request objects: an HTTP request built step by step under an integer handle, executed, and read back afterwards,
// possibly from another thread. Method, URL, body and response cross this interface as UTF-8; header names and
// values as text in the system's ANSI code page. A handle is an entry number (1, 2, ...); freed entries are reused
// lowest first. Operations on a handle that names no object in use do nothing and return 0, false or "".
#pragma once

#include <cstdint>
#include <string>

int32_t HTP_NewRequest();
void HTP_SetRequestMethod(int32_t handle, const std::string& methodUtf8);
void HTP_SetRequestUrl(int32_t handle, const std::string& urlUtf8);
void HTP_SetRequestBody(int32_t handle, const std::string& bodyUtf8);
void HTP_AddRequestHeader(int32_t handle, const std::string& name, const std::string& value);
// True when a status was received (2xx or not); the status and response are stored in the object only when the
// handle still names the same object when the request ends.
bool HTP_ExecuteRequest(int32_t handle);
int32_t HTP_GetRequestStatus(int32_t handle);
std::string HTP_GetRequestResponse(int32_t handle);
void HTP_FreeRequest(int32_t handle);

std::wstring INT_HTP_GetSlotText(int32_t slot);
std::string INT_HTP_GetSlotUtf8(int32_t slot);
