// The Outlook session, its helpers, and the folder, message, mail and task tools, against the in-process Outlook
// model (one store shared by every Outlook.Application instance, as Outlook's running server is).
#include "tools/office/office_fixture.h"
#include "tools/office/office_outlook.h"

using officefix::OfficeTest;
using officefix::Result;

namespace {

// Registers the fake Outlook before each test and empties the shared store both before and after
// it, because items, removed folders, refusal flags and the sent list outlive a single tool call
// and would otherwise leak into the next test. Tests seed or damage the store directly, run a tool
// or helper, then read the store, the call log and the creation counter to see what reached
// Outlook.
class OfficeOutlookTest : public OfficeTest {
  protected:
    void SetUp() override {
        OfficeTest::SetUp();
        Install(L"Outlook.Application");
        fake::ResetOutlook();
    }
    void TearDown() override {
        fake::ResetOutlook();
        OfficeTest::TearDown();
    }
    static int Created() { return fake::TheWorld().created[L"Outlook.Application"]; }
    static fake::OutlookStore& Store() { return fake::TheOutlook(); }
    // Puts the item in folder 6, the Inbox, which the message tools read by default. The returned
    // pointer lets a test set further fields after the item is already in the store.
    static fake::OlItem* Mail(const std::wstring& subject, const std::wstring& received) {
        fake::OlItem* m = fake::AddOlItem(6, L"MailItem");
        m->Set(L"SUBJECT", subject)->SetDate(L"RECEIVEDTIME", received)->Set(L"SENDERNAME", L"Ann");
        return m;
    }
    static std::wstring W(const std::string& s) { return plain::Wide(s); }
};

// Walks the three stages at which connecting can stop. Only in the last one does an application
// object exist (created is 1), so that row is the one where a live count of 0 proves the half-made
// session was released.
TEST_F(OfficeOutlookTest, EveryFailedConnectLeavesNothingHeld) {
    struct Case {
        const char* name;
        bool installed;
        bool refuseCreate;
        bool refuseNamespace;
        const char* message;
        int created;
    };
    const Case cases[] = {
        {"not installed", false, false, false, "Outlook is not installed", 0},
        {"no object", true, true, false, "Failed to create Outlook.Application COM object", 0},
        {"no namespace", true, false, true, "Failed to get MAPI Namespace", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegDeleteKeyW(HKEY_CLASSES_ROOT, L"Outlook.Application");
        // The "not installed" row registers Word instead, so an Office program is present and the
        // refusal must come from looking up Outlook itself.
        Install(c.installed ? L"Outlook.Application" : L"Word.Application");
        ResetOffice();
        // A fresh world zeroes the creation counter, so each row counts only its own instances.
        // The namespace flag lives in the store, which is not reset here, and is therefore
        // assigned in every row, back to false where needed.
        fake::TheWorld() = fake::World{};
        fake::TheWorld().refuseCreate = c.refuseCreate;
        Store().refuseNamespace = c.refuseNamespace;
        std::wstring out;
        // The tool function is called directly to see its return value and raw JSON. That JSON is
        // the same for all three failures; only the last error tells them apart.
        EXPECT_EQ(Outlook_ListFolders(out), 0);
        EXPECT_EQ(out, L"{ \"error\": \"Outlook not available\" }");
        EXPECT_EQ(plain::Utf8(Office_GetLastError()), c.message);
        EXPECT_EQ(Created(), c.created);
        EXPECT_EQ(Store().liveApps, 0);
        EXPECT_EQ(INT_Office_Sync([] { return INT_Outlook_Session().connected; }), 0);
        RegDeleteKeyW(HKEY_CLASSES_ROOT, L"Word.Application");
    }
}

TEST_F(OfficeOutlookTest, EachOperationConnectsAnewAndLetsGo) {
    // The planted error gives the final check its meaning: without it, an empty last error would
    // also be seen if connecting never cleared anything.
    INT_Office_RunOnThread([] { INT_Office_SetLastError(L"an earlier failure"); });
    Result r;
    Call(r, "Office::Outlook_ListFolders");
    EXPECT_EQ(r.Get("status"), "success") << r.text;
    Result again;
    Call(again, "Office::Outlook_ListFolders");
    EXPECT_EQ(Created(), 2);
    EXPECT_EQ(Store().liveApps, 0);
    EXPECT_EQ(Office_GetLastError(), L"");  // a successful connect clears it
}

// Matching ignores case and outer spaces, and several aliases share one number. An empty name
// means 6, the Inbox, while an unknown one gives 0, so callers can report a wrong name instead of
// quietly reading the Inbox.
TEST_F(OfficeOutlookTest, FolderNamesMapToDefaultFolders) {
    const std::pair<const wchar_t*, int32_t> cases[] = {
        {L"  sent items ", 5}, {L"Sent Items", 5}, {L"SentMail", 5}, {L"draft", 16},  {L"Trash", 3},
        {L"appointments", 9},  {L"todo", 13},      {L"Journal", 11}, {L"Archive", 0}, {L"", 6},
        {L"\tSent", 0},  // only spaces are trimmed; a name outside the table names no folder
    };
    for (const auto& [name, number] : cases) {
        EXPECT_EQ(INT_Outlook_FolderNumber(name), number) << plain::Utf8(name);
    }
}

// The helpers accept a member only if its name is on their list, after trimming and ignoring case.
// The failing members separate the two kinds of 0: a name refused by the helper leaves no entry in
// the call log, while one refused by Outlook does.
TEST_F(OfficeOutlookTest, MemberHelpersReachOnlyListedMembers) {
    fake::OlItem* item = fake::AddOlItem(6, L"MailItem");
    item->SetDate(L"RECEIVEDTIME", L"2026-03-04T05:06:07")->Set(L"SUBJECT", L"Hi");
    fake::TheWorld().failMembers = {L"MailItem.SEND", L"MailItem.CATEGORIES", L"MailItem.BODY"};
    // No session is opened here: these helpers work on the object they are given and need only the
    // Office thread, not a connection.
    INT_Office_RunOnThread([item] {
        for (const wchar_t* name : {L"receivedtime", L"  ReceivedTime ", L"RECEIVEDTIME"}) {
            EXPECT_EQ(INT_Outlook_GetProp(item, name), L"2026-03-04T05:06:07");
        }
        EXPECT_EQ(INT_Outlook_GetProp(item, L"Importance"), L"");
        EXPECT_EQ(INT_Outlook_SetProp(item, L"Categories", L"x"), 0);
        // The result 1 for a body that Outlook refuses means only that the name was accepted, so a
        // caller cannot take it as proof that the value was stored.
        EXPECT_EQ(INT_Outlook_SetProp(item, L"body", L"refused"), 1);  // not checked
        EXPECT_EQ(INT_Outlook_CallMethod(item, L"Display"), 0);
        EXPECT_EQ(INT_Outlook_CallMethod(item, L" send "), 0);  // refused by Outlook
        EXPECT_EQ(INT_Outlook_CallMethod(item, L"save"), 1);
        EXPECT_EQ(INT_Outlook_SetProp(item, L"MeetingStatus", L"1.6"), 1);
        EXPECT_EQ(INT_Outlook_GetProp(nullptr, L"Subject"), L"");
        EXPECT_EQ(INT_Outlook_GetCount(nullptr), 0);
    });
    // SEND was also set to fail and is still logged once, so failed calls are recorded. The empty
    // logs for these three names therefore show that the helper stopped them before any call was
    // made.
    EXPECT_TRUE(fake::CallsOf(L"IMPORTANCE").empty());
    EXPECT_TRUE(fake::CallsOf(L"CATEGORIES").empty());
    EXPECT_TRUE(fake::CallsOf(L"DISPLAY").empty());
    EXPECT_EQ(fake::CallsOf(L"SEND").size(), 1u);
    EXPECT_EQ(item->saves, 1);
    EXPECT_EQ(item->Number(L"MEETINGSTATUS"), 2);  // rounded, written as an integer
}

// Covers the same helpers in two states: first without a connection, then inside a session opened
// and released by hand, as a tool would do it.
TEST_F(OfficeOutlookTest, HelpersOutsideASessionAndOnMissingObjects) {
    fake::OlItem* item = fake::AddOlItem(6, L"MailItem");
    item->Set(L"SENDERNAME", L"  ");
    INT_Office_RunOnThread([item] {
        EXPECT_FALSE(INT_Outlook_GetDefaultFolder(6));
        EXPECT_EQ(INT_Office_GetLastError(), L"Not connected to Outlook");
        // A null parent is answered with an empty reference and leaves the last error alone, so
        // the error of the step that failed to produce the parent survives. The planted text shows
        // that it is not overwritten.
        INT_Office_SetLastError(L"before");
        EXPECT_FALSE(INT_Outlook_GetItems(nullptr));
        EXPECT_EQ(INT_Office_GetLastError(), L"before");

        // A failed ASSERT leaves only this lambda, not the test, so the checks after it on the
        // test thread still run.
        ASSERT_EQ(INT_Outlook_Ensure(), 1);
        EXPECT_FALSE(INT_Outlook_GetItemById(L"bogus"));
        EXPECT_EQ(INT_Office_GetLastError(), L"Item not found: bogus");
        OfficeRef inbox = INT_Outlook_GetFolderByName(L"inbox");
        OfficeRef items = INT_Outlook_GetItems(inbox.Get());
        EXPECT_EQ(INT_Outlook_GetCount(items.Get()), 1);
        // The Inbox holds just the one item added above and positions count from 1, so 2 is the
        // first position past the end.
        EXPECT_FALSE(INT_Outlook_GetItemAt(items.Get(), 2));
        // A sender name of only spaces counts as missing and sends the helper to the sender
        // object. With no such object the stored text comes back unchanged; once one exists, its
        // name is used instead.
        EXPECT_EQ(INT_Outlook_GetSenderName(item), L"  ");  // no sender object either
        item->hasSender = true;
        item->senderEntryName = L"Exchange Ann";
        EXPECT_EQ(INT_Outlook_GetSenderName(item), L"Exchange Ann");
        EXPECT_EQ(INT_Outlook_AddAttachment(item, L"C:\\no\\such.txt"), 0);  // Outlook refused the file
        // Both references are dropped by hand because their destructors would otherwise run at the
        // end of the lambda, after the session they came from had been released.
        items.Reset();
        inbox.Reset();
        INT_Outlook_Release();
    });
    EXPECT_TRUE(item->attachments.empty());
    EXPECT_EQ(Store().liveApps, 0);
}

TEST_F(OfficeOutlookTest, ListFoldersSkipsAFolderTheStoreLacks) {
    // Number 16 is the drafts folder. Without it the list closes up, so Deleted takes the third
    // place and nothing stands in the fourth; the missing folder is neither an error nor an empty
    // entry.
    Store().folders.erase(16);
    Result r;
    Call(r, "Office::Outlook_ListFolders");
    EXPECT_EQ(r.Get("status"), "success");
    EXPECT_EQ(r.Get("data.folders[0].name"), "Inbox");
    EXPECT_EQ(r.Get("data.folders[0].entry_id"), "FOLDER6");
    EXPECT_EQ(r.Get("data.folders[1].type"), "Sent");
    EXPECT_EQ(r.Get("data.folders[2].type"), "Deleted");
    EXPECT_EQ(r.Get("data.folders[3].type"), "");
}

TEST_F(OfficeOutlookTest, ListMessagesNewestFirstWithinTheLimit) {
    // Twenty-five messages are more than the default limit of 20, so the cut is visible. They are
    // added oldest first, so a listing in store order would start with m1 and fail.
    for (int day = 1; day <= 25; ++day) {
        wchar_t date[32];
        swprintf(date, 32, L"2026-01-%02dT08:00:00", day);
        Mail(L"m" + std::to_wstring(day), date);
    }
    // A limit of zero or below is replaced by the default 20; it does not mean "none" or "no
    // limit".
    const std::pair<const char*, int> cases[] = {
        {"{}", 20}, {R"({"max_results":0})", 20}, {R"({"max_results":-3})", 20}, {R"({"max_results":5})", 5}};
    for (const auto& [args, expected] : cases) {
        SCOPED_TRACE(args);
        Result r;
        Call(r, "Office::Outlook_ListMessages", args);
        EXPECT_EQ(r.Get("data.folder"), "Inbox");
        EXPECT_EQ(r.Get("data.count"), std::to_string(expected));
        EXPECT_EQ(r.Get("data.messages[0].subject"), "m25");
        EXPECT_EQ(r.Get("data.messages[0].received"), "2026-01-25T08:00:00");
        EXPECT_EQ(r.Get("data.messages[0].sender"), "Ann");
        // The last message returned shows where the cut fell: with limit 20, index 19 is m6 (26 -
        // 20), and with limit 5, index 4 is m21. One index further must hold nothing.
        EXPECT_EQ(r.Get("data.messages[" + std::to_string(expected - 1) + "].subject"),
                  "m" + std::to_string(26 - expected));
        EXPECT_EQ(r.Get("data.messages[" + std::to_string(expected) + "].subject"), "");
    }
    EXPECT_EQ(Store().lastSort, L"[ReceivedTime] desc");
}

TEST_F(OfficeOutlookTest, ListMessagesFolderNames) {
    Mail(L"only", L"2026-01-01");
    Result archive;
    // The escaped quote and the outer spaces check two things at once: the name is trimmed before
    // it goes into the message, and the message is itself escaped so that the answer stays
    // readable JSON.
    Call(archive, "Office::Outlook_ListMessages", R"({"folder":" Ar\"chive "})");
    EXPECT_EQ(archive.Get("code"), "FAILED") << archive.text;  // never the Inbox under another name
    EXPECT_EQ(archive.Get("message"), "Folder not found: Ar\"chive");
    Result inbox;
    Call(inbox, "Office::Outlook_ListMessages", R"({"folder":"  "})");
    EXPECT_EQ(inbox.Get("data.folder"), "Inbox");
    EXPECT_EQ(inbox.Get("data.count"), "1");

    Result empty;
    Call(empty, "Office::Outlook_ListMessages", R"({"folder":"sent"})");
    // Searched in the raw text because an empty array has no element that could be read by path.
    EXPECT_NE(empty.text.find("\"count\": 0, \"messages\": [] }"), std::string::npos) << empty.text;

    // Here the name is in the table but the store has no such folder. The caller gets the same
    // error as for an unknown name, with its own wording of the name in it.
    Store().folders.erase(5);
    Result gone;
    Call(gone, "Office::Outlook_ListMessages", R"({"folder":"Sent Items"})");
    EXPECT_EQ(gone.Get("code"), "FAILED");
    EXPECT_EQ(gone.Get("message"), "Folder not found: Sent Items");

    Store().folders[6].noItems = true;
    Result noItems;
    Call(noItems, "Office::Outlook_ListMessages");
    EXPECT_EQ(noItems.Get("message"), "Failed to get items collection");
    EXPECT_EQ(Store().liveApps, 0);
}

TEST_F(OfficeOutlookTest, GetMessageReadsEveryFieldAndCutsTheBody) {
    fake::OlItem* m = Mail(L"Quote \" back \\ tab\t ctl\x01", L"2026-02-03T04:05:06");
    // Each 'b' is one byte in UTF-8, so the byte size checked below equals the number of
    // characters kept: 12000 are stored and 10000 come back.
    m->Set(L"BODY", std::wstring(12000, L'b'))->Set(L"TO", L"x@y")->Set(L"CC", L"c@y");
    m->Set(L"SENDEREMAILADDRESS", L"ann@y");
    const std::string id = plain::Utf8(m->Text(L"ENTRYID"));
    Result r;
    Call(r, "Office::Outlook_GetMessage", "{\"entry_id\":\"  " + id + "  \"}");
    EXPECT_EQ(r.Get("data.entry_id"), id);
    EXPECT_EQ(r.Get("data.subject"), "Quote \" back \\ tab\t ctl\x01");
    EXPECT_NE(r.text.find("Quote \\\" back \\\\ tab\\t ctl\\u0001"), std::string::npos);
    EXPECT_EQ(r.Get("data.body").size(), 10000u);
    EXPECT_EQ(r.Get("data.to"), "x@y");
    EXPECT_EQ(r.Get("data.cc"), "c@y");
    EXPECT_EQ(r.Get("data.sender"), "Ann");
    EXPECT_EQ(r.Get("data.sender_email"), "ann@y");
    EXPECT_EQ(r.Get("data.received"), "2026-02-03T04:05:06");

    Result blank;
    Call(blank, "Office::Outlook_GetMessage", R"({"entry_id":"   "})");
    EXPECT_EQ(blank.Get("code"), "MISSING_PARAM");
    EXPECT_EQ(blank.Get("message"), "entry_id is required");
    EXPECT_EQ(Created(), 1);  // only the first call started Outlook

    Result unknown;
    Call(unknown, "Office::Outlook_GetMessage", R"({"entry_id":"nope"})");
    EXPECT_EQ(unknown.Get("code"), "FAILED");
    EXPECT_EQ(unknown.Get("message"), "Message not found: nope");
}

TEST_F(OfficeOutlookTest, SendMailWritesTheTrimmedTextsAndSends) {
    const std::wstring file = scratch_ + L"\\att.txt";
    // The file has to exist on disk, since an attachment that cannot be added stops the whole
    // mail.
    ASSERT_TRUE(testenv::WriteBytes(file, "x"));
    Result r;
    Call(r, "Office::Outlook_SendMail",
         "{\"to\":\"  a@x; b@y  \",\"subject\":\"  Hello  \",\"body\":\"  text \",\"attachment\":" +
             UTL_JsonQuote(plain::Utf8(file)) + "}");
    EXPECT_EQ(r.Get("data.status"), "sent") << r.text;
    EXPECT_EQ(r.Get("data.to"), "a@x; b@y");
    // Asserted, not just expected, because the next line reads the first element and must not do
    // so on an empty list.
    ASSERT_EQ(Store().sent.size(), 1u);
    fake::OlItem* mail = Store().sent[0];
    EXPECT_EQ(mail->Text(L"TO"), L"a@x; b@y");
    EXPECT_EQ(mail->Text(L"SUBJECT"), L"Hello");
    EXPECT_EQ(mail->Text(L"BODY"), L"text");
    EXPECT_EQ(mail->attachments, std::vector<std::wstring>{file});
    EXPECT_TRUE(mail->recipients.empty());  // To is one text, not resolved recipients

    Result noBody;
    Call(noBody, "Office::Outlook_SendMail", R"({"to":"a@x"})");
    ASSERT_EQ(Store().sent.size(), 2u);
    EXPECT_TRUE(Store().sent[1]->Has(L"BODY"));  // written even when empty

    // A mail without the file the client asked for is not sent.
    Result missingFile;
    Call(missingFile, "Office::Outlook_SendMail", R"({"to":"a@x","attachment":"C:\\no\\file.txt"})");
    EXPECT_EQ(missingFile.Get("code"), "FAILED") << missingFile.text;
    EXPECT_EQ(missingFile.Get("message"), "Failed to add attachment: C:\\no\\file.txt");
    EXPECT_EQ(Store().sent.size(), 2u);
    // Still two SEND calls after three requests: the third mail was given up before sending was
    // even tried, not refused while being sent.
    EXPECT_EQ(fake::CallsOf(L"SEND").size(), 2u);
}

TEST_F(OfficeOutlookTest, SendMailFailures) {
    Result blank;
    Call(blank, "Office::Outlook_SendMail", R"({"to":"   ","subject":"s"})");
    EXPECT_EQ(blank.Get("code"), "MISSING_PARAM");
    EXPECT_EQ(blank.Get("message"), "to is required");
    EXPECT_EQ(Created(), 0);

    std::wstring out;
    // Calling the function directly goes past the dispatcher's own check and reaches the second
    // one inside it, which words the JSON error and the last error differently.
    EXPECT_EQ(Outlook_SendMail(L"   ", L"", L"", L"", out), 0);
    EXPECT_EQ(out, L"{ \"error\": \"Recipient is required\" }");
    EXPECT_EQ(Office_GetLastError(), L"Recipient (To) is required");

    fake::TheWorld().failMembers = {L"MailItem.SEND"};
    Result refused;
    Call(refused, "Office::Outlook_SendMail", R"({"to":"a@x"})");
    EXPECT_EQ(refused.Get("code"), "FAILED");
    EXPECT_EQ(refused.Get("message"), "Failed to send email");
    EXPECT_EQ(Store().liveApps, 0);
}

TEST_F(OfficeOutlookTest, CreateTaskSavesAndAnswersTheNewId) {
    Result r;
    Call(r, "Office::Outlook_CreateTask", R"({"subject":"  Call Bob ","body":"notes"})");
    EXPECT_EQ(r.Get("data.status"), "created") << r.text;
    EXPECT_EQ(r.Get("data.subject"), "Call Bob");
    ASSERT_EQ(Store().folders[13].items.size(), 1u);
    fake::OlItem* task = Store().folders[13].items[0];
    EXPECT_EQ(r.Get("data.entry_id"), plain::Utf8(task->Text(L"ENTRYID")));
    EXPECT_FALSE(task->Has(L"DUEDATE"));
    // The log shows that a missing due date is not even attempted, rather than written and
    // refused.
    EXPECT_TRUE(fake::CallsOf(L"DUEDATE").empty());

    Result dated;
    Call(dated, "Office::Outlook_CreateTask", R"({"subject":"Later","due_date":"2026-05-06"})");
    EXPECT_NE(Store().folders[13].items[1]->Date(L"DUEDATE"), 0);

    Result unreadable;
    // A date that cannot be read does not fail the call: the task is created without a due date,
    // so the client learns of it only by looking at the task.
    Call(unreadable, "Office::Outlook_CreateTask", R"({"subject":"Whenever","due_date":"next week"})");
    EXPECT_EQ(unreadable.Get("data.status"), "created");
    EXPECT_FALSE(Store().folders[13].items[2]->Has(L"DUEDATE"));

    fake::TheWorld().failMembers = {L"TaskItem.SAVE"};
    Result failed;
    Call(failed, "Office::Outlook_CreateTask", R"({"subject":"x"})");
    EXPECT_EQ(failed.Get("message"), "Failed to save task");

    Result blank;
    // Saving is still set to fail here, so getting the subject message shows that the check comes
    // before any attempt to save.
    Call(blank, "Office::Outlook_CreateTask", R"({"subject":"  "})");
    EXPECT_EQ(blank.Get("message"), "subject is required");
}

}  // namespace
