#include <gtest/gtest.h>

#include <utility>

#include "json/json_doc.h"
#include "tests/json/json_fixture.h"

namespace {

// A freed handle has no root any more; a live one does.
bool Live(int32_t handle) {
    return W_JSON_Node_GetRootNode(handle) > 0;
}

TEST_F(JsonTest, JsonDocFreesItsDocumentOnceAtScopeExit) {
    int32_t handle = 0;
    {
        JsonDoc doc(Doc(L"{\"a\":1}"));
        handle = doc.get();
        ASSERT_TRUE(Live(handle));
        EXPECT_TRUE(static_cast<bool>(doc));
    }
    EXPECT_FALSE(Live(handle));
    // The slot is handed out again; a second free by a stale owner would destroy this newcomer.
    const int32_t next = Doc(L"[]");
    EXPECT_TRUE(Live(next));
    W_JSON_FreeHandle(next);
}

TEST_F(JsonTest, JsonDocMovedFromOwnerFreesNothing) {
    JsonDoc target;
    int32_t handle = 0;
    {
        JsonDoc source(Doc(L"{}"));
        handle = source.get();
        target = std::move(source);
        EXPECT_EQ(source.get(), 0);
        EXPECT_FALSE(static_cast<bool>(source));
    }
    EXPECT_TRUE(Live(handle));
    EXPECT_EQ(target.get(), handle);
    JsonDoc constructed(std::move(target));
    EXPECT_EQ(target.get(), 0);
    EXPECT_TRUE(Live(handle));
    constructed.reset();
    EXPECT_FALSE(Live(handle));
}

TEST_F(JsonTest, JsonDocReleaseHandsTheHandleOff) {
    int32_t handle = 0;
    {
        JsonDoc doc(Doc(L"{\"kept\":true}"));
        handle = doc.release();
        EXPECT_EQ(doc.get(), 0);
    }
    ASSERT_TRUE(Live(handle));
    W_JSON_FreeHandle(handle);
}

TEST_F(JsonTest, JsonDocResetFreesTheOldAndOwnsTheNew) {
    JsonDoc doc(Doc(L"{}"));
    const int32_t first = doc.get();
    const int32_t second = Doc(L"[]");
    doc.reset(second);
    EXPECT_FALSE(Live(first));
    EXPECT_TRUE(Live(second));
    EXPECT_EQ(doc.get(), second);
    doc = JsonDoc(0);  // a failed build (handle 0) owns nothing
    EXPECT_FALSE(Live(second));
    EXPECT_FALSE(static_cast<bool>(doc));
}

}  // namespace
