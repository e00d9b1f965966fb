// Every row of every family table: a handler, a schema the tools/list builder can express, and a name of its own.
#include <gtest/gtest.h>

#include <cwctype>
#include <set>
#include <string>

#include "core/plain_text.h"
#include "tools/registry/tool_table.h"

namespace {

bool IsWord(const std::wstring& w) {
    static const std::set<std::wstring> kWords = {L"string", L"integer", L"boolean", L"number", L"object", L"array"};
    return kWords.count(w) > 0;
}

// The type texts the registry turns into a schema: a word, "array<word>", "word|word" or "any".
bool IsSchemaType(const std::wstring& type) {
    if (type == L"any" || IsWord(type)) {
        return true;
    }
    if (type.rfind(L"array<", 0) == 0 && type.back() == L'>') {
        return IsWord(type.substr(6, type.size() - 7));
    }
    if (type.find(L'|') == std::wstring::npos) {
        return false;
    }
    for (size_t start = 0; start <= type.size();) {
        const size_t bar = std::min(type.find(L'|', start), type.size());
        if (!IsWord(type.substr(start, bar - start))) {
            return false;
        }
        start = bar + 1;
    }
    return true;
}

std::string RowProblem(const ToolTable& table, const ToolRow& row) {
    const std::string name = plain::Utf8(row.name);
    if (name.rfind(std::string(table.family) + "::", 0) != 0 || MCP_ToolFunctionWord(name).empty()) {
        return "name outside its family";
    }
    if (row.title == nullptr || row.description == nullptr || *row.title == 0 || *row.description == 0) {
        return "no title or description";
    }
    if (row.handler == nullptr) {
        return "no handler";
    }
    std::set<std::wstring> params;
    for (const ToolParamSpec& p : row.params) {
        if (p.name == nullptr || *p.name == 0 || !params.insert(p.name).second) {
            return "empty or repeated parameter name";
        }
        if (p.type == nullptr || !IsSchemaType(p.type)) {
            return "parameter type without a schema: " + plain::Utf8(p.name);
        }
        if (p.required != 0 && p.required != 1) {
            return "required is neither 0 nor 1: " + plain::Utf8(p.name);
        }
    }
    return std::string();
}

TEST(ToolTables, EveryRowHasAHandlerASchemaAndAUniqueName) {
    std::set<std::string> names;
    size_t rows = 0;
    for (const ToolTable* table : MCP_AllToolTables()) {
        for (size_t i = 0; i < table->count; ++i) {
            const ToolRow& row = table->rows[i];
            const std::string name = plain::Utf8(row.name);
            EXPECT_EQ(RowProblem(*table, row), "") << name;
            EXPECT_TRUE(names.insert(plain::Lower(name)).second) << "registered twice: " << name;
            EXPECT_EQ(MCP_FindToolRow(*table, MCP_ToolFunctionWord(name)), &row) << name;
            ++rows;
        }
    }
    EXPECT_GT(rows, 0u);
}

TEST(ToolTables, TheLintCatchesAPlantedFault) {
    static const ToolRow kPlanted[] = {
        {L"Fixture::NoHandler", L"t", L"d", nullptr, {}},
        {L"Other::WrongFamily", L"t", L"d", nullptr, {}},
        {L"Fixture::BadType", L"t", L"d", reinterpret_cast<ToolHandlerFn>(1), {{L"x", L"list", 0, L"d"}}},
        {L"Fixture::Twice",
         L"t",
         L"d",
         reinterpret_cast<ToolHandlerFn>(1),
         {{L"x", L"string", 0, L"d"}, {L"x", L"string", 0, L"d"}}},
    };
    const ToolTable planted{"Fixture", kPlanted, 4};
    EXPECT_EQ(RowProblem(planted, kPlanted[0]), "no handler");
    EXPECT_EQ(RowProblem(planted, kPlanted[1]), "name outside its family");
    EXPECT_EQ(RowProblem(planted, kPlanted[2]), "parameter type without a schema: x");
    EXPECT_EQ(RowProblem(planted, kPlanted[3]), "empty or repeated parameter name");
}

}  // namespace
