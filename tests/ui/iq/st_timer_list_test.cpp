// The stored-timer list view against a real timer store: columns, rows, the remembered row, the "<no timers>" row,
// and broken store entries shown as marked rows that stay in the store.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "st_fixture.h"
#include "timers/timer_ops.h"
#include "timers/timer_record.h"
#include "ui/iq/st_page.h"
#include "ui/iq/st_timer_list.h"

namespace {

using Row = std::vector<std::string>;

class StTimerList : public stfix::MemoryTest {
  protected:
    void SetUp() override {
        stfix::MemoryTest::SetUp();
        INITCOMMONCONTROLSEX init{sizeof(init), ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&init);
        page_ = CreateWindowExW(0, L"STATIC", L"page", WS_POPUP, 0, 0, 900, 400, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
        list_ = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | LVS_REPORT, 0, 0, 880, 300, page_,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_ST_TIMERLIST)),
                                GetModuleHandleW(nullptr), nullptr);
        INT_ST_InitTimerListView(page_);
        INT_ST_CurrentTimerId.clear();
    }
    void TearDown() override {
        INT_ST_CurrentTimerId.clear();
        DestroyWindow(page_);
        stfix::MemoryTest::TearDown();
    }
    static void Seed(const std::string& id, const std::string& json) {
        MCP_MemoryStore(TT_JobKey(id), INT_ST_ToDisplayText(json), 1, 0, 0);
        TT_AddToIndex(id);
    }
    int RowCount() const { return static_cast<int>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0)); }
    Row RowAt(int row) const {
        Row cells;
        for (int column = 0; column < 6; ++column) {
            cells.push_back(INT_ST_GetListCell(list_, row, column));
        }
        return cells;
    }
    UINT State(int row) const {
        return static_cast<UINT>(SendMessageW(list_, LVM_GETITEMSTATE, row, LVIS_SELECTED | LVIS_FOCUSED));
    }
    static TimerIdList Index() {
        TimerIdList ids;
        TT_LoadTimerIndex(ids);
        return ids;
    }
    HWND page_ = nullptr;
    HWND list_ = nullptr;
};

TEST_F(StTimerList, ColumnsAndStyles) {
    const std::pair<const wchar_t*, int> expected[] = {{L"ID", 84},      {L"Name", 230}, {L"Next Run", 176},
                                                       {L"Enabled", 70}, {L"Runs", 60},  {L"Status", 220}};
    INT_ST_InitTimerListView(page_);  // a second set-up replaces the columns
    for (int i = 0; i < 7; ++i) {
        wchar_t title[64] = {};
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = title;
        column.cchTextMax = 64;
        const bool exists = SendMessageW(list_, LVM_GETCOLUMNW, i, reinterpret_cast<LPARAM>(&column)) != FALSE;
        ASSERT_EQ(exists, i < 6) << i;
        if (exists) {
            EXPECT_EQ(std::wstring(title), expected[i].first);
            EXPECT_EQ(column.cx, expected[i].second);
        }
    }
    const DWORD styles = static_cast<DWORD>(SendMessageW(list_, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    EXPECT_EQ(styles & (LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_LABELTIP | LVS_EX_DOUBLEBUFFER),
              static_cast<DWORD>(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_LABELTIP | LVS_EX_DOUBLEBUFFER));
    INT_ST_AddListColumn(list_, 6, "narrow", 10);
    LVCOLUMNW narrow{};
    narrow.mask = LVCF_WIDTH;
    SendMessageW(list_, LVM_GETCOLUMNW, 6, reinterpret_cast<LPARAM>(&narrow));
    EXPECT_EQ(narrow.cx, 40);
}

TEST_F(StTimerList, EmptyStoreShowsNoTimersRowThatIsNoSelection) {
    TimerListRefresh(page_);
    ASSERT_EQ(RowCount(), 1);
    EXPECT_EQ(RowAt(0)[0], "<no timers>");
    ListView_SetItemState(list_, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(INT_ST_GetSelectedTimerId(page_), "");
}

TEST_F(StTimerList, RowsShowTheRecordsAndTheCurrentTimerIsSelected) {
    Seed("T1", R"({"id":"T1","timer_name":" Grüße 日本 ","prompt":"p","schedule_type":"once",)"
               R"("next_run":"2030-01-01 10:00","run_count":3,"status":" scheduled "})");
    Seed("T2", R"({"id":"T2","timer_name":"off","query":"q","schedule_type":"daily","enabled":false})");
    INT_ST_CurrentTimerId = " t1 ";
    TimerListRefresh(page_);
    ASSERT_EQ(RowCount(), 2);
    EXPECT_EQ(RowAt(0), (Row{"T1", "Grüße 日本", "2030-01-01 10:00", "Yes", "3", "scheduled"}));
    EXPECT_EQ(RowAt(1), (Row{"T2", "off", "", "No", "0", ""}));
    EXPECT_EQ(State(0), static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED));
    EXPECT_EQ(INT_ST_GetSelectedTimerId(page_), "T1");

    ListView_SetItemState(list_, 0, 0, LVIS_SELECTED);  // focus alone still names the row
    EXPECT_EQ(INT_ST_GetSelectedTimerId(page_), "T1");
}

TEST_F(StTimerList, LaterMatchingRowIsSelected) {
    Seed("A1", R"({"prompt":"p","schedule_type":"once"})");
    TT_SaveTimerIndex({"a1", "A1"});  // one timer listed twice, in two spellings
    INT_ST_CurrentTimerId = "A1";
    TimerListRefresh(page_);
    ASSERT_EQ(RowCount(), 2);
    EXPECT_EQ(State(0), 0u);
    EXPECT_EQ(State(1), static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED));
}

// A refresh used to drop index entries without a record and delete records without a prompt; a store that was
// only briefly unreadable lost its timers that way. They are shown marked and stay until the user deletes them.
TEST_F(StTimerList, BrokenEntriesAreMarkedAndKept) {
    TT_AddToIndex("GONE");
    Seed("NOPROMPT", R"({"id":"NOPROMPT","timer_name":"half","schedule_type":"once"})");
    Seed("T1", R"({"id":"T1","prompt":"p","schedule_type":"once"})");
    TimerListRefresh(page_);
    ASSERT_EQ(RowCount(), 3);
    EXPECT_EQ(RowAt(0), (Row{"GONE", "", "", "", "", "BROKEN: no stored record"}));
    EXPECT_EQ(RowAt(1), (Row{"NOPROMPT", "half", "", "Yes", "0", "BROKEN: invalid record (no prompt or schedule)"}));
    EXPECT_EQ(RowAt(2)[0], "T1");
    EXPECT_EQ(Index(), (TimerIdList{"GONE", "NOPROMPT", "T1"}));
    EXPECT_EQ(TT_TimerExists("NOPROMPT"), 1);

    ListView_SetItemState(list_, 0, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(INT_ST_GetSelectedTimerId(page_), "GONE");  // selectable, so the user can delete it
}

TEST_F(StTimerList, MissingListViewDoesNothing) {
    Seed("T1", R"({"id":"T1","prompt":"p","schedule_type":"once"})");
    DestroyWindow(list_);
    TimerListRefresh(page_);
    INT_ST_InitTimerListView(page_);
    EXPECT_EQ(INT_ST_FillTimerList(page_, nullptr), 0);
    EXPECT_EQ(INT_ST_GetSelectedTimerId(page_), "");
    EXPECT_EQ(INT_ST_AddListRow(nullptr, "x"), -1);
    EXPECT_EQ(INT_ST_GetListCell(nullptr, 0, 0), "");
}

}  // namespace
