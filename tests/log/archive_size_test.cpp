// The archive step must see a log's real size, however large the file has grown.
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "log/diagnostics_log.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A sparse file of the given size; false when the file system would have to store it all.
bool MakeSparseFile(const std::string& path, uintmax_t size) {
    std::ofstream(path, std::ios::binary) << 'L';
    std::error_code error;
    fs::resize_file(path, size, error);
    if (error) {
        return false;
    }
#ifdef _WIN32
    // What the file takes on the disc, which for a sparse file is far below its size.
    DWORD high = 0;
    const DWORD low = GetCompressedFileSizeA(path.c_str(), &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
        return false;
    }
    return ((uintmax_t{high} << 32) | low) < (uintmax_t{1} << 30);
#else
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 &&
           static_cast<uintmax_t>(info.st_blocks) * 512 < (uintmax_t{1} << 30);
#endif
}

std::u16string Wide(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

TEST(LogArchiveSize, AFilePastFourGibibytesIsArchivedNotTakenForASmallOne) {
    TempDir dir("womlogsize");
    ASSERT_FALSE(dir.path().empty());
    const std::string log_path = dir.file("wom_log_200612.txt");
    // 4 GiB + 1 byte: its low 32 bits say 1 byte.
    const uintmax_t size = (uintmax_t{1} << 32) + 1;
    if (!MakeSparseFile(log_path, size)) {
        GTEST_SKIP() << "no sparse files here";
    }

    DiagnosticsLog log(Wide(log_path).c_str(), false, kLogArchiveThreshold);
    ASSERT_TRUE(log.ready());
    ASSERT_TRUE(fs::exists(dir.file("wom_log_200612.txt.archive")));
    EXPECT_EQ(fs::file_size(dir.file("wom_log_200612.txt.archive")), size);
    EXPECT_FALSE(fs::exists(log_path));
}

TEST(LogArchiveSize, FourGibibytesPlusTheThresholdIsStillLarge) {
    // 4 GiB + 6,500,000 bytes: the low 32 bits equal the threshold exactly.
    TempDir dir("womlogsize");
    ASSERT_FALSE(dir.path().empty());
    const std::string log_path = dir.file("wom_log_200612.txt");
    const uintmax_t size = (uintmax_t{1} << 32) + kLogArchiveThreshold;
    if (!MakeSparseFile(log_path, size)) {
        GTEST_SKIP() << "no sparse files here";
    }
    DiagnosticsLog log(Wide(log_path).c_str(), false, kLogArchiveThreshold);
    EXPECT_TRUE(fs::exists(dir.file("wom_log_200612.txt.archive")));
    EXPECT_FALSE(fs::exists(log_path));
}

}  // namespace
