/*
 * Exercises the COM-style layer through its public calls: result codes, GUID parsing and
 * comparison, a query through an IUnknown pointer, length-prefixed BSTR strings, and the holder
 * that owns them. The tests do not depend on one another, but strings are shared state in one
 * sense: hook builds compare a count of live strings before and after a scope, so a string that is
 * not freed shows up there. Expectations that differ between the system's own implementation and
 * the portable one are split by _WIN32. WOM_TEST_HOOKS adds the live count and the injected
 * allocation failures.
 */
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "platform/com/bstr.h"
#include "platform/com/bstr_holder.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/unknown.h"

namespace {

TEST(HResult, WindowsValuesAndTests) {
    struct Case {
        HRESULT code;
        uint32_t value;
        bool success;
    };
    const Case cases[] = {
        {S_OK, 0, true},
        {S_FALSE, 1, true},
        {E_NOTIMPL, 0x80004001, false},
        {E_NOINTERFACE, 0x80004002, false},
        {E_POINTER, 0x80004003, false},
        {E_FAIL, 0x80004005, false},
        {E_OUTOFMEMORY, 0x8007000E, false},
        {E_INVALIDARG, 0x80070057, false},
    };
    for (const Case& c : cases) {
        // HRESULT is signed, so failure codes are negative numbers; the cast compares bit
        // patterns, such as 0x80004005 for E_FAIL.
        EXPECT_EQ(static_cast<uint32_t>(c.code), c.value);
        EXPECT_EQ(SUCCEEDED(c.code), c.success);
        EXPECT_EQ(FAILED(c.code), !c.success);
    }
    // The build stops if these can no longer be evaluated at compile time. S_FALSE is 1 and still
    // a success, so callers cannot test for failure by comparing with zero.
    static_assert(SUCCEEDED(S_FALSE) && FAILED(E_FAIL));
}

TEST(Guid, TextFormAndEquality) {
    constexpr GUID from_text = make_guid("6B29FC40-CA47-1067-B31D-00DD010662DA");
    // The first three text groups become whole numbers, while the last two are taken byte by byte:
    // B31D gives 0xB3 then 0x1D, whatever the byte order of the machine.
    constexpr GUID by_fields = {
        0x6B29FC40, 0xCA47, 0x1067, {0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA}};
    static_assert(guid_equal(from_text, by_fields));
    // Lower-case digits must parse to the same value as upper-case ones.
    static_assert(guid_equal(make_guid("6b29fc40-ca47-1067-b31d-00dd010662da"), by_fields));
    EXPECT_TRUE(from_text == by_fields);

#ifdef _WIN32
    // The system's IID_IUnknown is a variable of its library, not a constant.
    EXPECT_TRUE(guid_equal(IID_IUnknown, make_guid("00000000-0000-0000-C000-000000000046")));
#else
    static_assert(IID_IUnknown.Data1 == 0 && IID_IUnknown.Data2 == 0 && IID_IUnknown.Data3 == 0);
    static_assert(IID_IUnknown.Data4[0] == 0xC0 && IID_IUnknown.Data4[7] == 0x46);
#endif
    // 4 + 2 + 2 + 8 bytes, with no padding between the fields.
    static_assert(sizeof(GUID) == 16);

    // Each field takes part in the comparison.
    for (int field = 0; field < 11; ++field) {
        // Starts from an equal copy and flips one bit per round. Fields 0 to 2 are Data1 to Data3,
        // and 3 to 10 select Data4[0] to Data4[7].
        GUID other = by_fields;
        if (field == 0) {
            other.Data1 ^= 1;
        } else if (field == 1) {
            other.Data2 ^= 1;
        } else if (field == 2) {
            other.Data3 ^= 1;
        } else {
            other.Data4[field - 3] ^= 1;
        }
        EXPECT_FALSE(other == by_fields) << field;
        EXPECT_FALSE(IsEqualGUID(other, by_fields)) << field;
    }
}

// The smallest object in the COM style: counts its references and answers IUnknown only.
class Counted final : public IUnknown {
  public:
    // The null check comes first because both later paths write through the pointer. A refusal
    // clears the caller's pointer, and a match takes a reference that the caller has to release.
    HRESULT WOM_STDCALL QueryInterface(const IID& iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (!(iid == IID_IUnknown)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    ULONG WOM_STDCALL AddRef() override { return ++references_; }
    // Reaching zero deletes nothing, which is what lets the test keep the object on its stack.
    ULONG WOM_STDCALL Release() override { return --references_; }
    // Starts at one for the creator: a successful query raises it to 2, and the matching Release
    // returns 1.
    ULONG references_ = 1;
};

TEST(Unknown, CallsThroughTheInterface) {
    Counted object;
    IUnknown* unknown = &object;
    void* found = nullptr;
    EXPECT_EQ(unknown->QueryInterface(IID_IUnknown, &found), S_OK);
    EXPECT_EQ(found, unknown);
    EXPECT_EQ(unknown->Release(), 1u);
    // Gives the variable a non-null value, so the null seen after the refused query must have been
    // written by that query.
    found = &found;
    EXPECT_EQ(unknown->QueryInterface(make_guid("00000001-0000-0000-C000-000000000046"), &found),
              E_NOINTERFACE);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(unknown->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

// Reads the four bytes in front of the text, so it needs a non-null pointer that came from the
// allocator. Copying with memcpy avoids reading through a pointer of the wrong type.
uint32_t stored_byte_length(BSTR text) {
    uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<const unsigned char*>(text) - 4, 4);
    return bytes;
}

TEST(Bstr, LayoutAndLengths) {
    BSTR text = SysAllocString(u"abc");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 3u);
    // Three units of two bytes; the terminator is counted in neither length.
    EXPECT_EQ(SysStringByteLen(text), 6u);
    EXPECT_EQ(stored_byte_length(text), 6u);  // the length sits right before the text
    EXPECT_EQ(std::u16string(bstr_chars(text)), u"abc");
    EXPECT_EQ(text[3], 0);
    SysFreeString(text);

    // An empty string is a real allocation, unlike null, and has to be freed as well.
    BSTR empty = SysAllocString(u"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    EXPECT_EQ(empty[0], 0);
    SysFreeString(empty);

    // The source has 'd' at index 3, so the terminator must be added by the allocator and cannot
    // be copied along.
    BSTR part = SysAllocStringLen(u"abcdef", 3);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(std::u16string(bstr_chars(part)), u"abc");
    SysFreeString(part);

    BSTR zeros = SysAllocStringLen(u"a\0b", 3);  // embedded zeros are part of the text
    ASSERT_NE(zeros, nullptr);
    EXPECT_EQ(SysStringLen(zeros), 3u);
    EXPECT_EQ(zeros[2], u'b');
    SysFreeString(zeros);

    // A null source reserves room for the given length. Only the terminator behind the room is
    // checked, not what the four units hold.
    BSTR room = SysAllocStringLen(nullptr, 4);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(SysStringLen(room), 4u);
    EXPECT_EQ(room[4], 0);
    SysFreeString(room);

    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);
    // A byte length that would not fit in 32 bits is refused before anything is allocated.
    EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
    // 0x7FFFFFFF units make 0xFFFFFFFE bytes, which still fit, but the four-byte length and the
    // two-byte terminator push the total past 32 bits.
    EXPECT_EQ(SysAllocStringLen(nullptr, 0x7FFFFFFFu), nullptr);
}

TEST(Bstr, VarBstrCmpTable) {
    BSTR empty = SysAllocString(u"");
    BSTR a = SysAllocString(u"a");
    BSTR upper_a = SysAllocString(u"A");
    BSTR b = SysAllocString(u"b");
    BSTR ab = SysAllocString(u"ab");
    BSTR abc = SysAllocString(u"abc");
    BSTR abd = SysAllocString(u"abd");
    // The explicit length is needed here, since SysAllocString would stop at the embedded zero and
    // yield just "a".
    BSTR a_zero_b = SysAllocStringLen(u"a\0b", 3);
    BSTR high_bmp = SysAllocString(u"\uFFFF");
    // Stored as the pair 0xD800 0xDC00, so its first unit is below 0xFFFF although its code point
    // is higher.
    BSTR supplementary = SysAllocString(u"\U00010000");
    struct Case {
        BSTR left;
        BSTR right;
        HRESULT result;
    };
    // Null equals empty in either order, and a string sorts before a longer one that it begins, as
    // ab before abc.
    const Case cases[] = {
        {nullptr, nullptr, VARCMP_EQ},
        {nullptr, empty, VARCMP_EQ},
        {empty, nullptr, VARCMP_EQ},
        {a, nullptr, VARCMP_GT},
        {nullptr, a, VARCMP_LT},
        {a, a, VARCMP_EQ},
        {a, b, VARCMP_LT},
        {b, a, VARCMP_GT},
        {abc, abd, VARCMP_LT},
        {ab, abc, VARCMP_LT},
        {abc, ab, VARCMP_GT},
#ifdef _WIN32
        // The system compares in the locale's order, where case counts after the letter.
        {upper_a, a, VARCMP_GT},
        {a_zero_b, a, VARCMP_GT},
#else
        {upper_a, a, VARCMP_LT},  // case counts
        {a_zero_b, a, VARCMP_GT},
        {high_bmp, supplementary, VARCMP_GT},  // code units, not code points
#endif
    };
    int row = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(VarBstrCmp(c.left, c.right, LOCALE_USER_DEFAULT, 0), c.result) << row++;
    }
    // The rows only borrow the strings and several share one, so freeing goes by string and not by
    // row.
    for (BSTR text : {empty, a, upper_a, b, ab, abc, abd, a_zero_b, high_bmp, supplementary}) {
        SysFreeString(text);
    }
}

TEST(BstrHolder, OwnsAndHandsOn) {
#ifdef WOM_TEST_HOOKS
    // A baseline, so the checks below hold whatever the count was on entry.
    const int32_t live = com_test_live_bstrs();
#endif
    {
        BstrHolder first(SysAllocString(u"one"));
        EXPECT_EQ(first.length(), 3u);
        BstrHolder second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(std::u16string(bstr_chars(second.get())), u"one");

        // out() exposes the raw pointer for functions that return a string through a parameter. It
        // is used first on an empty holder, then on a full one, which has to free its string
        // before the new one is stored.
        BstrHolder third;
        *third.out() = SysAllocString(u"three");
        third = std::move(second);  // frees "three"
        EXPECT_EQ(std::u16string(bstr_chars(third.get())), u"one");
        *third.out() = SysAllocString(u"four");  // frees "one"
        EXPECT_EQ(std::u16string(bstr_chars(third.get())), u"four");

        // After release() the caller owns the string and has to free it.
        BSTR kept = third.release();
        EXPECT_FALSE(third);
        SysFreeString(kept);
        third.reset(SysAllocString(u"five"));
#ifdef WOM_TEST_HOOKS
        // Of the strings made here only "five" is still alive, and the holder frees it at the end
        // of the scope.
        EXPECT_EQ(com_test_live_bstrs(), live + 1);
#endif
    }
#ifdef WOM_TEST_HOOKS
    EXPECT_EQ(com_test_live_bstrs(), live);
#endif
}

#ifdef WOM_TEST_HOOKS
TEST(Bstr, InjectedAllocationFailures) {
    // The arguments say which coming allocation fails and whether later ones fail too: here the
    // second fails once and the third works again.
    com_test_fail_bstr_allocation(2, false);
    BSTR first = SysAllocString(u"x");
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(SysAllocString(u"x"), nullptr);
    BSTR third = SysAllocString(u"x");
    EXPECT_NE(third, nullptr);

    com_test_fail_bstr_allocation(1, true);
    EXPECT_EQ(SysAllocString(u"x"), nullptr);
    EXPECT_EQ(SysAllocStringLen(nullptr, 2), nullptr);
    // Zero disarms the lasting failure; without it the next allocation, and those of later tests,
    // would return null.
    com_test_fail_bstr_allocation(0, false);
    BSTR after = SysAllocString(u"x");
    EXPECT_NE(after, nullptr);
    for (BSTR text : {first, third, after}) {
        SysFreeString(text);
    }
}
#endif

}  // namespace
