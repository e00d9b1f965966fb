// Outlook calendar: the operations behind the six calendar tools, their handlers and outward wrappers. They
// create, list, search, read, change and delete the appointment items of the profile's default Calendar folder;
// each opens and closes the Outlook session once (INT_Outlook_Run).
//
// Listing and search filter in the program, on the texts read: the start text against the caller's bounds in
// plain text order, which is time order for the "YYYY-MM-DDTHH:MM:SS" form INT_Outlook_GetProp gives dates.
#include "tools/office/office_outlook.h"

#include "core/plain_text.h"

namespace {

constexpr int32_t kCalendarFolder = 9;
constexpr int32_t kAppointmentItem = 1;
constexpr int32_t kAppointmentClass = 26;  // olAppointment: what an entry id must name before it is used here
constexpr int32_t kMaxPositions = 1000;
constexpr size_t kBodyLimit = 5000;

int32_t Fail(const std::wstring& lastError, const std::wstring& errorText, std::wstring& out) {
    INT_Office_SetLastError(lastError);
    out = INT_Outlook_ErrorJson(errorText);
    return 0;
}

OfficeRef FindAppointment(const std::wstring& id, std::wstring& out) {
    if (id.empty()) {
        Fail(L"EntryID is required", L"EntryID is required", out);
        return OfficeRef();
    }
    OfficeRef item = INT_Outlook_GetItemById(id);
    if (!item) {
        Fail(L"Appointment not found: " + id, L"Appointment not found", out);
    } else if (INT_Outlook_ItemClass(item.Get()) != kAppointmentClass) {
        // An entry id of a mail, a contact or a meeting request: never read, changed or deleted as an appointment.
        Fail(L"Item is not an appointment: " + id, L"Not an appointment", out);
        item.Reset();
    }
    return item;
}

// Adds each comma-separated attendee (trimmed, empty parts skipped) and resolves them once. A semicolon is part
// of a name.
void AddAttendees(IDispatch* item, const std::wstring& attendees) {
    std::wstring rest = attendees;
    while (!rest.empty()) {
        const size_t comma = rest.find(L',');
        const std::wstring name = plain::Trim(rest.substr(0, comma));
        rest = comma == std::wstring::npos ? std::wstring() : plain::Trim(rest.substr(comma + 1));
        if (!name.empty()) {
            INT_Outlook_AddRecipient(item, name);
        }
    }
    INT_Outlook_ResolveRecipients(item);
}

int32_t CreateAppointment(const std::wstring& subjectArg,
                          const std::wstring& startArg,
                          const std::wstring& endArg,
                          const std::wstring& locationArg,
                          const std::wstring& attendeesArg,
                          std::wstring& out) {
    const std::wstring subject = plain::Trim(subjectArg);
    const std::wstring start = plain::Trim(startArg);
    const std::wstring end = plain::Trim(endArg);
    const std::wstring attendees = plain::Trim(attendeesArg);
    if (subject.empty()) {
        return Fail(L"Subject is required", L"Subject is required", out);
    }
    OfficeRef item = INT_Outlook_CreateItem(kAppointmentItem);
    if (!item) {
        out = INT_Outlook_ErrorJson(L"Failed to create appointment");
        return 0;
    }
    INT_Outlook_SetProp(item.Get(), L"Subject", subject);
    INT_Outlook_SetProp(item.Get(), L"Location", plain::Trim(locationArg));
    if (!start.empty()) {
        INT_Outlook_SetProp(item.Get(), L"Start", start);
    }
    if (!end.empty()) {
        INT_Outlook_SetProp(item.Get(), L"End", end);
    }
    if (!attendees.empty()) {
        INT_Outlook_SetProp(item.Get(), L"MeetingStatus", L"1");  // a meeting; saved, never sent
        AddAttendees(item.Get(), attendees);
    }
    if (INT_Outlook_CallMethod(item.Get(), L"Save") == 0) {
        return Fail(L"Failed to save appointment", L"Failed to create appointment", out);
    }
    const std::wstring entryId = INT_Outlook_GetProp(item.Get(), L"EntryID");
    out = L"{ \"status\": \"created\", \"entry_id\": " + INT_Office_Quote(entryId) + L", \"subject\": " +
          INT_Office_Quote(subject) + L" }";
    return 1;
}

// What a listing and a search share: the walk over at most 1000 positions of the calendar's items, stopping at
// `limit` entries or the first missing item. `key` (upper case) filters on the subject when not empty.
struct Walk {
    std::wstring from;
    std::wstring to;
    int32_t limit = 20;
    std::wstring key;
    bool sort = false;
};

int32_t WalkCalendar(const Walk& walk, std::wstring& list, int32_t& written, std::wstring& out) {
    OfficeRef folder = INT_Outlook_GetDefaultFolder(kCalendarFolder);
    if (!folder) {
        return Fail(L"Calendar folder not found", L"Calendar folder not found", out);
    }
    OfficeRef items = INT_Outlook_GetItems(folder.Get());
    folder.Reset();
    if (!items) {
        return Fail(L"Failed to get appointments collection", L"Failed to get appointments", out);
    }
    if (walk.sort) {
        INT_Outlook_SortItems(items.Get(), L"[Start]", 0);
    }
    INT_Outlook_SetProp(items.Get(), L"IncludeRecurrences", L"True");
    int32_t n = INT_Outlook_GetCount(items.Get());
    if (n > kMaxPositions) {
        n = kMaxPositions;
    }
    for (int32_t i = 1; i <= n && written < walk.limit; ++i) {
        OfficeRef item = INT_Outlook_GetItemAt(items.Get(), i);
        if (!item) {
            break;
        }
        const std::wstring subject = INT_Outlook_GetProp(item.Get(), L"Subject");
        const std::wstring start = INT_Outlook_GetProp(item.Get(), L"Start");
        const std::wstring end = INT_Outlook_GetProp(item.Get(), L"End");
        const std::wstring location = INT_Outlook_GetProp(item.Get(), L"Location");
        const std::wstring entryId = INT_Outlook_GetProp(item.Get(), L"EntryID");
        if (!walk.key.empty() && plain::UpperUnicode(subject).find(walk.key) == std::wstring::npos) {
            continue;
        }
        // Plain text order: a start that begins with the bound and goes on (a time after the date) is greater.
        if ((!walk.from.empty() && start < walk.from) || (!walk.to.empty() && start > walk.to)) {
            continue;
        }
        if (written > 0) {
            list += L", ";
        }
        list += L"{ \"subject\": " + INT_Office_Quote(subject) + L", \"start\": " + INT_Office_Quote(start) +
                L", \"end\": " + INT_Office_Quote(end) + L", \"location\": " + INT_Office_Quote(location) +
                L", \"entry_id\": " + INT_Office_Quote(entryId) + L" }";
        ++written;
    }
    return 1;
}

int32_t ListCalendar(const std::wstring& startDate,
                     const std::wstring& endDate,
                     int32_t maxResults,
                     std::wstring& out) {
    Walk walk;
    walk.from = plain::Trim(startDate);
    walk.to = plain::Trim(endDate);
    walk.limit = maxResults > 0 ? maxResults : 20;
    walk.sort = true;
    std::wstring list;
    int32_t written = 0;
    if (WalkCalendar(walk, list, written, out) == 0) {
        return 0;
    }
    out = L"{ \"count\": " + std::to_wstring(written) + L", \"appointments\": [" + list + L"] }";
    return 1;
}

// The answer echoes the query as the caller sent it; matching uses it trimmed and upper-cased.
int32_t SearchCalendar(const std::wstring& query,
                       const std::wstring& startDate,
                       const std::wstring& endDate,
                       int32_t maxResults,
                       std::wstring& out) {
    Walk walk;
    walk.key = plain::UpperUnicode(plain::Trim(query));
    walk.from = plain::Trim(startDate);
    walk.to = plain::Trim(endDate);
    walk.limit = maxResults > 0 ? maxResults : 20;
    std::wstring list;
    int32_t written = 0;
    if (WalkCalendar(walk, list, written, out) == 0) {
        return 0;
    }
    out = L"{ \"query\": " + INT_Office_Quote(query) + L", \"count\": " + std::to_wstring(written) +
          L", \"appointments\": [" + list + L"] }";
    return 1;
}

int32_t GetAppointment(const std::wstring& entryId, std::wstring& out) {
    const std::wstring id = plain::Trim(entryId);
    OfficeRef item = FindAppointment(id, out);
    if (!item) {
        return 0;
    }
    const std::wstring subject = INT_Outlook_GetProp(item.Get(), L"Subject");
    const std::wstring start = INT_Outlook_GetProp(item.Get(), L"Start");
    const std::wstring end = INT_Outlook_GetProp(item.Get(), L"End");
    const std::wstring location = INT_Outlook_GetProp(item.Get(), L"Location");
    const std::wstring body = INT_Outlook_GetProp(item.Get(), L"Body");
    const std::wstring organizer = INT_Outlook_GetOrganizerName(item.Get());
    out = L"{ \"entry_id\": " + INT_Office_Quote(id) + L", \"subject\": " + INT_Office_Quote(subject) +
          L", \"start\": " + INT_Office_Quote(start) + L", \"end\": " + INT_Office_Quote(end) + L", \"location\": " +
          INT_Office_Quote(location) + L", \"organizer\": " + INT_Office_Quote(organizer) + L", \"body\": " +
          INT_Office_Quote(INT_Outlook_Cut(body, kBodyLimit)) + L" }";
    return 1;
}

// Only the members given (non-blank) are written; attendees and meeting status are not touched.
int32_t UpdateAppointment(const std::wstring& entryId,
                          const std::wstring& subject,
                          const std::wstring& startTime,
                          const std::wstring& endTime,
                          const std::wstring& location,
                          std::wstring& out) {
    const std::wstring id = plain::Trim(entryId);
    OfficeRef item = FindAppointment(id, out);
    if (!item) {
        return 0;
    }
    const std::pair<const wchar_t*, const std::wstring*> fields[] = {
        {L"Subject", &subject}, {L"Start", &startTime}, {L"End", &endTime}, {L"Location", &location}};
    for (const auto& [member, value] : fields) {
        const std::wstring text = plain::Trim(*value);
        if (!text.empty()) {
            INT_Outlook_SetProp(item.Get(), member, text);
        }
    }
    if (INT_Outlook_CallMethod(item.Get(), L"Save") == 0) {
        return Fail(L"Failed to save appointment", L"Failed to update appointment", out);
    }
    out = L"{ \"status\": \"updated\", \"entry_id\": " + INT_Office_Quote(id) + L" }";
    return 1;
}

int32_t DeleteAppointment(const std::wstring& entryId, std::wstring& out) {
    const std::wstring id = plain::Trim(entryId);
    OfficeRef item = FindAppointment(id, out);
    if (!item) {
        return 0;
    }
    if (INT_Outlook_CallMethod(item.Get(), L"Delete") == 0) {
        return Fail(L"Failed to delete appointment", L"Failed to delete appointment", out);
    }
    out = L"{ \"status\": \"deleted\", \"entry_id\": " + INT_Office_Quote(id) + L" }";
    return 1;
}

}  // namespace

// --- operations

int32_t INT_Outlook_CreateAppointment(const std::wstring& subject,
                                      const std::wstring& startTime,
                                      const std::wstring& endTime,
                                      const std::wstring& location,
                                      const std::wstring& attendees,
                                      std::wstring& out) {
    return INT_Outlook_Run(L"Error creating appointment: ", L"Failed to create appointment", out,
                           [&] { return CreateAppointment(subject, startTime, endTime, location, attendees, out); });
}

int32_t INT_Outlook_ListCalendar(const std::wstring& startDate,
                                 const std::wstring& endDate,
                                 int32_t maxResults,
                                 std::wstring& out) {
    return INT_Outlook_Run(L"Error listing calendar: ", L"Failed to list calendar", out,
                           [&] { return ListCalendar(startDate, endDate, maxResults, out); });
}

int32_t INT_Outlook_SearchCalendar(const std::wstring& query,
                                   const std::wstring& startDate,
                                   const std::wstring& endDate,
                                   int32_t maxResults,
                                   std::wstring& out) {
    return INT_Outlook_Run(L"Error searching calendar: ", L"Failed to search calendar", out,
                           [&] { return SearchCalendar(query, startDate, endDate, maxResults, out); });
}

int32_t INT_Outlook_GetAppointment(const std::wstring& entryId, std::wstring& out) {
    return INT_Outlook_Run(L"Error getting appointment: ", L"Failed to get appointment", out,
                           [&] { return GetAppointment(entryId, out); });
}

int32_t INT_Outlook_UpdateAppointment(const std::wstring& entryId,
                                      const std::wstring& subject,
                                      const std::wstring& startTime,
                                      const std::wstring& endTime,
                                      const std::wstring& location,
                                      std::wstring& out) {
    return INT_Outlook_Run(L"Error updating appointment: ", L"Failed to update appointment", out,
                           [&] { return UpdateAppointment(entryId, subject, startTime, endTime, location, out); });
}

int32_t INT_Outlook_DeleteAppointment(const std::wstring& entryId, std::wstring& out) {
    return INT_Outlook_Run(L"Error deleting appointment: ", L"Failed to delete appointment", out,
                           [&] { return DeleteAppointment(entryId, out); });
}

// --- tool handlers

int32_t FM_Office_Outlook_CreateAppointment(int32_t request) {
    const wchar_t* tool = L"Office::Outlook_CreateAppointment";
    const std::wstring subject = INT_Office_GetArgText(request, L"subject", L"");
    if (plain::Trim(subject).empty()) {
        return INT_Office_MissingParam(tool, L"subject");
    }
    const std::wstring start = INT_Office_GetArgText(request, L"start_time", L"");
    const std::wstring end = INT_Office_GetArgText(request, L"end_time", L"");
    const std::wstring location = INT_Office_GetArgText(request, L"location", L"");
    const std::wstring attendees = INT_Office_GetArgText(request, L"attendees", L"");
    return INT_Outlook_Answer(tool, [&](std::wstring& out) {
        return INT_Outlook_CreateAppointment(subject, start, end, location, attendees, out);
    });
}

int32_t FM_Office_Outlook_ListCalendar(int32_t request) {
    const std::wstring from = INT_Office_GetArgText(request, L"start_date", L"");
    const std::wstring to = INT_Office_GetArgText(request, L"end_date", L"");
    const int32_t maxResults = INT_Office_GetArgInt(request, L"max_results", 20);
    return INT_Outlook_Answer(L"Office::Outlook_ListCalendar",
                              [&](std::wstring& out) { return INT_Outlook_ListCalendar(from, to, maxResults, out); });
}

int32_t FM_Office_Outlook_SearchCalendar(int32_t request) {
    const wchar_t* tool = L"Office::Outlook_SearchCalendar";
    const std::wstring query = INT_Office_GetArgText(request, L"query", L"");
    if (plain::Trim(query).empty()) {
        return INT_Office_MissingParam(tool, L"query");
    }
    const std::wstring from = INT_Office_GetArgText(request, L"start_date", L"");
    const std::wstring to = INT_Office_GetArgText(request, L"end_date", L"");
    const int32_t maxResults = INT_Office_GetArgInt(request, L"max_results", 20);
    return INT_Outlook_Answer(
        tool, [&](std::wstring& out) { return INT_Outlook_SearchCalendar(query, from, to, maxResults, out); });
}

int32_t FM_Office_Outlook_GetAppointment(int32_t request) {
    const wchar_t* tool = L"Office::Outlook_GetAppointment";
    const std::wstring entryId = INT_Office_GetArgText(request, L"entry_id", L"");
    if (plain::Trim(entryId).empty()) {
        return INT_Office_MissingParam(tool, L"entry_id");
    }
    return INT_Outlook_Answer(tool, [&](std::wstring& out) { return INT_Outlook_GetAppointment(entryId, out); });
}

int32_t FM_Office_Outlook_UpdateAppointment(int32_t request) {
    const wchar_t* tool = L"Office::Outlook_UpdateAppointment";
    const std::wstring entryId = INT_Office_GetArgText(request, L"entry_id", L"");
    if (plain::Trim(entryId).empty()) {
        return INT_Office_MissingParam(tool, L"entry_id");
    }
    const std::wstring subject = INT_Office_GetArgText(request, L"subject", L"");
    const std::wstring start = INT_Office_GetArgText(request, L"start_time", L"");
    const std::wstring end = INT_Office_GetArgText(request, L"end_time", L"");
    const std::wstring location = INT_Office_GetArgText(request, L"location", L"");
    return INT_Outlook_Answer(tool, [&](std::wstring& out) {
        return INT_Outlook_UpdateAppointment(entryId, subject, start, end, location, out);
    });
}

int32_t FM_Office_Outlook_DeleteAppointment(int32_t request) {
    const wchar_t* tool = L"Office::Outlook_DeleteAppointment";
    const std::wstring entryId = INT_Office_GetArgText(request, L"entry_id", L"");
    if (plain::Trim(entryId).empty()) {
        return INT_Office_MissingParam(tool, L"entry_id");
    }
    return INT_Outlook_Answer(tool, [&](std::wstring& out) { return INT_Outlook_DeleteAppointment(entryId, out); });
}

// --- outward wrappers

int32_t Outlook_CreateAppointment(const std::wstring& subject,
                                  const std::wstring& startTime,
                                  const std::wstring& endTime,
                                  const std::wstring& location,
                                  const std::wstring& attendees,
                                  std::wstring& out) {
    return INT_Office_Sync(
        [&] { return INT_Outlook_CreateAppointment(subject, startTime, endTime, location, attendees, out); });
}

int32_t Outlook_ListCalendar(const std::wstring& startDate,
                             const std::wstring& endDate,
                             int32_t maxResults,
                             std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Outlook_ListCalendar(startDate, endDate, maxResults, out); });
}

int32_t Outlook_SearchCalendar(const std::wstring& query,
                               const std::wstring& startDate,
                               const std::wstring& endDate,
                               int32_t maxResults,
                               std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Outlook_SearchCalendar(query, startDate, endDate, maxResults, out); });
}

int32_t Outlook_GetAppointment(const std::wstring& entryId, std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Outlook_GetAppointment(entryId, out); });
}

int32_t Outlook_UpdateAppointment(const std::wstring& entryId,
                                  const std::wstring& subject,
                                  const std::wstring& startTime,
                                  const std::wstring& endTime,
                                  const std::wstring& location,
                                  std::wstring& out) {
    return INT_Office_Sync(
        [&] { return INT_Outlook_UpdateAppointment(entryId, subject, startTime, endTime, location, out); });
}

int32_t Outlook_DeleteAppointment(const std::wstring& entryId, std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Outlook_DeleteAppointment(entryId, out); });
}
