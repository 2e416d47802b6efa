// The file layer on real temporary files: started state, last-error slot, open flags, seek and
// length, permissions, copy, and the path conversion that runs before every system call.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/file_layer.h"
#include "platform/file_layer_internal.h"
#include "platform/os/sysinfo.h"
#include "platform/support/file_layer_fixture.h"
#include "support/codes.h"

namespace {

// Makes bytes whose order can be checked after a copy. i * 7 alone repeats every 256 bytes, so i /
// 251 shifts the sequence as it goes: byte 0 is 0 but byte 8192 is 32, and a repeated or swapped
// block of 8192 bytes shows up in a comparison.
std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

int32_t write_all(int32_t fd, const std::string& bytes) {
    return file_write(fd, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Returns just the bytes that arrived. A failed read and the end of the file both give an empty
// string, so tests that must tell them apart call file_read themselves.
std::string read_up_to(int32_t fd, uint32_t count) {
    std::string bytes(count, '\0');
    int32_t n = file_read(fd, bytes.data(), count);
    bytes.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return bytes;
}

}  // namespace

// A plain TEST, because the fixture's SetUp would start the layer. It needs the layer stopped on
// entry, which is why the other tests here stop it before they end.
TEST(FileLayerState, EveryOperationRefusesBeforeStart) {
    const char* p = "/tmp/never-touched";
    char byte = 0;
    struct Op {
        const char* name;
        std::function<bool()> fails;
    } ops[] = {
        {"open", [&] { return file_open(p, kFileOpenRead) == -1; }},
        {"create", [&] { return file_create(p, kFileOpenWrite, 3) == -1; }},
        {"read", [&] { return file_read(0, &byte, 1) == -1; }},
        {"write", [&] { return file_write(1, &byte, 1) == -1; }},
        {"seek", [&] { return file_seek(0, 0, kFileSeekStart) == -1; }},
        {"length", [&] { return file_length(0) == -1; }},
        {"commit", [&] { return file_commit(0) == kFileNotStarted; }},
        {"close", [&] { return file_close(0) == kFileNotStarted; }},
        {"delete",
         [&] {
             // This entry is judged by the last-error check in the loop alone, so the lambda
             // reports true whatever happens.
             file_delete(p);
             return true;
         }},
        {"exists", [&] { return !file_exists("/"); }},
        {"status", [&] { return file_status("/") == -1; }},
        {"set_mode", [&] { return file_set_mode(p, 3) == kFileNotStarted; }},
        {"copy", [&] { return file_copy("/etc/hostname", p) == kFileNotStarted; }},
        {"shutdown", [&] { return file_layer_shutdown() == kFileNotStarted; }},
    };
    for (const auto& op : ops) {
        SCOPED_TRACE(op.name);
        EXPECT_TRUE(op.fails());
        EXPECT_CODE(file_last_error(), kFileNotStarted);
    }
    // The create and copy entries were both given this path, so its absence shows that neither got
    // as far as making a file.
    EXPECT_FALSE(std::filesystem::exists(p));
}

TEST(FileLayerState, StartStopAndTheLastErrorSlot) {
    ASSERT_CODE(file_layer_init(), kPlatOk);
    EXPECT_CODE(file_last_error(), kPlatOk);
    // A refused second start is recorded in the slot like any other failure but leaves the layer
    // running: file_exists below still succeeds.
    EXPECT_CODE(file_layer_init(), kFileAlreadyStarted);
    EXPECT_CODE(file_last_error(), kFileAlreadyStarted);

    // Successes leave the slot alone, and reading it does not clear it.
    EXPECT_TRUE(file_exists("/"));
    EXPECT_CODE(file_last_error(), kFileAlreadyStarted);
    EXPECT_EQ(file_open("/nonexistent/womfile", kFileOpenRead), -1);
    EXPECT_CODE(file_last_error(), kFileNotFound);
    EXPECT_CODE(file_last_error(), kFileNotFound);

    EXPECT_CODE(file_layer_shutdown(), kPlatOk);
    // The refused stop also leaves its code in the slot, which gives the next start something to
    // clear.
    EXPECT_CODE(file_layer_shutdown(), kFileNotStarted);
    // A new start clears the slot.
    ASSERT_CODE(file_layer_init(), kPlatOk);
    EXPECT_CODE(file_last_error(), kPlatOk);
    EXPECT_CODE(file_layer_shutdown(), kPlatOk);
}

TEST(FileLayerState, DescriptorsOutliveAStopButAreRefusedWhileStopped) {
    ASSERT_CODE(file_layer_init(), kPlatOk);
    int32_t fd = file_open("/dev/null", kFileOpenRead);
    ASSERT_GE(fd, 0);
    ASSERT_CODE(file_layer_shutdown(), kPlatOk);
    char byte;
    EXPECT_EQ(file_read(fd, &byte, 1), -1);
    EXPECT_CODE(file_last_error(), kFileNotStarted);
    ASSERT_CODE(file_layer_init(), kPlatOk);
    // The null device is at its end at once, so 0 means a successful read here, where a refusal
    // gives -1. The descriptor has survived the stop and stays the caller's to close.
    EXPECT_EQ(file_read(fd, &byte, 1), 0);
    EXPECT_CODE(file_close(fd), kPlatOk);
    EXPECT_CODE(file_layer_shutdown(), kPlatOk);
}

#ifdef WOM_TEST_HOOKS
TEST(FileLayerState, UnreadableSystemVersionFailsTheStart) {
    os_test_fail_system_version(true);
    EXPECT_CODE(file_layer_init(), kFileSystemFailure);
    // Must be switched off before the start further down, which would otherwise fail in the same
    // way.
    os_test_fail_system_version(false);
    EXPECT_CODE(file_last_error(), kFileSystemFailure);
    // The failed start left the layer stopped, so this open is refused and its kFileNotStarted
    // replaces the start's own code in the slot.
    EXPECT_EQ(file_open("/dev/null", kFileOpenRead), -1);
    EXPECT_CODE(file_last_error(), kFileNotStarted);
    EXPECT_CODE(file_layer_init(), kPlatOk);
    EXPECT_CODE(file_layer_shutdown(), kPlatOk);
}
#endif

// Error numbers without a code of their own, such as 1, 5 and 21, fall back to kFileSystemFailure,
// and so do 0 and -1, which are not errors the system reports.
TEST(FileLayerErrors, SystemErrorNumbersMapToTheLayersCodes) {
    struct Case {
        int error_number;
        uint32_t code;
    } cases[] = {
        {2, kFileNotFound},       {9, kFileBadDescriptor}, {13, kFileAccessDenied},
        {17, kFileExists},        {22, kFileBadArgument},  {24, kFileTooManyOpen},
        {28, kFileNoSpace},       {1, kFileSystemFailure}, {5, kFileSystemFailure},
        {21, kFileSystemFailure}, {0, kFileSystemFailure}, {-1, kFileSystemFailure},
    };
    for (const auto& c : cases) {
        EXPECT_CODE(file_map_system_error(c.error_number), c.code) << c.error_number;
    }
}

using FileLayer = FileLayerSession;

TEST_F(FileLayer, WriteCreateTruncateThenReadOnly) {
    const std::string f = path("a.bin");
    // The low 2 is the write access bit exercised in AccessBitsAndTheirPrecedence; the 0x0300 part
    // adds create and truncate, which the first and second open below depend on in turn.
    const uint16_t kWriteCreateTruncate = 0x0302;

    int32_t fd = file_open(f.c_str(), kWriteCreateTruncate);
    ASSERT_GE(fd, 0);
    // 5 + 2 + 5 + 1 = 13 bytes. Having both \r\n and a bare \n lets the read-back reveal a
    // line-end change in either direction.
    EXPECT_EQ(write_all(fd, "hello\r\nworld\n"), 13);
    char byte;
    EXPECT_EQ(file_read(fd, &byte, 1), -1);  // opened for writing only
    EXPECT_CODE(file_last_error(), kFileBadDescriptor);
    EXPECT_CODE(file_close(fd), kPlatOk);
    EXPECT_EQ(read_file(f), "hello\r\nworld\n");  // untranslated
    // The status is a mask, 1 for readable and 2 for writable. file_open takes no permission
    // argument, and a file it creates gets both.
    EXPECT_EQ(file_status(f.c_str()), 0x3);

    fd = file_open(f.c_str(), kWriteCreateTruncate);
    ASSERT_GE(fd, 0);
    // Two bytes replace thirteen: without the truncation the old tail, from "llo" on, would still
    // follow "xy".
    EXPECT_EQ(write_all(fd, "xy"), 2);
    EXPECT_CODE(file_close(fd), kPlatOk);
    EXPECT_EQ(read_file(f), "xy");

    fd = file_open(f.c_str(), kFileOpenRead);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(read_up_to(fd, 10), "xy");
    // At the end of the file a read returns 0, not -1, and is no failure.
    EXPECT_EQ(file_read(fd, &byte, 1), 0);
    EXPECT_EQ(file_write(fd, "z", 1), -1);
    EXPECT_CODE(file_last_error(), kFileBadDescriptor);
    EXPECT_CODE(file_close(fd), kPlatOk);
}

TEST_F(FileLayer, AccessBitsAndTheirPrecedence) {
    const std::string f = path("b.bin");
    write_file(f, "0123456789");
    struct Case {
        uint16_t flags;
        bool can_read, can_write;
    } cases[] = {
        {0x0000, true, false},  // no access bit means read only
        {0x0001, true, false}, {0x0002, false, true},
        {0x0003, true, false},                        // read wins over write
        {0x0004, true, true},  {0x0007, true, true},  // read-and-write wins over both
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        // Each case starts at position 0 on a new descriptor. After a successful read the position
        // is 1, where the file holds '1'; a write-only case is still at 0, where it holds '0'.
        // That decides which digit the write below uses.
        int32_t fd = file_open(f.c_str(), c.flags);
        ASSERT_GE(fd, 0);
        char byte;
        EXPECT_EQ(file_read(fd, &byte, 1) == 1, c.can_read);
        // Writes back the byte already at the position, so the content stays as it was.
        EXPECT_EQ(file_write(fd, c.can_read ? "1" : "0", 1) == 1, c.can_write);
        EXPECT_CODE(file_close(fd), kPlatOk);
    }
    // Also shows that none of these flag values truncates the file.
    EXPECT_EQ(read_file(f), "0123456789");
}

TEST_F(FileLayer, MissingExclusiveAndAppend) {
    const std::string f = path("c.txt");
    EXPECT_EQ(file_open(f.c_str(), kFileOpenRead), -1);
    EXPECT_CODE(file_last_error(), kFileNotFound);
    EXPECT_FALSE(std::filesystem::exists(f));

    int32_t fd = file_open(f.c_str(), kFileOpenWrite | kFileOpenCreate | kFileOpenExclusive);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write_all(fd, "one"), 3);
    EXPECT_CODE(file_close(fd), kPlatOk);
    // With the exclusive flag an existing file is an error, even though the same flags created it
    // a moment ago.
    EXPECT_EQ(file_open(f.c_str(), kFileOpenWrite | kFileOpenCreate | kFileOpenExclusive), -1);
    EXPECT_CODE(file_last_error(), kFileExists);

    fd = file_open(f.c_str(), kFileOpenWrite | kFileOpenAppend);
    ASSERT_GE(fd, 0);
    // The seek itself succeeds and reports 0; it is the write that moves to the end again.
    EXPECT_EQ(file_seek(fd, 0, kFileSeekStart), 0);
    EXPECT_EQ(write_all(fd, "two"), 3);  // appended despite the seek
    EXPECT_CODE(file_close(fd), kPlatOk);
    EXPECT_EQ(read_file(f), "onetwo");

    // Create without truncate keeps the bytes and writes over them from the start.
    fd = file_open(f.c_str(), kFileOpenWrite | kFileOpenCreate);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write_all(fd, "ON"), 2);
    EXPECT_CODE(file_close(fd), kPlatOk);
    EXPECT_EQ(read_file(f), "ONetwo");
}

TEST_F(FileLayer, SeekAndLength) {
    const std::string f = path("d.bin");
    int32_t fd = file_open(f.c_str(), kFileOpenReadWrite | kFileOpenCreate);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(file_length(fd), 0);
    EXPECT_EQ(write_all(fd, "abcdefghij"), 10);
    EXPECT_EQ(file_seek(fd, 3, kFileSeekStart), 3);
    EXPECT_EQ(file_length(fd), 10);
    // Had file_length left the position at the end, this read would come back empty.
    EXPECT_EQ(read_up_to(fd, 2), "de");  // length left the position at 3
    // Reading "de" moved the position from 3 to 5, and 5 + 2 = 7.
    EXPECT_EQ(file_seek(fd, 2, kFileSeekCurrent), 7);
    // The end is 10, so -1 gives 9, where a single byte is left: the read of 5 below returns just
    // "j".
    EXPECT_EQ(file_seek(fd, -1, kFileSeekEnd), 9);
    EXPECT_EQ(read_up_to(fd, 5), "j");
    EXPECT_EQ(file_seek(fd, 20, kFileSeekStart), 20);  // past the end is allowed
    // Seeking past the end does not make the file longer; only a write there would.
    EXPECT_EQ(file_length(fd), 10);

    // An unknown origin is reported as kFileNotFound, while the negative target below gives
    // kFileBadArgument, so callers see two different codes for a failed seek.
    EXPECT_EQ(file_seek(fd, 0, 3), -1);
    EXPECT_CODE(file_last_error(), kFileNotFound);
    EXPECT_EQ(file_seek(fd, -1, kFileSeekStart), -1);
    EXPECT_CODE(file_last_error(), kFileBadArgument);
    // A seek by 0 from the current position is the way to ask where the descriptor stands.
    EXPECT_EQ(file_seek(fd, 0, kFileSeekCurrent), 20);  // failures did not move it

    EXPECT_CODE(file_commit(fd), kPlatOk);
    EXPECT_CODE(file_close(fd), kPlatOk);
}

TEST_F(FileLayer, ClosedOrBadDescriptors) {
    int32_t fd = file_open(path("e").c_str(), kFileOpenWrite | kFileOpenCreate);
    ASSERT_GE(fd, 0);
    ASSERT_CODE(file_close(fd), kPlatOk);
    char byte = 0;
    // Nothing may open a file between the close above and this loop: the system reuses free
    // descriptor numbers, and fd could then name a live file.
    for (int32_t bad : {fd, -1}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(file_read(bad, &byte, 1), -1);
        EXPECT_CODE(file_last_error(), kFileBadDescriptor);
        EXPECT_EQ(file_write(bad, &byte, 1), -1);
        EXPECT_EQ(file_seek(bad, 0, kFileSeekStart), -1);
        EXPECT_EQ(file_length(bad), -1);
        // Commit and close return the code itself, whereas read, write, seek and length return -1
        // and leave the code in the slot.
        EXPECT_CODE(file_commit(bad), kFileBadDescriptor);
        EXPECT_CODE(file_close(bad), kFileBadDescriptor);
        EXPECT_CODE(file_last_error(), kFileBadDescriptor);
    }
}

TEST_F(FileLayer, NullBufferIsABadArgument) {
    // The descriptor is valid and open for both directions, so the null buffer is all there is to
    // refuse. On Linux the null device does not touch the buffer, so the system call would not
    // report it.
    int32_t fd = file_open("/dev/null", kFileOpenReadWrite);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(file_read(fd, nullptr, 4), -1);
    EXPECT_CODE(file_last_error(), kFileBadArgument);
    EXPECT_EQ(file_write(fd, nullptr, 4), -1);
    EXPECT_CODE(file_last_error(), kFileBadArgument);
    EXPECT_CODE(file_close(fd), kPlatOk);
}

TEST_F(FileLayer, PermissionsExistenceAndDelete) {
    const std::string ro = path("ro"), rw = path("rw");
    // The permission argument governs later opens of the file; what this descriptor may do comes
    // from the open flags.
    int32_t fd = file_create(ro.c_str(), kFileOpenWrite, kFilePermRead);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write_all(fd, "x"), 1);  // the new descriptor still writes
    EXPECT_CODE(file_close(fd), kPlatOk);
    EXPECT_EQ(file_status(ro.c_str()), 0x1);
    // Checks the permission on disk as well, so the status is not just the layer agreeing with
    // itself.
    EXPECT_FALSE(owner_writable(ro));

    fd = file_create(rw.c_str(), kFileOpenWrite, kFilePermRead | kFilePermWrite);
    ASSERT_GE(fd, 0);
    EXPECT_CODE(file_close(fd), kPlatOk);
    EXPECT_EQ(file_status(rw.c_str()), 0x3);

    EXPECT_CODE(file_set_mode(rw.c_str(), kFilePermRead), kPlatOk);
    EXPECT_EQ(file_status(rw.c_str()), 0x1);
    EXPECT_CODE(file_set_mode(rw.c_str(), kFilePermRead | kFilePermWrite), kPlatOk);
    EXPECT_EQ(file_status(rw.c_str()), 0x3);
    EXPECT_TRUE(owner_writable(rw));

    EXPECT_TRUE(file_exists(rw.c_str()));
    // A directory counts as existing too.
    EXPECT_TRUE(file_exists(dir_.string().c_str()));
    file_delete(rw.c_str());
    EXPECT_FALSE(std::filesystem::exists(rw));

    const std::string gone = path("gone");
    EXPECT_FALSE(file_exists(gone.c_str()));
    // An answer of false also writes the slot. The return value alone does not tell a missing file
    // from a refused call; the code does.
    EXPECT_CODE(file_last_error(), kFileNotFound);
    EXPECT_EQ(file_status(gone.c_str()), -1);
    EXPECT_CODE(file_set_mode(gone.c_str(), 3), kFileNotFound);
    EXPECT_CODE(file_layer_init(), kFileAlreadyStarted);  // another code into the slot
    // Without the overwrite above, the slot would still hold kFileNotFound from file_set_mode and
    // would say nothing about this delete.
    file_delete(gone.c_str());
    EXPECT_CODE(file_last_error(), kFileNotFound);
}

TEST_F(FileLayer, CopyKeepsEveryByteAcrossChunkBoundaries) {
    // The sizes surround multiples of 8192: empty, one byte, one less, exact, one more, three
    // whole blocks, and 50000, which is six blocks and 848 bytes.
    for (size_t size : {size_t{0}, size_t{1}, size_t{8191}, size_t{8192}, size_t{8193},
                        size_t{3 * 8192}, size_t{50000}}) {
        SCOPED_TRACE(size);
        // The size is part of both names because a copy refuses a destination that already exists.
        const std::string src = path("src" + std::to_string(size));
        const std::string dst = path("dst" + std::to_string(size));
        write_file(src, pattern(size));
        EXPECT_CODE(file_copy(src.c_str(), dst.c_str()), kPlatOk);
        EXPECT_EQ(read_file(dst), pattern(size));
        EXPECT_EQ(file_status(dst.c_str()), 0x3);
    }
}

TEST_F(FileLayer, CopyRefusesAnExistingDestination) {
    const std::string src = path("src"), dst = path("dst");
    write_file(src, "source bytes");
    write_file(dst, "destination bytes");
    EXPECT_CODE(file_copy(src.c_str(), dst.c_str()), kFileExists);
    EXPECT_CODE(file_last_error(), kFileExists);
    EXPECT_EQ(read_file(src), "source bytes");
    // A failed copy normally leaves no destination behind, as CopyFailuresLeaveNoDestination
    // checks. Here the file was there before, so it must be neither truncated nor removed.
    EXPECT_EQ(read_file(dst), "destination bytes");
}

TEST_F(FileLayer, CopyOfAReadOnlyFileIsReadOnly) {
    const std::string src = path("src"), dst = path("dst");
    // 9000 bytes are one block of 8192 and 808 more, so the read-only permission must not get in
    // the way of writing the rest after the first block.
    write_file(src, pattern(9000));
    ASSERT_CODE(file_set_mode(src.c_str(), kFilePermRead), kPlatOk);
    EXPECT_CODE(file_copy(src.c_str(), dst.c_str()), kPlatOk);
    EXPECT_EQ(read_file(dst), pattern(9000));
    EXPECT_EQ(file_status(dst.c_str()), 0x1);
    EXPECT_FALSE(owner_writable(dst));
}

TEST_F(FileLayer, CopyFailuresLeaveNoDestination) {
    const std::string dst = path("dst");
    // A missing source must be noticed without leaving an empty destination behind.
    EXPECT_CODE(file_copy(path("missing").c_str(), dst.c_str()), kFileNotFound);
    EXPECT_FALSE(std::filesystem::exists(dst));

    std::filesystem::create_directory(path("dir"));
#ifdef _WIN32
    // The run-time refuses to open a directory at all.
    EXPECT_CODE(file_copy(path("dir").c_str(), dst.c_str()), kFileAccessDenied);
#else
    // A directory exists and opens, but reading it fails part way into the copy.
    EXPECT_CODE(file_copy(path("dir").c_str(), dst.c_str()), kFileSystemFailure);
#endif
    // Where the directory could be opened, the failure came after the copy had begun, so any
    // destination made by then has to be gone again.
    EXPECT_FALSE(std::filesystem::exists(dst));

    // The destination's folder is missing: creating it fails.
    write_file(path("src"), "x");
    // This is the same code as for a missing source, so the result does not tell the caller which
    // of the two paths was at fault.
    EXPECT_CODE(file_copy(path("src").c_str(), path("no/dst").c_str()), kFileNotFound);
}

TEST_F(FileLayer, NonAsciiPathsReachTheSystemAsUtf8) {
    const std::string name = "caf\xC3\xA9-\xE2\x82\xAC";  // "café-€"
    const std::string f = path(name);
    int32_t fd = file_open(f.c_str(), 0x0302);
    ASSERT_GE(fd, 0);
    EXPECT_CODE(file_close(fd), kPlatOk);
    // Asks the standard library as well, since file_open and file_exists could agree on a wrongly
    // converted name.
    EXPECT_TRUE(std::filesystem::exists(utf8_path(f)));
    EXPECT_TRUE(file_exists(f.c_str()));
}

TEST_F(FileLayer, UnconvertiblePathsFailBeforeTheSystemCall) {
    // The first two names are valid UTF-8, refused for their form and their length; the others are
    // refused for the bytes themselves.
    struct Case {
        const char* what;
        std::string name;
    } cases[] = {
        {"four-byte form", "x\xF0\x9F\x98\x80"},
        {"300 two-byte characters",
         [] {
             std::string s;
             // 300 characters take 300 UTF-16 units, more than the 260 that fit beside the
             // terminator, even before the directory in front is counted.
             for (int i = 0; i < 300; ++i) s += "\xC3\xA9";
             return s;
         }()},
        {"invalid lead byte", "x\xFFy"},
        {"bad continuation", "x\xC3(y"},
        {"truncated sequence", "x\xE2\x82"},
#ifndef _WIN32
        // A wide (NT) path takes the unit as it stands; only the ANSI form has no place for it.
        {"encoded surrogate, no ANSI equivalent", "x\xED\xA0\x80"},
#endif
        {"over-long zero, would cut the path", "x\xC0\x80y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string f = path(c.name);
        // The flags include create, so a path that slipped through would leave a file, which the
        // is_empty check at the end would find.
        EXPECT_EQ(file_open(f.c_str(), 0x0302), -1);
        EXPECT_CODE(file_last_error(), kFileBadPath);
        EXPECT_FALSE(file_exists(f.c_str()));
        EXPECT_CODE(file_last_error(), kFileBadPath);
        EXPECT_EQ(file_status(f.c_str()), -1);
        EXPECT_CODE(file_set_mode(f.c_str(), 3), kFileBadPath);
    }
    // A null path is answered with kFileBadPath like any other path that cannot be converted.
    EXPECT_EQ(file_open(nullptr, kFileOpenRead), -1);
    EXPECT_CODE(file_last_error(), kFileBadPath);
    EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST(PathConversion, RoomIs261UnitsAnd522AnsiBytes) {
    char16_t wide[261];
    char narrow[522];
    EXPECT_EQ(path_utf8_to_wide(std::string(260, 'a').c_str(), wide), 0u);
    EXPECT_EQ(wide[259], u'a');
    // The terminator takes the last of the 261 units, so 260 characters are the most that fit and
    // 261 fail below.
    EXPECT_EQ(wide[260], 0);
    EXPECT_CODE(path_utf8_to_wide(std::string(261, 'a').c_str(), wide), kFileBadPath);

    // Three-byte characters: 173 of them and the terminator take 520 bytes, 174 take 523,
    // though both fit the wide room.
    std::string euros;
    for (int i = 0; i < 173; ++i) euros += "\xE2\x82\xAC";
    EXPECT_EQ(path_utf8_to_ansi(euros.c_str(), narrow), 0u);
#ifdef _WIN32
    // The system's ANSI page (1252) has the euro in one byte: the wide room is the limit.
    EXPECT_EQ(std::string(narrow), std::string(173, '\x80'));
    euros += "\xE2\x82\xAC";
    EXPECT_EQ(path_utf8_to_wide(euros.c_str(), wide), 0u);
    EXPECT_EQ(path_utf8_to_ansi(euros.c_str(), narrow), 0u);
#else
    EXPECT_EQ(std::string(narrow), euros);
    euros += "\xE2\x82\xAC";
    EXPECT_EQ(path_utf8_to_wide(euros.c_str(), wide), 0u);
    EXPECT_CODE(path_utf8_to_ansi(euros.c_str(), narrow), kFileBadPath);
#endif

    // Over-long forms are decoded as they stand.
    EXPECT_EQ(path_utf8_to_ansi("a\xC1\x81", narrow), 0u);
    EXPECT_STREQ(narrow, "aA");
}

#ifdef WOM_TEST_HOOKS
TEST_F(FileLayer, OtherPlatformKinds) {
    // Kind 1 takes the wide functions; they must name the very same file.
    file_test_set_platform_kind(1);
    const std::string f = path("caf\xC3\xA9");
    int32_t fd = file_open(f.c_str(), 0x0302);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write_all(fd, "wide"), 4);
    EXPECT_CODE(file_close(fd), kPlatOk);
    EXPECT_EQ(read_file(f), "wide");
    EXPECT_EQ(file_status(f.c_str()), 0x3);
    // The limit on four-byte forms holds for the wide functions too.
    EXPECT_EQ(file_open(path("x\xF0\x9F\x98\x80").c_str(), 0x0302), -1);
    EXPECT_CODE(file_last_error(), kFileBadPath);

    file_test_set_platform_kind(3);
    EXPECT_EQ(file_open(f.c_str(), kFileOpenRead), -1);
    EXPECT_CODE(file_last_error(), kFileBadPlatformKind);
    // The file was written above and still exists, so false here comes from the unknown kind, as
    // the code in the slot confirms.
    EXPECT_FALSE(file_exists(f.c_str()));
    EXPECT_CODE(file_last_error(), kFileBadPlatformKind);
}
#endif
