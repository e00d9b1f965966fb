// The Outlook contact and calendar tools end to end through the Office dispatcher, against the in-process
// Outlook model.
#include "tools/office/office_fixture.h"
#include "tools/office/office_outlook.h"

using officefix::OfficeTest;
using officefix::Result;

namespace {

class OfficeOutlookPimTest : public OfficeTest {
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
    static fake::OutlookStore& Store() { return fake::TheOutlook(); }
    static int Created() { return fake::TheWorld().created[L"Outlook.Application"]; }
    static fake::OlItem* Contact(const std::wstring& name, const std::wstring& email, const std::wstring& company) {
        fake::OlItem* c = fake::AddOlItem(10, L"ContactItem");
        c->Set(L"FULLNAME", name)->Set(L"EMAIL1ADDRESS", email)->Set(L"COMPANYNAME", company);
        return c;
    }
    static fake::OlItem* Appointment(const std::wstring& subject, const std::wstring& start) {
        fake::OlItem* a = fake::AddOlItem(9, L"AppointmentItem");
        a->Set(L"SUBJECT", subject)->SetDate(L"START", start)->Set(L"LOCATION", L"Room 1");
        return a;
    }
    static std::string Id(const fake::OlItem* item) { return plain::Utf8(item->Text(L"ENTRYID")); }
    static std::string IdArg(const fake::OlItem* item, const std::string& more = "") {
        return "{\"entry_id\":\"" + Id(item) + "\"" + more + "}";
    }
};

// --- contacts

TEST_F(OfficeOutlookPimTest, ListContactsSortedAndLimited) {
    for (int i = 60; i >= 1; --i) {
        wchar_t name[16];
        swprintf(name, 16, L"Person %02d", i);
        Contact(name, L"", L"");
    }
    const std::pair<const char*, int> cases[] = {{"{}", 50},
                                                 {R"({"max_results":0})", 50},
                                                 {R"({"max_results":-1})", 50},
                                                 {R"({"max_results":"lots"})", 50},
                                                 {R"({"max_results":3})", 3}};
    for (const auto& [args, expected] : cases) {
        SCOPED_TRACE(args);
        Result r;
        Call(r, "Office::Outlook_ListContacts", args);
        EXPECT_EQ(r.Get("data.count"), std::to_string(expected));
        EXPECT_EQ(r.Get("data.contacts[0].full_name"), "Person 01");
        EXPECT_EQ(r.Get("data.contacts[" + std::to_string(expected) + "].full_name"), "");
    }
    EXPECT_EQ(Store().lastSort, L"[FullName] asc");

    Result search;  // SearchContacts: 20 unless asked, but 0 means 50
    Call(search, "Office::Outlook_SearchContacts", R"({"query":"person"})");
    EXPECT_EQ(search.Get("data.count"), "20");
    Result zero;
    Call(zero, "Office::Outlook_SearchContacts", R"({"query":"person","max_results":0})");
    EXPECT_EQ(zero.Get("data.count"), "50");
}

TEST_F(OfficeOutlookPimTest, SearchMatchesNameOrAddressOnly) {
    Contact(L"Joanna \"Jo\" Smith", L"jo@x", L"");
    Contact(L"Bob", L"Anne.b@x", L"");
    Contact(L"Carl", L"carl@x", L"Annex Ltd");
    Contact(L"Dana", L"", L"C:\\co");
    struct Case {
        const char* args;
        int count;
    };
    const Case cases[] = {
        {R"({"search":"ann"})", 2},
        {R"({"search":"  ANN  "})", 2},
        {R"({"search":"   "})", 4},
        {R"({"search":"Ltd"})", 0},
    };
    for (const Case& c : cases) {
        Result r;
        Call(r, "Office::Outlook_ListContacts", c.args);
        EXPECT_EQ(r.Get("data.count"), std::to_string(c.count)) << c.args << r.text;
    }
    Result all;
    Call(all, "Office::Outlook_ListContacts");
    EXPECT_EQ(all.Get("data.contacts[3].full_name"), "Joanna \"Jo\" Smith");
    EXPECT_EQ(all.Get("data.contacts[2].company"), "C:\\co");
    EXPECT_EQ(all.Get("data.contacts[2].email"), "");
    EXPECT_EQ(all.Type("data.contacts[2].email"), kJsonTypeString);

    Result blank;
    Call(blank, "Office::Outlook_SearchContacts", R"({"query":"  "})");
    EXPECT_EQ(blank.Get("message"), "query is required");
    EXPECT_EQ(Created(), 5);  // the query check did not start Outlook
}

TEST_F(OfficeOutlookPimTest, EmptyContactsAndMissingFolder) {
    Result empty;
    Call(empty, "Office::Outlook_ListContacts");
    EXPECT_EQ(empty.Get("status"), "success");
    EXPECT_NE(empty.text.find("\"data\": { \"count\": 0, \"contacts\": [] }"), std::string::npos) << empty.text;

    Store().folders[10].noItems = true;
    Result noItems;
    Call(noItems, "Office::Outlook_ListContacts");
    EXPECT_EQ(noItems.Get("message"), "Failed to get contacts collection");

    Store().folders.erase(10);
    Result gone;
    Call(gone, "Office::Outlook_ListContacts");
    EXPECT_EQ(gone.Get("message"), "Contacts folder not found");
    EXPECT_EQ(Store().liveApps, 0);
}

TEST_F(OfficeOutlookPimTest, GetContactReadsEveryMember) {
    fake::OlItem* c = Contact(L"Ann", L"ann@x", L"Acme");
    c->Set(L"JOBTITLE", L"Boss")->Set(L"MOBILETELEPHONENUMBER", L"1")->Set(L"BUSINESSTELEPHONENUMBER", L"2");
    c->Set(L"HOMETELEPHONENUMBER", L"3")->Set(L"BODY", std::wstring(7000, L'n'));
    Result r;
    Call(r, "Office::Outlook_GetContact", "{\"entry_id\":\"  " + Id(c) + " \"}");
    EXPECT_EQ(r.Get("data.entry_id"), Id(c));
    EXPECT_EQ(r.Get("data.full_name"), "Ann");
    EXPECT_EQ(r.Get("data.email"), "ann@x");
    EXPECT_EQ(r.Get("data.company"), "Acme");
    EXPECT_EQ(r.Get("data.job_title"), "Boss");
    EXPECT_EQ(r.Get("data.mobile"), "1");
    EXPECT_EQ(r.Get("data.business_phone"), "2");
    EXPECT_EQ(r.Get("data.home_phone"), "3");
    EXPECT_EQ(r.Get("data.notes").size(), 7000u);  // notes are not cut

    Result unknown;
    Call(unknown, "Office::Outlook_GetContact", R"({"entry_id":"  EIDX  "})");
    EXPECT_EQ(unknown.Get("message"), "Contact not found: EIDX");
}

TEST_F(OfficeOutlookPimTest, CreateUpdateAndDeleteContact) {
    Result created;
    Call(created, "Office::Outlook_CreateContact", R"({"full_name":"  New Person "})");
    EXPECT_EQ(created.Get("data.status"), "created") << created.text;
    EXPECT_EQ(created.Get("data.full_name"), "New Person");
    ASSERT_EQ(Store().folders[10].items.size(), 1u);
    fake::OlItem* c = Store().folders[10].items[0];
    EXPECT_EQ(created.Get("data.entry_id"), Id(c));
    for (const wchar_t* member : {L"EMAIL1ADDRESS", L"COMPANYNAME", L"BUSINESSTELEPHONENUMBER"}) {
        EXPECT_TRUE(c->Has(member)) << plain::Utf8(member);  // written as empty texts
        EXPECT_EQ(c->Text(member), L"");
    }

    Result updated;
    Call(updated, "Office::Outlook_UpdateContact", IdArg(c, R"(,"email":"   ","phone":" 555 ")"));
    EXPECT_EQ(updated.Get("data.status"), "updated");
    EXPECT_EQ(updated.Get("data.entry_id"), Id(c));
    EXPECT_EQ(c->Text(L"BUSINESSTELEPHONENUMBER"), L"555");
    EXPECT_EQ(c->Text(L"FULLNAME"), L"New Person");
    EXPECT_EQ(c->saves, 2);
    EXPECT_EQ(fake::CallsOf(L"EMAIL1ADDRESS").size(), 1u);  // only the create wrote it

    // An id of another kind of item is refused before anything is read, written or deleted.
    fake::OlItem* mail = fake::AddOlItem(6, L"MailItem");
    mail->AddRef();  // ours to look at even if a tool wrongly deletes it
    for (const char* tool :
         {"Office::Outlook_GetContact", "Office::Outlook_UpdateContact", "Office::Outlook_DeleteContact"}) {
        Result other;
        Call(other, tool, IdArg(mail, R"(,"full_name":"Overwritten")"));
        EXPECT_EQ(other.Get("code"), "FAILED") << tool;
        EXPECT_EQ(other.Get("message"), "Item is not a contact: " + Id(mail)) << tool;
    }
    EXPECT_FALSE(mail->deleted);
    EXPECT_FALSE(mail->Has(L"FULLNAME"));
    EXPECT_EQ(mail->saves, 0);
    mail->Release();

    fake::TheWorld().failMembers = {L"ContactItem.DELETE"};
    Result refused;
    Call(refused, "Office::Outlook_DeleteContact", IdArg(c));
    EXPECT_EQ(refused.Get("message"), "Failed to delete contact");
    fake::TheWorld().failMembers.clear();

    const std::string id = Id(c);  // the store lets go of the item when it is deleted
    Result deleted;
    Call(deleted, "Office::Outlook_DeleteContact", IdArg(c));
    EXPECT_EQ(deleted.Get("data.status"), "deleted");
    EXPECT_TRUE(Store().folders[10].items.empty());
    Result again;
    Call(again, "Office::Outlook_DeleteContact", "{\"entry_id\":\"" + id + "\"}");
    EXPECT_EQ(again.Get("message"), "Contact not found: " + id);
}

TEST_F(OfficeOutlookPimTest, ContactWriteFailures) {
    fake::TheWorld().failMembers = {L"ContactItem.SAVE"};
    Result create;
    Call(create, "Office::Outlook_CreateContact", R"({"full_name":"x"})");
    EXPECT_EQ(create.Get("message"), "Failed to save contact");
    fake::OlItem* c = Contact(L"A", L"", L"");
    Result update;
    Call(update, "Office::Outlook_UpdateContact", IdArg(c));
    EXPECT_EQ(update.Get("message"), "Failed to save contact");

    std::wstring out;
    EXPECT_EQ(Outlook_CreateContact(L"   ", L"", L"", L"", out), 0);
    EXPECT_EQ(out, L"{ \"error\": \"Full name is required\" }");
    EXPECT_EQ(Outlook_DeleteContact(L"  ", out), 0);
    EXPECT_EQ(Office_GetLastError(), L"EntryID is required");
    for (const char* tool :
         {"Office::Outlook_GetContact", "Office::Outlook_UpdateContact", "Office::Outlook_DeleteContact"}) {
        Result blank;
        Call(blank, tool, R"({"entry_id":" "})");
        EXPECT_EQ(blank.Get("message"), "entry_id is required") << tool;
    }
}

// --- calendar

TEST_F(OfficeOutlookPimTest, ListCalendarAscendingWithinBoundsAndLimit) {
    Appointment(L"late", L"2026-03-02T09:00");
    Appointment(L"early", L"2026-02-27T09:00");
    Appointment(L"on the day", L"2026-03-01T15:30");
    Appointment(L"midnight", L"2026-03-01");
    struct Case {
        const char* args;
        const char* subjects;
    };
    const Case cases[] = {
        {"{}", "early,midnight,on the day,late,"},
        {R"({"start_date":"2026-03-01"})", "midnight,on the day,late,"},
        // a bare date as upper bound leaves out that day's later times: the longer text is the greater
        {R"({"start_date":"2026-02-28","end_date":"2026-03-01"})", ""},
        {R"({"end_date":"2026-03-01T23:59"})", "early,midnight,on the day,"},
        {R"({"max_results":2})", "early,midnight,"},
    };
    for (const Case& c : cases) {
        Result r;
        Call(r, "Office::Outlook_ListCalendar", c.args);
        std::string seen;
        for (int i = 0; !r.Get("data.appointments[" + std::to_string(i) + "].subject").empty(); ++i) {
            seen += r.Get("data.appointments[" + std::to_string(i) + "].subject") + ",";
        }
        EXPECT_EQ(seen, c.subjects) << c.args << r.text;
    }
    Result one;
    Call(one, "Office::Outlook_ListCalendar", R"({"max_results":1})");
    EXPECT_EQ(one.Get("data.count"), "1");
    EXPECT_EQ(one.Get("data.appointments[0].start"), "2026-02-27T09:00:00");
    EXPECT_EQ(one.Get("data.appointments[0].location"), "Room 1");
    EXPECT_EQ(Store().lastSort, L"[Start] asc");
    EXPECT_EQ(Store().includeRecurrencePuts, 0);  // accepted, never written
}

TEST_F(OfficeOutlookPimTest, ListingLooksAtNoMoreThanAThousandPositions) {
    for (int i = 0; i < 1005; ++i) {
        fake::AddOlItem(9, L"AppointmentItem")->Set(L"SUBJECT", L"x");
    }
    fake::TheWorld().calls.clear();
    Result r;
    Call(r, "Office::Outlook_ListCalendar", R"({"max_results":5000})");
    EXPECT_EQ(r.Get("data.count"), "1000");
    EXPECT_EQ(fake::CallsOf(L"ITEM").size(), 1000u);
}

TEST_F(OfficeOutlookPimTest, SearchCalendarMatchesSubjectsInCollectionOrder) {
    Appointment(L"Weekly Team Sync", L"2026-03-05T10:00");
    Appointment(L"Lunch", L"2026-03-01T12:00")->Set(L"LOCATION", L"team room");
    Appointment(L"TEAM offsite", L"2026-03-02T09:00");
    Result r;
    Call(r, "Office::Outlook_SearchCalendar", R"({"query":"  team "})");
    EXPECT_EQ(r.Get("data.query"), "team");  // the argument reader trims what it reads
    EXPECT_EQ(r.Get("data.count"), "2");
    EXPECT_EQ(r.Get("data.appointments[0].subject"), "Weekly Team Sync");  // not sorted by start
    EXPECT_EQ(r.Get("data.appointments[1].subject"), "TEAM offsite");
    EXPECT_TRUE(fake::CallsOf(L"SORT").empty());

    Result bounded;
    Call(bounded, "Office::Outlook_SearchCalendar", R"({"query":"team","end_date":"2026-03-03"})");
    EXPECT_EQ(bounded.Get("data.count"), "1");

    std::wstring out;  // called directly, the query is echoed exactly as given
    ASSERT_EQ(Outlook_SearchCalendar(L"  Team ", L"", L"", 0, out), 1);
    EXPECT_EQ(out.rfind(L"{ \"query\": \"  Team \", \"count\": 2, ", 0), 0u) << plain::Utf8(out);

    for (fake::OlItem* item : Store().folders[9].items) {
        item->Release();
    }
    Store().folders[9].items.clear();
    Result empty;
    Call(empty, "Office::Outlook_SearchCalendar", R"({"query":"x"})");
    EXPECT_NE(empty.text.find("{ \"query\": \"x\", \"count\": 0, \"appointments\": [] }"), std::string::npos);

    Result blank;
    Call(blank, "Office::Outlook_SearchCalendar", R"({"query":"   "})");
    EXPECT_EQ(blank.Get("code"), "MISSING_PARAM");
    EXPECT_EQ(blank.Get("message"), "query is required");
}

TEST_F(OfficeOutlookPimTest, CreateAppointmentWithAttendeesIsAMeetingSavedNotSent) {
    Result r;
    Call(r, "Office::Outlook_CreateAppointment",
         R"({"subject":" Plan ","start_time":"2026-04-01T09:00","end_time":"2026-04-01T10:00",)"
         R"("attendees":" a@x ,, b@y; c@z ,"})");
    EXPECT_EQ(r.Get("data.status"), "created") << r.text;
    EXPECT_EQ(r.Get("data.subject"), "Plan");
    ASSERT_EQ(Store().folders[9].items.size(), 1u);
    fake::OlItem* a = Store().folders[9].items[0];
    EXPECT_EQ(r.Get("data.entry_id"), Id(a));
    EXPECT_EQ(a->recipients, (std::vector<std::wstring>{L"a@x", L"b@y; c@z"}));
    EXPECT_EQ(a->resolves, 1);
    EXPECT_EQ(a->Number(L"MEETINGSTATUS"), 1);
    EXPECT_FALSE(a->sent);
    EXPECT_TRUE(Store().sent.empty());
    EXPECT_TRUE(a->Has(L"LOCATION"));

    Result commas;
    Call(commas, "Office::Outlook_CreateAppointment", R"({"subject":"c","attendees":" , ,"})");
    fake::OlItem* b = Store().folders[9].items[1];
    EXPECT_TRUE(b->recipients.empty());
    EXPECT_EQ(b->Number(L"MEETINGSTATUS"), 1);

    Result bare;
    Call(bare, "Office::Outlook_CreateAppointment", R"({"subject":"only"})");
    fake::OlItem* c = Store().folders[9].items[2];
    EXPECT_FALSE(c->Has(L"START"));
    EXPECT_FALSE(c->Has(L"MEETINGSTATUS"));
    EXPECT_EQ(c->Text(L"LOCATION"), L"");

    fake::TheWorld().failMembers = {L"AppointmentItem.SAVE"};
    Result failed;
    Call(failed, "Office::Outlook_CreateAppointment", R"({"subject":"x"})");
    EXPECT_EQ(failed.Get("message"), "Failed to save appointment");
    Result blank;
    Call(blank, "Office::Outlook_CreateAppointment", R"({"subject":" "})");
    EXPECT_EQ(blank.Get("message"), "subject is required");
}

TEST_F(OfficeOutlookPimTest, GetUpdateAndDeleteAppointment) {
    fake::OlItem* a = Appointment(L"Review", L"2026-05-05T14:00");
    a->Set(L"BODY", std::wstring(6000, L'x'))->SetDate(L"END", L"2026-05-05T15:00");
    a->organizer = L"Olga";
    Result got;
    Call(got, "Office::Outlook_GetAppointment", IdArg(a));
    EXPECT_EQ(got.Get("data.subject"), "Review");
    EXPECT_EQ(got.Get("data.start"), "2026-05-05T14:00:00");
    EXPECT_EQ(got.Get("data.end"), "2026-05-05T15:00:00");
    EXPECT_EQ(got.Get("data.organizer"), "Olga");
    EXPECT_EQ(got.Get("data.body").size(), 5000u);

    Result updated;
    Call(updated, "Office::Outlook_UpdateAppointment",
         IdArg(a, R"(,"location":"   ","start_time":"2026-05-06T08:00")"));
    EXPECT_EQ(updated.Get("data.status"), "updated");
    EXPECT_EQ(a->Text(L"LOCATION"), L"Room 1");
    Result check;
    Call(check, "Office::Outlook_GetAppointment", IdArg(a));
    EXPECT_EQ(check.Get("data.start"), "2026-05-06T08:00:00");

    fake::OlItem* contact = fake::AddOlItem(10, L"ContactItem");
    contact->AddRef();  // ours to look at even if a tool wrongly deletes it
    for (const char* tool :
         {"Office::Outlook_GetAppointment", "Office::Outlook_UpdateAppointment", "Office::Outlook_DeleteAppointment"}) {
        Result other;
        Call(other, tool, IdArg(contact, R"(,"subject":"Overwritten")"));
        EXPECT_EQ(other.Get("message"), "Item is not an appointment: " + Id(contact)) << tool;
    }
    EXPECT_FALSE(contact->deleted);
    EXPECT_FALSE(contact->Has(L"SUBJECT"));
    contact->Release();

    const std::string id = Id(a);
    Result deleted;
    Call(deleted, "Office::Outlook_DeleteAppointment", IdArg(a));
    EXPECT_EQ(deleted.Get("data.status"), "deleted");
    for (const char* tool :
         {"Office::Outlook_GetAppointment", "Office::Outlook_UpdateAppointment", "Office::Outlook_DeleteAppointment"}) {
        Result gone;
        Call(gone, tool, "{\"entry_id\":\" " + id + " \"}");
        EXPECT_EQ(gone.Get("message"), "Appointment not found: " + id) << tool;
    }
    EXPECT_EQ(Store().liveApps, 0);
}

}  // namespace
