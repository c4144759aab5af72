// The C++ conveniences of qelerror.hpp change no result of the exports they wrap.
#include <gtest/gtest.h>

#include <thread>

#include "qelerror.hpp"
#include "support/results.h"

namespace {

// Checks that the scope objects keep the calling thread's business binding right and that the
// reading helpers report on whatever business is bound at that moment. A BusinessScope creates and
// binds a business, then removes it and restores the earlier binding on destruction; a
// JoinedBusiness binds to an existing identifier for its lifetime. The tests record errors inside
// such blocks and look at the binding and the stored entries afterwards through the plain exports.
// The last test reads the catalogue lists instead, between QelErr_Init and QelErr_Uninit.
TEST(CppHeader, ScopesBindJoinAndRemove) {
    std::string id;
    {
        qelerror::BusinessScope business;
        ASSERT_RESULT(QELERR_OK, business.result());
        id = business.id();
        EXPECT_EQ(id, QelErr_GetBusinessID());
        ASSERT_RESULT(QELERR_OK, SetComponentError("Main", 1, "main"));
        std::thread helper([&] {
            qelerror::JoinedBusiness joined(id);
            EXPECT_RESULT(QELERR_OK, joined.result());
            EXPECT_RESULT(QELERR_OK, SetComponentError("Helper", 2, "helper"));
        });
        // The thread must end before the reads below, or the count of 2 would depend on timing.
        helper.join();
        int result = -1;
        std::string text = qelerror::ReportText(&result);
        EXPECT_RESULT(QELERR_OK, result);
        EXPECT_EQ(GetComponentErrorXml(), text);
        qelerror::ErrorStack stack = qelerror::GetErrorStack();
        EXPECT_RESULT(QELERR_OK, stack.result);
        ASSERT_EQ(2, stack.record.count);
        // The newest entry comes first, so the helper's error, recorded second, is at index 0.
        EXPECT_STREQ("Helper", stack.record.entries[0].com_name);
    }
    EXPECT_STREQ("", QelErr_GetBusinessID());  // removed and unbound
    // Binding to a removed identifier still succeeds; it is the reads that report the business as
    // unknown.
    ASSERT_RESULT(QELERR_OK, QelErr_SetAsynBusinessID(id.c_str()));
    EXPECT_RESULT(QELERR_UNKNOWN_BUSINESS_ID, qelerror::GetErrorStack().result);
    int result = 0;
    EXPECT_EQ("", qelerror::ReportText(&result));
    EXPECT_RESULT(QELERR_UNKNOWN_BUSINESS_ID, result);
    QelErr_SetAsynBusinessID(nullptr);
}

// Scopes nest: an inner scope or join gives the thread back to the outer business,
// whose errors stay.
TEST(CppHeader, NestedScopesRestoreTheOuterBinding) {
    qelerror::BusinessScope outer;
    ASSERT_RESULT(QELERR_OK, outer.result());
    ASSERT_RESULT(QELERR_OK, SetComponentError("Outer", 1, "outer"));
    {
        qelerror::BusinessScope inner;
        ASSERT_RESULT(QELERR_OK, inner.result());
        EXPECT_EQ(inner.id(), QelErr_GetBusinessID());
    }
    EXPECT_EQ(outer.id(), QelErr_GetBusinessID());
    {
        // Destruction runs in reverse order: joined gives the thread back to other, then other
        // gives it back to outer. Swapping the two declarations would change what is tested.
        qelerror::BusinessScope other;
        qelerror::JoinedBusiness joined(outer.id());
        EXPECT_EQ(outer.id(), QelErr_GetBusinessID());
    }
    EXPECT_EQ(outer.id(), QelErr_GetBusinessID());
    qelerror::ErrorStack stack = qelerror::GetErrorStack();
    ASSERT_RESULT(QELERR_OK, stack.result);
    ASSERT_EQ(1, stack.record.count);
    EXPECT_STREQ("Outer", stack.record.entries[0].com_name);
}

// A scope removes its own business, not the one its code bound the thread to.
TEST(CppHeader, AScopeRemovesItsOwnBusinessWhateverTheThreadIsBoundTo) {
    const std::string other = CreateBusinessID();
    std::string own;
    {
        qelerror::BusinessScope scope;
        ASSERT_RESULT(QELERR_OK, scope.result());
        own = scope.id();
        ASSERT_RESULT(QELERR_OK, SetComponentError("Own", 1, "own"));
        // From here errors go to the other business, while the scope still has to remove the one
        // it created.
        ASSERT_RESULT(QELERR_OK, QelErr_SetBusinessID(other.c_str()));
        ASSERT_RESULT(QELERR_OK, SetComponentError("Other", 2, "other"));
    }
    EXPECT_STREQ("", QelErr_GetBusinessID());  // bound to nothing before the scope
    ASSERT_RESULT(QELERR_OK, QelErr_SetAsynBusinessID(other.c_str()));
    qelerror::ErrorStack stack = qelerror::GetErrorStack();
    EXPECT_RESULT(QELERR_OK, stack.result);
    ASSERT_EQ(1, stack.record.count);
    EXPECT_STREQ("Other", stack.record.entries[0].com_name);
    ASSERT_RESULT(QELERR_OK, QelErr_SetAsynBusinessID(own.c_str()));
    EXPECT_RESULT(QELERR_UNKNOWN_BUSINESS_ID, qelerror::GetErrorStack().result);
    // The removal acts on the bound business, and the thread was last bound to own.
    ASSERT_RESULT(QELERR_OK, QelErr_SetAsynBusinessID(other.c_str()));
    QelErr_RemoveComponentError();
}

TEST(CppHeader, ListsAsVectors) {
    EXPECT_TRUE(qelerror::Languages().empty());
    QelErr_Init();
    std::vector<std::string> languages = qelerror::Languages();
    EXPECT_EQ((std::vector<std::string>{"en-us", "zh-cn"}), languages);
    // Each module is one string, its name and its description joined by a bar.
    EXPECT_EQ((std::vector<std::string>{"system|System Error Code"}), qelerror::Modules("en-us"));
    QelErr_Uninit();
}

}  // namespace
