// Outlook tools: the per-operation Outlook session, the helpers through which every Outlook operation reaches
// folders, items and their members, and the operations of mail, tasks, contacts and the calendar with their tool
// handlers. Everything here runs on the Office work thread (office_core.h); the outward wrappers move their call
// there themselves.
//
// Every operation returns 1 or 0 and writes a JSON object text into its last argument; on 0 the Office last error
// holds the message the handler reports.
#pragma once

#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "tools/office/office_core.h"

// --- session
int32_t INT_Outlook_Connect();
void INT_Outlook_Disconnect();
int32_t INT_Outlook_Ensure();
void INT_Outlook_Release();

// --- folders and items (objects returned are owned by the caller)
OfficeRef INT_Outlook_GetDefaultFolder(int32_t number);
OfficeRef INT_Outlook_CreateItem(int32_t type);
OfficeRef INT_Outlook_GetItemById(const std::wstring& entryId);
OfficeRef INT_Outlook_GetFolderByName(const std::wstring& name);
int32_t INT_Outlook_FolderNumber(const std::wstring& name);
OfficeRef INT_Outlook_GetItems(IDispatch* folder);
int32_t INT_Outlook_GetCount(IDispatch* collection);
OfficeRef INT_Outlook_GetItemAt(IDispatch* collection, int32_t index);
int32_t INT_Outlook_SortItems(IDispatch* collection, const std::wstring& property, int32_t descending);

// --- members of an item
std::wstring INT_Outlook_GetProp(IDispatch* item, const std::wstring& name);
int32_t INT_Outlook_SetProp(IDispatch* item, const std::wstring& name, const std::wstring& value);
int32_t INT_Outlook_CallMethod(IDispatch* item, const std::wstring& name);
int32_t INT_Outlook_AddRecipient(IDispatch* item, const std::wstring& address);
int32_t INT_Outlook_ResolveRecipients(IDispatch* item);
int32_t INT_Outlook_AddAttachment(IDispatch* item, const std::wstring& path);
int32_t INT_Outlook_ItemClass(IDispatch* item);
std::wstring INT_Outlook_GetSenderName(IDispatch* item);
std::wstring INT_Outlook_GetOrganizerName(IDispatch* item);

// --- shared pieces of the operations
// `{ "error": "<text>" }` with the text escaped.
std::wstring INT_Outlook_ErrorJson(const std::wstring& text);
// At most `limit` characters of the text, never ending inside a surrogate pair.
std::wstring INT_Outlook_Cut(const std::wstring& text, size_t limit);

// --- folders and messages, mail and tasks
int32_t INT_Outlook_ListFolders(std::wstring& out);
int32_t INT_Outlook_ListMessages(const std::wstring& folder, int32_t maxResults, std::wstring& out);
int32_t INT_Outlook_GetMessage(const std::wstring& entryId, std::wstring& out);
int32_t INT_Outlook_SendMail(const std::wstring& to,
                             const std::wstring& subject,
                             const std::wstring& body,
                             const std::wstring& attachment,
                             std::wstring& out);
int32_t INT_Outlook_CreateTask(const std::wstring& subject,
                               const std::wstring& dueDate,
                               const std::wstring& body,
                               std::wstring& out);

// --- contacts
int32_t INT_Outlook_ListContacts(int32_t maxResults, const std::wstring& search, std::wstring& out);
int32_t INT_Outlook_SearchContacts(const std::wstring& query, int32_t maxResults, std::wstring& out);
int32_t INT_Outlook_GetContact(const std::wstring& entryId, std::wstring& out);
int32_t INT_Outlook_CreateContact(const std::wstring& fullName,
                                  const std::wstring& email,
                                  const std::wstring& company,
                                  const std::wstring& phone,
                                  std::wstring& out);
int32_t INT_Outlook_UpdateContact(const std::wstring& entryId,
                                  const std::wstring& fullName,
                                  const std::wstring& email,
                                  const std::wstring& company,
                                  const std::wstring& phone,
                                  std::wstring& out);
int32_t INT_Outlook_DeleteContact(const std::wstring& entryId, std::wstring& out);

// --- calendar
int32_t INT_Outlook_CreateAppointment(const std::wstring& subject,
                                      const std::wstring& startTime,
                                      const std::wstring& endTime,
                                      const std::wstring& location,
                                      const std::wstring& attendees,
                                      std::wstring& out);
int32_t INT_Outlook_ListCalendar(const std::wstring& startDate,
                                 const std::wstring& endDate,
                                 int32_t maxResults,
                                 std::wstring& out);
int32_t INT_Outlook_SearchCalendar(const std::wstring& query,
                                   const std::wstring& startDate,
                                   const std::wstring& endDate,
                                   int32_t maxResults,
                                   std::wstring& out);
int32_t INT_Outlook_GetAppointment(const std::wstring& entryId, std::wstring& out);
int32_t INT_Outlook_UpdateAppointment(const std::wstring& entryId,
                                      const std::wstring& subject,
                                      const std::wstring& startTime,
                                      const std::wstring& endTime,
                                      const std::wstring& location,
                                      std::wstring& out);
int32_t INT_Outlook_DeleteAppointment(const std::wstring& entryId, std::wstring& out);

// Runs `body` inside the session bracket: not connected gives `{ "error": "Outlook not available" }` and 0; an
// exception escaping `body` sets the last error to `errorPrefix` and the failure's description and answers
// `failure`. The session is released on every way out after a successful connect.
template <typename Body>
int32_t INT_Outlook_Run(const wchar_t* errorPrefix, const wchar_t* failure, std::wstring& out, Body&& body);

// A handler's tail: runs `op` (which fills its out text) and answers with its JSON or the last error.
template <typename Op>
int32_t INT_Outlook_Answer(const wchar_t* tool, Op&& op) {
    std::wstring out;
    const int32_t ok = op(out);
    return INT_Office_Answer(tool, ok, out);
}

// --- tool handlers (request document in, ClientResponse out)
int32_t FM_Office_Outlook_ListFolders(int32_t request);
int32_t FM_Office_Outlook_ListMessages(int32_t request);
int32_t FM_Office_Outlook_GetMessage(int32_t request);
int32_t FM_Office_Outlook_SendMail(int32_t request);
int32_t FM_Office_Outlook_CreateTask(int32_t request);
int32_t FM_Office_Outlook_ListContacts(int32_t request);
int32_t FM_Office_Outlook_SearchContacts(int32_t request);
int32_t FM_Office_Outlook_GetContact(int32_t request);
int32_t FM_Office_Outlook_CreateContact(int32_t request);
int32_t FM_Office_Outlook_UpdateContact(int32_t request);
int32_t FM_Office_Outlook_DeleteContact(int32_t request);
int32_t FM_Office_Outlook_CreateAppointment(int32_t request);
int32_t FM_Office_Outlook_ListCalendar(int32_t request);
int32_t FM_Office_Outlook_SearchCalendar(int32_t request);
int32_t FM_Office_Outlook_GetAppointment(int32_t request);
int32_t FM_Office_Outlook_UpdateAppointment(int32_t request);
int32_t FM_Office_Outlook_DeleteAppointment(int32_t request);

// --- outward wrappers
int32_t Outlook_ListFolders(std::wstring& out);
int32_t Outlook_ListMessages(const std::wstring& folder, int32_t maxResults, std::wstring& out);
int32_t Outlook_GetMessage(const std::wstring& entryId, std::wstring& out);
int32_t Outlook_SendMail(const std::wstring& to,
                         const std::wstring& subject,
                         const std::wstring& body,
                         const std::wstring& attachment,
                         std::wstring& out);
int32_t Outlook_CreateTask(const std::wstring& subject,
                           const std::wstring& dueDate,
                           const std::wstring& body,
                           std::wstring& out);
int32_t Outlook_ListContacts(int32_t maxResults, const std::wstring& search, std::wstring& out);
int32_t Outlook_SearchContacts(const std::wstring& query, int32_t maxResults, std::wstring& out);
int32_t Outlook_GetContact(const std::wstring& entryId, std::wstring& out);
int32_t Outlook_CreateContact(const std::wstring& fullName,
                              const std::wstring& email,
                              const std::wstring& company,
                              const std::wstring& phone,
                              std::wstring& out);
int32_t Outlook_UpdateContact(const std::wstring& entryId,
                              const std::wstring& fullName,
                              const std::wstring& email,
                              const std::wstring& company,
                              const std::wstring& phone,
                              std::wstring& out);
int32_t Outlook_DeleteContact(const std::wstring& entryId, std::wstring& out);
int32_t Outlook_CreateAppointment(const std::wstring& subject,
                                  const std::wstring& startTime,
                                  const std::wstring& endTime,
                                  const std::wstring& location,
                                  const std::wstring& attendees,
                                  std::wstring& out);
int32_t Outlook_ListCalendar(const std::wstring& startDate,
                             const std::wstring& endDate,
                             int32_t maxResults,
                             std::wstring& out);
int32_t Outlook_SearchCalendar(const std::wstring& query,
                               const std::wstring& startDate,
                               const std::wstring& endDate,
                               int32_t maxResults,
                               std::wstring& out);
int32_t Outlook_GetAppointment(const std::wstring& entryId, std::wstring& out);
int32_t Outlook_UpdateAppointment(const std::wstring& entryId,
                                  const std::wstring& subject,
                                  const std::wstring& startTime,
                                  const std::wstring& endTime,
                                  const std::wstring& location,
                                  std::wstring& out);
int32_t Outlook_DeleteAppointment(const std::wstring& entryId, std::wstring& out);

template <typename Body>
int32_t INT_Outlook_Run(const wchar_t* errorPrefix, const wchar_t* failure, std::wstring& out, Body&& body) {
    if (INT_Outlook_Ensure() == 0) {
        out = INT_Outlook_ErrorJson(L"Outlook not available");
        return 0;
    }
    int32_t ok = 0;
    try {
        ok = body();
    } catch (const std::bad_alloc&) {
        INT_Office_SetLastError(errorPrefix + std::wstring(L"Out of memory"));
        out = INT_Outlook_ErrorJson(failure);
        ok = 0;
    } catch (const std::exception&) {
        INT_Office_SetLastError(errorPrefix + std::wstring(L"Object error"));
        out = INT_Outlook_ErrorJson(failure);
        ok = 0;
    }
    INT_Outlook_Release();
    return ok;
}
