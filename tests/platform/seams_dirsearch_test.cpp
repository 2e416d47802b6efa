/*
 * Checks file search by wildcard against real files in a temporary directory, and the name matcher
 * on its own against a table. The fixture fills the directory before each search test, and
 * search() runs one pattern from first match to close and returns the names in the order they
 * came. Patterns are UTF-16 with the directory in front, while the files are created under UTF-8
 * names.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/dirsearch.h"
#include "support/temp_dir.h"

namespace {

std::u16string wide(const std::string& ascii) {
    // Widens char by char without decoding, so it is right for ASCII only; other characters are
    // written as u"" literals.
    return std::u16string(ascii.begin(), ascii.end());
}

std::vector<std::u16string> search(const std::u16string& pattern) {
    std::vector<std::u16string> names;
    OsFindData data;
    OsFind find = os_find_first(pattern.c_str(), &data);
    if (find == nullptr) {
        return names;
    }
    // The first match is already in data when os_find_first returns, so it is stored before asking
    // for the next.
    do {
        names.emplace_back(data.name);
    } while (os_find_next(find, &data));
    EXPECT_FALSE(os_find_next(find, &data));  // stays at the end
    os_find_close(find);
    return names;
}

class DirSearch : public ::testing::Test {
  protected:
    void SetUp() override {
        // The last name is UTF-8 for an a-umlaut, two bytes on disk but a single UTF-16 unit in
        // the results.
        for (const char* name : {"zeltB.so", "zelta.so", "ZELTc.SO", "zelt.so", "zeltd.so.bak",
                                 "other.so", "xzelt1.so", "zelt\xC3\xA4.so"}) {
            dir_.write(name, "x");
        }
        std::filesystem::create_directory(dir_.file("zeltdir.so"));  // not a regular file
        prefix_ = wide(dir_.path()) + u"/";
    }

    TempDir dir_{"seams"};
    std::u16string prefix_;
};

TEST_F(DirSearch, MatchesWithoutCaseAndReturnsBytewiseOrder) {
    // Bytewise: upper case before lower case, '.' before letters, UTF-8 after ASCII.
    EXPECT_EQ(search(prefix_ + u"zelt*.so"),
              (std::vector<std::u16string>{u"ZELTc.SO", u"zelt.so", u"zeltB.so", u"zelta.so",
                                           u"zelt\u00E4.so"}));
    // A ? takes exactly one character, so zelt.so drops out, and the two-byte umlaut still counts
    // as one.
    EXPECT_EQ(
        search(prefix_ + u"ZELT?.so"),
        (std::vector<std::u16string>{u"ZELTc.SO", u"zeltB.so", u"zelta.so", u"zelt\u00E4.so"}));
    EXPECT_EQ(search(prefix_ + u"*.bak"), (std::vector<std::u16string>{u"zeltd.so.bak"}));
}

TEST_F(DirSearch, NothingFoundOrNoDirectory) {
    OsFindData data;
    EXPECT_EQ(os_find_first((prefix_ + u"nothing*.so").c_str(), &data), nullptr);
    EXPECT_EQ(os_find_first((prefix_ + u"missing/zelt*.so").c_str(), &data), nullptr);
    // The directory exists under exactly this name, yet is not found even without a wildcard.
    EXPECT_EQ(os_find_first((prefix_ + u"zeltdir.so").c_str(), &data), nullptr);
    EXPECT_EQ(os_find_first(nullptr, &data), nullptr);
    EXPECT_EQ(os_find_first(prefix_.c_str(), &data), nullptr);  // empty name pattern
    os_find_close(nullptr);
}

TEST(NameMatch, WildcardTable) {
    struct Case {
        const char16_t* name;
        const char16_t* pattern;
        bool matches;
    };
    // The pattern has to cover the whole name: text left over at either end, as in zelt.so.bak or
    // xzelt.so, is no match.
    const Case cases[] = {
        {u"zelt.so", u"zelt*.so", true},
        {u"ZeLtX.So", u"zelt*.so", true},
        {u"zelt.so.bak", u"zelt*.so", false},
        {u"xzelt.so", u"zelt*.so", false},
        {u"abcbc", u"a*bc", true},  // the * has to give back what it took
        {u"abcbd", u"a*bc", false},
        {u"ab", u"a?c", false},
        {u"abc", u"a?c", true},
        {u"ac", u"a?c", false},
        {u"", u"*", true},
        {u"a", u"", false},
        {u"abc", u"***", true},
        {u"\u00C4", u"\u00E4", false},  // only ASCII letters fold
        {u"[x]", u"[x]", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(os_name_matches(c.name, c.pattern), c.matches)
            << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
    }
    EXPECT_FALSE(os_name_matches(nullptr, u"*"));
}

}  // namespace
