// The store file: round trip, escaping, record counts, schema version, shrinking files, the JSON reader's edges
// and the preview document.
#include "calendar/cal_store.h"

#include <gtest/gtest.h>

#include "cal_fixture.h"
#include "calendar/cal_schedule.h"

using calfix::CalendarTest;
using calfix::ScratchPath;

namespace {

// Exercises saving and loading the store in the scratch folder, and the JSON and record helpers
// underneath. The store is one JSON object with view members and a "records" array, where each
// event is a single string of fields split by "|". Text is therefore escaped twice, first for the
// record and then for JSON, and unescaped in the reverse order on loading. The builders here write
// such files by hand, so loading also meets content that saving would not produce. A successful
// load replaces the table and the view; a successful save clears dirty and remembers the path.
std::string Record(const std::string& title) {
    return "\"ID_" + title + "|" + title + "|monthly|monthly|2026-01-02|09:00|10:00||09:00|09|17||02|||||||1|1|0|0\"";
}

// countMember is pasted in as it stands before "records", so it must be empty or end in a comma.
// Titles run from E1 up to the count.
std::string StoreWith(int count, const std::string& countMember) {
    std::string doc = "{\"schema\":\"CalendarToolsStoreV1\"," + countMember + "\"records\":[";
    for (int i = 1; i <= count; ++i) {
        doc += (i > 1 ? "," : "") + Record("E" + std::to_string(i));
    }
    return doc + "]}";
}

// The store calls take narrow paths, while the byte helpers of the test environment take wide
// ones.
std::wstring Wide(const std::string& path) {
    return W_JSON_AcpToWString(path);
}

}  // namespace

TEST_F(CalendarTest, SaveAndLoadRoundTrip) {
    CAL_AddEvent("yearly");
    CAL_AddEvent("daily");
    CalendarEvent& e = *CAL_EventAt(2);
    // Holds the characters that are special to either layer: the field separator, the quote and
    // the backslash.
    e.title = "A|B \"q\" C\\D";
    e.notes = "one\ntwo\r\nthree";
    e.exceptions = "x";
    e.priority = -7;
    e.count_limit = 4;
    e.enabled = 0;
    CAL_AddEvent("hourly");
    // The second event, the daily level and another date differ from the defaults, so the checks
    // after loading prove that the view was stored.
    CAL_SelectEvent(2);
    CAL_View().current_level = "daily";
    CAL_View().selected_date = "2026-04-09";
    const std::string path = ScratchPath("store.json");
    ASSERT_EQ(CAL_SaveStore(path), 1);
    EXPECT_EQ(CAL_View().dirty, 0);
    EXPECT_EQ(CAL_View().store_path, path);

    const std::string file = testenv::ReadBytes(Wide(path));
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // file begins with this text.
    EXPECT_EQ(
        file.rfind("{\"schema\":\"CalendarToolsStoreV1\",\"schema_version\":1,\"view_current_level\":\"daily\",", 0),
        0u);
    // The record step turns "|" into a backslash and p, and the JSON step then doubles that
    // backslash. The quote needs the JSON step alone.
    EXPECT_NE(file.find("A\\\\pB \\\"q\\\" C\\\\\\\\D"), std::string::npos);  // "|" as \\p, "\" as four backslashes
    EXPECT_EQ(file.back(), '}');

    // Copied out before the store is reset, since CAL_EventAt points into the live table. The
    // range relies on the slots lying next to each other in memory.
    std::vector<CalendarEvent> before(CAL_EventAt(1), CAL_EventAt(1) + 3);
    CAL_InitStore();
    ASSERT_EQ(CAL_LoadStore(path), 1);
    ASSERT_EQ(CAL_EventCount(), 3);
    for (int n = 1; n <= 3; ++n) {
        const CalendarEvent& got = *CAL_EventAt(n);
        EXPECT_EQ(got.id, before[n - 1].id);
        EXPECT_EQ(got.title, before[n - 1].title);
        EXPECT_EQ(got.rule_kind, before[n - 1].rule_kind);
        EXPECT_EQ(got.weekdays, before[n - 1].weekdays);
        EXPECT_EQ(got.enabled, before[n - 1].enabled);
        EXPECT_EQ(got.priority, before[n - 1].priority);
        EXPECT_EQ(got.count_limit, before[n - 1].count_limit);
    }
    EXPECT_EQ(CAL_EventAt(2)->notes, "one\r\ntwo\r\nthree");  // lone LF comes back as CR LF
    EXPECT_EQ(CAL_View().current_level, "daily");
    EXPECT_EQ(CAL_View().selected_date, "2026-04-09");
    EXPECT_EQ(CAL_SelectedIndex(), 2);
    EXPECT_EQ(CAL_View().dirty, 0);
}

TEST_F(CalendarTest, LoadHonoursEventCountAndRecordLimit) {
    struct Case {
        int records;
        const char* countMember;
        int expected;
    };
    // "event_count" can only lower the number of events: 2 of 3 records gives 2, while 0, 9 and -3
    // leave all 3. Without it, 300 records stop at the table's 256.
    const Case cases[] = {
        {3, "\"event_count\":2,", 2},
        {3, "\"event_count\":0,", 3},
        {3, "\"event_count\":9,", 3},
        {3, "\"event_count\": -3,", 3},
        {300, "", 256},
    };
    const std::string path = ScratchPath("counts.json");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.countMember);
        ASSERT_TRUE(testenv::WriteBytes(Wide(path), StoreWith(c.records, c.countMember)));
        CAL_InitStore();
        ASSERT_EQ(CAL_LoadStore(path), 1);
        EXPECT_EQ(CAL_EventCount(), c.expected);
        EXPECT_EQ(CAL_EventAt(1)->title, "E1");
        // These files name no selected event, so the first one is selected.
        EXPECT_EQ(CAL_SelectedIndex(), 1);
    }
    ASSERT_TRUE(testenv::WriteBytes(Wide(path), StoreWith(3, "\"event_count\":2,")));
    ASSERT_EQ(CAL_LoadStore(path), 1);
    EXPECT_EQ(CAL_EventAt(3)->id, "");  // the record read past "event_count" is not kept in a slot
    // The reader returns the negative number as written, so it is the loader that sets it aside in
    // the -3 case above.
    EXPECT_EQ(CAL_JsonGetInt("{\"event_count\": -3}", "event_count"), -3);
}

TEST_F(CalendarTest, LoadRefusalsAndOddFiles) {
    // Gives the table one event and a set dirty flag, which refused loads must leave alone.
    CAL_AddEvent("daily");
    const std::string missing = ScratchPath("missing.json");
    EXPECT_EQ(CAL_LoadStore(missing), 0);
    const std::string blank = ScratchPath("blank.json");
    ASSERT_TRUE(testenv::WriteBytes(Wide(blank), "   "));
    EXPECT_EQ(CAL_LoadStore(blank), 0);
    EXPECT_EQ(CAL_EventCount(), 1);  // untouched by both refusals
    EXPECT_EQ(CAL_View().dirty, 1);

    const std::string spaced = ScratchPath("spaced.json");
    // With a blank between the colon and the bracket no records are taken, yet the load succeeds
    // and the view is read: the level is lowered in case and the absent date becomes today's.
    ASSERT_TRUE(
        testenv::WriteBytes(Wide(spaced), "{\"view_current_level\":\"HOURLY\",\"records\": [" + Record("X") + "]}"));
    EXPECT_EQ(CAL_LoadStore(spaced), 1);
    EXPECT_EQ(CAL_EventCount(), 0);
    EXPECT_EQ(CAL_View().current_level, "hourly");
    EXPECT_EQ(CAL_View().selected_date, "2026-03-05");

    const std::string junk = ScratchPath("junk.json");
    // Three elements give two events. The first text has no separator, so all of it becomes the id
    // and the other fields are filled in or stay empty.
    ASSERT_TRUE(testenv::WriteBytes(Wide(junk), "{\"records\":[\"not a record\", 17, \"\"]}"));
    ASSERT_EQ(CAL_LoadStore(junk), 1);
    ASSERT_EQ(CAL_EventCount(), 2);
    EXPECT_EQ(CAL_EventAt(1)->id, "not a record");
    EXPECT_EQ(CAL_EventAt(1)->interval, 1);
    EXPECT_EQ(CAL_EventAt(2)->title, "Untitled Event");
    EXPECT_EQ(CAL_EventAt(2)->rule_kind, "once");
    EXPECT_EQ(CAL_EventAt(2)->start_time, "");  // a short line's missing field stays empty
    // run_at is made of the date, a blank and the start time; the start time is empty here, so the
    // text ends in the blank.
    EXPECT_EQ(CAL_EventAt(2)->run_at, "2026-03-05 ");
    EXPECT_NE(CAL_EventAt(2)->id, "");
}

TEST_F(CalendarTest, SchemaVersionAndShrinkingFile) {
    const std::string path = ScratchPath("version.json");
    // A version of 0 or none is written back as 1, while a higher one is kept.
    const std::pair<const char*, const char*> versions[] = {
        {"\"schema_version\":0,", "\"schema_version\":1,"},
        {"", "\"schema_version\":1,"},
        {"\"schema_version\":3,", "\"schema_version\":3,"},
    };
    for (const auto& [member, written] : versions) {
        SCOPED_TRACE(member);
        ASSERT_TRUE(testenv::WriteBytes(Wide(path), StoreWith(40, member)));
        ASSERT_EQ(CAL_LoadStore(path), 1);
        // Deleting from the front leaves only E40, so the saved file is far shorter than the one
        // loaded and must not mention E1.
        while (CAL_EventCount() > 1) {
            CAL_DeleteEvent(1);
        }
        ASSERT_EQ(CAL_SaveStore(path), 1);
        const std::string file = testenv::ReadBytes(Wide(path));
        EXPECT_NE(file.find(written), std::string::npos);
        EXPECT_EQ(file.find("E1|"), std::string::npos);
        EXPECT_EQ(file.substr(file.size() - 3), "\"]}");  // nothing of the longer earlier content is left
    }
}

TEST_F(CalendarTest, SaveFailureKeepsTheTableUnsaved) {
    CAL_AddEvent("monthly");
    const std::string before = CAL_View().store_path;
    // The folder does not exist, so the file cannot be created. The changes must still count as
    // unsaved and the remembered path must stay.
    EXPECT_EQ(CAL_SaveStore(ScratchPath("no_such_folder\\store.json")), 0);
    EXPECT_EQ(CAL_View().dirty, 1);
    EXPECT_EQ(CAL_View().store_path, before);
    ASSERT_EQ(CAL_SaveStore(""), 1);  // the default path beside the program
    EXPECT_FALSE(testenv::ReadBytes(Wide(ScratchPath("CalendarTools.store.json"))).empty());
}

TEST(CalStoreJson, DecodeAndEscapes) {
    struct Case {
        std::string text;
        std::string expected;
        size_t endPosition;
    };
    const Case cases[] = {
        {"\"a\\u0041\"", "au0041", 9},
        {"\"abc", "abc", 5},
        {"\"q\\\"\\\\\\/\\n\\r\\t\"x", "q\"\\/\r\n\r\t", 15},
        {"x\"a\"", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        size_t position = 0;
        EXPECT_EQ(CAL_JsonDecodeString(c.text, position), c.expected);
        EXPECT_EQ(position, c.endPosition);
    }
    // CR LF, a lone CR and a lone LF each become a single \n; the tab is passed through.
    EXPECT_EQ(CAL_JsonEscape("a\\b\"c\r\nd\re\nf\tg"), "a\\\\b\\\"c\\nd\\ne\\nf\tg");
    EXPECT_EQ(CAL_RecordEscape("a|b\\c\r\n"), "a\\pb\\\\c\\n");
    // An unknown escape drops its backslash, and a backslash at the very end is kept.
    EXPECT_EQ(CAL_RecordUnescape("a\\pb\\\\c\\n\\x\\"), "a|b\\c\r\nx\\");
    // Fields count from 1. An empty one keeps its place, so "d" is the fourth, and a number past
    // the end gives empty text.
    EXPECT_EQ(CAL_RecordField("a|b||d", 3), "");
    EXPECT_EQ(CAL_RecordField("a|b||d", 4), "d");
    EXPECT_EQ(CAL_RecordField("a|b||d", 5), "");
    // A blank before the colon hides the first "k" from the search, while blanks after the colon
    // are skipped, so the second value is found.
    EXPECT_EQ(CAL_JsonGetString("{\"k\" :\"v\",\"k\":\t\"w\"}", "k"), "w");
    EXPECT_EQ(CAL_JsonGetString("{\"k\":5}", "k"), "");
    EXPECT_EQ(CAL_JsonGetInt("{\"n\":2.7}", "n"), 2);
}

TEST_F(CalendarTest, PreviewDocument) {
    EXPECT_EQ(CAL_PreviewJson(0),
              "{\"schema\":\"CalendarToolsPreviewV1\",\"status\":\"idle\",\"message\":\"No event selected\","
              "\"panel_dock\":\"bottom\",\"panel_sticky\":true}");
    CAL_AddEvent("hourly");
    CAL_EventAt(1)->notes = "n\"1\"";
    const std::string json = CAL_PreviewJson(1);
    EXPECT_EQ(json.rfind("{\"schema\":\"CalendarToolsPreviewV1\",\"status\":\"ready\",\"title\":\"Hourly Event\","
                         "\"view\":\"hourly\",\"selected_date\":\"2026-03-05\",\"schedule_text\":",
                         0),
              0u);
    EXPECT_NE(json.find("\"panel_sticky\":true,\"panel_height_rows\":8,\"time_slot_step_minutes\":30,"),
              std::string::npos);
    // The two closing braces show that these members sit in an object nested inside the document.
    EXPECT_NE(json.find("\"notes\":\"n\\\"1\\\"\",\"enabled\":true,\"interval\":60,\"count_limit\":0,\"priority\":0}}"),
              std::string::npos);
    EXPECT_EQ(CAL_JsonGetString(json, "preview_text"), CAL_PreviewLine(1));
}
