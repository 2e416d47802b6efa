/*
 * Checks DiagnosticsLog by letting it write real files into a test directory and reading them
 * back. Tables of cases cover the registry switch, the archive threshold and the level prefixes;
 * single tests cover message text, paths, failures and two threads. Archiving happens while a log
 * object is made, so a test has to put its files in place before that. Stamped lines are matched
 * by pattern because the time varies; lines without a stamp are compared exactly.
 */
#include "log/diagnostics_log.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "log/log_settings.h"
#include "platform/os/sync.h"
#include "support/files.h"
#include "support/log_fixture.h"

namespace {

using logtest::SplitLines;
using logtest::Wide;

namespace fs = std::filesystem;

// Checks only the shape of the stamp: 12/31/06 23:59:59 fits, but so would 99/99/99 99:99:99.
constexpr char kStamp[] = R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d)";

class DiagnosticsLogTest : public logtest::LogTestDir {
  protected:
    // An enabled log on a file of the test directory.
    std::unique_ptr<DiagnosticsLog> MakeLog(const std::string& name = "test.log") {
        // The second argument is the disabled flag, so false gives a log that writes.
        return std::make_unique<DiagnosticsLog>(WideFile(name).c_str(), false,
                                                kLogArchiveThreshold);
    }
    // Only the first byte is the fill character; resizing adds zero bytes. The stream is a
    // temporary that closes at the end of its statement, so the byte is in the file before the
    // size is changed.
    void MakeFileOfSize(const std::string& name, uintmax_t size, char fill = 'a') {
        std::ofstream(File(name), std::ios::binary) << std::string(1, fill);
        fs::resize_file(File(name), size);
    }
};

// --- the registry switch -----------------------------------------------------------------

struct SwitchCase {
    const char* label;
    // Whether a registry is written at all; without one, line is not used.
    bool registry_file;
    // The value's line in the registry; none gives a registry that lacks the value.
    std::optional<std::string> line;
    bool on;
};

// The test library finds this by the argument's type, so it has to stay in the same namespace as
// the struct. Without it, a failing case would be shown as raw bytes.
void PrintTo(const SwitchCase& c, std::ostream* out) {
    *out << c.label;
}

class LogSwitchTest : public DiagnosticsLogTest,
                      public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(LogSwitchTest, OnlyANonzeroNumberSwitchesTheMonthlyLogOn) {
    const SwitchCase& c = GetParam();
    if (c.registry_file) {
        WriteRegistry(c.line);
    }
    EXPECT_EQ(log_switch_on(), c.on);

    // Open gives an object even when the switch is off; it is then a disabled log, not a null
    // pointer, so callers can write without asking first.
    std::unique_ptr<DiagnosticsLog> log = DiagnosticsLog::Open();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->disabled(), !c.on);
    EXPECT_EQ(log->ready(), c.on);
    // Off or on, a write reports success; only an enabled log leaves a file behind.
    EXPECT_TRUE(log->Write(kLogInfo, u"switch test %d", 7));
    std::string name = logtest::ExpectedMonthlyName();
    EXPECT_EQ(fs::exists(File(name)), c.on);
    if (c.on) {
        // The path is the bare monthly name, so the file turns up in the test directory only
        // because that is the current directory.
        EXPECT_EQ(log->path(), Wide(name));
        EXPECT_TRUE(std::regex_match(read_file(File(name)),
                                     std::regex(std::string(kStamp) + " INFO - switch test 7\n")));
    } else {
        EXPECT_EQ(log->path()[0], u'\0');
    }
    // Destroyed before the directory is looked at, so a file left behind on closing would be seen
    // too.
    log.reset();
#ifdef _WIN32
    // The registry is not a file there: only an enabled log leaves its file.
    EXPECT_EQ(fs::directory_iterator(dir_) == fs::directory_iterator(), !c.on);
#else
    // An iterator equal to the default one means an empty directory. The registry is a file in
    // that directory here, so it is empty exactly when none was written; the cases that switch the
    // log on all have one.
    EXPECT_EQ(fs::directory_iterator(dir_) == fs::directory_iterator(), !c.registry_file);
#endif
}

// The value must be a number other than zero: dword 1 and ffffffff switch the log on, the text "1"
// does not. The labels become parts of test names, so they have to be unique and free of spaces
// and signs.
INSTANTIATE_TEST_SUITE_P(
    Table, LogSwitchTest,
    ::testing::Values(SwitchCase{"NoRegistry", false, std::nullopt, false},
                      SwitchCase{"ValueAbsent", true, std::nullopt, false},
                      SwitchCase{"OtherValueOnly", true, "\"opaque_override_url\"=\"http://x/\"",
                                 false},
                      SwitchCase{"Zero", true, "\"sonotype_sdk_logging\"=dword:00000000", false},
                      SwitchCase{"TextOne", true, "\"sonotype_sdk_logging\"=\"1\"", false},
                      SwitchCase{"One", true, "\"sonotype_sdk_logging\"=dword:00000001", true},
                      SwitchCase{"AllBits", true, "\"sonotype_sdk_logging\"=dword:ffffffff", true}),
    [](const ::testing::TestParamInfo<SwitchCase>& info) { return info.param.label; });

// Success from a disabled log means that there was nothing to do, not that a line was written.
TEST_F(DiagnosticsLogTest, DisabledLogWritesNothingAndSucceeds) {
    DiagnosticsLog log(WideFile("off.log").c_str(), true, kLogArchiveThreshold);
    EXPECT_TRUE(log.disabled());
    EXPECT_FALSE(log.ready());
    EXPECT_EQ(log.path()[0], u'\0');  // a disabled log keeps no path
    // It still takes the plug-in directory, but writes nothing there.
    EXPECT_TRUE(log.SetDirectory(Wide(dir_).c_str()));
    EXPECT_TRUE(log.Write(kLogError, u"nothing"));
    EXPECT_FALSE(fs::exists(File(logtest::ExpectedMonthlyName())));
}

// --- archiving at creation ---------------------------------------------------------------

struct ArchiveCase {
    const char* label;
    uintmax_t size;
    // The plain .archive name is already in use, so the log has to find another one and leave the
    // older file as it is.
    bool first_archive_taken;
    const char* archive;  // null: not archived
};

void PrintTo(const ArchiveCase& c, std::ostream* out) {
    *out << c.label;
}

class LogArchiveTest : public DiagnosticsLogTest,
                       public ::testing::WithParamInterface<ArchiveCase> {};

TEST_P(LogArchiveTest, OnlyAFileAboveTheThresholdIsArchived) {
    const ArchiveCase& c = GetParam();
    const std::string log_name = "wom_log_200612.txt";
    MakeFileOfSize(log_name, c.size, 'L');
    if (c.first_archive_taken) {
        std::ofstream(File(log_name + ".archive"), std::ios::binary) << "older archive";
    }

    // The size check and the move happen in here, before a line is written.
    auto log = MakeLog(log_name);
    ASSERT_TRUE(log->ready());
    if (c.archive == nullptr) {
        // An unchanged size shows that making the log neither cut the file nor added to it.
        EXPECT_EQ(fs::file_size(File(log_name)), c.size);
    } else {
        // After the move the log's own name is free; the file comes back only with the first write
        // below.
        EXPECT_FALSE(fs::exists(File(log_name)));
        ASSERT_TRUE(fs::exists(File(c.archive)));
        EXPECT_EQ(fs::file_size(File(c.archive)), c.size);
    }
    if (c.first_archive_taken) {
        EXPECT_EQ(read_file(File(log_name + ".archive")), "older archive");
    }
    // The log goes on at its own name either way.
    EXPECT_TRUE(log->Write(kLogPlain, u"after"));
    std::string text = read_file(File(log_name));
    // Only the last six characters, "after" and the line feed, are compared, since a file that was
    // not archived still has its 6,500,000 bytes in front.
    EXPECT_EQ(text.substr(text.size() - 6), "after\n");
}

// The threshold itself is still allowed: 6500000 bytes stay and 6500001 are moved. The second pair
// repeats this with the first archive name taken, where the move goes to the name with (1) and the
// file that stays needs no name.
INSTANTIATE_TEST_SUITE_P(
    Table, LogArchiveTest,
    ::testing::Values(ArchiveCase{"Exactly", 6500000, false, nullptr},
                      ArchiveCase{"OneMore", 6500001, false, "wom_log_200612.txt.archive"},
                      ArchiveCase{"ExactlyWithArchive", 6500000, true, nullptr},
                      ArchiveCase{"OneMoreArchiveTaken", 6500001, true,
                                  "wom_log_200612.txt (1).archive"}),
    [](const ::testing::TestParamInfo<ArchiveCase>& info) { return info.param.label; });

// With the plain name and (1) both taken, the count goes on to (2); neither existing archive may
// be overwritten.
TEST_F(DiagnosticsLogTest, ArchiveSkipsEveryTakenNumber) {
    MakeFileOfSize("wom_log_200612.txt", 6500001);
    std::ofstream(File("wom_log_200612.txt.archive")) << "0";
    std::ofstream(File("wom_log_200612.txt (1).archive")) << "1";
    auto log = MakeLog("wom_log_200612.txt");
    EXPECT_TRUE(fs::exists(File("wom_log_200612.txt (2).archive")));
    EXPECT_EQ(read_file(File("wom_log_200612.txt (1).archive")), "1");
}

TEST_F(DiagnosticsLogTest, TheDirectoryOfTheMonthIsNeverArchivedThere) {
    // Pointing the log elsewhere later makes no archive check: a big file there stays put.
    fs::create_directory(File("plugins"));
    // Well above the threshold, and under the monthly name, because that is the name SetDirectory
    // puts after the directory.
    MakeFileOfSize("plugins/" + logtest::ExpectedMonthlyName(), 6600000);
    auto log = MakeLog();
    EXPECT_TRUE(log->SetDirectory(WideFile("plugins").c_str()));
    EXPECT_EQ(fs::file_size(File("plugins/" + logtest::ExpectedMonthlyName())), 6600000u);
}

// --- line format -------------------------------------------------------------------------

struct LevelCase {
    // A plain number, so that the table can also hold values that stand for no level.
    int32_t level;
    const char* word;  // null: no prefix at all
};

void PrintTo(const LevelCase& c, std::ostream* out) {
    *out << c.level;
}

class LogLevelTest : public DiagnosticsLogTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LogLevelTest, PrefixOfEachLevel) {
    auto log = MakeLog();
    ASSERT_TRUE(log->Write(GetParam().level, u"message %d", 42));
    // Level 4 has neither stamp nor word, so the whole line is the message; the others have stamp,
    // word and dash in front.
    std::string expected = GetParam().word == nullptr
                               ? std::string("message 42\n")
                               : std::string(kStamp) + " " + GetParam().word + " - message 42\n";
    std::string text = read_file(File("test.log"));
    EXPECT_TRUE(std::regex_match(text, std::regex(expected))) << text;
}

// Values beyond the known levels, negative ones included, are still written, under a word of their
// own. Zero is missing here because it writes no line; it has its own test.
INSTANTIATE_TEST_SUITE_P(Table, LogLevelTest,
                         ::testing::Values(LevelCase{1, "INFO"}, LevelCase{2, "WARNING"},
                                           LevelCase{3, "ERROR"}, LevelCase{4, nullptr},
                                           LevelCase{5, "UNKOWN"}, LevelCase{-1, "UNKOWN"},
                                           LevelCase{1000, "UNKOWN"}),
                         [](const ::testing::TestParamInfo<LevelCase>& info) {
                             int32_t level = info.param.level;
                             // A test name cannot contain a minus sign, so -1 becomes Minus1.
                             return (level < 0 ? "Minus" : "Level") +
                                    std::to_string(level < 0 ? -level : level);
                         });

TEST_F(DiagnosticsLogTest, LevelZeroSucceedsWithoutWriting) {
    auto log = MakeLog();
    EXPECT_TRUE(log->Write(kLogNone, u"invisible"));
    // The file is not even created, so the write returns before it opens anything.
    EXPECT_FALSE(fs::exists(File("test.log")));
}

TEST_F(DiagnosticsLogTest, PercentSignsInDataAreWrittenUnchanged) {
    auto log = MakeLog();
    // Full of format directives that must pass through as data. Were the finished message
    // formatted a second time, %s and %n would fetch arguments that were not passed.
    const char16_t* path = u"C:\\100%\\%d%s%ws%n%x %%";
    ASSERT_TRUE(log->Write(kLogPlain, u"Loading %ws", path));
    ASSERT_TRUE(log->Write(kLogPlain, u"narrow %s", "50% of %d"));
    EXPECT_EQ(read_file(File("test.log")), "Loading C:\\100%\\%d%s%ws%n%x %%\nnarrow 50% of %d\n");
}

// The limit applies to the message after formatting: 400 characters lose one, TAIL falls away
// whole, and exactly 399 stay complete. The line feed is added after the cut; if it counted
// towards the limit, the next message would run on in the same line.
TEST_F(DiagnosticsLogTest, LongMessagesAreCutTo399CharactersAndStillEndTheLine) {
    auto log = MakeLog();
    std::u16string long_text(400, u'x');
    ASSERT_TRUE(log->Write(kLogPlain, u"%ws", long_text.c_str()));
    ASSERT_TRUE(log->Write(kLogError, u"%wsTAIL", long_text.c_str()));
    ASSERT_TRUE(log->Write(kLogPlain, u"%ws", std::u16string(399, u'y').c_str()));
    std::vector<std::string> lines = SplitLines(read_file(File("test.log")));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::string(399, 'x'));
    // The bound is the message's, not the line's: the prefix comes on top.
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(std::string(kStamp) + " ERROR - x{399}")));
    EXPECT_EQ(lines[2], std::string(399, 'y'));
    // The split lines come without their line ends, so the last line feed is checked on the raw
    // text.
    EXPECT_EQ(read_file(File("test.log")).back(), '\n');
}

TEST_F(DiagnosticsLogTest, WideTextIsWrittenAsUtf8WithBareLineFeeds) {
    auto log = MakeLog();
    // The note sign is a pair of UTF-16 units and has to become one sequence of four bytes, not
    // two of three.
    ASSERT_TRUE(log->Write(kLogPlain, u"caf\u00e9 %ws", u"\u20ac\U0001F3B5"));
    // Half a pair has no UTF-8 form and is written as a question mark. The exclamation mark ends
    // the hex escape in the literal and shows that the text after the bad unit is kept.
    ASSERT_TRUE(log->Write(kLogPlain, u"lone %ws", u"\xD800!"));
    EXPECT_EQ(read_file(File("test.log")), "caf\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x8E\xB5\nlone ?!\n");
}

TEST_F(DiagnosticsLogTest, EveryLineIsAppended) {
    // Content from before the log was made has to survive, so opening the file must not empty it.
    std::ofstream(File("test.log"), std::ios::binary) << "kept\n";
    auto log = MakeLog();
    ASSERT_TRUE(log->Write(kLogPlain, u"one"));
    ASSERT_TRUE(log->Write(kLogPlain, u"two"));
    EXPECT_EQ(read_file(File("test.log")), "kept\none\ntwo\n");
}

// --- paths -------------------------------------------------------------------------------

TEST_F(DiagnosticsLogTest, SetPathRefusesEmptyAndKeeps259Characters) {
    auto log = MakeLog();
    // A copy of the text, so that a path changed by the refused calls below would show as a
    // difference.
    std::u16string before = log->path();
    EXPECT_FALSE(log->SetPath(u""));
    EXPECT_FALSE(log->SetPath(nullptr));
    EXPECT_EQ(log->path(), before);

    // A path that is too long is cut and still accepted: of 300 characters the first 259 remain
    // and the call reports success.
    std::u16string long_path(300, u'p');
    EXPECT_TRUE(log->SetPath(long_path.c_str()));
    EXPECT_EQ(log->path(), std::u16string(259, u'p'));
}

TEST_F(DiagnosticsLogTest, SetDirectoryAddsOneSeparator) {
    const std::u16string name = Wide(logtest::ExpectedMonthlyName());
    // Pairs a directory with the full path expected. A separator is added only where the directory
    // does not end in one; an empty or null directory gives the name alone, without a separator in
    // front.
    struct Case {
        const char16_t* directory;
        std::u16string path;
    } cases[] = {
#ifdef _WIN32
        // The system's own separator, with and without it at the end of the directory.
        {u"C:\\host\\plugins", u"C:\\host\\plugins\\" + name},
        {u"C:\\host\\plugins\\", u"C:\\host\\plugins\\" + name},
#else
        {u"/opt/host/plugins", u"/opt/host/plugins/" + name},
        {u"/opt/host/plugins/", u"/opt/host/plugins/" + name},
#endif
        {u"", name},
        {nullptr, name},
    };
    // One log goes through all the cases, so each call has to replace the whole path and not add
    // to the one before.
    auto log = MakeLog();
    for (const Case& c : cases) {
        EXPECT_TRUE(log->SetDirectory(c.directory));
        EXPECT_EQ(log->path(), c.path);
    }
}

TEST_F(DiagnosticsLogTest, WritesIntoThePluginDirectory) {
    // Created beforehand, since a write into a missing directory fails.
    fs::create_directory(File("plugins"));
    auto log = MakeLog();
    ASSERT_TRUE(log->SetDirectory(WideFile("plugins").c_str()));
    ASSERT_TRUE(log->Write(kLogPlain, u"banner"));
    EXPECT_EQ(read_file(File("plugins/" + logtest::ExpectedMonthlyName())), "banner\n");
}

// --- failures ----------------------------------------------------------------------------

TEST_F(DiagnosticsLogTest, WriteFailsWithoutPathReadinessOrFile) {
    // The log is enabled but has no path; unlike a disabled log, it reports the write as failed.
    DiagnosticsLog no_path(u"", false, kLogArchiveThreshold);
    EXPECT_FALSE(no_path.Write(kLogInfo, u"x"));

    auto missing_dir = MakeLog("no/such/dir/test.log");
    EXPECT_FALSE(missing_dir->Write(kLogInfo, u"x"));

#ifdef WOM_TEST_HOOKS
    // Makes the next creation of a lock fail, so the log has to be made directly after; another
    // lock created in between would use the failure up.
    os_test_fail_next(OsTestFault::kLockCreate, 1);
    auto no_lock = MakeLog("nolock.log");
    EXPECT_FALSE(no_lock->ready());
    EXPECT_FALSE(no_lock->Write(kLogInfo, u"x"));
    // Without its lock the log is not ready, and the write gives up before it creates a file.
    EXPECT_FALSE(fs::exists(File("nolock.log")));
    no_lock.reset();  // closing without a lock must not touch one
#endif
}

// A closed log refuses a write, where a disabled one reports success. Closing it a second time has
// to do no harm.
TEST_F(DiagnosticsLogTest, NothingIsWrittenAfterClose) {
    auto log = MakeLog();
    ASSERT_TRUE(log->Write(kLogPlain, u"before"));
    log->Close();
    EXPECT_FALSE(log->ready());
    EXPECT_FALSE(log->Write(kLogPlain, u"after"));
    log->Close();
    EXPECT_EQ(read_file(File("test.log")), "before\n");
}

// --- two threads -------------------------------------------------------------------------

TEST_F(DiagnosticsLogTest, LinesFromTwoThreadsNeverInterleave) {
    auto log = MakeLog();
    constexpr int kLines = 2000;
    // Long lines make a torn write likely if the lock did not hold across open, write, close.
    const std::u16string a(300, u'a');
    const std::u16string b(300, u'b');
    // The results of the writes are not looked at in the threads; a lost line shows up in the
    // checks on the file afterwards. The log is captured by reference, so both threads must be
    // joined before it goes.
    auto writer = [&](int32_t level, const std::u16string& payload) {
        for (int i = 0; i < kLines; ++i) {
            log->Write(level, u"%ws %d", payload.c_str(), i);
        }
    };
    // One thread writes with a prefix and the other without, with different letters, so a line can
    // fit only one of the two patterns below.
    std::thread first(writer, kLogInfo, a);
    std::thread second(writer, kLogPlain, b);
    first.join();
    second.join();

    std::string text = read_file(File("test.log"));
    ASSERT_EQ(text.back(), '\n');
    // The group at the end captures the line's number within its thread.
    std::regex info(std::string(kStamp) + " INFO - a{300} (\\d+)");
    std::regex plain("b{300} (\\d+)");
    // Holds the number expected next from each thread, at 0 for the prefixed lines and 1 for the
    // plain ones.
    std::vector<int> next(2, 0);
    int whole = 0;
    for (const std::string& line : SplitLines(text)) {
        std::smatch match;
        // The pattern has to fit the whole line, so a line that is cut short or mixed with the
        // other thread's text fits neither and gives -1.
        int which = std::regex_match(line, match, info)    ? 0
                    : std::regex_match(line, match, plain) ? 1
                                                           : -1;
        // Has to stop the test, because -1 must not be used as an index below.
        ASSERT_NE(which, -1) << "torn line: " << line.substr(0, 80);
        // Each thread's own lines keep their order.
        EXPECT_EQ(std::stoi(match[1]), next[which]);
        ++next[which];
        ++whole;
    }
    // The running numbers show a gap in the middle but not lines missing at the end; the total of
    // 4000 covers those.
    EXPECT_EQ(whole, 2 * kLines);
}

}  // namespace
