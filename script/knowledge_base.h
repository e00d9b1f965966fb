// The ZOL knowledge base: TOPIC and COMMAND records loaded once at start-up from "ZOL_Knowledgebase.txt" beside
// the executable, or from the built-in text when that file does not exist.
//
// Text format: 8-bit lines ending in CR LF, values in UTF-8. A record ends at a marker line ("---EOC---" with
// blanks around it allowed). A record has a header section (KEY=VALUE lines) and may switch to the sections
// [PARAMETERS], [RETURNS] and [BODY]; see knowledge_base.cpp for the line rules.
//
// Tables: every stored text is appended anew to g_KbStrings and fields keep its 1-based id (0 = absent).
// Entries, parameter and return records are 1-based (element 0 unused).
//
// Threads: the tables are written only on the thread that initialises the server, before any listener exists,
// and are read without a lock afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kKbParamPoolInitial = 5000;   // parameter records dimensioned at start-up
constexpr int32_t kKbReturnPoolInitial = 2000;  // return records dimensioned at start-up
constexpr int32_t kKbParamPoolStep = 50;        // growth beyond the initial size
constexpr int32_t kKbReturnPoolStep = 20;
constexpr size_t kMaxKbRecordBytes = 16 * 1024 * 1024;  // one record block; a longer one is a read error

struct ZolParamInfo {
    int32_t nameId = 0;
    int32_t typeId = 0;
    int32_t descriptionId = 0;
    int32_t optional = 0;  // 1 optional, 0 required
};

struct ZolReturnInfo {
    int32_t nameId = 0;
    int32_t destinationId = 0;
    int32_t typeId = 0;
    int32_t descriptionId = 0;
};

struct KbEntry {
    int32_t typeId = 0;
    int32_t nameId = 0;
    int32_t syntaxId = 0;
    int32_t descriptionId = 0;
    int32_t categoryId = 0;
    int32_t subcategoryId = 0;
    int32_t keywordsId = 0;
    int32_t relatedId = 0;
    int32_t sampleCallsId = 0;
    int32_t sampleScriptId = 0;
    int32_t bodyId = 0;
    std::vector<int32_t> params;   // positions in g_KbParamPool, in header order
    std::vector<int32_t> returns;  // positions in g_KbReturnPool
};

extern std::vector<std::wstring> g_KbStrings;    // id k at element k - 1
extern std::vector<KbEntry> g_KbEntries;         // positions 1..N; empty (undimensioned) before the first entry
extern std::vector<ZolParamInfo> g_KbParamPool;  // positions 1..upper bound
extern std::vector<ZolReturnInfo> g_KbReturnPool;
extern int32_t g_KbParamCount;  // records in use
extern int32_t g_KbReturnCount;

// Empties every table and dimensions the pools to their initial sizes (the server's global-array set-up).
void INT_KbInitTables();
// Frees everything the knowledge base holds (the server's finaliser).
void INT_KbFreeTables();

// Loads the file beside the executable or, when it is missing, the built-in text. False when the file exists
// but cannot be read (entries parsed before the error stay). Appends to what is loaded already.
bool INT_LoadKnowledgeBase();
// Parses one record block (its lines, each followed by CR LF) and appends an entry. False when no entry could be
// made.
bool INT_ParseKbEntry(const std::string& block);
// Chunks of `text` at every `delimiter` (n delimiters give n + 1 chunks); none for an empty text; the whole text
// for an empty delimiter.
std::vector<std::string> INT_SplitText(const std::string& text, const std::string& delimiter);

int32_t INT_KbEntryCount();
const KbEntry* INT_KbEntryAt(int32_t position);  // nullptr outside 1..N
std::wstring INT_KbText(int32_t id);             // "" for 0 or an id outside the table
std::string INT_KbTextUtf8(int32_t id);

void UTL_RedimPreserve_KbEntry(std::vector<KbEntry>& entries, int32_t newUpper);
void UTL_RedimPreserve_ZolParamInfo(std::vector<ZolParamInfo>& pool, int32_t newUpper);
void UTL_RedimPreserve_ZolReturnInfo(std::vector<ZolReturnInfo>& pool, int32_t newUpper);

// Position 1..N of the first entry whose NAME, upper-cased, equals `name` as given; 0 when none.
int32_t UTL_FindKnowledgeBaseEntry(const std::string& name);
// The "Parameters:" / "Returns:" help blocks in the ANSI code page; "" for an empty list.
std::string UTL_FormatParametersHelp(const std::vector<int32_t>& params);
std::string UTL_FormatReturnsHelp(const std::vector<int32_t>& returns);

// Writes the built-in text to `path` (or "ZOL_Knowledgebase.txt" beside the executable when blank): 1 when the
// file exists already (left unchanged), 0 when written, -1 on failure.
int32_t ZOL_WriteDefaultKnowledgeBase(const std::wstring& path = L"");
// Debug-log dump of the COMMAND entries' parameter and return lists.
void INT_VerifyKbPointers(const std::string& context);
// The built-in knowledge-base text (8-bit, CR LF lines, 74 records).
std::string INT_BuildDefaultKnowledgeBase();
