/*
 * Checks the string tables and UTL_JoinPath. Appending returns an index that starts at 1, while
 * the vector behind it is read from 0, so index 1 is table[0]. The global table is a separate
 * array reached through a handle and is also read from 1; a missing table or an index below 1
 * gives empty text.
 */
#include <gtest/gtest.h>

#include "config/string_table.h"
#include "core/wsarr.h"

namespace {

TEST(StringTable, AppendsGiveConsecutiveIndexes) {
    UTL_StringTable table;
    EXPECT_EQ(UTL_AddStringToGlobalTable(table, "first"), 1);
    EXPECT_EQ(UTL_AddStringToGlobalTable(table, ""), 2);
    EXPECT_EQ(UTL_AddStringToGlobalTable(table, "third"), 3);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0], "first");
    EXPECT_EQ(table[2], "third");
}

TEST(StringTable, GlobalTableReads) {
    // The handle is shared by the whole process, so the test puts the old one back after freeing
    // its own.
    const int32_t saved = UTL_GlobalStringTable;
    UTL_GlobalStringTable = 0;
    EXPECT_EQ(UTL_GetGlobalTableString(1), L"");  // no table yet
    UTL_GlobalStringTable = WsArrNew();
    WsArrAdd(UTL_GlobalStringTable, L"FileTools::ReadFile");
    WsArrAdd(UTL_GlobalStringTable, L"gr\u00fc\u00df");
    EXPECT_EQ(UTL_GetGlobalTableString(1), L"FileTools::ReadFile");
    EXPECT_EQ(UTL_GetGlobalTableStringUtf8(2), "gr\xC3\xBC\xC3\x9F");
    EXPECT_EQ(UTL_GetGlobalTableString(0), L"");
    EXPECT_EQ(UTL_GetGlobalTableString(-3), L"");
    WsArrFree(UTL_GlobalStringTable);
    UTL_GlobalStringTable = saved;
}

TEST(JoinPath, Cases) {
    struct Case {
        const char* first;
        const char* second;
        const char* expected;
    };
    // Both parts are trimmed and their slashes turned before joining, so " C:/a " and " b " give
    // "C:\a\b".
    const Case cases[] = {
        {"C:\\Tools\\", "/sub/file.txt", "C:\\Tools\\sub\\file.txt"},
        {"C:\\", "file.txt", "C:\\\\file.txt"},  // the root keeps its backslash
        {"", "x", "x"},
        {"C:\\dir\\", "", "C:\\dir"},
        {" C:/a ", " b ", "C:\\a\\b"},
        {"C:\\a", "\\\\b", "C:\\a\\\\b"},  // only one separator is removed
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " + " << c.second);
        EXPECT_EQ(UTL_JoinPath(c.first, c.second), c.expected);
    }
}

}  // namespace
