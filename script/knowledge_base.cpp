#include "core/plain_text.h"
#include "script/knowledge_base.h"

#include <windows.h>

#include <algorithm>
#include <sstream>

#include "config/config_file.h"
#include "json/json.h"
#include "net/http_internal.h"
#include "core/log.h"

std::vector<std::wstring> g_KbStrings;
std::vector<KbEntry> g_KbEntries;
std::vector<ZolParamInfo> g_KbParamPool;
std::vector<ZolReturnInfo> g_KbReturnPool;
int32_t g_KbParamCount = 0;
int32_t g_KbReturnCount = 0;

namespace {

constexpr const char* kMarker = "---EOC---";
constexpr const wchar_t* kKbFileName = L"ZOL_Knowledgebase.txt";
constexpr DWORD kReadChunkBytes = 64 * 1024;

enum class Section { Header, Params, Returns, Body };

// Number in the form the log lines use: a blank before a number that is not negative.
std::string Num(int64_t n) {
    return n < 0 ? std::to_string(n) : " " + std::to_string(n);
}

using plain::Trim;
using plain::Upper;

// A block that is empty once blanks, CR and LF are gone from both ends holds no record.
bool IsBlankBlock(const std::string& block) {
    return block.find_first_not_of(" \r\n") == std::string::npos;
}

int32_t AddKbString(const std::wstring& text) {
    g_KbStrings.push_back(text);
    return static_cast<int32_t>(g_KbStrings.size());
}

int32_t AddKbStringUtf8(const std::string& text) {
    return AddKbString(W_JSON_Utf8ToWString(text));
}

bool SplitKeyValue(const std::string& line, std::string& key, std::string& value) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos)
        return false;
    key = Upper(Trim(line.substr(0, eq)));
    value = Trim(line.substr(eq + 1));
    return true;
}

void ParseKbField(const std::string& line, KbEntry& entry) {
    std::string key;
    std::string value;
    if (!SplitKeyValue(line, key, value))
        return;
    int32_t* field = nullptr;
    if (key == "TYPE")
        field = &entry.typeId;
    else if (key == "NAME")
        field = &entry.nameId;
    else if (key == "SYNTAX")
        field = &entry.syntaxId;
    else if (key == "DESCRIPTION")
        field = &entry.descriptionId;
    else if (key == "CATEGORY")
        field = &entry.categoryId;
    else if (key == "SUBCATEGORY")
        field = &entry.subcategoryId;
    else if (key == "KEYWORDS")
        field = &entry.keywordsId;
    else if (key == "RELATED")
        field = &entry.relatedId;
    else if (key == "SAMPLE_CALLS")
        field = &entry.sampleCallsId;
    else if (key == "SAMPLE_SCRIPT")
        field = &entry.sampleScriptId;
    if (field)
        *field = AddKbStringUtf8(value);
}

// A header line "[PARAM:name]" (prefixLen 7) or "[RETURN:name]" (8): the name as written, or false.
bool HeaderName(const std::string& line, const char* prefix, size_t prefixLen, std::string& name) {
    if (line.size() < prefixLen + 1 || line.back() != ']')
        return false;
    if (Upper(line.substr(0, prefixLen)) != prefix)
        return false;
    name = line.substr(prefixLen, line.size() - prefixLen - 1);
    return true;
}

int32_t NewParamRecord() {
    const int32_t pos = g_KbParamCount + 1;
    const int32_t upper = static_cast<int32_t>(g_KbParamPool.size()) - 1;
    if (pos > upper)
        UTL_RedimPreserve_ZolParamInfo(g_KbParamPool, pos + kKbParamPoolStep);
    g_KbParamCount = pos;
    g_KbParamPool[pos] = ZolParamInfo{};
    return pos;
}

int32_t NewReturnRecord() {
    const int32_t pos = g_KbReturnCount + 1;
    const int32_t upper = static_cast<int32_t>(g_KbReturnPool.size()) - 1;
    if (pos > upper)
        UTL_RedimPreserve_ZolReturnInfo(g_KbReturnPool, pos + kKbReturnPoolStep);
    g_KbReturnCount = pos;
    g_KbReturnPool[pos] = ZolReturnInfo{};
    return pos;
}

void ParseKbParamLine(const std::string& line, std::vector<int32_t>& params) {
    std::string name;
    if (HeaderName(line, "[PARAM:", 7, name)) {
        const int32_t pos = NewParamRecord();
        g_KbParamPool[pos].nameId = AddKbStringUtf8(name);
        params.push_back(pos);
        return;
    }
    if (params.empty())
        return;
    std::string key;
    std::string value;
    if (!SplitKeyValue(line, key, value))
        return;
    ZolParamInfo& p = g_KbParamPool[params.back()];
    if (key == "TYPE")
        p.typeId = AddKbStringUtf8(value);
    else if (key == "DESCRIPTION")
        p.descriptionId = AddKbStringUtf8(value);
    else if (key == "OPTIONAL")
        p.optional = Upper(value) == "YES" ? 1 : 0;
}

void ParseKbReturnLine(const std::string& line, std::vector<int32_t>& returns) {
    std::string name;
    if (HeaderName(line, "[RETURN:", 8, name)) {
        const int32_t pos = NewReturnRecord();
        g_KbReturnPool[pos].nameId = AddKbStringUtf8(name);
        returns.push_back(pos);
        return;
    }
    if (returns.empty())
        return;
    std::string key;
    std::string value;
    if (!SplitKeyValue(line, key, value))
        return;
    ZolReturnInfo& r = g_KbReturnPool[returns.back()];
    if (key == "DESTINATION")
        r.destinationId = AddKbStringUtf8(value);
    else if (key == "TYPE")
        r.typeId = AddKbStringUtf8(value);
    else if (key == "DESCRIPTION")
        r.descriptionId = AddKbStringUtf8(value);
}

std::wstring KbFilePath() {
    return UTL_GetProgramFolder() + kKbFileName;
}

bool IsExistingFile(const std::wstring& path) {
    const DWORD attrs = GetFileAttributesW(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Feeds one complete line (without its CR) to the record being collected.
bool TakeLine(const std::string& line, std::string& block) {
    if (Trim(line) == kMarker) {
        if (!IsBlankBlock(block) && !INT_ParseKbEntry(block))
            MCP_Log(kLogError, std::string("Failed to parse a knowledge base entry from file."));
        block.clear();
        return true;
    }
    if (block.size() + line.size() + 2 > kMaxKbRecordBytes)
        return false;
    block += line;
    block += "\r\n";
    return true;
}

// Streams the file line by line (a line ends at CR; an LF right after it is consumed with it).
bool LoadFromFile(const std::wstring& path) {
    MCP_Log(kLogDebug, std::string("INT_LoadKnowledgeBase: Loading from file using streaming parser."));
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        MCP_Log(kLogError, std::string("An error occurred while reading the knowledge base file."));
        return false;
    }
    std::string block;
    std::string line;
    bool afterCr = false;
    bool ok = true;
    std::vector<char> buffer(kReadChunkBytes);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer.data(), kReadChunkBytes, &got, nullptr)) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        for (DWORD i = 0; i < got && ok; ++i) {
            const char c = buffer[i];
            if (afterCr) {
                afterCr = false;
                if (c == '\n')
                    continue;
            }
            if (c == '\r') {
                ok = TakeLine(line, block);
                line.clear();
                afterCr = true;
            } else {
                if (line.size() >= kMaxKbRecordBytes) {
                    ok = false;
                    break;
                }
                line.push_back(c);
            }
        }
        if (!ok)
            break;
    }
    CloseHandle(file);
    if (!ok) {
        MCP_Log(kLogError, std::string("An error occurred while reading the knowledge base file."));
        return false;
    }
    // A last line without a line break still belongs to the last record.
    if (!line.empty() && !TakeLine(line, block)) {
        MCP_Log(kLogError, std::string("An error occurred while reading the knowledge base file."));
        return false;
    }
    if (!IsBlankBlock(block))
        INT_ParseKbEntry(block);
    return true;
}

void LoadBuiltIn() {
    MCP_Log(kLogDebug, std::string("INT_LoadKnowledgeBase: File not found. Loading hardcoded default KB."));
    const std::string text = plain::ReplaceAll(INT_BuildDefaultKnowledgeBase(), "\r\n", "\n");
    const std::vector<std::string> chunks = INT_SplitText(text, kMarker);
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (IsBlankBlock(chunks[i]))
            continue;
        if (!INT_ParseKbEntry(chunks[i]))
            MCP_Log(kLogError, "Failed to parse hardcoded knowledge base entry #" + Num(static_cast<int64_t>(i) + 1));
    }
}

}  // namespace

void INT_KbInitTables() {
    INT_KbFreeTables();
    UTL_RedimPreserve_ZolParamInfo(g_KbParamPool, kKbParamPoolInitial);
    UTL_RedimPreserve_ZolReturnInfo(g_KbReturnPool, kKbReturnPoolInitial);
}

void INT_KbFreeTables() {
    g_KbEntries.clear();
    g_KbStrings.clear();
    g_KbParamPool.clear();
    g_KbReturnPool.clear();
    g_KbParamCount = 0;
    g_KbReturnCount = 0;
}

bool INT_LoadKnowledgeBase() {
    const std::wstring path = KbFilePath();
    if (IsExistingFile(path))
        return LoadFromFile(path);
    LoadBuiltIn();
    return true;
}

bool INT_ParseKbEntry(const std::string& block) {
    KbEntry entry;
    std::vector<std::string> lines;
    W_JSON_SplitString(plain::ReplaceAll(block, "\r\n", "\n"), "\n", lines);
    Section section = Section::Header;
    std::wstring body;
    for (const std::string& raw : lines) {
        const std::string line = Trim(raw);
        const std::string upper = Upper(line);
        if (upper == "[PARAMETERS]") {
            section = Section::Params;
            continue;
        }
        if (upper == "[RETURNS]") {
            section = Section::Returns;
            continue;
        }
        if (upper == "[BODY]") {
            section = Section::Body;
            continue;
        }
        if (section == Section::Body) {
            const std::wstring text = W_JSON_Utf8ToWString(raw);
            if (body.empty())
                body = text;
            else
                body += L"\r\n" + text;
            continue;
        }
        if (line.empty() || line[0] == '\'')
            continue;
        if (section == Section::Header)
            ParseKbField(line, entry);
        else if (section == Section::Params)
            ParseKbParamLine(line, entry.params);
        else
            ParseKbReturnLine(line, entry.returns);
    }
    if (!body.empty())
        entry.bodyId = AddKbString(body);
    const int32_t upper = static_cast<int32_t>(g_KbEntries.size()) - 1;
    const int32_t pos = upper < 1 ? 1 : upper + 1;
    UTL_RedimPreserve_KbEntry(g_KbEntries, pos);
    g_KbEntries[pos] = std::move(entry);
    return true;
}

std::vector<std::string> INT_SplitText(const std::string& text, const std::string& delimiter) {
    std::vector<std::string> chunks;
    if (text.empty())
        return chunks;
    if (delimiter.empty()) {
        chunks.push_back(text);
        return chunks;
    }
    size_t start = 0;
    size_t pos;
    while ((pos = text.find(delimiter, start)) != std::string::npos) {
        chunks.push_back(text.substr(start, pos - start));
        start = pos + delimiter.size();
    }
    chunks.push_back(text.substr(start));
    return chunks;
}

int32_t INT_KbEntryCount() {
    return g_KbEntries.empty() ? 0 : static_cast<int32_t>(g_KbEntries.size()) - 1;
}

const KbEntry* INT_KbEntryAt(int32_t position) {
    if (position < 1 || position > INT_KbEntryCount())
        return nullptr;
    return &g_KbEntries[position];
}

std::wstring INT_KbText(int32_t id) {
    if (id < 1 || id > static_cast<int32_t>(g_KbStrings.size()))
        return std::wstring();
    return g_KbStrings[id - 1];
}

std::string INT_KbTextUtf8(int32_t id) {
    return W_JSON_WStringToUtf8(INT_KbText(id));
}

void UTL_RedimPreserve_KbEntry(std::vector<KbEntry>& entries, int32_t newUpper) {
    if (newUpper < 1) {
        entries.clear();
        return;
    }
    entries.resize(static_cast<size_t>(newUpper) + 1);
}

void UTL_RedimPreserve_ZolParamInfo(std::vector<ZolParamInfo>& pool, int32_t newUpper) {
    const int32_t oldUpper = pool.empty() ? 0 : static_cast<int32_t>(pool.size()) - 1;
    if (newUpper < 1) {
        pool.clear();
        return;
    }
    if (!pool.empty()) {
        MCP_Log(kLogDebug, "UTL_RedimPreserve_ZolParamInfo: Resizing from" + Num(oldUpper) + " to" + Num(newUpper) +
                               ". Will preserve" + Num(std::min(oldUpper, newUpper)) + " elements.");
    }
    pool.resize(static_cast<size_t>(newUpper) + 1);
}

void UTL_RedimPreserve_ZolReturnInfo(std::vector<ZolReturnInfo>& pool, int32_t newUpper) {
    const int32_t oldUpper = pool.empty() ? 0 : static_cast<int32_t>(pool.size()) - 1;
    if (newUpper < 1) {
        pool.clear();
        return;
    }
    if (!pool.empty()) {
        MCP_Log(kLogDebug, "UTL_RedimPreserve_ZolReturnInfo: Resizing from" + Num(oldUpper) + " to" + Num(newUpper) +
                               ". Will preserve" + Num(std::min(oldUpper, newUpper)) + " elements.");
    }
    pool.resize(static_cast<size_t>(newUpper) + 1);
}

int32_t UTL_FindKnowledgeBaseEntry(const std::string& name) {
    const std::wstring wanted = W_JSON_Utf8ToWString(name);
    const int32_t n = INT_KbEntryCount();
    for (int32_t i = 1; i <= n; ++i) {
        if (plain::UpperUnicode(INT_KbText(g_KbEntries[i].nameId)) == wanted)
            return i;
    }
    return 0;
}

std::string UTL_FormatParametersHelp(const std::vector<int32_t>& params) {
    if (params.empty())
        return std::string();
    std::wstring out = L"\r\nParameters:\r\n";
    for (int32_t pos : params) {
        if (pos < 1 || pos >= static_cast<int32_t>(g_KbParamPool.size()))
            continue;
        const ZolParamInfo& p = g_KbParamPool[pos];
        out += L"  - " + INT_KbText(p.nameId) + L" (" + INT_KbText(p.typeId) + L", " +
               (p.optional != 0 ? L"Optional" : L"Required") + L"): " + INT_KbText(p.descriptionId) + L"\r\n";
    }
    return W_JSON_WStringToAcp(out);
}

std::string UTL_FormatReturnsHelp(const std::vector<int32_t>& returns) {
    if (returns.empty())
        return std::string();
    std::wstring out = L"\r\nReturns:\r\n";
    for (int32_t pos : returns) {
        if (pos < 1 || pos >= static_cast<int32_t>(g_KbReturnPool.size()))
            continue;
        const ZolReturnInfo& r = g_KbReturnPool[pos];
        const std::wstring name = INT_KbText(r.nameId);
        out += L"  - ";
        if (plain::UpperUnicode(name) != L"RESULT")
            out += name + L" ";
        out += L"(" + INT_KbText(r.destinationId) + L", " + INT_KbText(r.typeId) + L"): " +
               INT_KbText(r.descriptionId) + L"\r\n";
    }
    return W_JSON_WStringToAcp(out);
}

int32_t ZOL_WriteDefaultKnowledgeBase(const std::wstring& path) {
    std::wstring target = path;
    while (!target.empty() && target.front() == L' ')
        target.erase(target.begin());
    while (!target.empty() && target.back() == L' ')
        target.pop_back();
    if (target.empty())
        target = KbFilePath();
    if (IsExistingFile(target))
        return 1;
    const std::string text = INT_BuildDefaultKnowledgeBase();
    const HANDLE file =
        CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD error = 0;
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
    } else {
        DWORD written = 0;
        if (!WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
            written != text.size()) {
            error = GetLastError();
            if (error == 0)
                error = ERROR_WRITE_FAULT;
        }
        CloseHandle(file);
    }
    if (error != 0) {
        INT_HTP_RecordError("ZOL_WriteDefaultKnowledgeBase", error,
                            "Failed to write file: " + W_JSON_WStringToUtf8(target), "");
        return -1;
    }
    return 0;
}

void INT_VerifyKbPointers(const std::string& context) {
    const int32_t n = INT_KbEntryCount();
    if (n == 0) {
        MCP_Log(kLogDebug, std::string("  Knowledge base is empty. No pointers to verify."));
        return;
    }
    auto hex = [](int32_t v) {
        std::ostringstream out;
        out << std::uppercase << std::hex << static_cast<uint32_t>(v);
        return out.str();
    };
    for (int32_t i = 1; i <= n; ++i) {
        const KbEntry& e = g_KbEntries[i];
        if (plain::UpperUnicode(INT_KbText(e.typeId)) != L"COMMAND")
            continue;
        MCP_Log(kLogDebug, "  Verifying KB Entry #" + Num(i) + " ('" + INT_KbTextUtf8(e.nameId) + "')...");
        MCP_Log(kLogDebug, "    -> Checking" + Num(static_cast<int64_t>(e.params.size())) + " parameter pointer(s)...");
        for (size_t j = 0; j < e.params.size(); ++j) {
            const int32_t pos = e.params[j];
            if (pos < 1 || pos >= static_cast<int32_t>(g_KbParamPool.size())) {
                MCP_Log(kLogDebug, "      Param #" + Num(static_cast<int64_t>(j) + 1) + ": Stored pointer is NULL.");
                continue;
            }
            MCP_Log(kLogDebug, "      Param #" + Num(static_cast<int64_t>(j) + 1) + ": Pointer=&H" + hex(pos) +
                                   ", PEEKED idxName=" + Num(g_KbParamPool[pos].nameId));
        }
        MCP_Log(kLogDebug,
                "    -> Checking" + Num(static_cast<int64_t>(e.returns.size())) + " return value pointer(s)...");
        for (size_t j = 0; j < e.returns.size(); ++j) {
            const int32_t pos = e.returns[j];
            if (pos < 1 || pos >= static_cast<int32_t>(g_KbReturnPool.size())) {
                MCP_Log(kLogDebug, "      Return #" + Num(static_cast<int64_t>(j) + 1) + ": Stored pointer is NULL.");
                continue;
            }
            MCP_Log(kLogDebug, "      Return #" + Num(static_cast<int64_t>(j) + 1) + ": Pointer=&H" + hex(pos) +
                                   ", PEEKED idxName=" + Num(g_KbReturnPool[pos].nameId));
        }
    }
    MCP_Log(kLogDebug, "--- Finished KB Pointer Verification (" + context + ") ---");
}
