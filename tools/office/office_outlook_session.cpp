// The Outlook session and the helpers through which every Outlook operation reaches folders, items and their
// members. The session record (office_core.h) is module state of the Office work thread; it is connected at the
// start of each operation and let go at its end, so no Outlook object outlives one tool call.
//
// The helpers never raise: a failed automation call leaves no object, empty text or 0. Only the messages listed
// on each helper are stored as the Office last error.
#include <cmath>
#include <cstdlib>
#include <cwchar>

#include "tools/office/office_detect.h"
#include "tools/office/office_outlook.h"

#include "core/plain_text.h"

namespace {

struct FolderName {
    const wchar_t* name;
    int32_t number;
};
const FolderName kFolderNames[] = {
    {L"INBOX", 6},    {L"SENT ITEMS", 5},   {L"SENTMAIL", 5},      {L"SENT", 5},     {L"DRAFTS", 16},
    {L"DRAFT", 16},   {L"OUTBOX", 4},       {L"DELETED ITEMS", 3}, {L"DELETED", 3},  {L"TRASH", 3},
    {L"CALENDAR", 9}, {L"APPOINTMENTS", 9}, {L"CONTACTS", 10},     {L"CONTACT", 10}, {L"TASKS", 13},
    {L"TASK", 13},    {L"TODO", 13},        {L"NOTES", 12},        {L"NOTE", 12},    {L"JOURNAL", 11},
};
constexpr int32_t kInbox = 6;

const wchar_t* const kReadable[] = {
    L"NAME",
    L"SUBJECT",
    L"BODY",
    L"LOCATION",
    L"ENTRYID",
    L"FULLNAME",
    L"EMAIL1ADDRESS",
    L"COMPANYNAME",
    L"JOBTITLE",
    L"MOBILETELEPHONENUMBER",
    L"BUSINESSTELEPHONENUMBER",
    L"HOMETELEPHONENUMBER",
    L"RECEIVEDTIME",
    L"SENTON",
    L"START",
    L"END",
    L"DUEDATE",
    L"TO",
    L"CC",
    L"SENDERNAME",
    L"SENDEREMAILADDRESS",
};
const wchar_t* const kWritableText[] = {
    L"TO",
    L"SUBJECT",
    L"BODY",
    L"LOCATION",
    L"FULLNAME",
    L"EMAIL1ADDRESS",
    L"COMPANYNAME",
    L"BUSINESSTELEPHONENUMBER",
    L"MOBILETELEPHONENUMBER",
    L"HOMETELEPHONENUMBER",
    L"JOBTITLE",
    L"START",
    L"END",
    L"DUEDATE",
};
const wchar_t* const kMethods[] = {L"SAVE", L"SEND", L"DELETE", L"RESOLVEALL"};

// The listed literal that the caller's name stands for (spaces trimmed, upper case), or nullptr.
template <size_t N>
const wchar_t* Listed(const wchar_t* const (&list)[N], const std::wstring& name) {
    const std::wstring key = plain::Upper(plain::Trim(name));
    for (const wchar_t* entry : list) {
        if (key == entry) {
            return entry;
        }
    }
    return nullptr;
}

// Date-valued members come back as "YYYY-MM-DDTHH:MM:SS" in the item's own (local) time, so that the text
// compares byte by byte in time order with the ISO dates callers give.
std::wstring DateText(DATE value) {
    SYSTEMTIME st{};
    if (VariantTimeToSystemTime(value, &st) == FALSE) {
        return std::wstring();
    }
    wchar_t text[32];
    swprintf(text, 32, L"%04u-%02u-%02uT%02u:%02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
             st.wSecond);
    return text;
}

// False, with the last error "Not connected to Outlook", outside a connected session.
bool Connected() {
    if (INT_Outlook_Session().connected == 0) {
        INT_Office_SetLastError(L"Not connected to Outlook");
        return false;
    }
    return true;
}

}  // namespace

// --- session

// 1 with the application and its "MAPI" namespace held; 0 with the last error set and nothing held. A running
// instance is not looked for first: Outlook itself hands out its running instance to a new activation.
int32_t INT_Outlook_Connect() {
    INT_Office_EnsureInit();
    INT_Outlook_ResetConnection();
    OutlookSession& s = INT_Outlook_Session();
    s.application = OfficeRef(INT_Office_CreateAppObject(L"Outlook.Application"));
    if (!s.application) {
        INT_Office_SetLastError(L"Failed to create Outlook.Application COM object");
        return 0;
    }
    OfficeOp op;
    s.ns = INT_Office_CallObject(op, s.application.Get(), L"GETNAMESPACE", {OfficeArg::Text(L"MAPI")});
    if (!s.ns) {
        INT_Office_SetLastError(L"Failed to get MAPI Namespace");
        s.application.Reset();
        return 0;
    }
    s.connected = 1;
    INT_Office_SetLastError(L"");  // cleared without a log line
    return 1;
}

void INT_Outlook_Disconnect() {
    INT_Outlook_ResetConnection();
}

int32_t INT_Outlook_Ensure() {
    INT_Office_EnsureInit();
    if (INT_Office_IsOutlookAvailable() == 0) {
        INT_Office_SetLastError(L"Outlook is not installed");
        return 0;
    }
    return INT_Outlook_Connect();
}

void INT_Outlook_Release() {
    INT_Outlook_Disconnect();
}

// --- folders and items

OfficeRef INT_Outlook_GetDefaultFolder(int32_t number) {
    if (!Connected()) {
        return OfficeRef();
    }
    OfficeOp op;
    OfficeRef folder =
        INT_Office_CallObject(op, INT_Outlook_Session().ns.Get(), L"GETDEFAULTFOLDER", {OfficeArg::Int(number)});
    if (!folder) {
        INT_Office_SetLastError(L"Failed to get default folder");
    }
    return folder;
}

OfficeRef INT_Outlook_CreateItem(int32_t type) {
    if (!Connected()) {
        return OfficeRef();
    }
    OfficeOp op;
    OfficeRef item =
        INT_Office_CallObject(op, INT_Outlook_Session().application.Get(), L"CREATEITEM", {OfficeArg::Int(type)});
    if (!item) {
        INT_Office_SetLastError(L"Failed to create item");
    }
    return item;
}

// Unknown, malformed and deleted ids alike give "Item not found: " and the id as given.
OfficeRef INT_Outlook_GetItemById(const std::wstring& entryId) {
    if (!Connected()) {
        return OfficeRef();
    }
    OfficeOp op;
    OfficeRef item =
        INT_Office_CallObject(op, INT_Outlook_Session().ns.Get(), L"GETITEMFROMID", {OfficeArg::Text(entryId)});
    if (!item) {
        INT_Office_SetLastError(L"Item not found: " + entryId);
    }
    return item;
}

// The default-folder number of a folder name; an empty name means the Inbox, and a name outside the table gives 0
// (no folder), so that a misspelt folder is never read as the Inbox. Only spaces are trimmed: a name with a
// leading tab is outside the table.
int32_t INT_Outlook_FolderNumber(const std::wstring& name) {
    const std::wstring key = plain::Upper(plain::Trim(name));
    if (key.empty()) {
        return kInbox;
    }
    for (const FolderName& f : kFolderNames) {
        if (key == f.name) {
            return f.number;
        }
    }
    return 0;
}

// None, with the last error "Folder not found: " and the name, for a name outside the table.
OfficeRef INT_Outlook_GetFolderByName(const std::wstring& name) {
    const int32_t number = INT_Outlook_FolderNumber(name);
    if (number == 0) {
        INT_Office_SetLastError(L"Folder not found: " + name);
        return OfficeRef();
    }
    return INT_Outlook_GetDefaultFolder(number);
}

// A missing folder gives none and leaves the last error alone.
OfficeRef INT_Outlook_GetItems(IDispatch* folder) {
    if (folder == nullptr) {
        return OfficeRef();
    }
    OfficeOp op;
    OfficeRef items = INT_Office_GetObject(op, folder, L"ITEMS");
    if (!items) {
        INT_Office_SetLastError(L"Failed to get Items collection");
    }
    return items;
}

int32_t INT_Outlook_GetCount(IDispatch* collection) {
    OfficeOp op;
    return collection == nullptr ? 0 : INT_Office_GetInt(op, collection, L"COUNT");
}

// Positions count from 1; one past the end gives none without a message.
OfficeRef INT_Outlook_GetItemAt(IDispatch* collection, int32_t index) {
    OfficeOp op;
    return collection == nullptr ? OfficeRef()
                                 : INT_Office_CallObject(op, collection, L"ITEM", {OfficeArg::Int(index)});
}

// 0 only for a missing collection: a sort that Outlook refuses leaves the collection in its own order.
int32_t INT_Outlook_SortItems(IDispatch* collection, const std::wstring& property, int32_t descending) {
    if (collection == nullptr) {
        return 0;
    }
    OfficeOp op;
    INT_Office_Call(op, collection, L"SORT", {OfficeArg::Text(property), OfficeArg::Bool(descending != 0)});
    return 1;
}

// --- members of an item

// The member's value as text (dates as "YYYY-MM-DDTHH:MM:SS"); empty for a missing item, a name outside the
// readable list, or a failed read. Only a listed name ever reaches Outlook.
std::wstring INT_Outlook_GetProp(IDispatch* item, const std::wstring& name) {
    const wchar_t* member = Listed(kReadable, name);
    if (item == nullptr || member == nullptr) {
        return std::wstring();
    }
    OfficeOp op;
    VARIANT value;
    VariantInit(&value);
    std::wstring text;
    if (INT_Office_GetVariant(op, item, member, &value)) {
        text = value.vt == VT_DATE ? DateText(value.date) : INT_Office_VariantText(value);
    }
    VariantClear(&value);
    return text;
}

// 1 for a writable name whether or not Outlook took the value; 0 for a missing item or any other name.
// "IncludeRecurrences" is accepted and writes nothing: with it set, an Items collection no longer answers Count
// and Item(index) reliably, and the listings walk the collection by position.
int32_t INT_Outlook_SetProp(IDispatch* item, const std::wstring& name, const std::wstring& value) {
    if (item == nullptr) {
        return 0;
    }
    OfficeOp op;
    if (const wchar_t* member = Listed(kWritableText, name)) {
        INT_Office_Put(op, item, member, OfficeArg::Text(value));
        return 1;
    }
    const std::wstring key = plain::Upper(plain::Trim(name));
    if (key == L"INCLUDERECURRENCES") {
        return 1;
    }
    if (key == L"MEETINGSTATUS") {
        const double number = wcstod(value.c_str(), nullptr);
        const double clamped = number > 2147483647.0 ? 2147483647.0 : (number < -2147483648.0 ? -2147483648.0 : number);
        INT_Office_Put(op, item, L"MEETINGSTATUS", OfficeArg::Int(static_cast<int32_t>(nearbyint(clamped))));
        return 1;
    }
    return 0;
}

// 1 when the name is one of the four methods and Outlook completed the call.
int32_t INT_Outlook_CallMethod(IDispatch* item, const std::wstring& name) {
    const wchar_t* member = Listed(kMethods, name);
    if (item == nullptr || member == nullptr) {
        return 0;
    }
    OfficeOp op;
    INT_Office_Call(op, item, member);
    return op.failed ? 0 : 1;
}

// 1 when the item has a recipients collection, whether or not Outlook took the address.
int32_t INT_Outlook_AddRecipient(IDispatch* item, const std::wstring& address) {
    OfficeOp op;
    OfficeRef recipients = INT_Office_GetObject(op, item, L"RECIPIENTS");
    if (!recipients) {
        return 0;
    }
    OfficeRef added = INT_Office_CallObject(op, recipients.Get(), L"ADD", {OfficeArg::Text(address)});
    return 1;
}

int32_t INT_Outlook_ResolveRecipients(IDispatch* item) {
    OfficeOp op;
    OfficeRef recipients = INT_Office_GetObject(op, item, L"RECIPIENTS");
    if (!recipients) {
        return 0;
    }
    INT_Office_Call(op, recipients.Get(), L"RESOLVEALL");
    return 1;
}

// 1 when Outlook attached the file; 0 when the item has no attachments collection or Outlook refused the file
// (missing, unreadable, blocked).
int32_t INT_Outlook_AddAttachment(IDispatch* item, const std::wstring& path) {
    OfficeOp op;
    OfficeRef attachments = INT_Office_GetObject(op, item, L"ATTACHMENTS");
    if (!attachments) {
        return 0;
    }
    OfficeRef added = INT_Office_CallObject(op, attachments.Get(), L"ADD", {OfficeArg::Text(path)});
    return added && !op.failed ? 1 : 0;
}

// The item's Outlook object class (olMail 43, olAppointment 26, olContact 40, olTask 48 ...); 0 when it cannot
// be read.
int32_t INT_Outlook_ItemClass(IDispatch* item) {
    OfficeOp op;
    return item == nullptr ? 0 : INT_Office_GetInt(op, item, L"CLASS");
}

// The sender name; when it is blank, the name of the sender object, when there is one.
std::wstring INT_Outlook_GetSenderName(IDispatch* item) {
    if (item == nullptr) {
        return std::wstring();
    }
    OfficeOp op;
    const std::wstring name = INT_Office_GetText(op, item, L"SENDERNAME");
    if (!plain::Trim(name).empty()) {
        return name;
    }
    OfficeRef sender = INT_Office_GetObject(op, item, L"SENDER");
    return sender ? INT_Office_GetText(op, sender.Get(), L"NAME") : name;
}

// The organizer's name. Outlook's appointment items give "Organizer" as a text; an object answer (an address
// entry) is read by its "Name". Anything else gives empty text.
std::wstring INT_Outlook_GetOrganizerName(IDispatch* item) {
    if (item == nullptr) {
        return std::wstring();
    }
    OfficeOp op;
    VARIANT value;
    VariantInit(&value);
    std::wstring name;
    if (INT_Office_GetVariant(op, item, L"ORGANIZER", &value)) {
        if (value.vt == VT_DISPATCH && value.pdispVal != nullptr) {
            name = INT_Office_GetText(op, value.pdispVal, L"NAME");
        } else if (value.vt == VT_BSTR) {
            name = INT_Office_VariantText(value);
        }
    }
    VariantClear(&value);
    return name;
}

// --- shared pieces of the operations

std::wstring INT_Outlook_ErrorJson(const std::wstring& text) {
    return L"{ \"error\": " + INT_Office_Quote(text) + L" }";
}

std::wstring INT_Outlook_Cut(const std::wstring& text, size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    size_t end = limit;
    if (end > 0 && IS_HIGH_SURROGATE(text[end - 1])) {
        --end;  // a lone half of a pair would not survive the conversion to UTF-8
    }
    return text.substr(0, end);
}
