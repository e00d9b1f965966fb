// Outlook contacts: the operations behind the six contact tools, their handlers and outward wrappers. They read
// and change the contact items of the profile's default Contacts folder; each opens and closes the Outlook
// session once (INT_Outlook_Run), so an entry id is the only handle a client keeps.
#include "tools/office/office_outlook.h"

#include "core/plain_text.h"

namespace {

constexpr int32_t kContactsFolder = 10;
constexpr int32_t kContactItem = 2;
constexpr int32_t kContactClass = 40;  // olContact: what an entry id must name before it is read or changed

int32_t Fail(const std::wstring& lastError, const std::wstring& errorText, std::wstring& out) {
    INT_Office_SetLastError(lastError);
    out = INT_Outlook_ErrorJson(errorText);
    return 0;
}

// The contact item of a trimmed, non-empty entry id, or none with the last error and the failure text set.
OfficeRef FindContact(const std::wstring& id, std::wstring& out) {
    if (id.empty()) {
        Fail(L"EntryID is required", L"EntryID is required", out);
        return OfficeRef();
    }
    OfficeRef item = INT_Outlook_GetItemById(id);
    if (!item) {
        Fail(L"Contact not found: " + id, L"Contact not found", out);
    } else if (INT_Outlook_ItemClass(item.Get()) != kContactClass) {
        // An entry id of a mail, an appointment or a distribution list: never read, changed or deleted as a contact.
        Fail(L"Item is not a contact: " + id, L"Not a contact", out);
        item.Reset();
    }
    return item;
}

// Reading stops at `limit` entries written or at the first position Outlook gives no item for.
int32_t ListContacts(int32_t maxResults, const std::wstring& search, std::wstring& out) {
    const int32_t limit = maxResults > 0 ? maxResults : 50;
    const std::wstring key = plain::UpperUnicode(plain::Trim(search));
    OfficeRef folder = INT_Outlook_GetDefaultFolder(kContactsFolder);
    if (!folder) {
        return Fail(L"Contacts folder not found", L"Contacts folder not found", out);
    }
    OfficeRef items = INT_Outlook_GetItems(folder.Get());
    folder.Reset();
    if (!items) {
        return Fail(L"Failed to get contacts collection", L"Failed to get contacts", out);
    }
    INT_Outlook_SortItems(items.Get(), L"[FullName]", 0);
    const int32_t n = INT_Outlook_GetCount(items.Get());
    std::wstring list;
    int32_t written = 0;
    for (int32_t i = 1; i <= n && written < limit; ++i) {
        OfficeRef item = INT_Outlook_GetItemAt(items.Get(), i);
        if (!item) {
            break;
        }
        const std::wstring fullName = INT_Outlook_GetProp(item.Get(), L"FullName");
        const std::wstring email = INT_Outlook_GetProp(item.Get(), L"Email1Address");
        const std::wstring entryId = INT_Outlook_GetProp(item.Get(), L"EntryID");
        const std::wstring company = INT_Outlook_GetProp(item.Get(), L"CompanyName");
        const bool matches = key.empty() || plain::UpperUnicode(fullName).find(key) != std::wstring::npos ||
                             plain::UpperUnicode(email).find(key) != std::wstring::npos;
        if (!matches) {
            continue;
        }
        if (written > 0) {
            list += L", ";
        }
        list += L"{ \"full_name\": " + INT_Office_Quote(fullName) + L", \"email\": " + INT_Office_Quote(email) +
                L", \"company\": " + INT_Office_Quote(company) + L", \"entry_id\": " + INT_Office_Quote(entryId) +
                L" }";
        ++written;
    }
    out = L"{ \"count\": " + std::to_wstring(written) + L", \"contacts\": [" + list + L"] }";
    return 1;
}

int32_t GetContact(const std::wstring& entryId, std::wstring& out) {
    const std::wstring id = plain::Trim(entryId);
    OfficeRef item = FindContact(id, out);
    if (!item) {
        return 0;
    }
    struct Member {
        const wchar_t* key;
        const wchar_t* name;
    };
    static const Member kMembers[] = {
        {L"full_name", L"FullName"},
        {L"email", L"Email1Address"},
        {L"company", L"CompanyName"},
        {L"job_title", L"JobTitle"},
        {L"mobile", L"MobileTelephoneNumber"},
        {L"business_phone", L"BusinessTelephoneNumber"},
        {L"home_phone", L"HomeTelephoneNumber"},
        {L"notes", L"Body"},
    };
    out = L"{ \"entry_id\": " + INT_Office_Quote(id);
    for (const Member& m : kMembers) {
        out += L", \"" + std::wstring(m.key) + L"\": " + INT_Office_Quote(INT_Outlook_GetProp(item.Get(), m.name));
    }
    out += L" }";
    return 1;
}

int32_t CreateContact(const std::wstring& fullNameArg,
                      const std::wstring& emailArg,
                      const std::wstring& companyArg,
                      const std::wstring& phoneArg,
                      std::wstring& out) {
    const std::wstring fullName = plain::Trim(fullNameArg);
    if (fullName.empty()) {
        return Fail(L"Full name is required", L"Full name is required", out);
    }
    OfficeRef item = INT_Outlook_CreateItem(kContactItem);
    if (!item) {
        out = INT_Outlook_ErrorJson(L"Failed to create contact");
        return 0;
    }
    INT_Outlook_SetProp(item.Get(), L"FullName", fullName);
    INT_Outlook_SetProp(item.Get(), L"Email1Address", plain::Trim(emailArg));
    INT_Outlook_SetProp(item.Get(), L"CompanyName", plain::Trim(companyArg));
    INT_Outlook_SetProp(item.Get(), L"BusinessTelephoneNumber", plain::Trim(phoneArg));
    if (INT_Outlook_CallMethod(item.Get(), L"Save") == 0) {
        return Fail(L"Failed to save contact", L"Failed to create contact", out);
    }
    const std::wstring entryId = INT_Outlook_GetProp(item.Get(), L"EntryID");
    out = L"{ \"status\": \"created\", \"entry_id\": " + INT_Office_Quote(entryId) + L", \"full_name\": " +
          INT_Office_Quote(fullName) + L" }";
    return 1;
}

// Only the members given (non-blank) are written: no member can be cleared this way.
int32_t UpdateContact(const std::wstring& entryId,
                      const std::wstring& fullName,
                      const std::wstring& email,
                      const std::wstring& company,
                      const std::wstring& phone,
                      std::wstring& out) {
    const std::wstring id = plain::Trim(entryId);
    OfficeRef item = FindContact(id, out);
    if (!item) {
        return 0;
    }
    const std::pair<const wchar_t*, const std::wstring*> fields[] = {{L"FullName", &fullName},
                                                                     {L"Email1Address", &email},
                                                                     {L"CompanyName", &company},
                                                                     {L"BusinessTelephoneNumber", &phone}};
    for (const auto& [member, value] : fields) {
        const std::wstring text = plain::Trim(*value);
        if (!text.empty()) {
            INT_Outlook_SetProp(item.Get(), member, text);
        }
    }
    if (INT_Outlook_CallMethod(item.Get(), L"Save") == 0) {
        return Fail(L"Failed to save contact", L"Failed to update contact", out);
    }
    out = L"{ \"status\": \"updated\", \"entry_id\": " + INT_Office_Quote(id) + L" }";
    return 1;
}

int32_t DeleteContact(const std::wstring& entryId, std::wstring& out) {
    const std::wstring id = plain::Trim(entryId);
    OfficeRef item = FindContact(id, out);
    if (!item) {
        return 0;
    }
    if (INT_Outlook_CallMethod(item.Get(), L"Delete") == 0) {
        return Fail(L"Failed to delete contact", L"Failed to delete contact", out);
    }
    out = L"{ \"status\": \"deleted\", \"entry_id\": " + INT_Office_Quote(id) + L" }";
    return 1;
}

}  // namespace

// --- operations

int32_t INT_Outlook_ListContacts(int32_t maxResults, const std::wstring& search, std::wstring& out) {
    return INT_Outlook_Run(L"Error listing contacts: ", L"Failed to list contacts", out,
                           [&] { return ListContacts(maxResults, search, out); });
}

int32_t INT_Outlook_SearchContacts(const std::wstring& query, int32_t maxResults, std::wstring& out) {
    return INT_Outlook_ListContacts(maxResults, query, out);
}

int32_t INT_Outlook_GetContact(const std::wstring& entryId, std::wstring& out) {
    return INT_Outlook_Run(L"Error getting contact: ", L"Failed to get contact", out,
                           [&] { return GetContact(entryId, out); });
}

int32_t INT_Outlook_CreateContact(const std::wstring& fullName,
                                  const std::wstring& email,
                                  const std::wstring& company,
                                  const std::wstring& phone,
                                  std::wstring& out) {
    return INT_Outlook_Run(L"Error creating contact: ", L"Failed to create contact", out,
                           [&] { return CreateContact(fullName, email, company, phone, out); });
}

int32_t INT_Outlook_UpdateContact(const std::wstring& entryId,
                                  const std::wstring& fullName,
                                  const std::wstring& email,
                                  const std::wstring& company,
                                  const std::wstring& phone,
                                  std::wstring& out) {
    return INT_Outlook_Run(L"Error updating contact: ", L"Failed to update contact", out,
                           [&] { return UpdateContact(entryId, fullName, email, company, phone, out); });
}

int32_t INT_Outlook_DeleteContact(const std::wstring& entryId, std::wstring& out) {
    return INT_Outlook_Run(L"Error deleting contact: ", L"Failed to delete contact", out,
                           [&] { return DeleteContact(entryId, out); });
}

// --- tool handlers

int32_t FM_Office_Outlook_ListContacts(int32_t request) {
    const int32_t maxResults = INT_Office_GetArgInt(request, L"max_results", 50);
    const std::wstring search = INT_Office_GetArgText(request, L"search", L"");
    return INT_Outlook_Answer(L"Office::Outlook_ListContacts",
                              [&](std::wstring& out) { return INT_Outlook_ListContacts(maxResults, search, out); });
}

int32_t FM_Office_Outlook_SearchContacts(int32_t request) {
    const wchar_t* tool = L"Office::Outlook_SearchContacts";
    const std::wstring query = INT_Office_GetArgText(request, L"query", L"");
    if (plain::Trim(query).empty()) {
        return INT_Office_MissingParam(tool, L"query");
    }
    const int32_t maxResults = INT_Office_GetArgInt(request, L"max_results", 20);
    return INT_Outlook_Answer(tool,
                              [&](std::wstring& out) { return INT_Outlook_SearchContacts(query, maxResults, out); });
}

int32_t FM_Office_Outlook_GetContact(int32_t request) {
    const wchar_t* tool = L"Office::Outlook_GetContact";
    const std::wstring entryId = INT_Office_GetArgText(request, L"entry_id", L"");
    if (plain::Trim(entryId).empty()) {
        return INT_Office_MissingParam(tool, L"entry_id");
    }
    return INT_Outlook_Answer(tool, [&](std::wstring& out) { return INT_Outlook_GetContact(entryId, out); });
}

int32_t FM_Office_Outlook_CreateContact(int32_t request) {
    const wchar_t* tool = L"Office::Outlook_CreateContact";
    const std::wstring fullName = INT_Office_GetArgText(request, L"full_name", L"");
    if (plain::Trim(fullName).empty()) {
        return INT_Office_MissingParam(tool, L"full_name");
    }
    const std::wstring email = INT_Office_GetArgText(request, L"email", L"");
    const std::wstring company = INT_Office_GetArgText(request, L"company", L"");
    const std::wstring phone = INT_Office_GetArgText(request, L"phone", L"");
    return INT_Outlook_Answer(
        tool, [&](std::wstring& out) { return INT_Outlook_CreateContact(fullName, email, company, phone, out); });
}

int32_t FM_Office_Outlook_UpdateContact(int32_t request) {
    const wchar_t* tool = L"Office::Outlook_UpdateContact";
    const std::wstring entryId = INT_Office_GetArgText(request, L"entry_id", L"");
    if (plain::Trim(entryId).empty()) {
        return INT_Office_MissingParam(tool, L"entry_id");
    }
    const std::wstring fullName = INT_Office_GetArgText(request, L"full_name", L"");
    const std::wstring email = INT_Office_GetArgText(request, L"email", L"");
    const std::wstring company = INT_Office_GetArgText(request, L"company", L"");
    const std::wstring phone = INT_Office_GetArgText(request, L"phone", L"");
    return INT_Outlook_Answer(tool, [&](std::wstring& out) {
        return INT_Outlook_UpdateContact(entryId, fullName, email, company, phone, out);
    });
}

int32_t FM_Office_Outlook_DeleteContact(int32_t request) {
    const wchar_t* tool = L"Office::Outlook_DeleteContact";
    const std::wstring entryId = INT_Office_GetArgText(request, L"entry_id", L"");
    if (plain::Trim(entryId).empty()) {
        return INT_Office_MissingParam(tool, L"entry_id");
    }
    return INT_Outlook_Answer(tool, [&](std::wstring& out) { return INT_Outlook_DeleteContact(entryId, out); });
}

// --- outward wrappers

int32_t Outlook_ListContacts(int32_t maxResults, const std::wstring& search, std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Outlook_ListContacts(maxResults, search, out); });
}

int32_t Outlook_SearchContacts(const std::wstring& query, int32_t maxResults, std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Outlook_SearchContacts(query, maxResults, out); });
}

int32_t Outlook_GetContact(const std::wstring& entryId, std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Outlook_GetContact(entryId, out); });
}

int32_t Outlook_CreateContact(const std::wstring& fullName,
                              const std::wstring& email,
                              const std::wstring& company,
                              const std::wstring& phone,
                              std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Outlook_CreateContact(fullName, email, company, phone, out); });
}

int32_t Outlook_UpdateContact(const std::wstring& entryId,
                              const std::wstring& fullName,
                              const std::wstring& email,
                              const std::wstring& company,
                              const std::wstring& phone,
                              std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Outlook_UpdateContact(entryId, fullName, email, company, phone, out); });
}

int32_t Outlook_DeleteContact(const std::wstring& entryId, std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Outlook_DeleteContact(entryId, out); });
}
