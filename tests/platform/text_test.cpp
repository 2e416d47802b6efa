// Text conversions between wide, UTF-8 and ANSI forms, and the wide path operations.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/text.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

// Copies each char to one unit without decoding, so it is right for ASCII alone. Tests with other
// letters append them as UTF-16 themselves.
std::u16string widen(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// Needs a terminated string and keeps just the low byte of each unit, which suffices for the ASCII
// paths compared here.
std::string narrow(const char16_t* wide) {
    std::string out;
    for (; *wide != 0; ++wide) out += static_cast<char>(*wide);
    return out;
}

}  // namespace

TEST(Text, WideToUtf8) {
    char* text = text_wide_to_utf8(u"\u00E9");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "\xC3\xA9");
    // The caller owns the returned text. Release takes the address of the pointer and sets it to
    // null, so the variable can be used again for the next conversion.
    text_free(&text);
    EXPECT_EQ(text, nullptr);

    text = text_wide_to_utf8(u"a\U0001F600\u20AC");
    ASSERT_NE(text, nullptr);
    // The emoji is a surrogate pair in UTF-16, and the two units must join into one four-byte
    // sequence, not two of three bytes.
    EXPECT_STREQ(text, "a\xF0\x9F\x98\x80\xE2\x82\xAC");
    text_free(&text);

    // Empty input gives null just as null input does, so callers of these conversions must be
    // ready for null even when they passed a valid string.
    EXPECT_EQ(text_wide_to_utf8(u""), nullptr);
    EXPECT_EQ(text_wide_to_utf8(nullptr), nullptr);
}

TEST(Text, Utf8AndAnsiToWideAndUtf8) {
    char16_t* wide = text_utf8_to_wide("x\xC3\xA9\xF0\x9F\x98\x80");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::u16string(wide), u"x\u00E9\U0001F600");
    text_free(&wide);
    EXPECT_EQ(wide, nullptr);
    EXPECT_EQ(text_utf8_to_wide(""), nullptr);
    EXPECT_EQ(text_utf8_to_wide(nullptr), nullptr);

#ifdef _WIN32
    // The system's ANSI code page (1252 in the test prefix): one byte per character.
    char* utf8 = text_ansi_to_utf8("caf\xE9 \x80");
    ASSERT_NE(utf8, nullptr);
    EXPECT_STREQ(utf8, "caf\xC3\xA9 \xE2\x82\xAC");
    text_free(&utf8);
#else
    // The ANSI code page is UTF-8, so the text passes through unchanged...
    char* utf8 = text_ansi_to_utf8("caf\xC3\xA9 \xE2\x82\xAC");
    ASSERT_NE(utf8, nullptr);
    EXPECT_STREQ(utf8, "caf\xC3\xA9 \xE2\x82\xAC");
    text_free(&utf8);
    // ...and what is not UTF-8 comes out as the replacement character.
    utf8 = text_ansi_to_utf8("a\xFF");
    ASSERT_NE(utf8, nullptr);
    EXPECT_STREQ(utf8, "a\xEF\xBF\xBD");
    text_free(&utf8);
#endif
    EXPECT_EQ(text_ansi_to_utf8(""), nullptr);
    EXPECT_EQ(text_ansi_to_utf8(nullptr), nullptr);
}

// Both levels may be null: the address of the holder and the pointer inside it. Cleanup code can
// therefore run without checking either.
TEST(Text, FreeIgnoresNullHolders) {
    text_free(static_cast<char**>(nullptr));
    text_free(static_cast<char16_t**>(nullptr));
    char* empty = nullptr;
    text_free(&empty);
    EXPECT_EQ(empty, nullptr);
    char16_t* empty_wide = nullptr;
    text_free(&empty_wide);
    EXPECT_EQ(empty_wide, nullptr);
}

TEST(Text, TemporaryConversions) {
    EXPECT_FALSE(text_ansi_to_wide(nullptr));
    EXPECT_FALSE(text_wide_to_ansi(nullptr));

    // Unlike the functions that return a raw pointer, these keep empty text apart from null: the
    // holder tests true and contains a terminated empty string.
    auto empty_wide = text_ansi_to_wide("");
    ASSERT_TRUE(empty_wide);
    EXPECT_EQ(empty_wide.get()[0], 0);
    auto empty_narrow = text_wide_to_ansi(u"");
    ASSERT_TRUE(empty_narrow);
    EXPECT_STREQ(empty_narrow.get(), "");

#ifdef _WIN32
    auto wide = text_ansi_to_wide("\xE9\x80!");
    ASSERT_TRUE(wide);
    EXPECT_EQ(std::u16string(wide.get()), u"\u00E9\u20AC!");
    auto ansi = text_wide_to_ansi(u"\u20AC\u20AC\u20AC");
    ASSERT_TRUE(ansi);
    EXPECT_STREQ(ansi.get(), "\x80\x80\x80");
    // The moved text is the ANSI form, so its expected bytes differ by platform: one byte for each
    // euro sign in the Windows code page, three in UTF-8.
    const char* const kMoved = "\x80\x80\x80";
#else
    auto wide = text_ansi_to_wide("\xC3\xA9\xE2\x82\xAC!");
    ASSERT_TRUE(wide);
    EXPECT_EQ(std::u16string(wide.get()), u"\u00E9\u20AC!");

    // Three bytes for each unit: more than twice the units, which must still fit.
    auto ansi = text_wide_to_ansi(u"\u20AC\u20AC\u20AC");
    ASSERT_TRUE(ansi);
    EXPECT_STREQ(ansi.get(), "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC");

    const char* const kMoved = "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC";
#endif

    // The holder moves with its text.
    auto moved = std::move(ansi);
    // After the move the source must test false, while the text stays readable through the new
    // holder.
    EXPECT_FALSE(ansi);
    EXPECT_STREQ(moved.get(), kMoved);
}

#ifdef _WIN32
// The real ANSI code page is not UTF-8: a name with "é" is one byte there, both ways, and a
// character the page lacks becomes its default character.
TEST(Text, WindowsAnsiCodePageIsTheSystems) {
    // The literal is split because a hex escape takes as many hex digits as follow it: written in
    // one piece, \xE9e would be read as the single value E9E.
    auto wide = text_ansi_to_wide(
        "Ren\xE9"
        "e");
    ASSERT_TRUE(wide);
    EXPECT_EQ(std::u16string(wide.get()), u"Ren\u00E9e");
    auto narrow = text_wide_to_ansi(u"Ren\u00E9e");
    ASSERT_TRUE(narrow);
    EXPECT_STREQ(narrow.get(),
                 "Ren\xE9"
                 "e");

    char* utf8 = text_ansi_to_utf8(
        "Ren\xE9"
        "e");
    ASSERT_NE(utf8, nullptr);
    EXPECT_STREQ(utf8,
                 "Ren\xC3\xA9"
                 "e");
    text_free(&utf8);

    auto unmappable = text_wide_to_ansi(u"Ren\u00E9e \u4E2D");
    ASSERT_TRUE(unmappable);
    EXPECT_STREQ(unmappable.get(),
                 "Ren\xE9"
                 "e ?");
}
#endif

// Gives each test its own directory. The TempDir object governs its lifetime and is released in
// TearDown, while dir_ is a plain copy of the path for building names.
class WidePaths : public ::testing::Test {
  protected:
    void SetUp() override {
        temp_.emplace("womtext");
        ASSERT_FALSE(temp_->path().empty());
        dir_ = temp_->path();
    }
    void TearDown() override { temp_.reset(); }
    std::string path(const std::string& name) const { return dir_.string() + "/" + name; }
    void touch(const std::string& name, size_t size = 0) const {
        write_file(path(name), std::string(size, 'x'));
    }

    std::filesystem::path dir_;

  private:
    std::optional<TempDir> temp_;
};

// A directory counts as existing, not just a file. Size 0 is ambiguous, since an empty file, a
// missing one and a null path all give it; path_exists tells them apart.
TEST_F(WidePaths, ExistsAndSize) {
    touch("f", 1234);
    EXPECT_TRUE(path_exists(widen(path("f")).c_str()));
    EXPECT_TRUE(path_exists(widen(dir_.string()).c_str()));
    EXPECT_FALSE(path_exists(widen(path("missing")).c_str()));
    EXPECT_FALSE(path_exists(u""));
    EXPECT_FALSE(path_exists(nullptr));

    EXPECT_EQ(path_file_size(widen(path("f")).c_str()), 1234u);
    touch("empty");
    EXPECT_EQ(path_file_size(widen(path("empty")).c_str()), 0u);
    EXPECT_EQ(path_file_size(widen(path("missing")).c_str()), 0u);
    EXPECT_EQ(path_file_size(nullptr), 0u);

    // Non-ASCII wide paths name the UTF-8 file.
    touch("caf\xC3\xA9", 5);
    // The file was created under its UTF-8 bytes, while this name holds the letter as one UTF-16
    // unit, so the lookup has to convert.
    std::u16string name = widen(path("caf")) + u"\u00E9";
    EXPECT_TRUE(path_exists(name.c_str()));
    EXPECT_EQ(path_file_size(name.c_str()), 5u);
    // A lone surrogate cannot name any file.
    EXPECT_FALSE(path_exists((widen(path("caf")) + char16_t(0xD800)).c_str()));
}

TEST_F(WidePaths, MakeUniqueCandidates) {
    // The path is rewritten in place. A free name stays as it is; otherwise a number goes in
    // before the last dot and rises from 1 until the name is free. With a.txt, a (1).txt and a
    // (2).txt taken, the answer is a (3).txt.
    struct Case {
        const char* what;
        std::vector<std::string> existing;
        std::string given, expected;
    } cases[] = {
        {"free already", {}, "wom_log_200401.txt", "wom_log_200401.txt"},
        {"first number", {"wom_log_200401.txt"}, "wom_log_200401.txt", "wom_log_200401 (1).txt"},
        {"skips taken numbers", {"a.txt", "a (1).txt", "a (2).txt"}, "a.txt", "a (3).txt"},
        {"no extension", {"name", "name (1)"}, "name", "name (2)"},
        {"trailing dot drops the dot", {"name."}, "name.", "name (1)"},
        {"last dot splits", {"x.tar.gz"}, "x.tar.gz", "x.tar (1).gz"},
        {"a taken directory counts too", {"d.dir/"}, "d.dir", "d (1).dir"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The directory is emptied for each case, or files from an earlier one would take names
        // that the next expects to be free.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directory(dir_);
        for (const auto& name : c.existing) {
            // A trailing slash is this table's mark for a directory and is removed before the
            // directory is made.
            if (name.back() == '/') {
                std::filesystem::create_directory(path(name.substr(0, name.size() - 1)));
            } else {
                touch(name);
            }
        }
        std::vector<char16_t> buffer(512, u'#');
        std::u16string given = widen(path(c.given));
        std::copy(given.begin(), given.end(), buffer.begin());
        // The buffer is filled with '#', so the terminator has to be set by hand; without it the
        // path would run on into the filling.
        buffer[given.size()] = 0;
        EXPECT_TRUE(path_make_unique(buffer.data(), 512));
        EXPECT_EQ(narrow(buffer.data()), path(c.expected));
    }
}

// The search for the last dot covers the whole path, not just the file name. For "v1.2/log" the
// dot in the folder name is the last one, so the number lands there and "2/log" is carried along
// as the extension.
TEST_F(WidePaths, MakeUniqueSplitsAtADotInAFolderName) {
    std::filesystem::create_directory(path("v1.2"));
    touch("v1.2/log");
    std::vector<char16_t> buffer(512);
    std::u16string given = widen(path("v1.2/log"));
    std::copy(given.begin(), given.end(), buffer.begin());
    // "<dir>/v1 (1).2/log" does not exist, so it is the answer even though its folder is missing.
    EXPECT_TRUE(path_make_unique(buffer.data(), 512));
    EXPECT_EQ(narrow(buffer.data()), path("v1 (1).2/log"));
}

TEST_F(WidePaths, MakeUniqueStaysInsideTheBuffer) {
    touch("ab.txt");
    std::u16string given = widen(path("ab.txt"));
    // " (1)" adds four characters and the terminator a fifth, but there is room for three. Two
    // characters are left for the longer name, so "ab (1).txt" is cut to the eight characters of
    // "ab (1).t".
    const uint32_t capacity = static_cast<uint32_t>(given.size() + 3);
    // Four units beyond the stated capacity act as a guard: they must still be '#' after the call.
    std::vector<char16_t> buffer(capacity + 4, u'#');
    std::copy(given.begin(), given.end(), buffer.begin());
    buffer[given.size()] = 0;
    // The candidate is cut to the room, terminator included.
    EXPECT_TRUE(path_make_unique(buffer.data(), capacity));
    EXPECT_EQ(narrow(buffer.data()), path("ab (1).t"));
    for (size_t i = capacity; i < buffer.size(); ++i) {
        EXPECT_EQ(buffer[i], u'#');
    }

    // A path that is not terminated inside its buffer is refused untouched.
    std::vector<char16_t> full(given.begin(), given.end());
    // This vector holds exactly the characters of the path and no zero, so the stated size ends
    // before any terminator is found.
    EXPECT_FALSE(path_make_unique(full.data(), static_cast<uint32_t>(full.size())));
    EXPECT_EQ(std::u16string(full.begin(), full.end()), given);
    EXPECT_FALSE(path_make_unique(nullptr, 10));
    char16_t one[1] = {0};
    // The pointer is valid here, but a capacity of 0 leaves no place even for a terminator, so the
    // call is refused.
    EXPECT_FALSE(path_make_unique(one, 0));
}
