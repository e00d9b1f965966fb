// Texts of parsed nodes: they live in their parse's arena, which must outlast every node that still points into
// it, wherever the node went, and must go once none does.
#include <functional>
#include <string>
#include <vector>

#include "json/internal.h"
#include "json_fixture.h"

namespace {

// A source document whose texts are long enough to need heap storage of their own, with escapes resolved.
const wchar_t kSource[] =
    L"[\"first element text, long enough to need storage of its own\","
    L"{\"key with \\u00e9scape and \\\"quotes\\\"\":\"value \\n with escapes of several kinds\",\"n\":-12.5e3},"
    L"\"third\"]";

// Parses other documents of texts the same size, so that a freed arena's storage is written over before the
// moved nodes are read again.
void Overwrite() {
    const std::wstring filler = L"[\"" + std::wstring(200, L'#') + L"\",{\"" + std::wstring(60, L'%') + L"\":\"" +
                                std::wstring(80, L'@') + L"\"}]";
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(W_JSON_ParseString(filler), 0);
    }
}

// The form the serializer writes: non-ASCII characters as upper-case \u escapes.
std::wstring Written(std::wstring text) {
    const std::wstring lower = L"\\u00e9";
    for (size_t at = text.find(lower); at != std::wstring::npos; at = text.find(lower, at)) {
        text.replace(at, lower.size(), L"\\u00E9");
    }
    return text;
}

int32_t Element(int32_t doc, int32_t index) {
    std::vector<int32_t> ids;
    EXPECT_GT(W_JSON_Node_GetChildIDs(W_JSON_Node_GetRootNode(doc), ids), index);
    return static_cast<size_t>(index) < ids.size() ? ids[static_cast<size_t>(index)] : 0;
}

}  // namespace

TEST_F(JsonTest, ParsedTextsFollowTheirNodesIntoOtherDocuments) {
    const std::wstring member =
        L"{\"key with \\u00e9scape and \\\"quotes\\\"\":\"value \\n with escapes of several kinds\",\"n\":-12.5e3}";
    struct Case {
        const char* name;
        // Takes nodes of `source` into `target` (whose root is an empty object) and may free `source`.
        std::function<void(int32_t source, int32_t target)> move;
        std::wstring expected;
    };
    const Case cases[] = {
        {"unlinked element attached under a key",
         [](int32_t source, int32_t target) {
             const int32_t e = Element(source, 1);
             W_JSON_Node_RemoveChild(W_JSON_Node_GetRootNode(source), e);
             W_JSON_Node_AddChild(W_JSON_Node_GetRootNode(target), e, L"moved");
         },
         L"{\"moved\":" + member + L"}"},
        {"detached root attached",
         [](int32_t source, int32_t target) {
             const int32_t root = W_JSON_Node_GetRootNode(source);
             W_JSON_DetachRootNode(source);
             W_JSON_Node_AddChild(W_JSON_Node_GetRootNode(target), root, L"all");
         },
         std::wstring(L"{\"all\":") + kSource + L"}"},
        {"element put in place of a member",
         [](int32_t source, int32_t target) {
             const int32_t e = Element(source, 0);
             W_JSON_Node_RemoveChild(W_JSON_Node_GetRootNode(source), e);
             ASSERT_EQ(W_JSON_SetStringByPath(target, L"slot", L"x"), 0);
             ASSERT_EQ(W_JSON_ReplaceNode(target, L"slot", e), 0);
         },
         L"{\"slot\":\"first element text, long enough to need storage of its own\"}"},
        {"subtree duplicated",
         [](int32_t source, int32_t target) {
             const int32_t copy = W_JSON_Node_DuplicateSubtree(Element(source, 1), 0);
             ASSERT_NE(copy, 0);
             W_JSON_Node_AddChild(W_JSON_Node_GetRootNode(target), copy, L"copy");
         },
         L"{\"copy\":" + member + L"}"},
        {"raw text set at a path",  // parsed into a document of its own, whose root then moves
         [&member](int32_t, int32_t target) { ASSERT_EQ(W_JSON_SetRawJsonByPath(target, L"raw", member), 0); },
         L"{\"raw\":" + member + L"}"},
        {"raw text appended to an array",
         [&member](int32_t, int32_t target) {
             ASSERT_EQ(W_JSON_SetRawJsonByPath(target, L"list", L"[]"), 0);
             ASSERT_EQ(W_JSON_ArrayAppendRaw(target, L"list", member), 0);
         },
         L"{\"list\":[" + member + L"]}"},
        {"documents merged",
         [&member](int32_t source, int32_t target) {
             const int32_t object = Doc(member);
             ASSERT_EQ(W_JSON_MergeDocuments(target, object), 0);
             W_JSON_FreeHandle(object);
             (void)source;
         },
         member},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        W_JSON_Init();
        const int32_t source = Doc(kSource);
        const int32_t target = Doc(L"{}");
        c.move(source, target);
        W_JSON_FreeHandle(source);
        Overwrite();
        EXPECT_EQ(W_JSON_ToString(target), Written(c.expected));
        W_JSON_FreeAllHandles();
        EXPECT_EQ(INT_JSON_ArenaCount(), 0);
    }
}

TEST_F(JsonTest, ParsedTextsSurviveEditsAroundThem) {
    const int32_t doc = Doc(L"{\"a\":\"alpha text\",\"b\":{\"inner key\":\"beta text\"},\"c\":[\"gamma\",7]}");
    ASSERT_EQ(W_JSON_SetStringByPath(doc, L"a", L"a replacement longer than the parsed text"), 0);
    ASSERT_EQ(W_JSON_SetStringByPath(doc, L"b.added", L"new"), 0);
    ASSERT_EQ(W_JSON_ObjectRemoveKey(doc, L"c"), 0);
    const int32_t inner = W_JSON_FindNodeByPath(doc, L"b.inner key");
    EXPECT_EQ(W_JSON_Node_GetName(inner), L"inner key");
    EXPECT_EQ(W_JSON_GetStringByNode(inner), L"beta text");
    // A parsed number edited in place, then a boolean read back from the literal it was parsed from.
    const int32_t other = Doc(L"[12345678901234567890, tRUE]");
    ASSERT_EQ(W_JSON_SetValueByPath(other, L"[0]", L"1", kJsonTypeNumber), 0);
    EXPECT_EQ(W_JSON_ToString(other), L"[1,true]");
    Overwrite();
    EXPECT_EQ(W_JSON_ToString(doc),
              L"{\"a\":\"a replacement longer than the parsed text\",\"b\":{\"added\":\"new\",\"inner "
              L"key\":\"beta text\"}}");
    W_JSON_FreeAllHandles();
    EXPECT_EQ(INT_JSON_ArenaCount(), 0);
}

TEST_F(JsonTest, TextsOfEveryLengthRoundTripAcrossArenaBlocks) {
    // Many short texts fill several blocks; long ones (plain and escaped) take blocks of their own between them.
    std::wstring text = L"[";
    for (int i = 0; i < 3000; ++i) {
        if (i) {
            text += L',';
        }
        if (i % 500 == 7) {
            text += L"\"" + std::wstring(20000 + static_cast<size_t>(i), L'a') + L"\"";
        } else if (i % 500 == 9) {
            text += L"\"" + std::wstring(9000, L'b') + L"\\u00e9\\n\"";
        } else {
            text += L"{\"k" + std::to_wstring(i) + L"\":\"text " + std::to_wstring(i) + L" \\\\ end\"}";
        }
    }
    text += L"]";
    const int32_t doc = Doc(text);
    EXPECT_EQ(W_JSON_ToString(doc), Written(text));
    W_JSON_FreeHandle(doc);
    EXPECT_EQ(INT_JSON_ArenaCount(), 0);

    // A parse that fails leaves no arena behind.
    EXPECT_EQ(W_JSON_ParseString(L"[\"a\",\"b\",{\"c\":\"d\"},"), 0);
    EXPECT_EQ(INT_JSON_ArenaCount(), 0);
}

// A freed id keeps a small text block for the next node that takes it; that node must never show the old text,
// whether it is made through the interface (empty, shorter or longer texts) or by a parse (borrowed texts).
TEST_F(JsonTest, ReusedIdsNeverShowTheirFormerTexts) {
    const int32_t first = W_JSON_Node_Create(kJsonTypeString, 0, L"former key", L"former value text");
    const int32_t second = W_JSON_Node_Create(kJsonTypeString, 0, L"another key", L"another former value");
    INT_FreeNodeRecursive(first);
    INT_FreeNodeRecursive(second);

    struct Case {
        int32_t type;
        std::wstring value;
    };
    const Case cases[] = {{kJsonTypeNull, L""}, {kJsonTypeString, L"short"}, {kJsonTypeNumber, L"42"}};
    for (const Case& c : cases) {
        const int32_t id = W_JSON_Node_Create(c.type, 0, L"", c.value);
        SCOPED_TRACE(testing::Message() << "id " << id << " value " << testing::PrintToString(c.value));
        ASSERT_TRUE(id == first || id == second);
        EXPECT_EQ(JSON_Node_GetValue(id), c.value);
        EXPECT_EQ(W_JSON_Node_GetName(id), L"");
        INT_FreeNodeRecursive(id);
    }
    // Parsed nodes on the same ids read their own texts, also those that set none (a root, a null).
    INT_FreeNodeRecursive(W_JSON_Node_Create(kJsonTypeString, 0, L"former key", L"former value text"));
    INT_FreeNodeRecursive(W_JSON_Node_Create(kJsonTypeString, 0, L"another key", L"another former value"));
    const int32_t doc = Doc(L"[null]");
    const int32_t root = W_JSON_Node_GetRootNode(doc);
    EXPECT_TRUE(root == first || root == second);
    EXPECT_EQ(W_JSON_Node_GetName(root), L"");
    EXPECT_EQ(JSON_Node_GetValue(root), L"");
    EXPECT_EQ(JSON_Node_GetValue(W_JSON_FindNodeByPath(doc, L"[0]")), L"");
    EXPECT_EQ(W_JSON_ToString(doc), L"[null]");
}
