// Outlook folders, messages, mail and tasks: the operations behind "Office::Outlook_ListFolders", ListMessages,
// GetMessage, SendMail and CreateTask, their tool handlers and outward wrappers. Each operation opens and closes
// the Outlook session once (INT_Outlook_Run); nothing is kept between calls.
#include "tools/office/office_outlook.h"

#include "core/plain_text.h"

namespace {

constexpr size_t kMessageBodyLimit = 10000;

int32_t Fail(const std::wstring& lastError, const std::wstring& errorText, std::wstring& out) {
    INT_Office_SetLastError(lastError);
    out = INT_Outlook_ErrorJson(errorText);
    return 0;
}

struct DefaultFolder {
    int32_t number;
    const wchar_t* type;
};
const DefaultFolder kListedFolders[] = {{6, L"Inbox"}, {5, L"Sent"}, {16, L"Drafts"}, {3, L"Deleted"}};

int32_t ListFolders(std::wstring& out) {
    std::wstring list;
    for (const DefaultFolder& f : kListedFolders) {
        OfficeRef folder = INT_Outlook_GetDefaultFolder(f.number);
        if (!folder) {
            continue;  // a store without this folder: the others are still listed
        }
        const std::wstring name = INT_Outlook_GetProp(folder.Get(), L"Name");
        const std::wstring entryId = INT_Outlook_GetProp(folder.Get(), L"EntryID");
        if (plain::Trim(name).empty()) {
            continue;
        }
        if (!list.empty()) {
            list += L", ";
        }
        list += L"{ \"name\": " + INT_Office_Quote(name) + L", \"entry_id\": " + INT_Office_Quote(entryId) +
                L", \"type\": " + INT_Office_Quote(f.type) + L" }";
    }
    out = L"{ \"folders\": [" + list + L"] }";
    return 1;
}

int32_t ListMessages(const std::wstring& folderArg, int32_t maxResults, std::wstring& out) {
    std::wstring folderName = plain::Trim(folderArg);
    if (folderName.empty()) {
        folderName = L"Inbox";
    }
    const int32_t limit = maxResults > 0 ? maxResults : 20;
    OfficeRef folder = INT_Outlook_GetFolderByName(folderName);
    if (!folder) {
        INT_Office_SetLastError(L"Folder not found: " + folderName);
        out = L"{ \"error\": \"Folder not found\", \"folder\": " + INT_Office_Quote(folderName) + L" }";
        return 0;
    }
    OfficeRef items = INT_Outlook_GetItems(folder.Get());
    folder.Reset();
    if (!items) {
        return Fail(L"Failed to get items collection", L"Failed to get messages", out);
    }
    INT_Outlook_SortItems(items.Get(), L"[ReceivedTime]", 1);
    int32_t n = INT_Outlook_GetCount(items.Get());
    if (limit < n) {
        n = limit;
    }
    std::wstring list;
    int32_t written = 0;
    for (int32_t i = 1; i <= n; ++i) {
        OfficeRef item = INT_Outlook_GetItemAt(items.Get(), i);
        if (!item) {
            break;  // what was listed so far stands
        }
        const std::wstring subject = INT_Outlook_GetProp(item.Get(), L"Subject");
        const std::wstring entryId = INT_Outlook_GetProp(item.Get(), L"EntryID");
        const std::wstring sender = INT_Outlook_GetSenderName(item.Get());
        const std::wstring received = INT_Outlook_GetProp(item.Get(), L"ReceivedTime");
        if (written > 0) {
            list += L", ";
        }
        list += L"{ \"subject\": " + INT_Office_Quote(subject) + L", \"sender\": " + INT_Office_Quote(sender) +
                L", \"received\": " + INT_Office_Quote(received) + L", \"entry_id\": " + INT_Office_Quote(entryId) +
                L" }";
        ++written;
    }
    out = L"{ \"folder\": " + INT_Office_Quote(folderName) + L", \"count\": " + std::to_wstring(written) +
          L", \"messages\": [" + list + L"] }";
    return 1;
}

int32_t GetMessage(const std::wstring& entryId, std::wstring& out) {
    const std::wstring id = plain::Trim(entryId);
    if (id.empty()) {
        return Fail(L"EntryID is required", L"EntryID is required", out);
    }
    OfficeRef item = INT_Outlook_GetItemById(id);
    if (!item) {
        return Fail(L"Message not found: " + id, L"Message not found", out);
    }
    const std::wstring subject = INT_Outlook_GetProp(item.Get(), L"Subject");
    const std::wstring body = INT_Outlook_GetProp(item.Get(), L"Body");
    const std::wstring received = INT_Outlook_GetProp(item.Get(), L"ReceivedTime");
    const std::wstring to = INT_Outlook_GetProp(item.Get(), L"To");
    const std::wstring cc = INT_Outlook_GetProp(item.Get(), L"CC");
    const std::wstring sender = INT_Outlook_GetSenderName(item.Get());
    const std::wstring senderEmail = INT_Outlook_GetProp(item.Get(), L"SenderEmailAddress");
    out = L"{ \"entry_id\": " + INT_Office_Quote(id) + L", \"subject\": " + INT_Office_Quote(subject) +
          L", \"sender\": " + INT_Office_Quote(sender) + L", \"sender_email\": " + INT_Office_Quote(senderEmail) +
          L", \"to\": " + INT_Office_Quote(to) + L", \"cc\": " + INT_Office_Quote(cc) + L", \"received\": " +
          INT_Office_Quote(received) + L", \"body\": " + INT_Office_Quote(INT_Outlook_Cut(body, kMessageBodyLimit)) +
          L" }";
    return 1;
}

// The recipients text goes into To as one text, unresolved; Outlook's Send decides whether it can be sent.
int32_t SendMail(const std::wstring& toArg,
                 const std::wstring& subjectArg,
                 const std::wstring& bodyArg,
                 const std::wstring& attachmentArg,
                 std::wstring& out) {
    const std::wstring to = plain::Trim(toArg);
    const std::wstring subject = plain::Trim(subjectArg);
    const std::wstring body = plain::Trim(bodyArg);
    const std::wstring attachment = plain::Trim(attachmentArg);
    if (to.empty()) {
        return Fail(L"Recipient (To) is required", L"Recipient is required", out);
    }
    OfficeRef mail = INT_Outlook_CreateItem(0);
    if (!mail) {
        out = INT_Outlook_ErrorJson(L"Failed to create mail item");
        return 0;
    }
    INT_Outlook_SetProp(mail.Get(), L"To", to);
    INT_Outlook_SetProp(mail.Get(), L"Subject", subject);
    INT_Outlook_SetProp(mail.Get(), L"Body", body);
    // A mail that would go out without the file the client asked for is not sent at all; the unsaved item is
    // dropped with the session.
    if (!attachment.empty() && INT_Outlook_AddAttachment(mail.Get(), attachment) == 0) {
        return Fail(L"Failed to add attachment: " + attachment, L"Failed to add attachment", out);
    }
    if (INT_Outlook_CallMethod(mail.Get(), L"Send") == 0) {
        return Fail(L"Failed to send email", L"Failed to send email", out);
    }
    out = L"{ \"status\": \"sent\", \"to\": " + INT_Office_Quote(to) + L" }";
    return 1;
}

int32_t CreateTask(const std::wstring& subjectArg,
                   const std::wstring& dueDateArg,
                   const std::wstring& bodyArg,
                   std::wstring& out) {
    const std::wstring subject = plain::Trim(subjectArg);
    const std::wstring dueDate = plain::Trim(dueDateArg);
    const std::wstring body = plain::Trim(bodyArg);
    if (subject.empty()) {
        return Fail(L"Subject is required", L"Subject is required", out);
    }
    OfficeRef task = INT_Outlook_CreateItem(3);
    if (!task) {
        out = INT_Outlook_ErrorJson(L"Failed to create task item");
        return 0;
    }
    INT_Outlook_SetProp(task.Get(), L"Subject", subject);
    INT_Outlook_SetProp(task.Get(), L"Body", body);
    if (!dueDate.empty()) {
        INT_Outlook_SetProp(task.Get(), L"DueDate", dueDate);  // a date Outlook cannot read is left out
    }
    if (INT_Outlook_CallMethod(task.Get(), L"Save") == 0) {
        return Fail(L"Failed to save task", L"Failed to create task", out);
    }
    const std::wstring entryId = INT_Outlook_GetProp(task.Get(), L"EntryID");
    out = L"{ \"status\": \"created\", \"entry_id\": " + INT_Office_Quote(entryId) + L", \"subject\": " +
          INT_Office_Quote(subject) + L" }";
    return 1;
}

}  // namespace

// --- operations

int32_t INT_Outlook_ListFolders(std::wstring& out) {
    return INT_Outlook_Run(L"Error listing folders: ", L"Failed to list folders", out,
                           [&] { return ListFolders(out); });
}

int32_t INT_Outlook_ListMessages(const std::wstring& folder, int32_t maxResults, std::wstring& out) {
    return INT_Outlook_Run(L"Error listing messages: ", L"Failed to list messages", out,
                           [&] { return ListMessages(folder, maxResults, out); });
}

int32_t INT_Outlook_GetMessage(const std::wstring& entryId, std::wstring& out) {
    return INT_Outlook_Run(L"Error getting message: ", L"Failed to get message", out,
                           [&] { return GetMessage(entryId, out); });
}

int32_t INT_Outlook_SendMail(const std::wstring& to,
                             const std::wstring& subject,
                             const std::wstring& body,
                             const std::wstring& attachment,
                             std::wstring& out) {
    return INT_Outlook_Run(L"Error sending email: ", L"Failed to send email", out,
                           [&] { return SendMail(to, subject, body, attachment, out); });
}

int32_t INT_Outlook_CreateTask(const std::wstring& subject,
                               const std::wstring& dueDate,
                               const std::wstring& body,
                               std::wstring& out) {
    return INT_Outlook_Run(L"Error creating task: ", L"Failed to create task", out,
                           [&] { return CreateTask(subject, dueDate, body, out); });
}

// --- tool handlers

int32_t FM_Office_Outlook_ListFolders(int32_t) {
    std::wstring out;
    const int32_t ok = INT_Outlook_ListFolders(out);
    return INT_Office_Answer(L"Office::Outlook_ListFolders", ok, out);
}

int32_t FM_Office_Outlook_ListMessages(int32_t request) {
    const std::wstring folder = INT_Office_GetArgText(request, L"folder", L"Inbox");
    const int32_t maxResults = INT_Office_GetArgInt(request, L"max_results", 20);
    std::wstring out;
    const int32_t ok = INT_Outlook_ListMessages(folder, maxResults, out);
    return INT_Office_Answer(L"Office::Outlook_ListMessages", ok, out);
}

int32_t FM_Office_Outlook_GetMessage(int32_t request) {
    const wchar_t* tool = L"Office::Outlook_GetMessage";
    const std::wstring entryId = INT_Office_GetArgText(request, L"entry_id", L"");
    if (plain::Trim(entryId).empty()) {
        return INT_Office_MissingParam(tool, L"entry_id");
    }
    std::wstring out;
    const int32_t ok = INT_Outlook_GetMessage(entryId, out);
    return INT_Office_Answer(tool, ok, out);
}

int32_t FM_Office_Outlook_SendMail(int32_t request) {
    const wchar_t* tool = L"Office::Outlook_SendMail";
    const std::wstring to = INT_Office_GetArgText(request, L"to", L"");
    if (plain::Trim(to).empty()) {
        return INT_Office_MissingParam(tool, L"to");
    }
    const std::wstring subject = INT_Office_GetArgText(request, L"subject", L"");
    const std::wstring body = INT_Office_GetArgText(request, L"body", L"");
    const std::wstring attachment = INT_Office_GetArgText(request, L"attachment", L"");
    std::wstring out;
    const int32_t ok = INT_Outlook_SendMail(to, subject, body, attachment, out);
    return INT_Office_Answer(tool, ok, out);
}

int32_t FM_Office_Outlook_CreateTask(int32_t request) {
    const wchar_t* tool = L"Office::Outlook_CreateTask";
    const std::wstring subject = INT_Office_GetArgText(request, L"subject", L"");
    if (plain::Trim(subject).empty()) {
        return INT_Office_MissingParam(tool, L"subject");
    }
    const std::wstring dueDate = INT_Office_GetArgText(request, L"due_date", L"");
    const std::wstring body = INT_Office_GetArgText(request, L"body", L"");
    std::wstring out;
    const int32_t ok = INT_Outlook_CreateTask(subject, dueDate, body, out);
    return INT_Office_Answer(tool, ok, out);
}

// --- outward wrappers

int32_t Outlook_ListFolders(std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Outlook_ListFolders(out); });
}

int32_t Outlook_ListMessages(const std::wstring& folder, int32_t maxResults, std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Outlook_ListMessages(folder, maxResults, out); });
}

int32_t Outlook_GetMessage(const std::wstring& entryId, std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Outlook_GetMessage(entryId, out); });
}

int32_t Outlook_SendMail(const std::wstring& to,
                         const std::wstring& subject,
                         const std::wstring& body,
                         const std::wstring& attachment,
                         std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Outlook_SendMail(to, subject, body, attachment, out); });
}

int32_t Outlook_CreateTask(const std::wstring& subject,
                           const std::wstring& dueDate,
                           const std::wstring& body,
                           std::wstring& out) {
    return INT_Office_Sync([&] { return INT_Outlook_CreateTask(subject, dueDate, body, out); });
}
