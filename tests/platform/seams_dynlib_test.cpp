/*
 * Loads a small test library through the os_library calls and checks how loads and unloads balance
 * and what failures return. The library's exported function returns a count that goes up with each
 * call, so its value shows whether two loads share one mapping or a fresh one was made. The tests
 * share the process, so each has to unload what it loaded, or a later one would find the library
 * still mapped.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/os/dynlib.h"

namespace {

std::u16string library_path() {
    std::string path = WOM_SEAMS_TESTLIB;
    return std::u16string(path.begin(), path.end());
}

using BumpFunction = int (*)();

int bump(OsLibrary library) {
    auto function =
        reinterpret_cast<BumpFunction>(os_library_symbol(library, "seams_testlib_bump"));
    // -1 stands for a missing symbol and cannot be mistaken for a count, which starts at 1.
    return function == nullptr ? -1 : function();
}

TEST(DynLib, LoadedTwiceNeedsTwoUnloads) {
    const std::u16string path = library_path();
    // The exact counts below hold only if the library is not mapped yet.
    ASSERT_FALSE(os_library_is_loaded(path.c_str()));

    OsLibrary first = os_library_load(path.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(bump(first), 1);
    OsLibrary second = os_library_load(path.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(bump(second), 2);  // the same mapping, the same data

    ASSERT_TRUE(os_library_unload(first));
    EXPECT_TRUE(os_library_is_loaded(path.c_str()));
    EXPECT_EQ(bump(second), 3);  // still mapped after one unload

    ASSERT_TRUE(os_library_unload(second));
    EXPECT_FALSE(os_library_is_loaded(path.c_str()));

    // A fresh load maps it anew: its data starts over.
    OsLibrary again = os_library_load(path.c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(bump(again), 1);
    EXPECT_TRUE(os_library_unload(again));
}

TEST(DynLib, FailuresGiveNull) {
    const std::u16string path = library_path();
    EXPECT_EQ(os_library_load(nullptr), nullptr);
    EXPECT_EQ(os_library_load(u""), nullptr);
    EXPECT_EQ(os_library_load((path + u".missing").c_str()), nullptr);
    // 0xD800 is the first half of a surrogate pair and u'x' cannot be the second, so the path is
    // not valid UTF-16 and has no UTF-8 form.
    const char16_t lone_surrogate[] = {u'/', 0xD800, u'x', 0};
    EXPECT_EQ(os_library_load(lone_surrogate), nullptr);

    OsLibrary library = os_library_load(path.c_str());
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(os_library_symbol(library, "no_such_export"), nullptr);
    EXPECT_EQ(os_library_symbol(library, nullptr), nullptr);
    EXPECT_EQ(os_library_symbol(nullptr, "seams_testlib_bump"), nullptr);
    EXPECT_TRUE(os_library_unload(library));
    EXPECT_FALSE(os_library_unload(nullptr));
    EXPECT_FALSE(os_library_is_loaded(nullptr));
}

}  // namespace

namespace {

#ifdef WOM_TEST_HOOKS
TEST(DynLib, CountsSuccessfulLoadsAndUnloads) {
    const std::u16string path = library_path();
    // The counters may already hold loads from other tests in this process, so only the
    // differences from here on are compared.
    uint32_t loads = os_test_library_loads();
    uint32_t unloads = os_test_library_unloads();
    OsLibrary first = os_library_load(path.c_str());
    ASSERT_NE(first, nullptr);
    OsLibrary second = os_library_load(path.c_str());
    ASSERT_NE(second, nullptr);
    // Neither this failed load nor the null unload after it may change the counters.
    EXPECT_EQ(os_library_load((path + u".missing").c_str()), nullptr);
    EXPECT_FALSE(os_library_unload(nullptr));
    EXPECT_TRUE(os_library_is_loaded(path.c_str()));  // takes and gives back its own load
    EXPECT_EQ(os_test_library_loads() - loads, 2u);
    EXPECT_EQ(os_test_library_unloads() - unloads, 0u);
    EXPECT_TRUE(os_library_unload(first));
    EXPECT_TRUE(os_library_unload(second));
    EXPECT_EQ(os_test_library_unloads() - unloads, 2u);
}
#endif

}  // namespace
