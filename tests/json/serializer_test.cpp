// Serialising documents and nodes, and saving to files.
#include <windows.h>

#include <vector>

#include "json_fixture.h"

namespace {
const wchar_t kDoc[] = L"{\"b\":1,\"a\":[true,null,\"x\"],\"c\":{}}";

std::string ReadBytes(const std::wstring& path) {
    std::string out;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return out;
    }
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof(buf), &got, nullptr) && got > 0) {
        out.append(buf, got);
    }
    CloseHandle(h);
    return out;
}

std::wstring TempPath(const wchar_t* name) {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    return std::wstring(dir) + L"json_save_" + std::to_wstring(GetCurrentProcessId()) + L"_" + name;
}
}  // namespace

TEST_F(JsonTest, CompactAndIndentedLayouts) {
    const int32_t doc = Doc(kDoc);
    EXPECT_EQ(W_JSON_ToString(doc), L"{\"a\":[true,null,\"x\"],\"b\":1,\"c\":{}}");
    EXPECT_EQ(W_JSON_ToString(doc, 1, 2),
              L"{\r\n  \"a\": [\r\n    true,\r\n    null,\r\n    \"x\"\r\n  ],\r\n  \"b\": 1,\r\n  \"c\": {}\r\n}");
    struct Case {
        int32_t width;
        const wchar_t* indent;
    };
    for (const Case& c : {Case{0, L"  "}, Case{1, L" "}, Case{-5, L" "}, Case{4, L"    "}}) {
        EXPECT_EQ(W_JSON_ToString(Doc(L"[1]"), 1, c.width), L"[\r\n" + std::wstring(c.indent) + L"1\r\n]");
    }
    EXPECT_EQ(W_JSON_ToString(Doc(L"{\"a\":1}"), 0, 7), L"{\"a\":1}");
    EXPECT_EQ(W_JSON_ToString(Doc(L"{\"a\":[]}"), 1, 2), L"{\r\n  \"a\": []\r\n}");
    EXPECT_EQ(W_JSON_ToString(Doc(L"{\"a\":1,\"B\":2}")), L"{\"B\":2,\"a\":1}");
}

TEST_F(JsonTest, StringEscapingOnOutput) {
    EXPECT_EQ(W_JSON_ToString(Doc(L"[\"\\t\\\"/\u00E9\",\"\\u001f\",\"\"]")),
              L"[\"\\t\\\"/\\u00E9\",\"\\u001F\",\"\"]");
    // Long strings that need no escaping are written as they are, non-ASCII included...
    const std::wstring longPlain(1025, L'\u00E9');
    const int32_t a = W_JSON_ParseString(L"[\"" + longPlain + L"\"]");
    EXPECT_EQ(W_JSON_ToString(a), L"[\"" + longPlain + L"\"]");
    // ...but one tab among them sends the whole string through the escaper.
    const int32_t b = Doc(L"[\"\\t" + longPlain + L"\"]");
    std::wstring expected = L"[\"\\t";
    for (size_t i = 0; i < longPlain.size(); ++i) {
        expected += L"\\u00E9";
    }
    EXPECT_EQ(W_JSON_ToString(b), expected + L"\"]");
    EXPECT_EQ(W_JSON_ToString(Doc(L"{\"k\\u00e9\\n\":1}")), L"{\"k\\u00E9\\n\":1}");
}

TEST_F(JsonTest, EveryCharacterClassEscapesOnOutput) {
    struct Case {
        const wchar_t* json;  // the string as a JSON text reads it
        const wchar_t* out;   // how it is written
    };
    const Case cases[] = {
        {L"\\\"", L"\\\""},
        {L"\\\\", L"\\\\"},
        {L"\\/", L"/"},
        {L"\\b", L"\\b"},
        {L"\\f", L"\\f"},
        {L"\\n", L"\\n"},
        {L"\\r", L"\\r"},
        {L"\\t", L"\\t"},
        {L"\\u0000", L"\\u0000"},
        {L"\\u0001", L"\\u0001"},
        {L"\\u000b", L"\\u000B"},
        {L"\\u001F", L"\\u001F"},
        {L" ~", L" ~"},
        {L"\\u007f", L"\x7F"},
        {L"\\u0080", L"\\u0080"},
        {L"\u00E9", L"\\u00E9"},
        {L"\\u2028", L"\\u2028"},
        {L"\\uFFFF", L"\\uFFFF"},
        {L"\\ud83d\\ude00", L"\\uD83D\\uDE00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.json)));
        const std::wstring text = std::wstring(L"\"a") + c.json + L"z\"";
        const std::wstring written = std::wstring(L"\"a") + c.out + L"z\"";
        // The same text as a value and as a key, compact and indented.
        const int32_t doc = Doc(L"{" + text + L":[" + text + L"]}");
        EXPECT_EQ(W_JSON_ToString(doc), L"{" + written + L":[" + written + L"]}");
        EXPECT_EQ(W_JSON_ToString(doc, 1, 1), L"{\r\n " + written + L": [\r\n  " + written + L"\r\n ]\r\n}");
    }
}

TEST_F(JsonTest, EscapesFoundAtEveryPlaceOfAString) {
    // Plain strings are copied in blocks; an escape anywhere, and at either end, must still be found.
    struct Special {
        const wchar_t* json;
        const wchar_t* out;
    };
    const Special specials[] = {
        {L"\\\"", L"\\\""}, {L"\\n", L"\\n"}, {L"\u00E9", L"\\u00E9"}, {L"\\u001f", L"\\u001F"}};
    for (size_t length = 1; length <= 34; ++length) {
        const std::wstring plain(length, L'p');
        EXPECT_EQ(W_JSON_ToString(Doc(L"[\"" + plain + L"\"]")), L"[\"" + plain + L"\"]");
        for (size_t at = 0; at < length; ++at) {
            for (const Special& sp : specials) {
                SCOPED_TRACE(testing::Message() << "length " << length << " at " << at << " "
                                                << testing::PrintToString(std::wstring(sp.json)));
                const std::wstring before(at, L'p');
                const std::wstring after(length - at - 1, L'q');
                const int32_t doc =
                    Doc(L"{\"" + before + sp.json + after + L"\":\"" + before + sp.json + after + L"\"}");
                const std::wstring written = L"\"" + before + sp.out + after + L"\"";
                EXPECT_EQ(W_JSON_ToString(doc), L"{" + written + L":" + written + L"}");
                W_JSON_FreeHandle(doc);
            }
        }
    }
}

TEST_F(JsonTest, NumbersAndLiteralsKeepTheirText) {
    const std::wstring text = L"[0,-0,7,-12,1.50E+3,1e5,-12.5e-3,0.1,123456789012345678901234567890,true,false,null]";
    EXPECT_EQ(W_JSON_ToString(Doc(text)), text);
    // Values set through the interface are written in the same forms.
    const int32_t doc = Doc(L"{}");
    ASSERT_EQ(W_JSON_ObjectSetNumberByPath(doc, L"n", 0.25), 0);
    ASSERT_EQ(W_JSON_ObjectSetNumberByPath(doc, L"m", -1e20), 0);
    ASSERT_EQ(W_JSON_SetBooleanByPath(doc, L"b", 1), 0);
    ASSERT_EQ(W_JSON_SetStringByPath(doc, L"s", L"x\ty"), 0);
    EXPECT_EQ(W_JSON_ToString(doc), L"{\"b\":true,\"m\":-1E+20,\"n\":0.25,\"s\":\"x\\ty\"}");
}

TEST_F(JsonTest, NestedLayoutsAndLargeObjects) {
    const int32_t doc = Doc(L"{\"o\":{\"e\":{},\"a\":[[],{\"k\":[1,{}]}]},\"z\":\"\"}");
    EXPECT_EQ(W_JSON_ToString(doc), L"{\"o\":{\"a\":[[],{\"k\":[1,{}]}],\"e\":{}},\"z\":\"\"}");
    EXPECT_EQ(W_JSON_ToString(doc, 1, 3),
              L"{\r\n   \"o\": {\r\n      \"a\": [\r\n         [],\r\n         {\r\n            \"k\": [\r\n"
              L"               1,\r\n               {}\r\n            ]\r\n         }\r\n      ],\r\n"
              L"      \"e\": {}\r\n   },\r\n   \"z\": \"\"\r\n}");
    // An object of many members keeps them in a key index; it is written in the same key order and layout.
    std::wstring json = L"{";
    std::wstring compact = L"{";
    std::wstring indented = L"{";
    for (int i = 299; i >= 0; --i) {
        json += (i == 299 ? L"\"k" : L",\"k") + std::to_wstring(1000 + i) + L"\":" + std::to_wstring(i);
    }
    for (int i = 0; i < 300; ++i) {
        const std::wstring member = L"\"k" + std::to_wstring(1000 + i) + L"\":";
        compact += (i ? L"," : L"") + member + std::to_wstring(i);
        indented += (i ? L",\r\n  " : L"\r\n  ") + member + L" " + std::to_wstring(i);
    }
    const int32_t big = Doc(json + L"}");
    EXPECT_EQ(W_JSON_ToString(big), compact + L"}");
    EXPECT_EQ(W_JSON_ToString(big, 1, 2), indented + L"\r\n}");
}

TEST_F(JsonTest, EachSerialisationStandsAlone) {
    // Results of different sizes in turn, and a failure between them: every text and last result is whole and
    // carries nothing of the one before.
    std::wstring longText = L"[";
    for (int i = 0; i < 40000; ++i) {
        longText += (i ? L",\"v" : L"\"v") + std::to_wstring(i) + L"\"";
    }
    longText += L"]";
    const int32_t large = Doc(longText);
    const int32_t small = Doc(L"{\"a\":1}");
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(W_JSON_ToString(large), longText);
        EXPECT_EQ(W_JSON_GetLastResult(), longText);
        EXPECT_EQ(W_JSON_ToString(small), L"{\"a\":1}");
        EXPECT_EQ(W_JSON_GetLastResult(), L"{\"a\":1}");
        EXPECT_EQ(W_JSON_ToString(0), L"");
        EXPECT_EQ(W_JSON_Node_ToString(-3), L"");
        EXPECT_EQ(W_JSON_GetLastResult(), L"");
    }
}

TEST_F(JsonTest, NodeToStringAndLastResult) {
    const int32_t doc = Doc(L"{\"s\":\"q\\\"\",\"n\":1.50E+3}");
    EXPECT_EQ(W_JSON_Node_ToString(W_JSON_FindNodeByPath(doc, L"s")), L"\"q\\\"\"");
    EXPECT_EQ(W_JSON_GetLastResult(), L"\"q\\\"\"");
    EXPECT_EQ(W_JSON_Node_ToString(W_JSON_FindNodeByPath(doc, L"n")), L"1.50E+3");
    EXPECT_EQ(W_JSON_Node_ToString(0), L"");
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrInvalidNode);
    EXPECT_EQ(W_JSON_GetLastResult(), L"");  // a failed serialisation leaves the empty text
}

TEST_F(JsonTest, ToStringRefusesBadHandles) {
    const int32_t doc = Doc(L"[1]");
    struct Case {
        int32_t handle;
        int32_t code;
        std::wstring inError;
    };
    W_JSON_FreeHandle(doc);
    const Case cases[] = {
        {0, kJsonErrArgument, L"Document handle  0 is out of valid range."},
        {doc, kJsonErrArgument, L"is inactive/not in use."},
        {100000, kJsonErrArgument, L"is out of valid range."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        EXPECT_EQ(W_JSON_ToString(c.handle), L"");
        EXPECT_EQ(W_JSON_GetLastError(), c.code);
        EXPECT_TRUE(ErrorHas(c.inError));
    }
    const int32_t detached = Doc(L"[2]");
    W_JSON_DetachRootNode(detached);
    EXPECT_EQ(W_JSON_ToString(detached), L"");
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrInvalidNode);
}

TEST_F(JsonTest, SaveToFileWritesUtf16WithMark) {
    const std::wstring path = TempPath(L"a.json");
    EXPECT_EQ(W_JSON_SaveToFile(Doc(L"{\"a\":1}"), path), 0);
    EXPECT_EQ(ReadBytes(path), std::string("\xFF\xFE{\0\"\0a\0\"\0:\0"
                                           "1\0}\0",
                                           16));
    // What is saved loads back to the same document.
    const int32_t pretty = Doc(kDoc);
    EXPECT_EQ(W_JSON_SaveToFile(pretty, L"  " + path + L"  ", 1, 4), 0);
    const int32_t loaded = W_JSON_LoadFromFile(path);
    EXPECT_EQ(W_JSON_ToString(loaded), W_JSON_ToString(pretty));
    DeleteFileW(path.c_str());
}

TEST_F(JsonTest, FailedSaveKeepsTheOldFile) {
    const std::wstring path = TempPath(L"keep.json");
    ASSERT_EQ(W_JSON_SaveToFile(Doc(L"{\"old\":true}"), path), 0);
    const std::string before = ReadBytes(path);

    EXPECT_EQ(W_JSON_SaveToFile(Doc(L"{}"), L"  "), kJsonErrArgument);
    EXPECT_TRUE(ErrorHas(L"File path cannot be empty."));
    EXPECT_EQ(W_JSON_SaveToFile(0, path), kJsonErrArgument);  // nothing to write: the file is not touched
    EXPECT_EQ(ReadBytes(path), before);

    // A target that cannot be replaced (it is held open without sharing) keeps its content, and no temporary
    // file is left behind.
    HANDLE hold = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hold, INVALID_HANDLE_VALUE);
    EXPECT_EQ(W_JSON_SaveToFile(Doc(L"{\"new\":true}"), path), kJsonErrInternal);
    EXPECT_TRUE(ErrorHas(L"File I/O Error #"));
    EXPECT_TRUE(ErrorHas(L"occurred processing file '" + path + L"'."));
    CloseHandle(hold);
    EXPECT_EQ(ReadBytes(path), before);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L".tmp*").c_str(), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE);
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
    }

    EXPECT_EQ(W_JSON_SaveToFile(Doc(L"{\"x\":1}"), TempPath(L"no_such_dir\\x.json")), kJsonErrInternal);
    DeleteFileW(path.c_str());
}

namespace {

// UTF-8 of the UTF-16 serialisation, converted as callers converted it before there was a UTF-8 writer.
std::string ConvertedText(int32_t doc, int32_t pretty, int32_t width) {
    return W_JSON_WStringToUtf8(W_JSON_ToString(doc, pretty, width));
}

std::wstring Repeat(const std::wstring& piece, size_t times) {
    std::wstring out;
    for (size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

}  // namespace

TEST_F(JsonTest, Utf8TextIsTheUtf16TextConverted) {
    // Strings longer than 1024 characters with nothing to escape are written as they are, so they reach the UTF-8
    // encoder; shorter ones and keys go through the escaper. Each text is laid out at every offset of an 8-character
    // block (the encoder narrows ASCII eight at a time), and unpaired surrogates become U+FFFD.
    const std::wstring filler(1030, L'a');
    std::vector<std::wstring> docs = {
        L"{\"k\u00E4\":\"\u00E4\",\"\u0416\u0438\":\"\u4E2D\u6587\",\"s\":\"\\ud83d\\ude00\"}",
        L"[\"\\t\\\"\\\\/\\b\\f\\n\\r\\u0001\\u001f\\u007f\\u0080\",\"\\u2028\",\"\"]",
        L"[0,-0,7,-12,1.50E+3,1e5,-12.5e-3,0.1,123456789012345678901234567890,true,false,null]",
        L"{\"a\":{},\"b\":[],\"c\":[{},[[]]],\"d\":\"\"}",
        L"{}",
        L"[]",
        L"\"\"",
        L"[\"" + filler + L"\\t\u00E4\"]",
        L"{\"" + Repeat(L"\u00E4\u4E2D", 2100) + L"\":1}",  // a key escaped in pieces
        L"[\"" + filler + L"\\ud800\",\"" + filler + L"\\udc00x\",\"" + filler + L"\\ud800\\ud800\\ude00\"]",
    };
    for (const std::wstring& piece :
         {std::wstring(L"\u00E4"), std::wstring(L"\u0416\u0438\u0432"), std::wstring(L"\u4E2D\u6587"),
          std::wstring(L"\\ud83d\\ude00"), std::wstring(L"\\ud83d")}) {
        for (size_t at = 0; at < 9; ++at) {
            docs.push_back(L"[\"" + std::wstring(at, L'p') + piece + filler + piece + L"\"]");
        }
    }
    std::wstring deep = L"1";
    for (int level = 0; level < 120; ++level) {
        deep = level % 2 ? L"[" + deep + L",\"\u00E4\"]" : L"{\"k" + std::to_wstring(level) + L"\":" + deep + L"}";
    }
    docs.push_back(deep);
    std::wstring many = L"{";
    for (int i = 0; i < 300; ++i) {
        many += (i ? L",\"\u0416" : L"\"\u0416") + std::to_wstring(i) + L"\":[" + std::to_wstring(i) + L"]";
    }
    docs.push_back(many + L"}");

    for (const std::wstring& json : docs) {
        SCOPED_TRACE(testing::PrintToString(json.substr(0, 80)));
        const int32_t doc = Doc(json);
        for (const int32_t pretty : {0, 1}) {
            for (const int32_t width : {0, 1, 4}) {
                const std::string expected = ConvertedText(doc, pretty, width);
                ASSERT_FALSE(expected.empty());
                EXPECT_EQ(std::string(W_JSON_ToUtf8View(doc, pretty, width)), expected)
                    << "pretty " << pretty << " width " << width;
            }
        }
        W_JSON_FreeHandle(doc);
    }
}

TEST_F(JsonTest, Utf8TextHoldsTheBytesOfEachCharacter) {
    // Pins the bytes themselves, so that a conversion fault shared by both paths cannot pass.
    const std::wstring filler(1025, L'a');
    const int32_t doc = Doc(L"[\"\u00E4\",\"" + filler + L"\u00E4\u0416\u4E2D\\ud83d\\ude00\\udc00\"]");
    const std::string a(1025, 'a');
    EXPECT_EQ(std::string(W_JSON_ToUtf8View(doc)), "[\"\\u00E4\",\"" + a +
                                                       "\xC3\xA4\xD0\x96\xE4\xB8\xAD\xF0\x9F\x98\x80\xEF\xBF\xBD"
                                                       "\"]");
    // Values set through the interface are written as the parsed ones are.
    const int32_t built = Doc(L"{}");
    ASSERT_EQ(W_JSON_SetStringByPath(built, L"s", L"\u0416\t"), 0);
    ASSERT_EQ(W_JSON_ObjectSetNumberByPath(built, L"n", -1e20), 0);
    EXPECT_EQ(std::string(W_JSON_ToUtf8View(built, 1, 2)), "{\r\n  \"n\": -1E+20,\r\n  \"s\": \"\\u0416\\t\"\r\n}");
}

TEST_F(JsonTest, Utf8TextsInTurnAndFailures) {
    // The thread's UTF-8 output is reused: texts of different sizes in turn are each whole; a failure gives an
    // empty text with the error recorded; the thread's last result stays the UTF-16 serialiser's.
    std::string longText = "[";
    for (int i = 0; i < 40000; ++i) {
        longText += (i ? ",\"v" : "\"v") + std::to_string(i) + "\"";
    }
    longText += "]";
    const int32_t large = Doc(W_JSON_Utf8ToWString(longText));
    const int32_t small = Doc(L"{\"a\":1}");
    EXPECT_EQ(W_JSON_ToString(small), L"{\"a\":1}");
    const int32_t freed = Doc(L"[1]");
    W_JSON_FreeHandle(freed);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(std::string(W_JSON_ToUtf8View(large)), longText);
        EXPECT_EQ(std::string(W_JSON_ToUtf8View(small)), "{\"a\":1}");
        EXPECT_EQ(W_JSON_GetLastResult(), L"{\"a\":1}");
        struct Case {
            int32_t handle;
            const wchar_t* inError;
        };
        for (const Case& c : {Case{0, L"is out of valid range."}, Case{freed, L"is inactive/not in use."}}) {
            SCOPED_TRACE(c.handle);
            EXPECT_TRUE(W_JSON_ToUtf8View(c.handle).empty());
            EXPECT_EQ(W_JSON_GetLastError(), kJsonErrArgument);
            EXPECT_TRUE(ErrorHas(L"W_JSON_ToUtf8View"));
            EXPECT_TRUE(ErrorHas(c.inError));
        }
    }
}
